#include "tonekit/sigdev.h"

#include <immintrin.h>

#include <cstdint>

#include "tonekit/limits.h"

std::atomic<int> CSignalDevice::m_bSSE{0};

// x86-64 always has the 4-wide float instructions.
CSSEChecker::CSSEChecker() : m_bEnabled(1) {}
CSSEChecker::~CSSEChecker() = default;

CSSEChecker g_sseChecker;

extern "C" int CheckSSEFunc() {
  CSignalDevice::m_bSSE.store(g_sseChecker.m_bEnabled, std::memory_order_relaxed);
  return g_sseChecker.m_bEnabled;
}

CSignalDevice::CSignalDevice() : m_pInputDevice(nullptr), m_nSamplingFreq(vxlimits::kDefaultSamplingFreq) {
  m_bSSE.store(g_sseChecker.m_bEnabled, std::memory_order_relaxed);
}

CSignalDevice::~CSignalDevice() = default;

int CSignalDevice::processSignalForced(int n, float* buf, int* silent) { return processSignal(n, buf, silent); }

int CSignalDevice::processSignalW(int n, float* buf, int* silent) {
  int g = processSignal(n, buf, silent);
  if (g > 0 && !*silent) {
    // Widen in place from the end so no mono sample is overwritten before it is read.
    for (int i = g - 1; i >= 0; --i) buf[2 * i] = buf[2 * i + 1] = buf[i];
  }
  return g;
}

int CSignalDevice::processSignalWForced(int n, float* buf, int* silent) { return processSignalW(n, buf, silent); }

void CSignalDevice::onChangeSamplingFreq() {}

float CSignalDevice::getPanVal() { return 0.0f; }

void CSignalDevice::setSamplingFreq(int rate) {
  m_nSamplingFreq = rate;
  onChangeSamplingFreq();
}

namespace {

// Elements before the destination reaches a 16-byte boundary, capped at n.
inline int headCount(const float* d, int n) {
  int misalign = static_cast<int>((reinterpret_cast<uintptr_t>(d) & (vxlimits::kAlignment - 1)) / sizeof(float));
  int head = misalign ? 4 - misalign : 0;
  return head < n ? head : n;
}

}  // namespace

// The 4-wide bodies use unaligned loads for the sources (only the destination is aligned) and do the
// same single multiply or add per element as the plain loop, so results are bit-identical.

void CSignalDevice::mulArray2SSE(float* p, float f, int n) {
  int i = 0;
  if (m_bSSE.load(std::memory_order_relaxed)) {
    for (int h = headCount(p, n); i < h; ++i) p[i] *= f;
    __m128 vf = _mm_set1_ps(f);
    for (; i + 4 <= n; i += 4) _mm_store_ps(p + i, _mm_mul_ps(_mm_load_ps(p + i), vf));
  }
  for (; i < n; ++i) p[i] *= f;
}

void CSignalDevice::addArraySSE(float* d, const float* s, int n) {
  int i = 0;
  if (m_bSSE.load(std::memory_order_relaxed)) {
    for (int h = headCount(d, n); i < h; ++i) d[i] += s[i];
    for (; i + 4 <= n; i += 4) _mm_store_ps(d + i, _mm_add_ps(_mm_load_ps(d + i), _mm_loadu_ps(s + i)));
  }
  for (; i < n; ++i) d[i] += s[i];
}

void CSignalDevice::mulArraySSE(float* d, const float* s, float f, int n) {
  if (f == 0.0f) {
    // Exact zeros even where the source holds NaN or infinity; the source is not read.
    for (int i = 0; i < n; ++i) d[i] = 0.0f;
    return;
  }
  int i = 0;
  if (m_bSSE.load(std::memory_order_relaxed)) {
    for (int h = headCount(d, n); i < h; ++i) d[i] = s[i] * f;
    __m128 vf = _mm_set1_ps(f);
    for (; i + 4 <= n; i += 4) _mm_store_ps(d + i, _mm_mul_ps(_mm_loadu_ps(s + i), vf));
  }
  for (; i < n; ++i) d[i] = s[i] * f;
}

void CSignalDevice::addMulArraySSE(float* d, const float* a, const float* b, float f, int n) {
  if (f == 0.0f) {
    // An exact copy of a; b is not read.
    for (int i = 0; i < n; ++i) d[i] = a[i];
    return;
  }
  int i = 0;
  if (m_bSSE.load(std::memory_order_relaxed)) {
    for (int h = headCount(d, n); i < h; ++i) d[i] = a[i] + b[i] * f;
    __m128 vf = _mm_set1_ps(f);
    for (; i + 4 <= n; i += 4)
      _mm_store_ps(d + i, _mm_add_ps(_mm_loadu_ps(a + i), _mm_mul_ps(_mm_loadu_ps(b + i), vf)));
  }
  for (; i < n; ++i) d[i] = a[i] + b[i] * f;
}
