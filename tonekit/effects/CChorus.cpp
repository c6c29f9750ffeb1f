// CChorus: chorus and flanger with one, two or four taps; carries the delay's echoes (see CChorus.h).
#include "tonekit/effects/CChorus.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "services/winemu_au.h"
#include "tonekit/effects/fxmath.h"

namespace {

constexpr unsigned long kLineBytes = sizeof(tagStereoData) * CChorus::kMaxLineLength;
constexpr float kTailFloor = 1e-9f;      // the constant a silent input is replaced by while the tail rings
constexpr float kLfoCosStart = 0.9999f;  // the coupled LFO starts, and is set back, at (0, this)
constexpr float kFraction = 1.0f / 65536.0f;

enum { kKindOne = 1, kKindTwo = 2, kKindFour = 4 };

// Nearest integer, ties to even (the processor's default rounding), in one instruction: the tap
// positions are rounded twice per frame.
inline int32_t roundToInt(float x) {
  return _mm_cvtss_si32(_mm_set_ss(x));
}

// Linearly interpolated read of one channel (0 left, 1 right) at a 16.16 fixed-point line position.
inline float tapAt(const float* line, int mask, uint32_t pos, int channel) {
  const int j = int(pos >> 16) & mask;
  const int next = (j + 1) & mask;
  const float a = float(pos & 0xffffu) * kFraction;
  const float v0 = line[2 * j + channel];
  return v0 + (line[2 * next + channel] - v0) * a;
}

}  // namespace

CChorus::CChorus()
    : m_pLine(static_cast<float*>(_aligned_malloc(kLineBytes, vxlimits::kAlignment))),
      m_nLineLength(lineLengthFor(m_nSamplingFreq)),
      m_nTailCount(0),
      m_nReleaseTime(0),
      m_bEnable(1),
      m_nKind(kKindTwo),
      m_nWritePos(0),
      m_nReadPos(0),
      m_nDelaySample(0),
      m_nDepthSample(0),
      m_fDepthCoef(1.0f),
      m_fDepth(0.5f),
      m_fFeedback(0.0f),
      m_fLevel(0.0f),
      m_pDelayWet(nullptr),
      m_pDelayWetValid(nullptr),
      m_nPeriod(0),
      m_fLfoCoef(0.0f),
      m_fLfoSin(0.0f),
      m_fLfoCos(kLfoCosStart),
      m_fDelayTime(0.02f),
      m_fRate(1.0f) {
  std::memset(m_pLine, 0, kLineBytes);
  setDelayTime(0.02f);
  setDepth(0.5f);
  setRate(1.0f);
  calcReleaseTime();
  m_nTailCount = m_nReleaseTime + 1;  // no tail runs
}

CChorus::~CChorus() {
  _aligned_free(m_pLine);
}

int CChorus::processSignal(int n, float*, int* silent) {
  *silent = 1;
  return n;
}

void CChorus::setDelayTime(float seconds) {
  m_fDelayTime = seconds;
  m_nDelaySample = vxfx::toSampleCount(float(m_nSamplingFreq) * seconds);
  setDepth(m_fDepth);
  m_nWritePos = (m_nReadPos + m_nDelaySample) & (m_nLineLength - 1);
  calcReleaseTime();
  calcDepthCoef();
}

void CChorus::setDepth(float d) {
  m_fDepth = d;
  m_nDepthSample = vxfx::toSampleCount(float(m_nDelaySample) * d);
  calcDepthCoef();
}

void CChorus::setRate(float hz) {
  m_fRate = hz;
  m_nPeriod = vxfx::toSampleCount(float(m_nSamplingFreq) / hz);
  m_fLfoCoef = float(2.0 * std::sin(std::numbers::pi * hz / m_nSamplingFreq));
  calcDepthCoef();
}

void CChorus::setFeedback(float f) {
  m_fFeedback = f;
  calcReleaseTime();
}

void CChorus::setLevel(float l) {
  m_fLevel = l;
}

void CChorus::setKind(int k) {
  m_nKind = (k == kKindOne || k == kKindTwo || k == kKindFour) ? k : kKindTwo;
}

void CChorus::setEnable(int on) {
  // Switching on starts from an empty line: nothing of what it held before it went off.
  if (!m_bEnable && on) std::memset(m_pLine, 0, kLineBytes);
  m_bEnable = on;
}

void CChorus::setDelaySigPointer(float* wet, int* valid) {
  m_pDelayWet = wet;
  m_pDelayWetValid = valid;
}

// The line starts empty at a new rate: what it holds was laid out for the old rate (and, when the
// length changes, for another modulus).
void CChorus::onChangeSamplingFreq() {
  const int length = lineLengthFor(m_nSamplingFreq);
  if (length != m_nLineLength) {
    m_nLineLength = length;
    m_nReadPos &= length - 1;
  }
  std::memset(m_pLine, 0, kLineBytes);
  setDelayTime(m_fDelayTime);
  setRate(m_fRate);
}

// A sine sweep of depth D and period T moves a tap by up to 2 pi D / T samples per sample; the cap keeps
// that at most 1, so that a tap never rises more than an octave and never runs backwards.
void CChorus::calcDepthCoef() {
  const double sweep = 2.0 * std::numbers::pi * m_nDepthSample;
  m_fDepthCoef = m_nPeriod >= sweep ? 1.0f : float(m_nPeriod / sweep);
}

