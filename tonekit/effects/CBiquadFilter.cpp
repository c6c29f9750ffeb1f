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

void CBiquadFilter::clearState() {
  for (auto& section : m_state) section[0] = section[1] = tagBiquadState{};
}

void CBiquadFilter::process(float* buf, int n) {
  processBlock<1>(buf, n);
}

void CBiquadFilter::processLR(float* buf, int n) {
  processBlock<2>(buf, n);
}

namespace {

// Sample by sample through every section and channel: each section's output depends only on its own
// input sequence, so this gives the section-by-section results exactly, while the separate recursions of
// the sections and channels overlap instead of waiting on one another.
template <int kCh, int kSec>
void runCascade(const tagBiquadCoefs* coef, tagBiquadState (*state)[2], float* buf, int n) {
  tagBiquadCoefs k[kSec];
  tagBiquadState st[kSec][kCh];
  for (int sec = 0; sec < kSec; ++sec) {
    k[sec] = coef[sec];
    for (int ch = 0; ch < kCh; ++ch) st[sec][ch] = state[sec][ch];
  }
  // unrolled, so that every memory stays in a register
  for (int i = 0; i < n; ++i) {
#pragma GCC unroll 2
    for (int ch = 0; ch < kCh; ++ch) {
      float x = buf[i * kCh + ch];
#pragma GCC unroll 4
      for (int sec = 0; sec < kSec; ++sec) {
        tagBiquadState& m = st[sec][ch];
        const float y =
            k[sec].b0 * x + k[sec].b1 * m.x1 + k[sec].b2 * m.x2 - k[sec].a1 * m.y1 - k[sec].a2 * m.y2;
        m.x2 = m.x1;
        m.x1 = x;
        m.y2 = m.y1;
        m.y1 = y;
        x = y;
      }
      buf[i * kCh + ch] = x;
    }
  }
  for (int sec = 0; sec < kSec; ++sec)
    for (int ch = 0; ch < kCh; ++ch) state[sec][ch] = st[sec][ch];
}

}  // namespace

template <int kCh>
void CBiquadFilter::processBlock(float* buf, int n) {
  switch (m_nSections) {
    case 1:
      return runCascade<kCh, 1>(m_coef, m_state, buf, n);
    case 2:
      return runCascade<kCh, 2>(m_coef, m_state, buf, n);
    case 3:
      return runCascade<kCh, 3>(m_coef, m_state, buf, n);
    case 4:
      return runCascade<kCh, 4>(m_coef, m_state, buf, n);
    default:
      return;  // no sections: the signal passes
  }
}
