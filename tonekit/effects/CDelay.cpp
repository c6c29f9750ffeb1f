// CDelay: tempo delay with stereo, cross and ping-pong routing, spread, glide and insertion filters
// (see CDelay.h).
#include "tonekit/effects/CDelay.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "services/winemu_au.h"
#include "tonekit/effects/fxmath.h"

namespace {

// One block holds both ping-pong mono lines; the right one starts 4 floats past the end of the left, so
// both stay 16-byte aligned. The stereo routings use the first 2 x 131072 floats as one interleaved line.
constexpr int kRightLineOffset = CDelay::kLineLength + 4;
constexpr unsigned long kLineBytes = 1048600;
static_assert(kLineBytes >= sizeof(float) * (kRightLineOffset + CDelay::kLineLength), "right line fits");
static_assert(kLineBytes >= sizeof(float) * 2 * CDelay::kLineLength, "interleaved line fits");
constexpr unsigned long kWetBytes = sizeof(tagStereoData) * vxfx::kWetBufferFrames;

constexpr double kShortestDelaySeconds = 0.0001;
constexpr double kGlideHalfLifeSeconds = 0.15;
constexpr double kGlideSnap = 0.1;  // samples: a gliding delay this close to its target takes it
constexpr float kFeedbackMax = 0.999f;

int routingOf(int type) {
  return type == CDelay::kTypePingPong ? CDelay::kTypePingPong
         : type == CDelay::kTypeCross  ? CDelay::kTypeCross
                                       : CDelay::kTypeStereo;
}

// Linearly interpolated read of a line at a fractional position p + i - delay, wrapped into the line.
inline float readAt(const float* line, int stride, double pos) {
  float q = float(pos);
  if (q < 0.0f) q += float(CDelay::kLineLength);
  const int i0 = int(q);
  const float a = line[(i0 & CDelay::kLineMask) * stride];
  const float b = line[((i0 + 1) & CDelay::kLineMask) * stride];
  return a + (q - float(i0)) * (b - a);
}

}  // namespace

CDelay::CDelay()
    : m_pWetBuf(static_cast<float*>(_aligned_malloc(kWetBytes, vxlimits::kAlignment))),
      m_bWetValid(0),
      m_pLine(static_cast<float*>(_aligned_malloc(kLineBytes, vxlimits::kAlignment))),
      m_pLineR(m_pLine + kRightLineOffset),
      m_nLineLength(kLineLength),
      m_nWritePos(0),
      m_bEnable(1),
      m_nType(kTypeStereo),
      m_fFeedback(0.7f),
      m_fWetLevel(1.0f),
      m_fDryLevel(1.0f),
      m_fTimeBalance(0.1f),
      m_nDelaySample(vxfx::toSampleCount(float(m_nSamplingFreq) * 100.0f)),
      m_fDelayTime(100.0f),
      m_nDelayL(256),
      m_nDelayR(256),
      m_nReleaseTime(0),
      m_nTailCount(1),  // above the tail length: no tail runs
      m_bGlide(0),
      m_dCurDelayL(256.0),
      m_dCurDelayR(256.0),
      m_fGlideCoef(0.0f),
      m_pInsertionFilter{} {
  std::memset(m_pLine, 0, kLineBytes);
  std::memset(m_pWetBuf, 0, kWetBytes);
  m_fGlideCoef = float(1.0 - std::pow(0.5, 1.0 / (float(m_nSamplingFreq) * kGlideHalfLifeSeconds)));
  calcDelaySample();
  calcReleaseTime();
}

CDelay::~CDelay() {
  _aligned_free(m_pLine);
  _aligned_free(m_pWetBuf);
}

int CDelay::processSignal(int n, float*, int* silent) {
  *silent = 1;
  return n;
}

void CDelay::setDelayTime(float seconds) {
  m_fDelayTime = seconds;
  m_nDelaySample = vxfx::toSampleCount(float(m_nSamplingFreq) * seconds);
  calcDelaySample();
  calcReleaseTime();
}

void CDelay::setTimeBalance(float seconds) {
  m_fTimeBalance = seconds;
  calcDelaySample();
  calcReleaseTime();
}

void CDelay::setFeedback(float f) {
  m_fFeedback = f > kFeedbackMax ? kFeedbackMax : f > 0.0f ? f : 0.0f;
  calcReleaseTime();
}

void CDelay::setType(int t) {
  m_nType = t;
  calcReleaseTime();
}

