// CVco: the oscillator stage, first stage of a voice. A generator (it pulls nothing) that renders the
// voice's raw signal: oscillator 1 (sine, saw, pulse or triangle) with eight optional detuned copies and a
// sub oscillator, oscillator 2 (the same waves or noise) with its own tune, offset and keyboard tracking,
// mixed, ring-modulated, hard-synced or frequency-modulating oscillator 1. It is fed the voice's note and
// glide, the engine's pitch bend (m_nBend), the two engine LFOs and its own modulation envelope (attack
// and decay only), whose level goes to oscillator 2's pitch, the FM depth or the pulse width. Each piece of
// constant modulation is worked out once (pitches, tables, increments, gains, FM depth) and rendered by
// the sample-loop variant for its feature set; the filter stage pulls the result.
//
// Units: pitch offsets in 1/128 octave, tunings in cents, frequencies in Hz, phases 32-bit with 2^27 per
// table period, the FM depth in phase units per unit of oscillator 2's output.
#pragma once

#include <cstdint>

#include "tonekit/tables/pitchtables.h"
#include "tonekit/voice/CEnvelopedObject.h"

class CVco : public CEnvelopedObject {
 public:
  static constexpr int kCopies = 8;  // detuned copies of oscillator 1
  // Shapes (wave-table rows); oscillator 2 alone can play noise.
  enum { kShapeSine = 0, kShapeSaw = 1, kShapePulse = 2, kShapeTriangle = 3, kShapeNoise = 4 };
  // Modulation envelope destinations and their full scales.
  enum { kModEnvOsc2Pitch = 0, kModEnvFM = 1, kModEnvPW = 2 };
  static constexpr int kModEnvScaleOsc2Pitch = 640;
  static constexpr int kModEnvScaleFM = 512;
  static constexpr int kModEnvScalePW = 128;

  CVco();
  ~CVco() override;

  // Engine construction: fields to their starting values, envelope at gain 0, rate-dependent counts.
  void init();
  void onChangeSamplingFreq() override;
  int processEnvelopedSignal(int level, float* buf, int n, int lfo1, int lfo2) override;
  // The amplifier's release is over: the next note's first FM depth applies at once and its modulation
  // envelope starts from 0.
  void onVoiceEnd() override;

  // Shared pitch tables (the note table follows the master tune in cents).
  static void makeFreqTable(int cents) { ::makeFreqTable(cents); }
  static float calcFreqMod(float f, int p) { return ::calcFreqMod(f, p); }

  void setShape(int shape);
  void setShape2(int shape);
  void setMix(float mix);
  void setSubOscGain(float gain);
  void setSubWaveForm(int wave);
  void setSubOct(int on) { m_nSubOct = on; }
  void setSync(int on) { m_bSync = on; }
  void setRing(int on) { m_bRing = on; }
  void setPW(float pw) { m_fPW = pw; }
  void setKeyShift(int semitones);
  void setCommonTune(int cents);
  void setOsc2Tune(int cents);
  void setOsc2KbdTrack(int on);
  void setOsc2Pitch(float octaves);
  void setDetune(float cents);
  void setSSDetune(float cents);
  void setFMAmount(int amount);
  void setPortamentTime(float seconds);
  void setOsc2PitchAmount(int amount);
  void setOsc2PitchAttack(float seconds) { setAttack(seconds); }
  void setOsc2PitchDecay(float seconds) { setDecay(seconds); }
  void setOsc2PitchEnvEnable(int on) { setEnvelopEnable(on != 0); }
  void setOscModEnvDest(int dest);
  void changeLfoSetting(int slot, int on, int dest);
  void setPhaseShift(int value);
  void setVoiceNo(int voice);
  void initFreePhase() { m_bFreePhaseInit = 1; }
  void setUnisonInfo(int count, int index, float spread);
  void setNote(int note, int glide);
  void noteOn();
  void resetFMSmooth() { m_bFMReset = 1; }

  int m_nBend;  // pitch bend in 1/128 octave, written by the engine before each sub-block
  float m_fOsc1Freq;
  uint32_t m_nOsc1Phase;
  int m_nShape1;
  int m_nFMAmount;
  int m_nFMDepth;
  int m_nFMTarget;
  int m_nFMFrom;
  int m_nFMSmoothLeft;
  int m_nFMLastTarget;  // -1: the next render treats its target as a change
  int m_bFMReset;
  int m_nFMSmoothLen;
  int m_nFMSinceChange;
  float m_fSSFreq[kCopies];
  uint32_t m_nSSPhase[kCopies];
  float m_fSSDetune;  // cents between neighbouring copies; 0 = copies off
  float m_fOsc2Freq;
  uint32_t m_nOsc2Phase;
  int m_nShape2;
  float m_fOsc2Pitch;  // offset in octaves as currently applied
  int m_bSync;
  float m_fOsc2PitchTarget;
  float m_fOsc2PitchFrom;
  int m_nOsc2PitchCount;  // samples into an offset move; the move length means none in progress
  int m_bOsc2PitchPending;
  float m_fOsc2Tune;
  int m_bOsc2KbdTrack;
  int m_nNoise;
  float m_f1MinusMix;
  float m_fMixRatio;
  float m_fSubGain;
  int m_nSubWaveForm;
  int m_nSubOct;
  float m_fGainScale;
  double m_dInvFs;
  int m_nFMSmoothMax;
  float m_fMix;
  int m_bRing;
  float m_fPW;
  float m_fCommonTune;
  int m_nKeyShift;
  float m_fDetune;
  int m_nLfoDest[2];
  int m_nModEnvDest;
  float m_fPortamentTime;
  int m_nPortamentSamples;
  int m_nGlidePos;
  int m_nGlideOffset;
  int m_nGlideStart;  // 0 = no glide
  int m_nGlideChunkIdx;
  int m_nGlideChunk;
  int m_nNote;
  int m_nGlideRechoose;
  int m_nPhaseMode;
  float m_fPhaseShift;
  int m_bFreePhaseInit;
  int m_nUnisonNum;
  int m_nUnisonIdx;
  float m_fUnisonSpread;

 private:
  void calcOsc1Freq();
  void calcOsc2Freq();
  void calcSuperSawFreq();
  void calcCoeff();
  void startPhase();
  int osc2MoveLength() const { return m_nSamplingFreq / 20; }
  // Glide offset in force at the current position; returns the samples to the end of its step.
  int glideStep();
  void chooseGlideChunk();
  // Offset move of oscillator 2 at the current count; returns the samples its step lasts.
  int osc2MoveStep();
  void advanceOsc2Move(int frames);
  // Renders up to n samples of one piece; returns the frames rendered (fewer while the FM depth glides).
  int createWaveMain(int pitch1, int pitch2, int pwMod, int fmMod, float* buf, int n);
  void updateFMTarget(int fmMod);
};
