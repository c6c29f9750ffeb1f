// CRingMod: the ring modulator of the effect slot (effect type 4). A sine carrier from a coupled-form
// oscillator multiplies the signal, blended with the dry signal by the mix; both channels share the
// carrier. Transforms the block the slot hands it in place; a silent block is left silent.
#pragma once

#include "tonekit/sigdev.h"

class CRingMod : public CSignalDevice {
 public:
  CRingMod();

  void setFreq(float hz);  // keeps the carrier's phase and unit amplitude
  void setLevel(float m);  // mix: 0 passes the signal, 1 is pure ring modulation

  int processSignal(int n, float* buf, int* silent) override;
  int processSignalW(int n, float* buf, int* silent) override;
  void onChangeSamplingFreq() override;

  float m_fMix;
  float m_fFreq;
  float m_fK;  // 2 sin(pi f / fs)
  float m_fS;  // carrier
  float m_fC;  // its quadrature, half a step ahead

 private:
  void retune();
  template <int kCh>
  int processBlock(int n, float* buf, int* silent);
};
