// CVoiceCtl: voice allocation. It follows one keyboard state (the live one, or the arpeggiator's while
// that plays) and, whenever the state changed, triggers and releases the engine's voices: polyphonic
// with round-robin search and stealing of the oldest sounding voice, or mono and legato on the first
// voices. In unison it stacks several voices on one key, detuned and spread in the stereo field. It keeps
// the enabled-voice count (told to the mixer) and the per-voice status the editor shows as voice lamps.
// The render loop runs it at the start of every sub-block; nothing here allocates.
#pragma once

#include <atomic>

#include "tonekit/limits.h"

class CKeyboardInfo;
class CMixDevice;
class CVoice;

// The sounding voices in the order they were triggered, oldest first, linked through per-voice slots
// reserved up front. A voice stands in it at most once.
class CActiveVoiceList {
 public:
  static constexpr int kNone = -1;

  CActiveVoiceList();
  bool empty() const { return m_nHead == kNone; }
  int front() const { return m_nHead; }
  int next(int voice) const { return m_nNext[voice]; }
  bool contains(int voice) const { return m_bLinked[voice]; }
  void pushBack(int voice);
  void remove(int voice);  // a voice not in the list changes nothing
  int size() const { return m_nSize; }

 private:
  int m_nHead;
  int m_nTail;
  int m_nSize;
  int m_nNext[vxlimits::kVoiceCount];
  int m_nPrev[vxlimits::kVoiceCount];
  bool m_bLinked[vxlimits::kVoiceCount];
};

class CVoiceCtl {
 public:
  enum { kPoly = 0, kMono = 1, kLegato = 2 };

  CVoiceCtl();

  void setMixer(CMixDevice* mixer) { m_pMixer = mixer; }
  void setVoiceNum(int n);
  void setVoice(int i, CVoice* v);
  void setKeyboardInfo(CKeyboardInfo* k) { m_pKbdInfo = k; }
  void setPolyMode(int m);
  void setPolyNum(int n);
  void setUnisonMode(int m);
  void setUnisonVoiceNum(int n);
  void setUnisonDetune(int d);
  void setUnisonPitch(int v);  // parameter value: cents = v x 100 - 2400
  void setVoicePan(float s);

  // The allocation pass; does nothing unless the keyboard state changed.
  void controlVoiceTrigger();
  // The editor's voice lamps, one status per voice (CVoice::getCurStatus values).
  const std::atomic<int>* getVoicesStatus() const { return m_nVoiceStatus; }
  // Takes every voice's status; 1 when any differs from the last one taken.
  int isVoicesStatusChanged();
  int getEnableVoiceNum() const { return m_nEnableVoiceNum; }
  const CActiveVoiceList& activeVoices() const { return m_activeVoices; }

  CMixDevice* m_pMixer;
  CVoice* m_pVoices[vxlimits::kVoiceCount];
  std::atomic<int> m_nVoiceStatus[vxlimits::kVoiceCount];  // read by the editor on the main thread
  int m_nVoiceNum;
  int m_nPolyMode;
  int m_nPolyNum;
  int m_bUnisonMode;
  int m_nUnisonVoiceNum;
  int m_nUnisonDetune;
  int m_nUnisonPitch;  // cents on the odd unison voices
  float m_fVoicePan;
  CKeyboardInfo* m_pKbdInfo;
  int m_nEnableVoiceNum;
  int m_nLastVoice;  // voice triggered last in poly mode, -1 none
  CActiveVoiceList m_activeVoices;
  int m_nMonoVelocity;

 private:
  int unisonCount() const;
  void regroupVoices();
  void calcEnableVoices();
  void calcUnisonDetuneParams();
  void calcUnisonPan();
  void processPoly();
  void processMono();
  int findFreeVoice() const;
  void releaseAndDrop(int voice);
};
