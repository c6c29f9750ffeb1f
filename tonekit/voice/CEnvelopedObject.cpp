#include "tonekit/voice/CEnvelopedObject.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "tonekit/lfo/CLFO.h"

namespace {

// Longest time and largest level held, so that their products stay far inside 64 bits and a float
// beyond int's range never reaches a conversion.
constexpr int kMaxCount = 1 << 30;

int toCount(float x) {
  if (!(x > 0.0f)) return 0;
  return x >= float(kMaxCount) ? kMaxCount : int(x);
}

int toLevel(float x) {
  if (std::isnan(x)) return 0;
  return int(std::clamp(x, -float(kMaxCount), float(kMaxCount)));
}

// a x b / c in 64 bits (c > 0), saturated to int.
int mulDiv(int64_t a, int64_t b, int64_t c) {
  return int(std::clamp<int64_t>(a * b / c, INT_MIN, INT_MAX));
}

// Chunk rows of an exponential decay or release, advanced one per call by the resolution end E: while E is
// below time/div the chunk is d x num / den, and E moves to time/div. The early part of the fall is steep,
// so its chunks are short; they lengthen as the curve flattens. The last row (div 1) holds from time/2 on.
struct tagResolutionRow {
  int div;
  int num, den;
};
constexpr tagResolutionRow kResolutionRows[] = {{20, 1, 9}, {10, 1, 6}, {4, 1, 4},
                                                {3, 1, 1},  {2, 2, 1},  {1, 5, 1}};

}  // namespace

CEnvelopedObject::CEnvelopedObject()
    : m_bAlwaysProcess(0),
      m_bGenerator(0),
      m_bEnvelopeEnable(1),
      m_bNegativeGain(0),
      m_nMax(100),
      m_nDecayType(kCurveExponential),
      m_nReleaseType(kCurveExponential),
      m_bCoarse(0),
      m_nEnvStatus(kIdle),
      m_bPostProcess(0),
      m_nPeak(100),
      m_nSustainLevel(100),
      m_fGain(1.0f),
      m_nAttackTime(1),
      m_nDecayTime(1),
      m_fSustain(1.0f),
      m_nReleaseTime(1),
      m_nLevel(0),
      m_nPos(0),
      m_nReleaseStartLevel(0),
      m_nResolutionEnd(0),
      m_nChunk(1),
      m_pLfo{nullptr, nullptr},
      m_bLfoEnable{0, 0},
      m_nLastSamplingFreq(m_nSamplingFreq) {}

CEnvelopedObject::~CEnvelopedObject() = default;

void CEnvelopedObject::postProcessSignal(float*, int, int*) {}

int CEnvelopedObject::secondsToSamples(float seconds) const {
  return toCount(float(m_nSamplingFreq) * seconds);
}

void CEnvelopedObject::setPeakAndSustain() {
  const float x = float(m_nMax) * m_fGain;
  m_nPeak = toLevel(x);
  m_nSustainLevel = toLevel(x * m_fSustain);
}

void CEnvelopedObject::setMax(int max) {
  const int oldPeak = m_nPeak;
  m_nMax = max;
  setPeakAndSustain();
  m_nLevel = oldPeak ? mulDiv(m_nPeak, m_nLevel, oldPeak) : 0;
}

void CEnvelopedObject::setGain(float g) {
  const int oldPeak = m_nPeak;
  m_bNegativeGain = g < 0.0f;
  m_fGain = std::abs(g);
  setPeakAndSustain();
  if (m_nEnvStatus == kSustain)
    m_nLevel = m_nSustainLevel;
  else
    m_nLevel = oldPeak ? toLevel(float(m_nPeak) * float(m_nLevel) / float(oldPeak)) : 0;
}

void CEnvelopedObject::setAttack(float seconds) {
  const int old = m_nAttackTime;
  m_nAttackTime = secondsToSamples(seconds);
  if (m_nEnvStatus == kAttack) m_nPos = old ? mulDiv(m_nPos, m_nAttackTime, old) : 0;
}

void CEnvelopedObject::setDecay(float seconds) {
  const int old = m_nDecayTime;
  m_nDecayTime = secondsToSamples(seconds);
  if (m_nEnvStatus == kDecay) m_nPos = old ? mulDiv(m_nPos, m_nDecayTime, old) : 0;
}

void CEnvelopedObject::setRelease(float seconds) {
  const int old = m_nReleaseTime;
  m_nReleaseTime = secondsToSamples(seconds);
  if (m_nEnvStatus == kRelease) m_nPos = old ? mulDiv(m_nPos, m_nReleaseTime, old) : 0;
}

