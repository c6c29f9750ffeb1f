// CVcf: the filter stage of a voice, pulled by the amplifier and pulling the oscillator stage. Five types
// on one cutoff scale (an index 0..1023 into the shared cutoff table): a two-pole state-variable filter as
// low-, high- or band-pass, a four-pole low-pass and a diode-ladder low-pass. A note's index is the knob
// plus the filter envelope (full scale 1024), key tracking and the unison detune, bent by the LFOs aimed
// at the cutoff; setting changes glide over 50 ms. Every block then passes a soft limiter and an optional
// saturation. Setters take device units; the engine computes them from the sound's parameters.
#pragma once

#include "tonekit/limits.h"
#include "tonekit/tables/cutofftable.h"
#include "tonekit/voice/CEnvelopedObject.h"
#include "tonekit/voice/vcflanes.h"

class CVcf : public CEnvelopedObject {
 public:
  // m_nType; any other value passes the signal to the limiter and saturation unfiltered.
  enum { kLP12 = 0, kLP24 = 1, kHP12 = 2, kBP12 = 3, kLPDL = 4 };
  static constexpr int kFullScale = 1024;  // envelope level and cutoff-LFO unit, in index steps
  static constexpr int kLfoDestCutoff = 3;

  using tagSvfState = ::tagSvfState;
  using tagSvfCoefs = ::tagSvfCoefs;
  using tagFourPoleState = ::tagFourPoleState;
  using tagFourPoleCoefs = ::tagFourPoleCoefs;
  using tagLadderState = ::tagLadderState;
  using tagLadderCoefs = ::tagLadderCoefs;
  // The most pieces one deferred block can hold: every piece is at least one sample.
  static constexpr int kMaxDeferredFrames = vxlimits::kMixScratchFrames;

  CVcf();
  ~CVcf() override;

  void onChangeSamplingFreq() override;
  int processEnvelopedSignal(int level, float* buf, int n, int lfo1, int lfo2) override;
  void postProcessSignal(float* buf, int n, int* silent) override;
  // The amplifier's release ended: the next note starts from clear filter memory.
  void onVoiceEnd() override { resetFilterBuf(); }

  void setType(int t);
  void setFreq(float x);  // knob 0..1
  void setResonance(float x) { m_fResonance = x; }
  void setAmount(float a);  // envelope amount -1..1
  void setKbdTrack(float k);
  void setSustain(float s);
  void setVelocitySensEnable(int on) { m_bVelocitySens = on; }
  void setDistortion(float d) { m_fDistortion = d; }
  void setUnisonDetunedMod(float cents);
  void changeLfoSetting(int slot, int on, int dest) { enableLfo(slot, on != 0 && dest == kLfoDestCutoff); }
  void noteOn(int note, int velocity);
  void noteOff() { envelopeOff(); }
  void resetFilterBuf();

  // Side-by-side kernels (see vcflanes.h). Between deferKernels and stopDeferring, the kernel pieces of
  // one block of at most kMaxDeferredFrames samples in buf are recorded instead of run; runDeferredKernels
  // then filters the recorded blocks of at most vxlimits::kVoiceCount filters in place, with the results
  // the one-voice kernels give.
  void deferKernels(float* buf);
  void stopDeferring() { m_bDeferring = 0; }
  static void runDeferredKernels(CVcf* const* filters, int n);

  int m_nFreqIndex;
  float m_fResonance;
  int m_nCurIndex;
  int m_nGlidePos;
  int m_nGlideStart;
  int m_nType;
  float m_fKbdTrack;
  int m_nKbdTrackOffset;
  int m_nNote;
  float m_fAmount;
  int m_nUnisonOffset;
  int m_bVelocitySens;
  int m_nVelocityValue;
  float m_fDistortion;
  int m_nCoefIndex;
  float m_fCoefResonance;
  float m_fLimitEnv;
  float m_fLimitCoef;
  tagSvfState m_svf;
  tagSvfCoefs m_svfCoefs;
  tagFourPoleState m_fourPole;
  tagFourPoleCoefs m_fourPoleTarget;
  tagFourPoleCoefs m_fourPoleCoefs;  // in use, gliding toward the targets
  float m_fCoefGlide;
  tagLadderState m_ladder;
  tagLadderCoefs m_ladderCoefs;
  const tagVcfCoefs* m_pCoefs;  // this rate's coefficient tables
  int m_bDeferring;
  float* m_pDeferBuf;  // the deferred block, NULL when none is pending
  int m_nDeferredNum;
  tagVcfPiece m_deferred[kMaxDeferredFrames];

 private:
  void calcSetAmount();
  void calcKbdTrack(int note);
  void glideRestart();
  int glideTime() const;
  void clearKernelStates();  // the three kernels and the limiter envelope
  void filterPiece(int index, float* buf, int n);
  bool coefsStale(int index) const;
  void coefsStored(int index);
  void setSvfCoefs(int index);
  void setFourPoleCoefs(int index);
  void setLadderCoefs(int index);
};
