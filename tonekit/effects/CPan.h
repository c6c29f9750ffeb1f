// CPan: balance and auto-pan of the master chain, between the tone filter and the delay; stereo only.
// It pulls the tone filter's block and scales its two channels by the balance setting and, while one or
// both of the engine's LFOs aim at the pan, moves the sound between the channels with their sum. The
// block is cut wherever an LFO value changes, and the channel gains glide to each new target with a
// 2 ms half-life, so the pan never clicks.
#pragma once

#include "tonekit/sigdev.h"

class CLFO;

class CPan : public CSignalDevice {
 public:
  CPan();

  int processSignal(int n, float* buf, int* silent) override;  // no mono path
  int processSignalW(int n, float* buf, int* silent) override;
  void onChangeSamplingFreq() override;

  void setLfo(CLFO* lfo1, CLFO* lfo2);
  // Re-reads whether LFO slot 0 or 1 acts on the pan: switched on and aimed at the pan destination.
  void changeLFOSetting(int slot);
  void setBalance(float b);  // -1..1: above 0 attenuates the left channel, below 0 the right

  float m_fBalance;
  CLFO* m_pLfo[2];  // the engine's LFOs, not owned
  int m_bLfoEnable[2];
  float m_fCurGainL;  // smoothed channel gains of the auto-pan
  float m_fCurGainR;
  float m_fSmoothCoef;

 private:
  void calcLfoPanMain(int n, float* buf, int value, float gainL, float gainR);
};