void CEnvelopedObject::setSustain(float s) {
  m_fSustain = s;
  m_nSustainLevel = toLevel(float(m_nMax) * m_fGain * s);
  if (m_nEnvStatus == kSustain) m_nLevel = m_nSustainLevel;
}

void CEnvelopedObject::envelopeOn() {
  m_nEnvStatus = kAttack;
  // a retrigger resumes the attack where its line passes the current level; at or above the peak the
  // attack is already over
  if (m_nLevel && m_nPeak > 0)
    m_nPos = m_nLevel >= m_nPeak ? m_nAttackTime : mulDiv(m_nLevel, m_nAttackTime, m_nPeak);
  else
    m_nPos = 0;
}

void CEnvelopedObject::envelopeOff() {
  if (m_nEnvStatus == kIdle || m_nEnvStatus == kRelease) return;
  m_nEnvStatus = kRelease;
  m_nReleaseStartLevel = m_nLevel;
  m_nPos = 0;
  m_nResolutionEnd = 0;
  calcDRResolution();
}

void CEnvelopedObject::envelopeReset() {
  m_nEnvStatus = kIdle;
  m_nLevel = 0;
  m_nPos = 0;
}

void CEnvelopedObject::setLfo(int slot, CLFO* lfo) {
  if (slot == 0 || slot == 1) m_pLfo[slot] = lfo;
}

void CEnvelopedObject::enableLfo(int slot, int on) {
  if (slot == 0 || slot == 1) m_bLfoEnable[slot] = on;
}

void CEnvelopedObject::onChangeSamplingFreq() {
  const int fs = m_nSamplingFreq;
  if (fs <= 0 || m_nLastSamplingFreq <= 0) return;  // no rate to scale from or to
  const float ratio = float(fs);
  const float from = float(m_nLastSamplingFreq);
  auto rescale = [&](int& time, int state) {
    const int old = time;
    time = toCount(float(time) / from * ratio);
    if (m_nEnvStatus == state) m_nPos = old ? mulDiv(m_nPos, time, old) : 0;
  };
  rescale(m_nAttackTime, kAttack);
  rescale(m_nDecayTime, kDecay);
  rescale(m_nReleaseTime, kRelease);
  m_nLastSamplingFreq = fs;
}

// Samples per envelope step for the decay (in state 2) or the release, and the stage position up to which
// that size holds. Every rule yields at least one sample, so a step always moves.
void CEnvelopedObject::calcDRResolution() {
  const bool decay = m_nEnvStatus == kDecay;
  const int range = decay ? m_nPeak - m_nSustainLevel : m_nReleaseStartLevel;
  const int time = decay ? m_nDecayTime : m_nReleaseTime;
  const int64_t d = time / std::max(range, 1);  // time of one level unit on a straight line
  int64_t chunk;
  if (m_nDecayType == kCurveLinear) {
    chunk = m_bCoarse ? time : d;
    m_nResolutionEnd = time;
  } else {
    const tagResolutionRow* row = kResolutionRows;
    while (row->div > 1 && m_nResolutionEnd >= time / row->div) ++row;
    m_nResolutionEnd = time / row->div;
    chunk = m_bCoarse ? m_nResolutionEnd / 2 : d * row->num / row->den;
  }
  m_nChunk = int(std::clamp<int64_t>(chunk, 1, INT_MAX));
}

void CEnvelopedObject::renderChunk(tagBlock& block, int level, float* buf, int n, int lfo1, int lfo2) {
  const int silent = processEnvelopedSignal(m_bNegativeGain ? -level : level, buf, n, lfo1, lfo2) ? 1 : 0;
  // A silent piece may leave its samples unwritten: once a block holds sound, its silent pieces and the
  // silent ones before the first sound become zeros.
  if (block.silent && !silent)
    std::fill(block.start, buf, 0.0f);
  else if (!block.silent && silent)
    std::fill(buf, buf + n, 0.0f);
  block.silent &= silent;
}

