// The phaser: sweep control and the all-pass chain, one kernel per channel and stage count.
#include "tonekit/effects/CPhaser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "tonekit/effects/fxcommon.h"

namespace {

struct tagPhaserRun {
  float (*allpass)[CPhaser::kMaxStages][2];
  float* lastOut;
  float f, mul, k, feedback, depth;
};

// One block through kStages stages; returns the sweep frequency reached. Each section is the
// all-pass (z^-1 - d) / (1 - d z^-1) with d = (1 - k f) / (1 + k f).
template <int kCh, int kStages>
float phaserKernel(const tagPhaserRun& r, float* buf, int n) {
  float s[kCh][kStages > 0 ? kStages : 1][2];
  float last[kCh];
  for (int ch = 0; ch < kCh; ++ch) {
    last[ch] = r.lastOut[ch];
    for (int j = 0; j < kStages; ++j) s[ch][j][0] = r.allpass[ch][j][0], s[ch][j][1] = r.allpass[ch][j][1];
  }
  float f = r.f;
  const float mul = r.mul, k = r.k, fb = r.feedback, depth = r.depth, dry = 1.0f - r.depth;
  for (int i = 0; i < n; ++i) {
    f *= mul;
    const float kf = k * f;
    const float d = (1.0f - kf) / (1.0f + kf);
    // unrolled, so that every all-pass memory stays in a register
#pragma GCC unroll 2
    for (int ch = 0; ch < kCh; ++ch) {
      const float x = buf[i * kCh + ch];
      float v = x + fb * last[ch];
#pragma GCC unroll 16
      for (int j = 0; j < kStages; ++j) {
#pragma GCC unroll 2
        for (int sec = 0; sec < 2; ++sec) {
          float w = v * -d + s[ch][j][sec];
          s[ch][j][sec] = d * w + v;
          v = w;
        }
      }
      last[ch] = v;
      buf[i * kCh + ch] = depth * v + dry * x;
    }
  }
  for (int ch = 0; ch < kCh; ++ch) {
    r.lastOut[ch] = last[ch];
    for (int j = 0; j < kStages; ++j) r.allpass[ch][j][0] = s[ch][j][0], r.allpass[ch][j][1] = s[ch][j][1];
  }
  return f;
}

using PhaserKernel = float (*)(const tagPhaserRun&, float*, int);

template <int kCh, int... kStages>
constexpr auto kernelTable(std::integer_sequence<int, kStages...>) {
  return std::array<PhaserKernel, sizeof...(kStages)>{&phaserKernel<kCh, kStages>...};
}

constexpr auto g_monoKernels = kernelTable<1>(std::make_integer_sequence<int, CPhaser::kMaxStages + 1>());
constexpr auto g_stereoKernels = kernelTable<2>(std::make_integer_sequence<int, CPhaser::kMaxStages + 1>());

}  // namespace

CPhaser::CPhaser()
    : m_bEnable(1),
      m_nStage(1),
      m_fLowFreq(200.0f),
      m_fHighFreq(10000.0f),
      m_fRate(0.1f),
      m_fFeedback(0.7f),
      m_fDepth(0.5f),
      m_nTailCount(0),
      m_nTailLength(vxfx::tailLength(m_nSamplingFreq)),
      m_fAllpass{},
      m_fK(4.0f / float(m_nSamplingFreq)),
      m_fCurFreq(200.0f),
      m_fSweepMul(1.0f),
      m_fLastOut{} {
  setRate(0.1f);
}

void CPhaser::setStage(int s) {
  m_nStage = s;
}

void CPhaser::setRange(float low, float high) {
  m_fLowFreq = low;
  m_fHighFreq = high;
  if (m_fCurFreq == 0.0f) m_fCurFreq = low;
  setRate(m_fRate);
}

void CPhaser::setRate(float hz) {
  m_fRate = hz;
  // The per-sample factor that takes the frequency from low to high in half a period.
  float m = float(
      std::exp(std::log(double(m_fHighFreq / m_fLowFreq)) / (double(float(m_nSamplingFreq) / hz) * 0.5)));
  m_fSweepMul = m_fSweepMul > 1.0f ? m : 1.0f / m;
}

void CPhaser::setFeedback(float f) {
  m_fFeedback = f;
}

void CPhaser::onChangeSamplingFreq() {
  m_nTailLength = vxfx::tailLength(m_nSamplingFreq);
  m_fK = 4.0f / float(m_nSamplingFreq);
  setRate(m_fRate);
  // The all-pass memories and the feedback belong to the old rate's sweep.
  std::memset(m_fAllpass, 0, sizeof m_fAllpass);
  m_fLastOut[0] = m_fLastOut[1] = 0.0f;
}

int CPhaser::processSignal(int n, float* buf, int* silent) {
  return processBlock<1>(n, buf, silent);
}

int CPhaser::processSignalW(int n, float* buf, int* silent) {
  return processBlock<2>(n, buf, silent);
}

template <int kCh>
int CPhaser::processBlock(int n, float* buf, int* silent) {
  if (!m_bEnable) return n;
  if (!vxfx::runTail(m_nTailCount, m_nTailLength, n, buf, n * kCh, silent)) return n;

  // Turn at most once per block; within a block the sweep may run a little past a limit.
  if ((m_fCurFreq > m_fHighFreq && m_fSweepMul > 1.0f) || (m_fCurFreq < m_fLowFreq && m_fSweepMul < 1.0f))
    m_fSweepMul = 1.0f / m_fSweepMul;

  // Stage counts beyond the memories are held to them.
  const int stages = std::clamp(m_nStage, 0, kMaxStages);
  const tagPhaserRun run{m_fAllpass, m_fLastOut, m_fCurFreq, m_fSweepMul, m_fK, m_fFeedback, m_fDepth};
  m_fCurFreq = (kCh == 1 ? g_monoKernels : g_stereoKernels)[stages](run, buf, n);
  return n;
}
