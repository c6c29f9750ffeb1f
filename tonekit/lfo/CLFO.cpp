#include "tonekit/lfo/CLFO.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "tonekit/tables/wavetables.h"

namespace {

// Tempo-synced cycle lengths in 1/96 of a 4/4 bar: 16 bars down to 1/96 bar, dotted and triplet values
// included. A cycle lasts 2.5 x entry / tempo seconds.
constexpr int g_nLFOTime[30] = {1536, 1152, 864, 768, 576, 432, 384, 288, 216, 192, 144, 96, 84, 72, 48,
                                42,   36,   32,  24,  21,  18,  16,  12,  9,   8,   6,   4,  3,  2,  1};
constexpr int kLFOTimeNum = sizeof(g_nLFOTime) / sizeof(g_nLFOTime[0]);

constexpr float kStartTempo = 120.0f;  // the engine's tempo until the host gives one
// Longest cycle, so that positions and their products stay far inside their integer types.
constexpr int kMaxCycle = 1 << 30;

// Cycle length in samples for a speed, at least 1; a speed of 0 (or no speed at all) stands still.
int cycleFor(int fs, float freq) {
  if (!(freq > 0.0f)) return kMaxCycle;
  float c = float(fs) / freq;
  if (c >= float(kMaxCycle)) return kMaxCycle;
  return c < 1.0f ? 1 : int(c);
}

// Falling saw from hi to lo over n samples at time t: value and the first time at which it changes.
void sawDown(int64_t t, int64_t n, int64_t lo, int64_t hi, int64_t* v, int64_t* end) {
  const int64_t r = hi - lo;
  if (n > r + 1) {
    *v = hi - (r + 1) * t / n;
    *end = ((hi + 1 - *v) * n + r) / (r + 1);
  } else {
    *v = hi - r * t / std::max<int64_t>(n - 1, 1);
    *end = t + 1;
  }
}

std::atomic<uint32_t> g_nextSeed{1};

}  // namespace

CLFO::CLFO()
    : m_bEnable(0),
      m_nType(0),
      m_nDest(0),
      m_bTempoSync(0),
      m_bKeySync(0),
      m_nSpeedDial(0),
      m_nAmountDial(0),
      m_pSynth(nullptr),
      m_nSamplingFreq(44100),
      m_nMinRun(64),
      m_fFreq(1.0f),
      m_fTargetFreq(1.0f),
      m_nFirst(0),
      m_nSecond(0),
      m_nCurTime(0),
      m_nCycle(44100),
      m_nRandom(0),
      m_nPrevRandom(0),
      m_pfnBaseTempo(nullptr),
      // Each LFO draws its own sequence; a golden-ratio step keeps the seeds apart.
      m_nRandState(g_nextSeed.fetch_add(0x9E3779B9u, std::memory_order_relaxed)) {
  initWaveTables();
}

CLFO::~CLFO() = default;

float CLFO::baseTempo() const {
  return m_pfnBaseTempo ? m_pfnBaseTempo(m_pSynth) : kStartTempo;
}

void CLFO::setSamplingFreq(int fs) {
  if (fs <= 0) return;  // a rate of nothing keeps the last real one
  m_nSamplingFreq = fs;
  processSmoothFreq(1);
  m_nMinRun = m_fTargetFreq > 10.0f ? 32 : 64;
  setCycleFromFreq();
}

void CLFO::setType(int type) {
  m_nType = type;
  if (type == kSampleHold || type == kSmoothRandom) makeRandomLevel((m_nFirst + m_nSecond) / 2);
}

void CLFO::setSpeedDial(int dial) {
  m_nSpeedDial = dial;
  recalcSpeed();
}

void CLFO::setTempoSync(int on) {
  m_bTempoSync = on;
  recalcSpeed();
}

void CLFO::setAmountDial(int dial) {
  m_nAmountDial = dial;
  recalcAmount();
}

void CLFO::setDestination(int dest) {
  m_nDest = dest;
  recalcAmount();
}

