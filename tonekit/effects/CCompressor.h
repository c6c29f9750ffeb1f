// CCompressor: the compressor of the effect slot (effect type 5). Per channel, unlinked, a one-pole
// envelope follows the signal's excess over the threshold and the gain T / (T + envelope) holds the
// output near the threshold, so it acts as a limiter whose speed is control 2; a makeup gain raises
// the held level back to -20 dB whatever the depth. Transforms the block the slot hands it in place;
// a silent block is left silent and clears the envelope. Brought in while sound runs (the slot switched
// to it or on), it has followed nothing: its envelopes start at the level of the block it first gets,
// else the full makeup of up to +40 dB would meet a sounding signal.
#pragma once

#include "tonekit/effects/SimpleComp.h"
#include "tonekit/sigdev.h"

class CCompressor : public CSignalDevice {
 public:
  CCompressor();

  void setDepth(float x);   // 0..1: threshold -20 dB .. -60 dB, makeup to match
  void setAttack(float x);  // 0..1: time constant 0.1 ms .. 200 ms, rising and falling alike
  void setLevel(int l);     // 0..127: output gain -20 dB .. +10 dB
  // Brought into a sounding chain: the next block seeds the envelopes with its own level.
  void joinSound() { m_bJoining = true; }

  int processSignal(int n, float* buf, int* silent) override;
  int processSignalW(int n, float* buf, int* silent) override;
  void onChangeSamplingFreq() override;

  SimpleComp m_comp[2];  // left, right
  float m_fCont2;
  float m_fMakeup;
  float m_fLevelGain;

 private:
  bool m_bJoining = false;

  template <int kCh>
  int processBlock(int n, float* buf, int* silent);
};