// Up to the centre the knob brings the echoes in, beyond it it takes the dry signal out.
void CDelay::setDelayLevel(int v) {
  if (v >= 65) {
    m_fDryLevel = float(127 - v) / 63.0f;
    m_fWetLevel = 1.0f;
  } else if (v >= 1) {
    m_fDryLevel = 1.0f;
    m_fWetLevel = float(v - 1) / 63.0f;
  } else {
    m_fDryLevel = 1.0f;
    m_fWetLevel = 0.0f;
  }
}

void CDelay::setEnable(int on) {
  // Switching on starts from an empty line: no echoes of what was played before the delay went off.
  if (!m_bEnable && on == 1) {
    m_nWritePos = 0;
    m_bGlide = 0;
    m_dCurDelayL = m_nDelayL;
    m_dCurDelayR = m_nDelayR;
    clearLine();
  }
  m_bEnable = on;
}

void CDelay::setInsertionFilter(CSignalDevice* f1, CSignalDevice* f2, CSignalDevice* f3, CSignalDevice* f4) {
  m_pInsertionFilter[0] = f1;
  m_pInsertionFilter[1] = f2;
  m_pInsertionFilter[2] = f3;
  m_pInsertionFilter[3] = f4;
}

// Echoes recorded at the old rate would replay at the wrong pitch and time: the line starts empty.
void CDelay::onChangeSamplingFreq() {
  m_nDelaySample = vxfx::toSampleCount(float(m_nSamplingFreq) * m_fDelayTime);
  calcDelaySample();
  calcReleaseTime();
  m_fGlideCoef = float(1.0 - std::pow(0.5, 1.0 / (float(m_nSamplingFreq) * kGlideHalfLifeSeconds)));
  m_bWetValid = 0;
  clearLine();
  std::memset(m_pWetBuf, 0, kWetBytes);
}

void CDelay::clearLine() {
  std::memset(m_pLine, 0, kLineBytes);
}

// Targets from the base delay (a multiple of 4 samples) and the spread, limited to the line; at least
// one sample, since a zero delay would make every kernel piece empty.
void CDelay::calcDelaySample() {
  const int64_t d = (m_nDelaySample / 4) * 4;
  const float spread = float(m_nSamplingFreq) * m_fTimeBalance;
  int64_t left = d, right = d;
  if (m_fTimeBalance >= 0.0f)
    left += vxfx::toSampleCount(spread);
  else
    right += vxfx::toSampleCount(-spread);
  const int64_t shortest = std::max(1, int(m_nSamplingFreq * kShortestDelaySeconds));
  m_nDelayL = int(std::max(std::min<int64_t>(left, kMaxDelay), shortest));
  m_nDelayR = int(std::max(std::min<int64_t>(right, kMaxDelay), shortest));
  // While echoes ring, a jump would click: glide there instead.
  if (m_bEnable && m_nTailCount <= m_nReleaseTime) {
    m_bGlide = 1;
  } else {
    m_dCurDelayL = m_nDelayL;
    m_dCurDelayR = m_nDelayR;
  }
}

// Time for the echoes to fall by 90 dB, plus two passes; a ping-pong round trip takes two delays.
void CDelay::calcReleaseTime() {
  int64_t pass = std::max(m_nDelayL, m_nDelayR);
  if (m_nType == kTypePingPong) pass *= 2;
  const bool over = m_nTailCount > m_nReleaseTime;
  m_nReleaseTime = pass * vxfx::tailPasses(m_fFeedback);
  if (over) m_nTailCount = m_nReleaseTime + 1;
}

