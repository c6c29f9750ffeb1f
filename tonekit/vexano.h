// CVexanotron: the engine object, one per plug-in instance. It is the MIDI decoder (CInst) and the device
// the component pulls for stereo audio (CSignalDevice). Each render call is cut into sub-blocks at the
// arpeggiator's events, into pieces of at most 32 frames while the pitch bend glides, and at the cycle
// ends of random-waveform LFOs; the end of the master chain is pulled for each sub-block and the smoothed
// master gain is applied last. The engine hands the sampling rate and the host tempo on to its members
// and posts voice-status changes to the editor's panel.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "services/winobj_au.h"
#include "tonekit/arp/CArpeggiator.h"
#include "tonekit/effects/CChorus.h"
#include "tonekit/effects/CDelay.h"
#include "tonekit/effects/CEffector.h"
#include "tonekit/effects/CEq.h"
#include "tonekit/effects/CPan.h"
#include "tonekit/keys/CKeyboardInfo.h"
#include "tonekit/lfo/CLFO.h"
#include "tonekit/limits.h"
#include "tonekit/midi/CInst.h"
#include "tonekit/sigdev.h"
#include "tonekit/voice/CMixDevice.h"
#include "tonekit/voice/CVoice.h"
#include "tonekit/voice/CVoiceCtl.h"

class CSoundData;

// Delay lengths of the delay-time parameter in 24ths of a quarter note.
constexpr int kDelayBeatCount = 20;
extern const int g_nDelayBeat[kDelayBeatCount];

class CVexanotron : public CSignalDevice, public CInst {
 public:
  static constexpr int kParamIdCount = 255;

  CVexanotron();
  ~CVexanotron() override;

  int processSignal(int n, float* buf, int* silent) override;
  int processSignalW(int n, float* buf, int* silent) override;
  void onChangeSamplingFreq() override;
  void setPitchBend(short bend) override;
  // MIDI volume: the master volume, with the editor told.
  void setVolume(unsigned char value) override;
  // Keys from MIDI into the live keyboard state; the first key down restarts the arpeggiator's timing
  // and the key-synced LFOs.
  void noteOn(int key, int velocity) override;
  void noteOff(int key) override;
  void setSustainEnable(int on) override;
  // The arpeggiator's notes into its own keyboard state.
  void noteOnFromArp(int key, int velocity) override;
  void noteOffFromArp(int key) override;

  // One step of the pitch-bend glide, written into every voice oscillator.
  void processChangeParams();
  void setBaseTempo(float tempo);
  // Common parameters 251..254 (not stored in a sound); notify posts the change to the editor's panel.
  void setCommonParam(int id, int v, int notify);
  float getBaseTempo() const { return m_fBaseTempo; }
  void setSynWin(void* hwnd) { m_hSynWin.store(static_cast<HWND>(hwnd), std::memory_order_relaxed); }
  CSoundData* getCurrentSound() { return m_pCurrentSound; }

  // Per-sample step of the master gain towards its target: half the distance every millisecond.
  static float gainCoefFor(int rate);
  // Master gain of a master volume 0..127: 20p - 1/p - 10 dB with p = v / 127 + 0.01; 0 at volume 0.
  static float masterGainFor(int volume);

  int masterVolume;
  float masterGain;
  // Window handles, dirty flags and the MIDI-learn fields are shared with the editor's main thread and
  // the host's threads while the audio thread renders, hence atomic.
  std::atomic<HWND> m_hParamsWnd;
  std::atomic<int> m_bParamDirty[kParamIdCount];
  std::atomic<HWND> m_hSynWin;
  CVoice m_voices[vxlimits::kVoiceCount];
  CDelay m_delay;
  CEq m_delayTone;  // the delay's insertion filter
  CChorus m_chorus;
  CEffector m_effector;
  CEq m_eq;
  CEq m_tone;
  CPan m_pan;
  CMixDevice m_mixer;
  CArpeggiator m_arp;
  CKeyboardInfo m_kbdInfo;
  CKeyboardInfo m_kbdInfoArp;
  CVoiceCtl m_voiceCtl;
  CLFO m_lfo[2];
  int delayTimeIndex;
  CSoundData* m_pCurrentSound;
  int16_t m_nBendCur;
  int16_t m_nBendTarget;
  int m_bBendGlide;
  float m_fBaseTempo;
  float m_fGainCur;
  float m_fGainCoef;
  int lastParamId;
  int lastParamVal;
  std::atomic<int> m_bMidiLearning;
  std::atomic<int> m_nMidiLearnParamID;
  std::mutex m_lock;  // held by the render call for its block and by every other thread touching engine state

 private:
  void processMainVolume(float* buf, int count, int silent);
  // Builds the device graph: the voices into the mixer, the master chain behind it, voice allocation on
  // the live keyboard.
  void wireDevices();
  // Key release on one keyboard state: held on while its pedal is down.
  static void releaseKey(CKeyboardInfo& kbd, int key);
  void resetArpIfNoKeys();
};

extern "C" {
CSoundData* Vexanotron_getCurrentSound(CVexanotron* engine);
int Vexanotron_getEnableBankSelect(CVexanotron* engine);
int Vexanotron_getEnableProgramChange(CVexanotron* engine);
void Vexanotron_setEnableBankSelect(CVexanotron* engine, int on);
void Vexanotron_setEnableProgramChange(CVexanotron* engine, int on);
}
