// CMixDevice: the voice mixer, first device of the master chain. It pulls the leading enabled voices as
// mono devices, each into its own scratch buffer, and adds each sounding one into an interleaved stereo
// block at the voice's pan, in input order. Inputs that are engine voices are rendered in two halves
// around their filter kernels, which run side by side for all of them (CVoice::renderFront). Pan attenuates
// only the far side, linearly, down to a residue of 0.000001. Fed by the engine's 32 voices; voice allocation
// tells it how many are enabled, and the effect slot pulls it.
#pragma once

#include "tonekit/limits.h"
#include "tonekit/sigdev.h"

class CVoice;

class CMixDevice : public CSignalDevice {
 public:
  static constexpr int kMaxInputs = vxlimits::kVoiceCount;
  static constexpr float kPanFloor = 0.000001f;  // what a fully panned voice leaves on the far side

  CMixDevice();
  ~CMixDevice() override;
  CMixDevice(const CMixDevice&) = delete;
  CMixDevice& operator=(const CMixDevice&) = delete;

  // Stereo mix of the first m_nEnableVoiceNum inputs; at most kMixScratchFrames frames per call.
  int processSignalW(int n, float* out, int* silent) override;
  // Mono sum of the set inputs among the first m_nChannelNum slots, without pan; at most kMaxFrames.
  int processSignal(int n, float* out, int* silent) override;

  void setChannelNum(int n) { m_nChannelNum = n; }
  void inputMixDeviceIs(int i, CSignalDevice* device);
  void setEnableVoiceNum(int n) { m_nEnableVoiceNum = n; }

  float* m_pMixBuffer;  // the inputs' mono renders, kMixScratchFrames floats each, 16-byte aligned
  CSignalDevice* m_pInputs[kMaxInputs];
  CVoice* m_pVoices[kMaxInputs];  // the inputs that are voices, NULL for other devices
  int m_nChannelNum;
  int m_nEnableVoiceNum;

 private:
  bool pullInput(int i, int n);
  float* scratch(int i) const { return m_pMixBuffer + i * vxlimits::kMixScratchFrames; }
};
