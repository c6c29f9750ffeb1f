// CPhaser: the phaser of the effect slot (effect types 6..9: 1, 2, 4 or 6 stages). Each stage is two
// first-order all-pass sections whose corner sweeps exponentially between two limits and back; the
// chain output is fed back to its input and mixed half and half with the dry signal, so each stage
// makes one notch. Both channels follow one sweep. Transforms the block the slot hands it in place
// and rings on for 25 ms after its input falls silent.
#pragma once

#include "tonekit/sigdev.h"

class CPhaser : public CSignalDevice {
 public:
  static constexpr int kMaxStages = 6;

  CPhaser();

  void setStage(int s);
  void setRange(float low, float high);  // Hz
  void setRate(float hz);                // sweep periods per second; keeps the direction of travel
  void setFeedback(float f);

  int processSignal(int n, float* buf, int* silent) override;
  int processSignalW(int n, float* buf, int* silent) override;
  void onChangeSamplingFreq() override;

  int m_bEnable;
  int m_nStage;
  float m_fLowFreq;
  float m_fHighFreq;
  float m_fRate;
  float m_fFeedback;
  float m_fDepth;
  int m_nTailCount;
  int m_nTailLength;
  float m_fAllpass[2][kMaxStages][2];  // [channel][stage][section]
  float m_fK;
  float m_fCurFreq;
  float m_fSweepMul;
  float m_fLastOut[2];  // chain output of the last sample, per channel

 private:
  template <int kCh>
  int processBlock(int n, float* buf, int* silent);
};
