// CEffector: the multi-effect slot, the first device after the voice mixer. It owns the distortion,
// compressor, ring modulator, decimator and phaser and runs the one chosen by the effect type on the
// block it pulls from its input, in place. Its three controls reach all five devices at once, each on
// its own scale, so every device is ready with the current knob positions when the type changes.
// Switched off, it passes its input unchanged.
//
// While unison is off the front of the chain runs in mono: the equalizer pulls this slot's mono
// entry, which takes the input's stereo render (the mixer renders only in stereo) and folds it to
// mono. The stereo flag, set by the engine with unison, makes the stereo entry take that mono path
// and widen its result, as the equalizer's flag does.
#pragma once

#include "tonekit/effects/CCompressor.h"
#include "tonekit/effects/CDecimator.h"
#include "tonekit/effects/CDistortion.h"
#include "tonekit/effects/CPhaser.h"
#include "tonekit/effects/CRingMod.h"
#include "tonekit/limits.h"
#include "tonekit/sigdev.h"

class CEffector : public CSignalDevice {
 public:
  CEffector();

  void setType(int t);  // 0..9 (below); any other value is kept and leaves the running device
  void setEnable(int on);
  void setStereoMode(int on);
  void setCont1(int c);  // 0..127
  void setCont2(int c);  // 0..127
  void setLevel(int l);  // 0..127

  int processSignal(int n, float* buf, int* silent) override;
  int processSignalW(int n, float* buf, int* silent) override;
  void onChangeSamplingFreq() override;

  int m_bEnable;
  int m_nEfxType;  // 0..2 distortions, 3 decimator, 4 ring modulator, 5 compressor, 6..9 phaser
  int m_nCont1;
  int m_nCont2;
  int m_nLevel;
  int m_bStereo;
  CSignalDevice* m_pCurrent;
  CDistortion m_distortion;
  CCompressor m_compressor;
  CRingMod m_ringMod;
  CDecimator m_decimator;
  CPhaser m_phaser;

 private:
  void bringIn(CSignalDevice* device);
  void noteSound(int silent);

  alignas(vxlimits::kAlignment) float m_fStereoPull[vxlimits::kMaxStereoFloats];  // the mono entry's pull
  bool m_bSounding = false;  // the last block pulled held sound
};
