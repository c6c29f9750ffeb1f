// The compressor: control curves and the per-channel limiter loop.
#include "tonekit/effects/CCompressor.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "tonekit/effects/fxcommon.h"

CCompressor::CCompressor() : m_fCont2(0.0f), m_fMakeup(1.0f), m_fLevelGain(1.0f) {
  for (SimpleComp& c : m_comp) {
    c.setThresh(-10.0f);
    c.setRatio(-1.0f);
    c.setAttack(1.0f);
    c.setRelease(1.0f);
  }
}

void CCompressor::setDepth(float x) {
  // At x = 0.5 the threshold is -40 dB and the makeup +20 dB, a factor of 10; at x = 0 the makeup
  // is 1.
  float t = -40.0f * x - 20.0f;
  for (SimpleComp& c : m_comp) {
    c.setThresh(t);
    c.setRatio(0.0f);
  }
  // The held level T x makeup stays at -20 dB.
  m_fMakeup = t > -20.0f ? 1.0f : std::exp((-20.0f - t) * vxfx::kDbToNeper);
}

void CCompressor::setAttack(float x) {
  m_fCont2 = x;
  // The square root lifts the lower half of the range: x = 0.25 gives 0.1 * 2000^0.5, about 4.5
  // ms, where a plain exponent would give about 0.67 ms.
  float ms = float(0.1 * std::pow(2000.0, std::sqrt(double(x))));
  for (SimpleComp& c : m_comp) {
    c.setAttack(ms);
    c.setRelease(ms);
  }
}

void CCompressor::setLevel(int l) {
  // Linear in dB, so unity gain falls between l = 84 and l = 85.
  m_fLevelGain = std::exp((float(l) / 127.0f * 30.0f - 20.0f) * vxfx::kDbToNeper);
}

void CCompressor::onChangeSamplingFreq() {
  for (SimpleComp& c : m_comp) c.setSampleRate(float(m_nSamplingFreq));
}

int CCompressor::processSignal(int n, float* buf, int* silent) {
  return processBlock<1>(n, buf, silent);
}

int CCompressor::processSignalW(int n, float* buf, int* silent) {
  return processBlock<2>(n, buf, silent);
}

template <int kCh>
int CCompressor::processBlock(int n, float* buf, int* silent) {
  if (*silent) {
    for (int ch = 0; ch < kCh; ++ch) m_comp[ch].initRuntime();
    // Silence also cancels a pending join, so the next sounding block starts from the cleared
    // envelopes instead of a seed.
    m_bJoining = false;
    return n;
  }
  if (m_bJoining) {
    // The mean excess over the threshold: where an envelope that had followed the block would stand.
    for (int ch = 0; ch < kCh; ++ch) {
      const float thresh = m_comp[ch].m_fThresh;
      double sum = 0.0;
      for (int i = 0; i < n; ++i) sum += std::max(0.0f, std::fabs(buf[i * kCh + ch]) - thresh);
      m_comp[ch].m_fEnv = n > 0 ? float(sum / n) : 0.0f;
    }
    m_bJoining = false;
  }
  const float gain = m_fMakeup * m_fLevelGain;
  for (int ch = 0; ch < kCh; ++ch) {
    const float thresh = m_comp[ch].m_fThresh;
    // One coefficient serves rise and fall, since setAttack gives attack and release the same
    // time.
    const float a = m_comp[ch].m_attack.m_fCoef;
    float env = m_comp[ch].m_fEnv;
    float* p = buf + ch;
    for (int i = 0; i < n; ++i) {
      float x = p[i * kCh];
      float e = std::fabs(x) - thresh;
      if (e < 0.0f) e = 0.0f;
      env = (env - e) * a + e;
      if (std::fabs(env) < FLT_MIN) env = 0.0f;  // a decaying envelope must not go denormal
      // For a steady level the envelope settles at |x| - thresh, so the quotient comes out at
      // exactly thresh: with thresh 0.01 and x = 0.5, env reaches 0.49 and 0.5 * 0.01 / 0.5 =
      // 0.01, which a makeup of 10 lifts to 0.1, or -20 dB.
      p[i * kCh] = x * thresh / (thresh + env) * gain;
    }
    m_comp[ch].m_fEnv = env;
  }
  return n;
}
