// The ring modulator: carrier tuning and the modulation loop.
#include "tonekit/effects/CRingMod.h"

#include <cmath>
#include <numbers>

CRingMod::CRingMod() : m_fMix(0.5f), m_fFreq(0.0f), m_fK(0.0f), m_fS(0.0f), m_fC(1.0f) {
  setFreq(1000.0f);
}

void CRingMod::setFreq(float hz) {
  m_fFreq = hz;
  retune();
}

void CRingMod::setLevel(float m) {
  m_fMix = m;
}

void CRingMod::onChangeSamplingFreq() {
  retune();
}

// The recurrence s -= k c; c += k s runs on an ellipse, not on the unit circle: with theta the
// phase step and k = 2 sin(theta / 2), s = -A sin(psi) and c = A cos(psi + theta / 2). Moving the
// state to a new k on the unit circle would change the carrier's amplitude by up to
// 1 / cos(theta / 2) and clip s, which clicks; so the phase psi is read back under the old k and the
// state rebuilt at amplitude 1 under the new one.
void CRingMod::retune() {
  double k = m_fK, s = m_fS, c = m_fC;
  double halfCos = std::sqrt(std::fmax(1.0 - k * k / 4.0, 1e-12));
  double sinPsi = -s;
  double cosPsi = (c - s * k / 2.0) / halfCos;
  double a = std::hypot(sinPsi, cosPsi);
  if (a > 0.0 && std::isfinite(a)) {
    sinPsi /= a;
    cosPsi /= a;
  } else {
    sinPsi = 0.0;
    cosPsi = 1.0;
  }

  float kNew = float(2.0 * std::sin(std::numbers::pi * double(m_fFreq) / double(m_nSamplingFreq)));
  double kn = kNew;
  double newHalfCos = std::sqrt(std::fmax(1.0 - kn * kn / 4.0, 0.0));
  m_fK = kNew;
  m_fS = float(-sinPsi);
  m_fC = float(cosPsi * newHalfCos - sinPsi * kn / 2.0);
}

int CRingMod::processSignal(int n, float* buf, int* silent) {
  return processBlock<1>(n, buf, silent);
}

int CRingMod::processSignalW(int n, float* buf, int* silent) {
  return processBlock<2>(n, buf, silent);
}

template <int kCh>
int CRingMod::processBlock(int n, float* buf, int* silent) {
  if (*silent) return n;
  const float k = m_fK;
  const float mix = m_fMix;
  const float dry = 1.0f - mix;
  float s = m_fS, c = m_fC;
  for (int i = 0; i < n; ++i) {
    s = s - k * c;
    c = c + k * s;
    const float g = dry + mix * s;
    for (int ch = 0; ch < kCh; ++ch) buf[i * kCh + ch] *= g;
  }
  m_fS = s;
  m_fC = c;
  return n;
}
