#include "tonekit/arp/CArpeggiator.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "tonekit/keys/CKeyboardInfo.h"
#include "tonekit/limits.h"
#include "tonekit/midi/CInst.h"

const int g_nBeat[kArpBeatCount] = {96, 84, 72, 48, 42, 36, 32, 24, 21, 18, 16, 12, 9, 8, 6, 4, 3, 2, 1};

namespace {
constexpr int kTicksPerQuarter = 24;
constexpr int kNoKey = -1;
constexpr int kLastKey = kKeyCount - 1;
}  // namespace

CArpeggiator::CArpeggiator()
    : m_pInst(nullptr),
      m_nSamplingFreq(vxlimits::kDefaultSamplingFreq),
      m_bPlaying(0),
      m_fTempo(120.0f),
      m_nCycle(22050),
      m_nOctRange(1),
      m_fGate(0.5f),
      m_nBeat(24),
      m_nCurTime(0),
      m_bDown(0),
      m_pKbdInfo(nullptr),
      m_nOctave(0),
      m_nCurKey(kNoKey),
      m_nPlayingNote(kNoKey),
      m_nVelocity(127),
      m_nType(kUpDown),
      m_nEnable(0) {}

CArpeggiator::~CArpeggiator() = default;

// Step length = rate x beat x 60 / (tempo x 24) samples. The product is taken in 64 bits: at high rates
// it passes 2^31. A step is at least one sample, so the render loop always moves on. The position keeps
// its fraction of the step.
void CArpeggiator::recalcCycle() {
  const int oldCycle = m_nCycle;
  const int64_t ticks = int64_t{m_nSamplingFreq} * m_nBeat * 60;
  const float cycle = static_cast<float>(ticks) / (m_fTempo * kTicksPerQuarter);
  m_nCycle = cycle >= 1.0f ? static_cast<int>(cycle) : 1;
  const float pos =
      static_cast<float>(m_nCycle) * static_cast<float>(m_nCurTime) / static_cast<float>(oldCycle);
  m_nCurTime = static_cast<int>(pos);
  if (m_nCurTime >= m_nCycle) m_nCurTime = m_nCycle - 1;  // single-precision rounding at very long steps
}

void CArpeggiator::setSamplingFreq(int fs) {
  m_nSamplingFreq = fs;
  recalcCycle();
}

void CArpeggiator::setTempo(float bpm) {
  if (bpm == m_fTempo) return;
  m_fTempo = bpm >= 1.0f ? bpm : 1.0f;  // also takes NaN to 1
  recalcCycle();
}

void CArpeggiator::setBeat(int index) {
  index = index < 0 ? 0 : index >= kArpBeatCount ? kArpBeatCount - 1 : index;
  if (g_nBeat[index] == m_nBeat) return;
  m_nBeat = g_nBeat[index];
  recalcCycle();
}

void CArpeggiator::setGateTime(int v) {
  m_fGate = static_cast<float>(v) / 127.0f;
}

void CArpeggiator::setType(int type) {
  m_nType = type;
  restart();
}

void CArpeggiator::setEnable(int on) {
  m_nEnable = on;
  restart();
}

void CArpeggiator::restart() {
  if (m_nEnable == 1) {
    m_bPlaying = 1;
    m_nCurTime = 0;
    m_nOctave = 0;
    m_bDown = m_nType == kDown;
    return;
  }
  m_bPlaying = 0;
  if (m_nPlayingNote != kNoKey) {
    m_pInst->noteOffFromArp(m_nPlayingNote);
    m_nPlayingNote = kNoKey;
  }
}

void CArpeggiator::timingReset(int velocity) {
  m_nCurTime = 0;
  m_nVelocity = velocity;
  m_nOctave = 0;
  m_nCurKey = kNoKey;
  m_bDown = m_nType == kDown;
}