// Time for the recirculation to fall by 90 dB, plus two passes; the tail restarts unless it was over.
void CChorus::calcReleaseTime() {
  const bool over = m_nTailCount > m_nReleaseTime;
  const int64_t length = vxfx::tailPasses(m_fFeedback) * m_nDelaySample;
  m_nReleaseTime = int(std::clamp<int64_t>(length, 0, vxfx::kMaxSampleCount));
  m_nTailCount = over ? m_nReleaseTime + 1 : 0;
}

int CChorus::processSignalW(int n, float* buf, int* silent) {
  if (!m_pInputDevice) {
    *silent = 1;
    return n;
  }
  n = std::min(n, vxlimits::kMaxFrames);  // the line leaves room for one block
  const int m = m_pInputDevice->processSignalW(n, buf, silent);
  const float* delayWet = (m_pDelayWet && m_pDelayWetValid && *m_pDelayWetValid) ? m_pDelayWet : nullptr;

  if (!m_bEnable) {
    // The delay's echoes reach the output here, as they are.
    if (delayWet) {
      if (*silent)
        std::copy(delayWet, delayWet + 2 * m, buf);
      else
        addArraySSE(buf, delayWet, 2 * m);
      *silent = 0;
    }
    return m;
  }

  if (*silent && !delayWet) {
    if (m_nTailCount > m_nReleaseTime) return m;
    m_nTailCount += m;
  } else {
    m_nTailCount = 0;
  }
  if (*silent) std::fill(buf, buf + 2 * m, kTailFloor);

  feedLine(m, buf, delayWet);
  if (m_fLfoCos > kLfoCosStart) {
    m_fLfoSin = 0.0f;
    m_fLfoCos = kLfoCosStart;
  }
  switch (m_nKind) {
    case kKindOne:
      runTaps<kKindOne>(m, buf);
      break;
    case kKindFour:
      runTaps<kKindFour>(m, buf);
      break;
    default:
      runTaps<kKindTwo>(m, buf);
      break;
  }
  const int mask = m_nLineLength - 1;
  m_nReadPos = (m_nReadPos + m) & mask;
  m_nWritePos = (m_nWritePos + m) & mask;
  *silent = 0;
  return m;
}

// The block (times the level), plus the delay's echoes when it has some, overwrites the line from the
// write position on, in at most two runs around the end of the line.
void CChorus::feedLine(int m, const float* buf, const float* delayWet) {
  const int first = std::min(m, m_nLineLength - m_nWritePos);
  const int runs[2][2] = {{m_nWritePos, first}, {0, m - first}};
  int done = 0;
  for (const auto& run : runs) {
    float* dst = m_pLine + 2 * run[0];
    const int count = 2 * run[1];
    if (delayWet)
      addMulArraySSE(dst, delayWet + 2 * done, buf + 2 * done, m_fLevel, count);
    else
      mulArraySSE(dst, buf + 2 * done, m_fLevel, count);
    done += run[1];
  }
}

// The taps of one kind over the block: the LFO steps per frame, every tap reads the line at a 16.16
// fixed-point position around the read position, adds to the output and feeds back into the write frame
// (cleared once it has decayed to nothing, so that a short line held open by the delay's echoes never
// recirculates denormals).
template <int kKind>
void CChorus::runTaps(int m, float* buf) {
  float* const line = m_pLine;
  const int mask = m_nLineLength - 1;
  const float k = m_fLfoCoef, f = m_fFeedback;
  float s = m_fLfoSin, c = m_fLfoCos;
  const int read = m_nReadPos, write = m_nWritePos;
  const int64_t depth = roundToInt(float(m_nDepthSample) * m_fDepthCoef);
  const float span = float(depth * 65536);
  for (int i = 0; i < m; ++i) {
    s -= k * c;
    c += k * s;
    const uint32_t centre = uint32_t((read + i) & mask) << 16;
    const uint32_t pSin = centre + uint32_t(roundToInt(s * span));
    const int w = 2 * ((write + i) & mask);
    float outL, outR, fbL, fbR;
    if constexpr (kKind == kKindOne) {
      outL = fbL = tapAt(line, mask, pSin, 0);
      outR = fbR = tapAt(line, mask, pSin, 1);
    } else {
      const uint32_t pCos = centre + uint32_t(roundToInt(c * span));
      if constexpr (kKind == kKindTwo) {
        outL = fbL = tapAt(line, mask, pSin, 0);
        outR = fbR = tapAt(line, mask, pCos, 1);
      } else {
        // Two more taps mirrored about the read position, swept against the first two.
        const float a = tapAt(line, mask, pSin, 0);
        const float b = tapAt(line, mask, 2 * centre - pSin, 0);
        const float cc = tapAt(line, mask, pCos, 1);
        const float d = tapAt(line, mask, 2 * centre - pCos, 1);
        outL = 0.9f * a + 0.1f * b + 0.7f * cc + 0.3f * d;
        outR = 0.1f * a + 0.9f * b + 0.3f * cc + 0.7f * d;
        fbL = a;
        fbR = cc;
      }
    }
    buf[2 * i] += outL;
    buf[2 * i + 1] += outR;
    line[w] = vxfx::flushTiny(line[w] + f * fbL);
    line[w + 1] = vxfx::flushTiny(line[w + 1] + f * fbR);
  }
  m_fLfoSin = s;
  m_fLfoCos = c;
}
