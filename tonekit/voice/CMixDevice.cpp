#include "tonekit/voice/CMixDevice.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "services/winemu_au.h"
#include "tonekit/voice/CVoice.h"

namespace {

// out[2k] += s[k] x left, out[2k + 1] += s[k] x right, four frames at a time (each sample spread to a
// left-right pair); the same products and sums as one frame at a time. A gain of exactly 1 adds the
// sample unchanged.
void addPanned(float* out, const float* s, int n, float left, float right) {
  int k = 0;
  const __m128 gains = _mm_setr_ps(left, right, left, right);
  for (; k + 4 <= n; k += 4) {
    const __m128 x = _mm_loadu_ps(s + k);
    float* o = out + 2 * k;
    _mm_storeu_ps(o, _mm_add_ps(_mm_loadu_ps(o), _mm_mul_ps(_mm_unpacklo_ps(x, x), gains)));
    _mm_storeu_ps(o + 4, _mm_add_ps(_mm_loadu_ps(o + 4), _mm_mul_ps(_mm_unpackhi_ps(x, x), gains)));
  }
  for (; k < n; ++k) {
    out[2 * k] += s[k] * left;
    out[2 * k + 1] += s[k] * right;
  }
}

}  // namespace

CMixDevice::CMixDevice()
    : m_pMixBuffer(static_cast<float*>(
          _aligned_malloc(sizeof(float) * vxlimits::kMixScratchFrames * kMaxInputs, vxlimits::kAlignment))),
      m_pInputs{},
      m_pVoices{},
      m_nChannelNum(0),
      m_nEnableVoiceNum(0) {}

CMixDevice::~CMixDevice() {
  _aligned_free(m_pMixBuffer);
}

void CMixDevice::inputMixDeviceIs(int i, CSignalDevice* device) {
  if (i < 0 || i >= kMaxInputs) return;
  m_pInputs[i] = device;
  m_pVoices[i] = dynamic_cast<CVoice*>(device);
}

// Input i's mono render into the scratch buffer; false when the slot is empty or the input is silent.
bool CMixDevice::pullInput(int i, int n) {
  CSignalDevice* input = m_pInputs[i];
  if (!input) return false;
  int silent = 1;
  input->processSignal(n, scratch(0), &silent);
  return !silent;
}

int CMixDevice::processSignalW(int n, float* out, int* silent) {
  *silent = 1;
  // Without its scratch buffers the mixer cannot pull a voice: it stays silent rather than crash.
  if (!m_pMixBuffer) return n;
  n = std::min(n, vxlimits::kMixScratchFrames);
  const int inputs = std::clamp(m_nEnableVoiceNum, 0, int(kMaxInputs));
  int sounding[kMaxInputs];
  CVcf* deferred[kMaxInputs] = {};
  int deferredNum = 0;
  for (int i = 0; i < inputs; ++i) {
    sounding[i] = 0;
    if (!m_pInputs[i]) continue;
    int s = 1;
    if (CVoice* v = m_pVoices[i]) {
      v->renderFront(n, scratch(i), &s);
      if (v->backPending()) deferred[deferredNum++] = &v->m_vcf;
    } else {
      m_pInputs[i]->processSignal(n, scratch(i), &s);
    }
    sounding[i] = !s;
  }
  CVcf::runDeferredKernels(deferred, deferredNum);
  bool written = false;
  for (int i = 0; i < inputs; ++i) {
    if (m_pVoices[i] && m_pVoices[i]->backPending()) {
      int s = 1;
      m_pVoices[i]->renderBack(scratch(i), &s);
      sounding[i] = !s;
    }
    if (!sounding[i]) continue;
    if (!written) {
      std::memset(out, 0, sizeof(float) * 2 * n);
      written = true;
    }
    const float p = m_pInputs[i]->getPanVal();
    const float left = p > 0.0f ? std::max(1.0f - p, kPanFloor) : 1.0f;
    const float right = p < 0.0f ? std::max(1.0f + p, kPanFloor) : 1.0f;
    addPanned(out, scratch(i), n, left, right);
  }
  *silent = written ? 0 : 1;
  return n;
}

int CMixDevice::processSignal(int n, float* out, int* silent) {
  *silent = 1;
  if (!m_pMixBuffer) return n;
  n = std::min(n, vxlimits::kMaxFrames);
  bool written = false;
  for (int i = 0; i < m_nChannelNum && i < kMaxInputs; ++i) {
    if (!pullInput(i, n)) continue;
    if (written) {
      addArraySSE(out, scratch(0), n);
    } else {
      std::memcpy(out, scratch(0), sizeof(float) * n);
      written = true;
    }
  }
  *silent = written ? 0 : 1;
  return n;
}