void CLFO::reset() {
  m_nCurTime = 0;
  if (m_nType == kSampleHold || m_nType == kSmoothRandom) makeRandomLevel(m_nRandom);
}

void CLFO::recalcSpeed() {
  float target;
  if (m_bTempoSync) {
    // (d x 15) / 64 spreads the dial over the 30 note values
    int i = std::clamp((m_nSpeedDial * 15) / 64, 0, kLFOTimeNum - 1);
    target = float(baseTempo()) * 48.0f / float(g_nLFOTime[i]) / 120.0f;
  } else {
    // 1500^(d/127) / 12 Hz: 0.0833 Hz at 0, 125 Hz at 127
    target = float(std::exp(double(float(m_nSpeedDial)) / 127.0 * std::log(1500.0)) / 12.0);
  }
  if (!(target >= 0.0f) || std::isinf(target)) target = 0.0f;  // a tempo that is no tempo stops the LFO
  m_fTargetFreq = target;
  processSmoothFreq(1);
  m_nMinRun = m_fTargetFreq > 10.0f ? 32 : 64;
}

void CLFO::recalcAmount() {
  // Out-of-range dials would leave the integer types; the parameter range is 0..127.
  const double a = std::clamp(m_nAmountDial, 0, 127);
  const bool pitch = m_nDest == kDestOsc2Pitch || m_nDest == kDestPitch;
  // pitch: (10^(a/127) - 1) / 9, a gentle start for small amounts; otherwise a/127
  const float k = pitch ? float((std::pow(10.0, a / 127.0) - 1.0) / 9.0) : float(a / 127.0);
  int first = 0, second = 0;
  switch (m_nDest) {
    case kDestOsc2Pitch:
    case kDestPitch:  // +-5 octaves in 1/128 octave
      first = int(-5.0f * k * 128.0f);
      second = int(5.0f * k * 128.0f);
      break;
    case kDestCutoff:  // cutoff index, upward only
      second = int(1024.0f * k);
      break;
    case kDestAmp:  // attenuation out of 2048; the wave's +1 is full gain
      first = int(2048.0f * k);
      break;
    case kDestPW:
      first = int(-128.0f * k);
      second = int(128.0f * k);
      break;
    case kDestFM:
      second = int(512.0f * k);
      break;
    case kDestPan:
      first = int(-64.0f * k);
      second = int(64.0f * k);
      break;
    default:
      break;
  }
  const int oldFirst = m_nFirst, oldSecond = m_nSecond;
  m_nFirst = first;
  m_nSecond = second;
  m_nRandom = carryLevel(m_nRandom, oldFirst, oldSecond);
  m_nPrevRandom = carryLevel(m_nPrevRandom, oldFirst, oldSecond);
}

// The random levels were drawn in the old range's units: kept as they stood, a level of the amplitude
// range (up to 2048) read as pan or pitch drove those stages hundreds of times past their ends. A level
// keeps its place between the wave's two ends; from a range of one value it is held inside the new one.
int CLFO::carryLevel(int level, int oldFirst, int oldSecond) const {
  const int lo = std::min(m_nFirst, m_nSecond), hi = std::max(m_nFirst, m_nSecond);
  if (oldFirst == oldSecond) return std::clamp(level, lo, hi);
  const int64_t moved =
      int64_t(m_nFirst) + int64_t(level - oldFirst) * (m_nSecond - m_nFirst) / (oldSecond - oldFirst);
  return int(std::clamp<int64_t>(moved, lo, hi));
}

void CLFO::processSmoothFreq(int n) {
  if (m_fFreq == m_fTargetFreq) return;
  // 1 Hz per millisecond of audio
  const float step = float(n) / (0.001f * float(m_nSamplingFreq));
  if (m_fFreq < m_fTargetFreq)
    m_fFreq = std::min(m_fFreq + step, m_fTargetFreq);
  else
    m_fFreq = std::max(m_fFreq - step, m_fTargetFreq);
  setCycleFromFreq();
}

