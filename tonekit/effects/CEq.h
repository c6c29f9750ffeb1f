// CEq: a filter device of the master chain, used three times by the engine: the peaking equalizer after
// the effect slot, the one-pole tone low-pass or high-pass after the equalizer, and the tone filter that
// the delay runs on its echoes. It pulls its input's block (mono while the front of the chain runs mono,
// else interleaved stereo) and filters it in place. It bypasses itself where its setting makes no audible
// difference, and after its input falls silent it rings on for 0.2 s over a tiny constant so that the
// filter decays without running into denormals. The forced entries filter a buffer handed in, with no
// pull, no bypass and no tail: the delay's use.
//
// A setting changed while sound runs through the filter fades over to the new coefficients. The memory
// holds the old setting's signal, and new poles meeting it (a high, narrow boost thrown from 10 kHz to
// 50 Hz) ring far louder than either setting; a low, narrow section is so sensitive to its memory that
// no guess of it will do. So the device keeps its recent input, and the new filter is run over it
// first, from a transparent start, to reach the memory it would have had; the old filter runs on with
// its own while the new one fades in. After the fade the filter runs on the set coefficients alone. A
// device that has not sounded yet, or whose tail has ended, takes a setting at once; one coming back
// from off or bypassed fades in from the dry signal the same way.
#pragma once

#include <memory>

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
  struct tagCoefs {
    float b0, b1, b2, a1, a2;
  };
  struct tagMemory {
    tagStereoData x1, x2, y1, y2;
  };

  void calcCoefficients();
  void calcPeaking();
  void calcOnePole();
  bool isBypassed() const;
  tagCoefs setCoefs() const;
  void retarget();
  void settle();
  void startFade();
  void resume();
  int fadeLength() const;
  template <int kChannels>
  int pullAndFilter(int n, float* buf, int* silent);
  template <int kChannels>
  int filterForced(int n, float* buf);
  template <int kChannels>
  void filterInPlace(int n, float* buf);
  template <int kChannels>
  void runMain(int n, float* buf);
  template <int kChannels>
  void rememberInputs(int n, const float* buf);
  template <int kChannels>
  void prime();
  template <int kKernel, int kChannels>
  static void runKernel(int n, float* buf, const tagCoefs& c, tagMemory* mem);
  template <int kChannels>
  static void runKernelOf(int kernel, int n, float* buf, const tagCoefs& c, tagMemory* mem);

  tagCoefs m_run;  // what the filter runs with: the set coefficients, unless they wait for a fade
  int m_nRunKernel;
  bool m_bPending;       // the set coefficients wait for the fade under way to end
  tagCoefs m_fadeCoefs;  // the filter fading out, on a memory of its own; no kernel passes the signal
  int m_nFadeKernel;
  tagMemory m_fadeMem;
  int m_nFadeAt;      // frames of the fade done
  int m_nFadeLength;  // 0 while no fade runs
  bool m_bLive;       // sound has passed since construction or the last rate change
  bool m_bResting;    // off or bypassed: only the inputs are remembered
  bool m_bAsleep;     // the tail has ended
  float m_fFadeBuf[2 * vxlimits::kMaxFrames];
  std::unique_ptr<tagStereoData[]> m_pHistory;  // the latest inputs, a ring; mono ones on the left
  int m_nHistoryPos;
};
