// CArpeggiator: plays the keys held on the live keyboard one after another as notes of its own, in
// time with the host tempo. It reads the live keyboard state and sends its notes through the engine's
// MIDI part (noteOnFromArp / noteOffFromArp), which records them in the second keyboard state that
// voice allocation follows while the arpeggiator is on. It has no clock: the render loop asks it for
// the samples to its next event (step start or gate end), cuts its sub-block there, and reports the
// samples rendered.
#pragma once

class CInst;
class CKeyboardInfo;

constexpr int kArpBeatCount = 19;
// Step lengths in 24ths of a quarter note, by the arpeggiator beat parameter 0..18.
extern const int g_nBeat[kArpBeatCount];

class CArpeggiator {
 public:
  enum Type { kUpDown = 1, kUp = 2, kDown = 3, kRandom = 4 };

  CArpeggiator();
  virtual ~CArpeggiator();

  void setInst(CInst* inst) { m_pInst = inst; }
  void setKbdInfo(CKeyboardInfo* kbd) { m_pKbdInfo = kbd; }

  void setSamplingFreq(int fs);
  void setTempo(float bpm);  // at least 1; an unchanged tempo does nothing
  void setBeat(int index);   // index into g_nBeat, clamped to 0..18
  void setGateTime(int v);   // 0..127: the sounding part of a step
  void setOctRange(int r) { m_nOctRange = r; }
  void setType(int type);
  void setEnable(int on);
  int isPlaying() const { return m_bPlaying; }

  // A new phrase: the next step starts now, from the first key, with this velocity for all its notes.
  void timingReset(int velocity);

  // Samples until the next event; 0 when one is due now.
  int getNextWaitTime() const;
  // Plays the event due now and returns the samples to the next one (always at least 1).
  int processArpeggiator();
  void incCurTime(int n);

  CInst* m_pInst;
  int m_nSamplingFreq;
  int m_bPlaying;
  float m_fTempo;   // beats per minute
  int m_nCycle;     // step length in samples
  int m_nOctRange;  // extra octaves, 0..3
  float m_fGate;    // 0..1
  int m_nBeat;      // step length in 24ths of a quarter note
  int m_nCurTime;   // samples since the step began, 0..m_nCycle - 1
  int m_bDown;      // up-and-down pattern heading down
  CKeyboardInfo* m_pKbdInfo;
  int m_nOctave;       // octave now played, 0..m_nOctRange
  int m_nCurKey;       // last key taken from the keyboard, -1 none
  int m_nPlayingNote;  // note sounding (octave included), -1 none
  int m_nVelocity;     // velocity of every note played
  int m_nType;
  int m_nEnable;

 private:
  void recalcCycle();
  void restart();
  int gateLength() const;
  int chooseKey();
  bool isHeld(int key) const;
  int heldAbove(int key) const;  // first held key above key; key -1 gives the lowest
  int heldBelow(int key) const;  // first held key below key; key -1 gives the highest
  int randomHeldKey() const;
};