// New cycle from the current speed; the position keeps its fraction of the cycle.
void CLFO::setCycleFromFreq() {
  const int old = m_nCycle;
  m_nCycle = cycleFor(m_nSamplingFreq, m_fFreq);
  if (m_nCycle == old) return;
  int t = int(float(m_nCycle) * float(m_nCurTime) / float(old));
  m_nCurTime = t < m_nCycle ? t : t % m_nCycle;  // float rounding may land on the cycle's end
}

void CLFO::incCurTime(int n) {
  if (n <= 0) return;
  int64_t t = int64_t(m_nCurTime) + n;
  if (t >= m_nCycle) {
    t %= m_nCycle;
    // one new level however many cycles the block passed
    if (m_nType == kSampleHold || m_nType == kSmoothRandom) makeRandomLevel(m_nRandom);
  }
  m_nCurTime = int(t);
  processSmoothFreq(n);
}

void CLFO::makeRandomLevel(int prev) {
  m_nPrevRandom = prev;
  if (m_nFirst == m_nSecond) {
    m_nRandom = m_nSecond;
    return;
  }
  const int lo = std::min(m_nFirst, m_nSecond), hi = std::max(m_nFirst, m_nSecond);
  // 32-bit linear congruential step in unsigned arithmetic; its top 31 bits are the draw
  m_nRandState = m_nRandState * 1664525u + 1013904223u;
  m_nRandom = lo + int((m_nRandState >> 1) % uint32_t(hi - lo));  // lo .. hi - 1
}

int CLFO::getSameValAndTime(int* run, int offset) const {
  const int a = m_nFirst, b = m_nSecond;
  if (a == b) {
    *run = -1;
    return b;
  }
  const int64_t n = m_nCycle;
  int64_t t = (int64_t(m_nCurTime) + offset) % n;
  if (t < 0) t += n;
  const int64_t lo = std::min(a, b), hi = std::max(a, b), r = hi - lo;
  bool mirrored = b < a;
  int64_t v = 0, end = n;
  switch (m_nType) {
    case kSawDown:
      sawDown(t, n, lo, hi, &v, &end);
      break;
    case kTriangle: {
      const int64_t half = n / 2;
      if (t < half) {
        v = lo + r * t / half;
        end = n > r ? ((r * t / half + 1) * half + r - 1) / r : t + 1;
      } else {
        const int64_t u = t - half, nb = n - half;
        v = hi - u * r / nb;
        end = nb > r ? half + ((hi + 1 - v) * nb + r - 1) / r : t + 1;
      }
      break;
    }
    case kSquare: {
      const int64_t half = n / 2;
      v = t < half ? hi : lo;
      end = t < half ? half : n;
      break;
    }
    case kSampleHold:
      v = m_nRandom;
      break;
    case kSine: {
      // t < n, so the index stays below 2048
      const uint64_t idx = uint64_t(vxtables::kTableSize) * uint64_t(t) / uint64_t(n);
      v = int64_t(std::lrintf(float(r) * sinTable[idx] + float(lo + hi))) / 2;
      end = (t / m_nMinRun + 1) * m_nMinRun;
      break;
    }
    default: {  // smooth random: a straight line from the previous level to the current one per cycle
      const int64_t p = m_nPrevRandom, c = m_nRandom;
      if (p == c) {
        v = p;
        break;
      }
      const int64_t l = std::min(p, c), h = std::max(p, c);
      sawDown(t, n, l, h, &v, &end);
      // p to c when a <= b, c to p for the amplitude destination
      const bool rising = a <= b ? c > p : p > c;
      if (rising) v = l + h - v;
      mirrored = false;
      break;
    }
  }
  if (mirrored) v = lo + hi - v;
  const int64_t left = std::min(end, n) - t;
  *run = int(std::max<int64_t>(left, m_nMinRun));
  return int(v);
}
