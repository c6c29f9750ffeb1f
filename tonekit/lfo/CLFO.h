// CLFO: one of the engine's two low-frequency oscillators, shared by every voice stage and the auto-pan.
// It keeps its own time in samples (advanced once per engine sub-block) and answers "what is the value at
// this offset and for how many samples does it hold", already scaled to its destination's unit, so the
// stages cut their work where the value changes and never evaluate it per sample. Fed by the sound's LFO
// parameters (speed, amount, waveform, destination) and, for tempo sync, by the engine's tempo.
#pragma once

#include <cstdint>

class CLFO {
 public:
  // Waveforms of m_nType; any other value is evaluated as smooth random but draws no random levels.
  enum { kSawDown = 0, kTriangle = 1, kSquare = 2, kSampleHold = 3, kSmoothRandom = 4, kSine = 5 };
  // Destinations of m_nDest; other values give a range of 0.
  enum {
    kDestOsc2Pitch = 1,
    kDestPitch = 2,
    kDestCutoff = 3,
    kDestAmp = 4,
    kDestPW = 5,
    kDestFM = 6,
    kDestPan = 7
  };

  CLFO();
  virtual ~CLFO();

  // The tempo source: any object with getBaseTempo() (the engine). Its type is erased here so the LFO
  // needs no engine header; without one the LFO runs at the engine's starting tempo of 120.
  template <class TEngine>
  void setVexano(TEngine* engine) {
    m_pSynth = engine;
    m_pfnBaseTempo = [](void* e) -> float { return static_cast<TEngine*>(e)->getBaseTempo(); };
  }

  void setSamplingFreq(int fs);
  void setEnable(int on) { m_bEnable = on; }
  void setType(int type);
  void setSpeedDial(int dial);
  void setTempoSync(int on);
  void setAmountDial(int dial);
  void setDestination(int dest);
  void setKeySync(int on) { m_bKeySync = on; }
  void reset();
  void recalcSpeed();

  // Advances the time by n samples (the frames the engine just rendered).
  void incCurTime(int n);
  // Samples to the end of the current cycle, at least 1.
  int getNextCycleRestTime() const { return m_nCycle - m_nCurTime; }
  // Value offset samples after the current time; *run = samples it holds (at least m_nMinRun), or -1
  // when the LFO has no range and is constant for good.
  int getSameValAndTime(int* run, int offset) const;

  int m_bEnable;
  int m_nType;
  int m_nDest;
  int m_bTempoSync;
  int m_bKeySync;
  int m_nSpeedDial;
  int m_nAmountDial;
  void* m_pSynth;
  int m_nSamplingFreq;
  int m_nMinRun;
  float m_fFreq;
  float m_fTargetFreq;
  int m_nFirst;   // output at the wave's -1
  int m_nSecond;  // output at the wave's +1
  int m_nCurTime;
  int m_nCycle;
  int m_nRandom;
  int m_nPrevRandom;

 private:
  void recalcAmount();
  void processSmoothFreq(int n);
  void makeRandomLevel(int prev);
  int carryLevel(int level, int oldFirst, int oldSecond) const;
  void setCycleFromFreq();
  float baseTempo() const;

  float (*m_pfnBaseTempo)(void*);
  uint32_t m_nRandState;  // the LFO's own generator: the C library's rand() takes a lock
};