void CEnvelopedObject::processSignalSub(tagBlock& block, int n, float* buf, int lfo1, int lfo2) {
  if (!m_bEnvelopeEnable) {
    renderChunk(block, 0, buf, n, lfo1, lfo2);
    return;
  }
  int done = 0;
  if (m_nEnvStatus == kAttack) {
    // one level unit per chunk, or the whole attack in one when coarse; each chunk at its END level
    const int chunk = m_bCoarse ? m_nAttackTime : std::max(1, m_nAttackTime / std::max(1, std::abs(m_nPeak)));
    while (done < n && m_nPos < m_nAttackTime) {
      const int w = std::min({chunk, n - done, m_nAttackTime - m_nPos});
      m_nLevel = std::min(m_nPeak, mulDiv(int64_t(m_nPos) + w, m_nPeak, m_nAttackTime));
      renderChunk(block, m_nLevel, buf + done, w, lfo1, lfo2);
      m_nPos += w;
      done += w;
    }
    if (m_nPos < m_nAttackTime && m_nLevel < m_nPeak) return;
    m_nEnvStatus = kDecay;
    m_nLevel = m_nPeak;
    m_nPos = 0;
    m_nResolutionEnd = 0;
    calcDRResolution();
  }
  if (m_nEnvStatus == kDecay || m_nEnvStatus == kRelease) {
    const bool decay = m_nEnvStatus == kDecay;
    const int start = decay ? m_nPeak : m_nReleaseStartLevel;
    const int target = decay ? m_nSustainLevel : 0;
    const int range = start - target;
    const int time = decay ? m_nDecayTime : m_nReleaseTime;
    const int curve = decay ? m_nDecayType : m_nReleaseType;
    while (done < n && m_nPos < time && m_nLevel > target) {
      const int w = std::min({m_nChunk, n - done, time - m_nPos});
      if (curve == kCurveLinear) {
        m_nLevel = std::max(target, start - int(float(m_nPos + w) * (float(range) / float(time))));
      } else {
        // f = fraction of the time left at the chunk's end; the level stands f e^(8 (f - 1)) of the range
        // above the target: the full range at f = 1, 0.5 e^-4 of it halfway, the target at f = 0
        const float f = float(time - m_nPos - w) * (1.0f / float(time));
        const float shape = float(double(f) * std::exp(double(8.0f * (f - 1.0f))));
        m_nLevel = target + int(std::lrintf(shape * float(range)));
      }
      renderChunk(block, m_nLevel, buf + done, w, lfo1, lfo2);
      m_nPos += w;
      done += w;
      if (m_nPos >= m_nResolutionEnd) calcDRResolution();
    }
    bool over = m_nPos >= time || m_nLevel <= target;
    // a coarse stage (the amplifier) lets its exponential release go at 90 % of the time, where it is
    // inaudible, at the end of the step that passes that point
    if (!over && !decay && m_bCoarse && m_nReleaseType == kCurveExponential)
      over = m_nPos >= int(std::lrintf(0.9f * float(time)));
    if (!over) return;
    if (decay) {
      m_nEnvStatus = kSustain;
      m_nLevel = m_nSustainLevel;
      m_nPos = 0;
    } else {
      m_nEnvStatus = kIdle;
      m_nLevel = 0;
      releaseEnd();
    }
  }
  if (done < n)
    renderChunk(block, m_nEnvStatus == kSustain ? m_nSustainLevel : 0, buf + done, n - done, lfo1, lfo2);
}

bool CEnvelopedObject::blockGate(int n, int* silent, int* frames) const {
  *silent = 1;
  *frames = n > 0 ? n : 0;
  if (n <= 0) return false;
  if (!m_bGenerator && !m_pInputDevice) return false;
  // an idle amplifier does not pull the filter and the oscillator behind it
  return m_nEnvStatus != kIdle || m_bAlwaysProcess;
}

void CEnvelopedObject::walkBlock(int m, float* buf, int* silent) {
  tagBlock block{buf, 1};
  const bool lfo1On = m_bLfoEnable[0] && m_pLfo[0];
  const bool lfo2On = m_bLfoEnable[1] && m_pLfo[1];
  // pieces on which both LFO values are constant; a run of -1 holds to the end
  for (int done = 0; done < m;) {
    int run1 = m - done, lfo1 = 0;
    if (lfo1On) {
      int r;
      lfo1 = m_pLfo[0]->getSameValAndTime(&r, done);
      if (r > 0 && r < run1) run1 = r;
    }
    for (int inner = 0; inner < run1;) {
      int run2 = run1 - inner, lfo2 = 0;
      if (lfo2On) {
        int r;
        lfo2 = m_pLfo[1]->getSameValAndTime(&r, done + inner);
        if (r > 0 && r < run2) run2 = r;
      }
      processSignalSub(block, run2, buf + done + inner, lfo1, lfo2);
      inner += run2;
    }
    done += run1;
  }
  *silent = block.silent;
}

int CEnvelopedObject::processSignal(int n, float* buf, int* silent) {
  int m;
  if (!blockGate(n, silent, &m)) return m;
  if (!m_bGenerator) {
    m = m_pInputDevice->processSignal(n, buf, silent);
    if (*silent) return m;  // the envelope waits for sound
  }
  walkBlock(m, buf, silent);
  if (m_bPostProcess) postProcessSignal(buf, m, silent);
  return m;
}
