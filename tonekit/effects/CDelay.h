// CDelay: the tempo delay of the master chain, between the balance and the chorus; stereo only. It pulls
// the balance's block, passes the dry signal on in it (scaled by the dry level) and writes the echoes
// into a wet buffer of its own, which the chorus that follows brings to the output. Routings: stereo,
// cross (the channels swap on every pass) and ping-pong (a mono sum bouncing between the channels). A
// time change while echoes still ring glides the read positions to the new time instead of jumping;
// insertion filters (the engine's delay tone) shape every pass of the echoes. After the input falls
// silent the delay rings on until its echoes have fallen by 90 dB, then reports silence.
#pragma once

#include <cstdint>

#include "tonekit/effects/stereo.h"
#include "tonekit/sigdev.h"

class CDelay : public CSignalDevice {
 public:
  enum { kTypeStereo = 0, kTypeCross = 1, kTypePingPong = 2 };
  static constexpr int kLineLength = 1 << 17;  // frames per line
  static constexpr int kLineMask = kLineLength - 1;
  static constexpr int kMaxDelay = kLineLength - vxlimits::kMaxFrames;  // longest delay in samples
  static constexpr int kMaxInsertionFilters = 4;

  CDelay();
  ~CDelay() override;
  CDelay(const CDelay&) = delete;
  CDelay& operator=(const CDelay&) = delete;

  int processSignal(int n, float* buf, int* silent) override;  // no mono path
  int processSignalW(int n, float* buf, int* silent) override;
  void onChangeSamplingFreq() override;

  void setDelayTime(float seconds);
  void setTimeBalance(float seconds);  // spread: above 0 lengthens the left delay, below 0 the right
  void setFeedback(float f);           // clamped to 0..0.999
  void setType(int t);
  void setDelayLevel(int v);  // the dry/wet knob, 0..127
  void setEnable(int on);
  void setInsertionFilter(CSignalDevice* f1, CSignalDevice* f2, CSignalDevice* f3, CSignalDevice* f4);

  float* m_pWetBuf;  // the echoes of the last block, interleaved; read by the chorus
  int m_bWetValid;   // 1 when m_pWetBuf holds this block's echoes
  float* m_pLine;    // interleaved stereo line, or the left mono line of the ping-pong
  float* m_pLineR;   // the right mono line of the ping-pong
  int m_nLineLength;
  int m_nWritePos;
  int m_bEnable;
  int m_nType;
  float m_fFeedback;
  float m_fWetLevel;
  float m_fDryLevel;
  float m_fTimeBalance;
  int m_nDelaySample;
  float m_fDelayTime;
  int m_nDelayL;  // target delays in samples
  int m_nDelayR;
  int64_t m_nReleaseTime;  // tail length; ping-pong at the longest delay needs more than 31 bits
  int64_t m_nTailCount;
  int m_bGlide;
  double m_dCurDelayL;  // delays in use, in samples
  double m_dCurDelayR;
  float m_fGlideCoef;
  CSignalDevice* m_pInsertionFilter[kMaxInsertionFilters];

 private:
  void calcDelaySample();
  void calcReleaseTime();
  void clearLine();
  template <int kType, bool kGlide>
  int runPiece(int k, float* in, float* wet);
};