int CDelay::processSignalW(int n, float* buf, int* silent) {
  if (!m_pInputDevice) {
    *silent = 1;
    return n;
  }
  n = std::min(n, vxfx::kWetBufferFrames);  // the wet buffer holds one block
  const int m = m_pInputDevice->processSignalW(n, buf, silent);
  if (!m_bEnable) {
    m_bWetValid = 0;
    return m;
  }
  if (!*silent) {
    m_nTailCount = 0;
  } else {
    if (m_nTailCount > m_nReleaseTime && !m_bGlide) {
      m_bWetValid = 0;
      return m;
    }
    if (!m_bGlide) m_nTailCount += m;  // a running glide holds the tail open
    *silent = 0;
    std::fill(buf, buf + 2 * m, 0.0f);  // the echoes ring on silence
  }

  // Entry points by routing (stereo, cross, ping-pong) and glide.
  using Piece = int (CDelay::*)(int, float*, float*);
  static constexpr Piece kPieces[6] = {
      &CDelay::runPiece<kTypeStereo, false>,   &CDelay::runPiece<kTypeStereo, true>,
      &CDelay::runPiece<kTypeCross, false>,    &CDelay::runPiece<kTypeCross, true>,
      &CDelay::runPiece<kTypePingPong, false>, &CDelay::runPiece<kTypePingPong, true>};
  const int routing = routingOf(m_nType);
  for (int done = 0; done < m;) {
    const Piece piece = kPieces[2 * routing + (m_bGlide ? 1 : 0)];
    done += (this->*piece)(m - done, buf + 2 * done, m_pWetBuf + 2 * done);
    if (m_bGlide) {
      if (std::fabs(m_dCurDelayL - m_nDelayL) < kGlideSnap) m_dCurDelayL = m_nDelayL;
      if (std::fabs(m_dCurDelayR - m_nDelayR) < kGlideSnap) m_dCurDelayR = m_nDelayR;
      if (m_dCurDelayL == m_nDelayL && m_dCurDelayR == m_nDelayR) m_bGlide = 0;
    }
  }

  if (m_fDryLevel != 1.0f) mulArray2SSE(buf, m_fDryLevel, 2 * m);
  if (m_fWetLevel != 1.0f) mulArray2SSE(m_pWetBuf, m_fWetLevel, 2 * m);
  m_bWetValid = 1;
  return m;
}

// One piece of up to k frames: read the echoes into wet, filter them, write input plus feedback into the
// line. A piece never reads a frame that it writes itself, so it is at most one delay long; while gliding
// it also stops where the shorter delay in use would reach this piece's first written frame.
template <int kType, bool kGlide>
int CDelay::runPiece(int k, float* in, float* wet) {
  constexpr bool kPingPong = kType == kTypePingPong;
  constexpr int kStride = kPingPong ? 1 : 2;  // two mono lines, or one interleaved line
  float* const lineL = m_pLine;
  float* const lineR = kPingPong ? m_pLineR : m_pLine + 1;
  const int p = m_nWritePos;
  const int delayL = m_nDelayL, delayR = m_nDelayR;
  const float f = m_fFeedback;

  int j;
  if constexpr (!kGlide) {
    j = std::min({delayL, delayR, k});
    for (int i = 0; i < j; ++i) {
      wet[2 * i] = lineL[((p + i - delayL) & kLineMask) * kStride];
      wet[2 * i + 1] = lineR[((p + i - delayR) & kLineMask) * kStride];
    }
  } else {
    const double coef = m_fGlideCoef;
    double curL = m_dCurDelayL, curR = m_dCurDelayR;
    for (j = 0; j < k; ++j) {
      curL += (delayL - curL) * coef;
      curR += (delayR - curR) * coef;
      if (j >= int(curL) || j >= int(curR)) break;
      wet[2 * j] = readAt(lineL, kStride, p + j - curL);
      wet[2 * j + 1] = readAt(lineR, kStride, p + j - curR);
    }
    m_dCurDelayL = curL;
    m_dCurDelayR = curR;
  }

  // The filters sit in the loop: they shape the heard echo and every later pass alike.
  for (CSignalDevice* filter : m_pInsertionFilter) {
    int unused = 0;
    if (filter) filter->processSignalWForced(j, wet, &unused);
  }

  // What recirculates is cleared once it has decayed to nothing: a short loop held open by a long one
  // (a large spread) would otherwise sit on the smallest denormal for the rest of the tail.
  for (int i = 0; i < j; ++i) {
    const int w = (p + i) & kLineMask;
    const float wl = wet[2 * i], wr = wet[2 * i + 1];
    const float il = in[2 * i], ir = in[2 * i + 1];
    if constexpr (kType == kTypeStereo) {
      lineL[w * kStride] = vxfx::flushTiny(wl * f + il);
      lineR[w * kStride] = vxfx::flushTiny(wr * f + ir);
    } else if constexpr (kType == kTypeCross) {
      lineL[w * kStride] = vxfx::flushTiny(wr * f + ir);
      lineR[w * kStride] = vxfx::flushTiny(wl * f + il);
    } else {
      // The mono sum enters the left line only; the feedback acts once per round trip.
      lineL[w] = vxfx::flushTiny(wr * f + (il + ir) * 0.5f);
      lineR[w] = wl;
    }
  }
  m_nWritePos = (p + j) & kLineMask;
  return j;
}
