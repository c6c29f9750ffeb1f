// CVexanotron: the engine object, one per plug-in instance. It is the MIDI decoder (CInst) and the device
// the component pulls for stereo audio (CSignalDevice). Each render call is cut into sub-blocks at the
// arpeggiator's events, into pieces of at most 32 frames while the pitch bend glides, and at the cycle
// ends of random-waveform LFOs; the end of the master chain is pulled for each sub-block and the smoothed
// master gain is applied last. The engine hands the sampling rate and the host tempo on to its members
// and posts voice-status changes to the editor's panel.
//
// The render loop reaches the members it drives through the narrow interfaces below, so that it works
// on any devices that answer them: the engine's own members through the adapter templates, and small
// devices of a test's own.
#pragma once

#include <atomic>
#include <cstdint>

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

// The arpeggiator's clock: the render loop cuts sub-blocks at its events and advances it.
class IArpClock {
 public:
  virtual int isPlaying() = 0;
  virtual int getNextWaitTime() = 0;     // frames to the next step start or gate end; 0: one is due now
  virtual int processArpeggiator() = 0;  // plays what is due now; frames to the next event
  virtual void incCurTime(int frames) = 0;
  virtual void setTempo(float tempo) = 0;
  virtual void setSamplingFreq(int rate) = 0;

 protected:
  ~IArpClock() = default;
};

// One shared LFO as the render loop, the tempo and the rate hand-overs see it.
class ILfoClock {
 public:
  virtual int isEnabled() = 0;
  virtual int getType() = 0;  // 3 sample and hold, 4 smooth random: a new value at each cycle end
  virtual int isTempoSync() = 0;
  virtual int getNextCycleRestTime() = 0;
  virtual void incCurTime(int frames) = 0;
  virtual void recalcSpeed() = 0;
  virtual void setSamplingFreq(int rate) = 0;

 protected:
  ~ILfoClock() = default;
};

// The voices with their allocation: triggered at the start of every sub-block, bent together, their
// status watched for the editor's voice lamps.
class IVoiceSection {
 public:
  virtual void controlVoiceTrigger() = 0;
  virtual int isVoicesStatusChanged() = 0;
  virtual void setBend(int bend) = 0;          // 1/128 octave, into every voice oscillator
  virtual void setSamplingFreq(int rate) = 0;  // every voice's oscillator, filter and amplifier stage

 protected:
  ~IVoiceSection() = default;
};

// The delay's time, which follows the host tempo.
class IDelayTime {
 public:
  virtual void setDelayTime(float seconds) = 0;

 protected:
  ~IDelayTime() = default;
};

// Adapters from the engine's members, which answer the operations under their own names.
template <class TArp>
class CArpClockLink final : public IArpClock {
 public:
  explicit CArpClockLink(TArp& arp) : m_arp(arp) {}
  int isPlaying() override { return m_arp.isPlaying(); }
  int getNextWaitTime() override { return m_arp.getNextWaitTime(); }
  int processArpeggiator() override { return m_arp.processArpeggiator(); }
  void incCurTime(int frames) override { m_arp.incCurTime(frames); }
  void setTempo(float tempo) override { m_arp.setTempo(tempo); }
  void setSamplingFreq(int rate) override { m_arp.setSamplingFreq(rate); }

 private:
  TArp& m_arp;
};

template <class TLfo>
class CLfoClockLink final : public ILfoClock {
 public:
  explicit CLfoClockLink(TLfo& lfo) : m_lfo(lfo) {}
  int isEnabled() override { return m_lfo.m_bEnable; }
  int getType() override { return m_lfo.m_nType; }
  int isTempoSync() override { return m_lfo.m_bTempoSync; }
  int getNextCycleRestTime() override { return m_lfo.getNextCycleRestTime(); }
  void incCurTime(int frames) override { m_lfo.incCurTime(frames); }
  void recalcSpeed() override { m_lfo.recalcSpeed(); }
  void setSamplingFreq(int rate) override { m_lfo.setSamplingFreq(rate); }

 private:
  TLfo& m_lfo;
};

template <class TVoiceCtl, class TVoice>
class CVoiceSectionLink final : public IVoiceSection {
 public:
  CVoiceSectionLink(TVoiceCtl& ctl, TVoice* voices) : m_ctl(ctl), m_pVoices(voices) {}
  void controlVoiceTrigger() override { m_ctl.controlVoiceTrigger(); }
  int isVoicesStatusChanged() override { return m_ctl.isVoicesStatusChanged(); }
  void setBend(int bend) override {
    for (int i = 0; i < vxlimits::kVoiceCount; ++i) m_pVoices[i].m_vco.m_nBend = bend;
  }
  void setSamplingFreq(int rate) override {
    for (int i = 0; i < vxlimits::kVoiceCount; ++i) {
      m_pVoices[i].m_vco.setSamplingFreq(rate);
      m_pVoices[i].m_vcf.setSamplingFreq(rate);
      m_pVoices[i].m_vca.setSamplingFreq(rate);
    }
  }

 private:
  TVoiceCtl& m_ctl;
  TVoice* m_pVoices;
};

template <class TDelay>
class CDelayTimeLink final : public IDelayTime {
 public:
  explicit CDelayTimeLink(TDelay& delay) : m_delay(delay) {}
  void setDelayTime(float seconds) override { m_delay.setDelayTime(seconds); }

 private:
  TDelay& m_delay;
};

// Delay lengths of the delay-time parameter in 24ths of a quarter note.
constexpr int kDelayBeatCount = 20;
extern const int g_nDelayBeat[kDelayBeatCount];

class CVexanotron : public CSignalDevice, public CInst {
 public:
  // Chain devices handed the sampling rate: mixer, equalizer, tone filter, effect slot, delay, delay
  // tone filter, chorus, balance.
  static constexpr int kRatedDeviceCount = 8;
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

  // The members the frame drives, wired when the engine is assembled; unset links are skipped, and an
  // unset chain end renders silence.
  CSignalDevice* m_pChainEnd;
  CSignalDevice* m_pRatedDevices[kRatedDeviceCount];
  IArpClock* m_pArpClock;
  ILfoClock* m_pLfoClock[2];
  IVoiceSection* m_pVoiceSection;
  IDelayTime* m_pDelayTime;

 private:
  void processMainVolume(float* buf, int count, int silent);
  // Builds the device graph: the voices into the mixer, the master chain behind it, voice allocation on
  // the live keyboard, and the clocks the render loop drives.
  void wireDevices();
  // Key release on one keyboard state: held on while its pedal is down.
  static void releaseKey(CKeyboardInfo& kbd, int key);
  void resetArpIfNoKeys();

  CArpClockLink<CArpeggiator> m_arpLink;
  CLfoClockLink<CLFO> m_lfoLinks[2];
  CDelayTimeLink<CDelay> m_delayTimeLink;
  CVoiceSectionLink<CVoiceCtl, CVoice> m_voiceLink;
};

extern "C" {
CSoundData* Vexanotron_getCurrentSound(CVexanotron* engine);
int Vexanotron_getEnableBankSelect(CVexanotron* engine);
int Vexanotron_getEnableProgramChange(CVexanotron* engine);
void Vexanotron_setEnableBankSelect(CVexanotron* engine, int on);
void Vexanotron_setEnableProgramChange(CVexanotron* engine, int on);
}
