// CEq: peaking equalizer and one-pole tone filters of the master chain (see CEq.h).
#include "tonekit/effects/CEq.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tonekit/effects/fxmath.h"

namespace {

constexpr double kTailSeconds = 0.2;
constexpr float kTailFloor = 1e-6f;  // the constant a silent input is replaced by while the tail rings
// e in single precision: the zeros and poles of the peaking design are placed with this base.
constexpr float kE = 2.7182817459106445f;

enum { kKernelPeaking, kKernelLowPass, kKernelHighPass, kKernelCount };

// Any mode other than the two named ones filters as a high-pass.
int kernelOf(int mode) {
  return mode == CEq::kModePeaking   ? kKernelPeaking
         : mode == CEq::kModeLowPass ? kKernelLowPass
                                     : kKernelHighPass;
}

// One conjugate pair of the matched design (z = e^(sT)) for damping z at normalised frequency theta:
// r = E^(-z theta); c1 = -2 r cos(theta sqrt(1 - z^2)), or -2 r cosh(theta sqrt(z^2 - 1)) when the
// damping exceeds 1 (real roots); c2 = r^2.
void matchedPair(float z, float theta, float* c1, float* c2) {
  const float r = float(std::pow(double(kE), double(-z * theta)));
  if (std::fabs(z) <= 1.0f)
    *c1 = float(-2.0 * r * std::cos(double(theta * std::sqrt(1.0f - z * z))));
  else
    *c1 = float(-2.0 * r * std::cosh(double(theta * std::sqrt(z * z - 1.0f))));
  *c2 = r * r;
}

// |1 + c1 e^-jw + c2 e^-2jw|^2 at the centre, from c = cos(theta) and s = sin(theta).
float squaredResponse(float c1, float c2, float c, float s) {
  const float re = (1.0f + c2) * c + c1;
  const float im = (c2 - 1.0f) * s;
  return re * re + im * im;
}

}  // namespace

CEq::CEq()
    : m_nMode(kModePeaking),
      m_bEnable(1),
      m_bStereo(1),
      m_nTailCount(0),
      m_nTailLength(int(float(m_nSamplingFreq) * kTailSeconds)),
      m_fGainDb(0.0f),
      m_fGain(1.0f),
      m_fFreq(100.0f),
      m_fQ(3.0f),
      m_fT(0.0f),
      m_fB0(1.0f),
      m_fZ1(0.0f),
      m_fZ2(0.0f),
      m_fB1(0.0f),
      m_fB2(0.0f),
      m_fA1(0.0f),
      m_fA2(0.0f),
      m_x1{0.0f, 0.0f},
      m_x2{0.0f, 0.0f},
      m_y1{0.0f, 0.0f},
      m_y2{0.0f, 0.0f} {
  // Coefficients from the start, so that a device used before its first setter still filters sanely.
  calcCoefficients();
}

void CEq::setMode(int m) {
  m_nMode = m;
  calcCoefficients();
}

void CEq::setGain(float dB) {
  m_fGainDb = dB;
  if (m_nMode == kModePeaking)
    calcCoefficients();
  else
    m_fGain = float(std::pow(10.0, double(dB) / 20.0));
}

void CEq::setFreq(float hz) {
  m_fFreq = std::max(1.0f, hz);
  calcCoefficients();
}

void CEq::setQ(float q) {
  m_fQ = q;
  calcCoefficients();
}

void CEq::setStereoMode(int on) {
  m_bStereo = on;
}

// The memories belong to the old coefficients: they start again from zero.
void CEq::onChangeSamplingFreq() {
  m_nTailLength = int(float(m_nSamplingFreq) * kTailSeconds);
  calcCoefficients();
  m_x1 = m_x2 = m_y1 = m_y2 = {0.0f, 0.0f};
}

void CEq::calcCoefficients() {
  if (m_nMode == kModePeaking)
    calcPeaking();
  else
    calcOnePole();
}

// The analog peaking section (s^2 + 2 zz w s + w^2) / (s^2 + 2 zp w s + w^2), mapped root by root with
// z = e^(sT) and scaled so that the gain at the centre is exactly the set gain.
void CEq::calcPeaking() {
  const float w = float(2.0 * std::numbers::pi * m_fFreq);
  const float gain = float(std::pow(10.0, double(m_fGainDb) / 20.0));
  m_fT = float(1.0 / m_nSamplingFreq);
  const float h = float(1.0 / (2.0 * m_fQ));
  // A boost widens the zeros' damping, a cut the poles': a cut is the boost with poles and zeros swapped.
  const float zz = gain >= 1.0f ? h * gain : h;
  const float zp = gain >= 1.0f ? h : h / gain;
  const float theta = m_fT * w;
  matchedPair(zz, theta, &m_fZ1, &m_fZ2);
  matchedPair(zp, theta, &m_fA1, &m_fA2);
  const float c = float(std::cos(theta));
  const float s = float(std::sin(theta));
  const float g =
      std::sqrt(squaredResponse(m_fA1, m_fA2, c, s)) * gain / std::sqrt(squaredResponse(m_fZ1, m_fZ2, c, s));
  m_fB0 = g;
  m_fB1 = g * m_fZ1;
  m_fB2 = g * m_fZ2;
}

