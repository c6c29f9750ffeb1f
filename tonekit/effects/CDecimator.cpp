// The decimator: hold-and-quantise per frame, counter carried across blocks.
#include "tonekit/effects/CDecimator.h"

#include <immintrin.h>

namespace {

// round(x x 65536) to nearest, ties to even, as a 32-bit integer (out-of-range values give the
// integer minimum instead of undefined behaviour), masked, and scaled back.
inline float quantise(float x, uint32_t mask) {
  int32_t q = _mm_cvtss_si32(_mm_set_ss(x * 65536.0f));
  return float(int32_t(uint32_t(q) & mask)) * (1.0f / 65536.0f);
}

}  // namespace

CDecimator::CDecimator()
    : m_fMix(0.0f), m_fHeldL(0.0f), m_fHeldR(0.0f), m_uCounter(0), m_nHoldCount(0), m_nBitReduction(0) {}

// A negative count would make the hold period zero; it means "every sample".
void CDecimator::setSample(int c) {
  m_nHoldCount = c < 0 ? 0 : c;
}

void CDecimator::setBit(int b) {
  m_nBitReduction = b;
}

void CDecimator::setLevel(float m) {
  m_fMix = m;
}

int CDecimator::processSignal(int n, float* buf, int* silent) {
  return processBlock<1>(n, buf, silent);
}

int CDecimator::processSignalW(int n, float* buf, int* silent) {
  return processBlock<2>(n, buf, silent);
}

template <int kCh>
int CDecimator::processBlock(int n, float* buf, int* silent) {
  if (*silent) return n;
  const uint32_t period = uint32_t(m_nHoldCount) + 1u;
  const uint32_t mask = 0xFFFFFFFFu << ((m_nBitReduction + 1) & 31);
  const float mix = m_fMix;
  const float dry = 1.0f - mix;
  float held[2] = {m_fHeldL, m_fHeldR};
  uint32_t counter = m_uCounter;
  uint32_t phase = counter % period;  // kept in step with counter so no division runs per sample
  for (int i = 0; i < n; ++i) {
    float* frame = buf + i * kCh;
    if (phase == 0)
      for (int ch = 0; ch < kCh; ++ch) held[ch] = quantise(frame[ch], mask);
    for (int ch = 0; ch < kCh; ++ch) frame[ch] = held[ch] * mix + frame[ch] * dry;
    ++counter;
    if (++phase == period || counter == 0) phase = 0;
  }
  m_fHeldL = held[0];
  m_fHeldR = held[1];
  m_uCounter = counter;
  return n;
}
