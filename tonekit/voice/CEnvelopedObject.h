// CEnvelopedObject: base of the three voice stages (oscillator, filter, amplifier). It owns the block loop:
// pulls the input (unless the stage generates its own signal), cuts the block wherever one of the two
// engine LFOs changes value, walks an integer ADSR envelope through each piece in chunks, and hands every
// chunk to the stage's processEnvelopedSignal with one constant level and the two LFO values. Levels run
// from 0 to the stage's full scale times its gain; times are set in seconds and held in samples.
#pragma once

#include "tonekit/sigdev.h"

class CLFO;

class CEnvelopedObject : public CSignalDevice {
 public:
  enum { kIdle = 0, kAttack = 1, kDecay = 2, kSustain = 3, kRelease = 4 };
  enum { kCurveExponential = 0, kCurveLinear = 1 };

  CEnvelopedObject();
  ~CEnvelopedObject() override;

  int processSignal(int n, float* buf, int* silent) override;
  void onChangeSamplingFreq() override;

  // Renders or processes n samples at one envelope level and one pair of LFO values; returns nonzero
  // when the n samples are silence, which it may then leave unwritten.
  virtual int processEnvelopedSignal(int level, float* buf, int n, int lfo1, int lfo2) = 0;
  // Called when a release reaches its end.
  virtual void releaseEnd() {}
  // Called after every block when m_bPostProcess is set.
  virtual void postProcessSignal(float* buf, int n, int* silent);
  // The voice fell silent: a stage pulled by the amplifier clears what must not carry into the next note.
  virtual void onVoiceEnd() {}

  // The two halves of processSignal around the input pull, for a caller that renders the input itself:
  // false when the block is not processed (n frames or 0 done, *silent set); walkBlock then runs the
  // envelope and LFO pieces over m frames of input already in buf, without the post-processing.
  bool blockGate(int n, int* silent, int* frames) const;
  void walkBlock(int m, float* buf, int* silent);

  void setMax(int max);
  void setGain(float g);
  void setAttack(float seconds);
  void setDecay(float seconds);
  void setRelease(float seconds);
  void setSustain(float s);
  void setDecayType(int t) { m_nDecayType = t; }
  void setEnvelopEnable(int on) { m_bEnvelopeEnable = on; }
  int getEnvStatus() const { return m_nEnvStatus; }
  void envelopeOn();
  void envelopeOff();
  void envelopeReset();
  void setLfo(int slot, CLFO* lfo);
  void enableLfo(int slot, int on);

  int m_bAlwaysProcess;
  int m_bGenerator;
  int m_bEnvelopeEnable;
  int m_bNegativeGain;
  int m_nMax;
  int m_nDecayType;
  int m_nReleaseType;
  int m_bCoarse;
  int m_nEnvStatus;
  int m_bPostProcess;
  int m_nPeak;
  int m_nSustainLevel;
  float m_fGain;
  int m_nAttackTime;
  int m_nDecayTime;
  float m_fSustain;
  int m_nReleaseTime;
  int m_nLevel;
  int m_nPos;
  int m_nReleaseStartLevel;
  int m_nResolutionEnd;
  int m_nChunk;
  CLFO* m_pLfo[2];
  int m_bLfoEnable[2];
  int m_nLastSamplingFreq;

 private:
  // Silence bookkeeping of one block: its start and whether every piece so far was silent.
  struct tagBlock {
    float* start;
    int silent;
  };
  // Walks the envelope through n samples on which both LFO values are constant.
  void processSignalSub(tagBlock& block, int n, float* buf, int lfo1, int lfo2);
  // Renders one chunk at a level and merges its silence into the block's.
  void renderChunk(tagBlock& block, int level, float* buf, int n, int lfo1, int lfo2);
  void calcDRResolution();
  void setPeakAndSustain();
  int secondsToSamples(float seconds) const;
};
