// CDecimator: the sample-rate and bit reducer of the effect slot (effect type 3). Every hold + 1
// samples it takes a new value per channel, rounded to 16 fractional bits with the lowest bit + 1 of
// them cleared, holds it, and mixes it with the dry signal. Transforms the block the slot hands it in
// place; a silent block is left silent and does not advance the hold.
#pragma once

#include <cstdint>

#include "tonekit/sigdev.h"

class CDecimator : public CSignalDevice {
 public:
  CDecimator();

  void setSample(int c);   // hold count: a new value every c + 1 samples
  void setBit(int b);      // low fractional bits cleared: b + 1
  void setLevel(float m);  // mix of the held signal, 0..1

  int processSignal(int n, float* buf, int* silent) override;
  int processSignalW(int n, float* buf, int* silent) override;

  float m_fMix;
  float m_fHeldL;
  float m_fHeldR;
  uint32_t m_uCounter;
  int m_nHoldCount;
  int m_nBitReduction;

 private:
  template <int kCh>
  int processBlock(int n, float* buf, int* silent);
};
