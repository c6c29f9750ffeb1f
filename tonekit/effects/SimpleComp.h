// SimpleComp: one channel of the compressor: an envelope of the signal's excess over a threshold and
// the time constants that shape it. EnvelopeDetector turns a time constant into a one-pole
// coefficient for a sampling rate. The compressor's block loop reads the fields directly; the ratio
// and the release time are kept but take no part in processing.
#pragma once

class EnvelopeDetector {
 public:
  EnvelopeDetector(float sampleRate, float ms);

  void setTc(float ms);
  void setSampleRate(float rate);

  float m_fSampleRate;
  float m_fTimeMs;
  float m_fCoef;  // exp(-1 / (rate x time)): the share of the old envelope kept per sample

 private:
  void calcCoef();
};

class SimpleComp {
 public:
  SimpleComp();

  void setThresh(float dB);
  void setRatio(float ratio);
  void setAttack(float ms);
  void setRelease(float ms);
  void setSampleRate(float rate);
  void initRuntime() { m_fEnv = 0.0f; }

  float m_fEnv;
  float m_fThresh;  // linear
  float m_fThreshDb;
  float m_fRatio;
  EnvelopeDetector m_attack;
  EnvelopeDetector m_release;
};
