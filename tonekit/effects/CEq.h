// CEq: a filter device of the master chain, used three times by the engine: the peaking equalizer after
// the effect slot, the one-pole tone low-pass or high-pass after the equalizer, and the tone filter that
// the delay runs on its echoes. It pulls its input's block (mono while the front of the chain runs mono,
// else interleaved stereo) and filters it in place. It bypasses itself where its setting makes no audible
// difference, and after its input falls silent it rings on for 0.2 s over a tiny constant so that the
// filter decays without running into denormals. The forced entries filter a buffer handed in, with no
// pull, no bypass and no tail: the delay's use.
#pragma once

#include "tonekit/effects/stereo.h"
#include "tonekit/sigdev.h"

class CEq : public CSignalDevice {
 public:
  enum { kModePeaking = 0, kModeLowPass = 1, kModeHighPass = 2 };

  CEq();

  int processSignal(int n, float* buf, int* silent) override;
  int processSignalForced(int n, float* buf, int* silent) override;
  int processSignalW(int n, float* buf, int* silent) override;
  int processSignalWForced(int n, float* buf, int* silent) override;
  void onChangeSamplingFreq() override;

  void setMode(int m);
  void setGain(float dB);  // peaking gain; in the one-pole modes the linear output gain
  void setFreq(float hz);  // centre or corner frequency, never below 1 Hz
  void setQ(float q);
  void setStereoMode(int on);

  int m_nMode;
  int m_bEnable;  // 0 passes the signal unchanged in every entry; the engine writes it for the delay tone
  int m_bStereo;  // 0: the stereo entry runs the mono path and spreads it to both channels
  int m_nTailCount;
  int m_nTailLength;
  float m_fGainDb;
  float m_fGain;
  float m_fFreq;
  float m_fQ;
  float m_fT;
  float m_fB0;
  float m_fZ1;  // peaking: zero polynomial before scaling; one-pole: signed input coefficient
  float m_fZ2;
  float m_fB1;
  float m_fB2;
  float m_fA1;  // peaking: first pole coefficient; one-pole: pole coefficient
  float m_fA2;
  tagStereoData m_x1;  // previous inputs and outputs per channel; the mono path uses the left halves
  tagStereoData m_x2;
  tagStereoData m_y1;
  tagStereoData m_y2;

 private:
  void calcCoefficients();
  void calcPeaking();
  void calcOnePole();
  bool isBypassed() const;
  template <int kChannels>
  int pullAndFilter(int n, float* buf, int* silent);
  template <int kChannels>
  void filterInPlace(int n, float* buf);
  template <int kKernel, int kChannels>
  void runKernel(int n, float* buf);
};
