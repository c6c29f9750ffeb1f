// CDistortion: the distortion of the effect slot (effect types 0..2). Kind 0 is the amplifier
// simulation, kind 1 a soft clipper, kind 2 a fold-back shaper; each is followed by the speaker tone,
// a resonant low-pass whose corner follows the tone control in cascade with a resonant high-pass at
// 100 Hz. The slot hands it a block to transform in place (mono or interleaved stereo); it pulls no
// input and rings on for 25 ms after its input falls silent.
//
// A drive changed while the amplifier simulation sounds glides there over 20 ms, with the output gain
// that matches each drive on the way: at once, the makeup for the new drive (up to eight times the old)
// met the stages' high-pass memories, still swinging at the old drive's saturated level.
#pragma once

#include <memory>

#include "tonekit/effects/CBiquadFilter.h"
#include "tonekit/effects/CGtAmpSim1.h"
#include "tonekit/effects/CWaveShaper.h"
#include "tonekit/sigdev.h"

class CDistortion : public CSignalDevice {
 public:
  CDistortion();
  ~CDistortion() override;
  CDistortion(const CDistortion&) = delete;
  CDistortion& operator=(const CDistortion&) = delete;

  void setType(int kind);      // kind = k mod 3
  void setDrive(int c);        // 0..127: -10 dB .. +60 dB of input gain
  void setSpeakerTone(int c);  // 0..127: low-pass corner 400 Hz .. 16 kHz
  void setLevel(int l);        // 0..127: (l + 2) / 129

  int processSignal(int n, float* buf, int* silent) override;
  int processSignalW(int n, float* buf, int* silent) override;
  void onChangeSamplingFreq() override;

  void calcCoefsForSpeakerTone();

  float m_fDrive;
  int m_nKind;
  float m_fLevel;
  int m_nTailCount;
  int m_nTailLength;
  CBiquadFilter m_speakerTone;
  int m_nSpeakerTone;
  std::unique_ptr<CGtAmpSim1> m_pAmpSim;
  CWaveShaper m_waveShaper;

 private:
  template <int kCh>
  int processSignalMain(int n, float* buf, int* silent);
  template <int kCh>
  void runAmpSim(int n, float* buf);

  float m_fDriveRun;   // the drive the amplifier simulation runs with: m_fDrive, or one on the way
  float m_fDriveFrom;  // where the glide started
  int m_nGlideAt;      // frames of the glide done; 0 with none running
  int m_nGlideLength;
  bool m_bSounding;  // sound has passed and its tail has not ended
};
