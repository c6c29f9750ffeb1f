#include "tonekit/voice/CMixDevice.h"

#include <algorithm>
#include <cstring>

#include "services/winemu_au.h"

namespace {

// out[2k] += s[k] x left, out[2k + 1] += s[k] x right. A gain of exactly 1 adds the sample unchanged.
void addPanned(float* out, const float* s, int n, float left, float right) {
  for (int k = 0; k < n; ++k) {
    out[2 * k] += s[k] * left;
    out[2 * k + 1] += s[k] * right;
  }
}

}  // namespace

CMixDevice::CMixDevice()
    : m_pMixBuffer(static_cast<float*>(
          _aligned_malloc(sizeof(float) * vxlimits::kMixScratchFrames, vxlimits::kAlignment))),
      m_pInputs{},
      m_nChannelNum(0),
      m_nEnableVoiceNum(0) {}

CMixDevice::~CMixDevice() {
  _aligned_free(m_pMixBuffer);
}

void CMixDevice::inputMixDeviceIs(int i, CSignalDevice* device) {
  if (i >= 0 && i < kMaxInputs) m_pInputs[i] = device;
}

// Input i's mono render into the scratch buffer; false when the slot is empty or the input is silent.
bool CMixDevice::pullInput(int i, int n) {
  CSignalDevice* input = m_pInputs[i];
  if (!input) return false;
  int silent = 1;
  input->processSignal(n, m_pMixBuffer, &silent);
  return !silent;
}

int CMixDevice::processSignalW(int n, float* out, int* silent) {
  *silent = 1;
  // Without its scratch buffer the mixer cannot pull a voice: it stays silent rather than crash.
  if (!m_pMixBuffer) return n;
  n = std::min(n, vxlimits::kMixScratchFrames);
  bool written = false;
  // The enabled count is read anew for every input: voice allocation may change it meanwhile.
  for (int i = 0; i < m_nEnableVoiceNum && i < kMaxInputs; ++i) {
    if (!pullInput(i, n)) continue;
    if (!written) {
      std::memset(out, 0, sizeof(float) * 2 * n);
      written = true;
    }
    const float p = m_pInputs[i]->getPanVal();
    const float left = p > 0.0f ? std::max(1.0f - p, kPanFloor) : 1.0f;
    const float right = p < 0.0f ? std::max(1.0f + p, kPanFloor) : 1.0f;
    addPanned(out, m_pMixBuffer, n, left, right);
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
      addArraySSE(out, m_pMixBuffer, n);
    } else {
      std::memcpy(out, m_pMixBuffer, sizeof(float) * n);
      written = true;
    }
  }
  *silent = written ? 0 : 1;
  return n;
}