// Bilinear one-pole sections without prewarping: with b = 2 fs and v = 2 pi f, e = 1/(b + v) and the
// pole p = (b - v) e; low-pass y = v e (x + x1) + p y1, high-pass y = b e (x - x1) + p y1.
void CEq::calcOnePole() {
  const float b = float(2 * m_nSamplingFreq);
  const float v = float(double(2.0f * m_fFreq) * std::numbers::pi);
  const float e = 1.0f / (b + v);
  const bool lowPass = m_nMode == kModeLowPass;
  const float a = lowPass ? v * e : b * e;
  m_fB0 = a;
  m_fZ1 = lowPass ? a : -a;
  m_fA1 = (b - v) * e;
}

// Settings that make no audible difference: a peaking gain of exactly 0 dB, a low-pass at or above the
// integer half rate, a high-pass at 1 Hz (the lowest frequency that can be set).
bool CEq::isBypassed() const {
  switch (m_nMode) {
    case kModePeaking:
      return m_fGainDb == 0.0f;
    case kModeLowPass:
      return m_fFreq >= float(m_nSamplingFreq / 2);
    case kModeHighPass:
      return m_fFreq <= 1.0f;
    default:
      return false;
  }
}

int CEq::processSignalW(int n, float* buf, int* silent) {
  // Mono front of the chain: the base pulls this device's mono path and spreads it to both channels.
  if (!m_bStereo) return CSignalDevice::processSignalW(n, buf, silent);
  return pullAndFilter<2>(n, buf, silent);
}

int CEq::processSignal(int n, float* buf, int* silent) {
  return pullAndFilter<1>(n, buf, silent);
}

int CEq::processSignalWForced(int n, float* buf, int*) {
  if (m_bEnable) filterInPlace<2>(n, buf);
  return n;
}

int CEq::processSignalForced(int n, float* buf, int*) {
  if (m_bEnable) filterInPlace<1>(n, buf);
  return n;
}

template <int kChannels>
int CEq::pullAndFilter(int n, float* buf, int* silent) {
  if (!m_pInputDevice) {
    *silent = 1;
    return n;
  }
  const int m = kChannels == 2 ? m_pInputDevice->processSignalW(n, buf, silent)
                               : m_pInputDevice->processSignal(n, buf, silent);
  if (!m_bEnable || isBypassed()) return m;
  if (!*silent) {
    m_nTailCount = 0;
  } else {
    if (m_nTailCount > m_nTailLength) return m;
    m_nTailCount += m;
    std::fill(buf, buf + m * kChannels, kTailFloor);
    *silent = 0;
  }
  filterInPlace<kChannels>(m, buf);
  return m;
}

template <int kChannels>
void CEq::filterInPlace(int n, float* buf) {
  using Kernel = void (CEq::*)(int, float*);
  static constexpr Kernel kKernels[kKernelCount] = {&CEq::runKernel<kKernelPeaking, kChannels>,
                                                    &CEq::runKernel<kKernelLowPass, kChannels>,
                                                    &CEq::runKernel<kKernelHighPass, kChannels>};
  const int kernel = kernelOf(m_nMode);
  (this->*kKernels[kernel])(n, buf);
  if (kernel != kKernelPeaking && m_fGain != 1.0f) mulArray2SSE(buf, m_fGain, n * kChannels);
}

// One body for every mode and channel count; the recursion runs on locals and the state is stored once,
// cleared where it has decayed to nothing: a high-pass fed the tail's constant decays geometrically and,
// slower than one half per sample, would otherwise sit on the smallest denormal for the rest of the tail.
template <int kKernel, int kChannels>
void CEq::runKernel(int n, float* buf) {
  const float b0 = m_fB0, b1 = m_fB1, b2 = m_fB2, a1 = m_fA1, a2 = m_fA2;
  float x1[2] = {m_x1.left, m_x1.right}, x2[2] = {m_x2.left, m_x2.right};
  float y1[2] = {m_y1.left, m_y1.right}, y2[2] = {m_y2.left, m_y2.right};
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < kChannels; ++c) {
      const float x = buf[i * kChannels + c];
      float y;
      if constexpr (kKernel == kKernelPeaking) {
        y = b0 * x + b1 * x1[c] + b2 * x2[c] - a1 * y1[c] - a2 * y2[c];
        x2[c] = x1[c];
        y2[c] = y1[c];
      } else if constexpr (kKernel == kKernelLowPass) {
        y = b0 * (x + x1[c]) + a1 * y1[c];
      } else {
        y = b0 * (x - x1[c]) + a1 * y1[c];
      }
      x1[c] = x;
      y1[c] = y;
      buf[i * kChannels + c] = y;
    }
  }
  m_x1 = {vxfx::flushTiny(x1[0]), vxfx::flushTiny(x1[1])};
  m_x2 = {vxfx::flushTiny(x2[0]), vxfx::flushTiny(x2[1])};
  m_y1 = {vxfx::flushTiny(y1[0]), vxfx::flushTiny(y1[1])};
  m_y2 = {vxfx::flushTiny(y2[0]), vxfx::flushTiny(y2[1])};
}
