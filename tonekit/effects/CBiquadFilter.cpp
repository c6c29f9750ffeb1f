// Biquad cascade of the speaker tone: coefficient designs and the in-place block kernel.
#include "tonekit/effects/CBiquadFilter.h"

#include <cmath>
#include <numbers>

namespace {

struct tagPrewarp {
  float s, c, alpha;
};

// w = 2 pi f / fs, alpha = sin(w) / 2q, all kept in single precision.
tagPrewarp prewarp(float f, float q, int fs) {
  float w = float(2.0 * std::numbers::pi * f / fs);
  float s = std::sin(w);
  return {s, std::cos(w), s / (2.0f * q)};
}

}  // namespace

CBiquadFilter::CBiquadFilter(int sections) : m_nSections(sections), m_coef{}, m_state{} {
  for (tagBiquadCoefs& k : m_coef) k.b0 = 1.0f;  // unset sections pass the signal
}

void CBiquadFilter::setLowPass(int section, float f, float q, int fs) {
  tagPrewarp p = prewarp(f, q, fs);
  float n = 1.0f + p.alpha;
  m_coef[section] = {(1.0f - p.c) / 2.0f / n, (1.0f - p.c) / n, (1.0f - p.c) / 2.0f / n, -2.0f * p.c / n,
                     (1.0f - p.alpha) / n};
}

void CBiquadFilter::setHighPass(int section, float f, float q, int fs) {
  tagPrewarp p = prewarp(f, q, fs);
  float n = 1.0f + p.alpha;
  m_coef[section] = {(1.0f + p.c) / 2.0f / n, -(1.0f + p.c) / n, (1.0f + p.c) / 2.0f / n, -2.0f * p.c / n,
                     (1.0f - p.alpha) / n};
}

void CBiquadFilter::process(float* buf, int n) {
  processBlock<1>(buf, n);
}

void CBiquadFilter::processLR(float* buf, int n) {
  processBlock<2>(buf, n);
}

// Section by section over the whole block: each section's output depends only on its own input
// sequence, so this gives the sample-by-sample cascade's results exactly.
template <int kCh>
void CBiquadFilter::processBlock(float* buf, int n) {
  for (int sec = 0; sec < m_nSections; ++sec) {
    const tagBiquadCoefs k = m_coef[sec];
    for (int ch = 0; ch < kCh; ++ch) {
      tagBiquadState st = m_state[sec][ch];
      float* p = buf + ch;
      for (int i = 0; i < n; ++i) {
        float x = p[i * kCh];
        float y = k.b0 * x + k.b1 * st.x1 + k.b2 * st.x2 - k.a1 * st.y1 - k.a2 * st.y2;
        st.x2 = st.x1;
        st.x1 = x;
        st.y2 = st.y1;
        st.y1 = y;
        p[i * kCh] = y;
      }
      m_state[sec][ch] = st;
    }
  }
}