// Rounded to nearest, ties to even. A gate that is on lasts at least one sample, so that its end is an
// event of its own after the step start.
int CArpeggiator::gateLength() const {
  if (m_fGate == 0.0f) return 0;
  const int g = static_cast<int>(std::nearbyint(static_cast<float>(m_nCycle) * m_fGate));
  return g >= 1 ? g : 1;
}

int CArpeggiator::getNextWaitTime() const {
  if (m_nCurTime == 0) return 0;
  const int g = gateLength();
  if (m_nCurTime < g) return g - m_nCurTime;
  if (m_nCurTime == g) return 0;
  return m_nCycle - m_nCurTime;
}

int CArpeggiator::processArpeggiator() {
  if (m_nPlayingNote != kNoKey) {
    m_pInst->noteOffFromArp(m_nPlayingNote);
    m_nPlayingNote = kNoKey;
  }
  if (m_nCurTime != 0) return m_nCycle - m_nCurTime;  // the gate ended
  if (m_fGate == 0.0f) return m_nCycle;               // a silent step

  const int key = chooseKey();
  m_nCurKey = key;
  if (key != kNoKey) {
    const int note = key + 12 * m_nOctave;
    if (note >= 0 && note <= kLastKey) {  // a note beyond the keyboard is a silent step
      m_pInst->noteOnFromArp(note, m_nVelocity);
      m_nPlayingNote = note;
    }
  }
  return gateLength();
}

// The key of the step that starts now; may move the octave and the direction. kNoKey: nothing plays.
int CArpeggiator::chooseKey() {
  if (m_nType == kRandom) {
    const int octaves = m_nOctRange + 1;
    m_nOctave = octaves > 0 ? std::rand() % octaves : 0;
    return randomHeldKey();
  }
  if (!m_bDown) {
    int k = heldAbove(m_nCurKey);
    if (k != kNoKey) return k;
    if (m_nOctave < m_nOctRange) {
      ++m_nOctave;
      return heldAbove(kNoKey);
    }
    if (m_nType != kUpDown) {
      m_nOctave = 0;
      return heldAbove(kNoKey);
    }
    // The top: turn round without playing the top key twice.
    m_bDown = 1;
    k = heldBelow(m_nCurKey);
    if (k != kNoKey) return k;
    if (!isHeld(m_nCurKey)) return kNoKey;
    if (m_nOctRange > 0) --m_nOctave;
    return m_nCurKey;
  }
  int k = heldBelow(m_nCurKey);
  if (k != kNoKey) return k;
  if (m_nOctave > 0) {
    --m_nOctave;
    return heldBelow(kNoKey);
  }
  if (m_nType != kUpDown) {
    m_nOctave = m_nOctRange;
    return heldBelow(kNoKey);
  }
  // The bottom: turn round.
  m_bDown = 0;
  k = heldAbove(m_nCurKey);
  if (k != kNoKey) return k;
  if (!isHeld(m_nCurKey)) return kNoKey;
  if (m_nOctRange > 0) ++m_nOctave;
  return m_nCurKey;
}

bool CArpeggiator::isHeld(int key) const {
  return key >= 0 && key <= kLastKey && m_pKbdInfo->m_nVelocity[key] != 0;
}

int CArpeggiator::heldAbove(int key) const {
  for (int k = key + 1; k <= kLastKey; ++k)
    if (isHeld(k)) return k;
  return kNoKey;
}

int CArpeggiator::heldBelow(int key) const {
  for (int k = (key == kNoKey ? kKeyCount : key) - 1; k >= 0; --k)
    if (isHeld(k)) return k;
  return kNoKey;
}

int CArpeggiator::randomHeldKey() const {
  int held[kKeyCount];
  int count = 0;
  for (int k = 0; k <= kLastKey; ++k)
    if (isHeld(k)) held[count++] = k;
  return count ? held[std::rand() % count] : kNoKey;
}

void CArpeggiator::incCurTime(int n) {
  m_nCurTime += n;
  if (m_nCurTime >= m_nCycle) m_nCurTime %= m_nCycle;
}
