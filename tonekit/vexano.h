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
#include <vector>

#include "services/winobj_au.h"
#include "tonekit/arp/CArpeggiator.h"
#include "tonekit/effects/CChorus.h"
#include "tonekit/effects/CDelay.h"
#include "tonekit/effects/CEffector.h"
#include "tonekit/effects/CEq.h"
#include "tonekit/effects/CPan.h"
#include "tonekit/keys/CKeyboardInfo.h"
#include "tonekit/lfo/CLFO.h"
#include "tonekit/library/CSoundLibrary.h"
#include "tonekit/limits.h"
#include "tonekit/midi/CInst.h"
#include "tonekit/patch/CSoundData.h"
#include "tonekit/sigdev.h"
#include "tonekit/voice/CMixDevice.h"
#include "tonekit/voice/CVoice.h"
#include "tonekit/voice/CVoiceCtl.h"

// Told to each editor view of an engine whose instance goes (see CVexanotron::retire): the view closes
// its panel and forgets the engine and the instance. lParam and wParam are 0.
constexpr int WM_APP_INSTANCE_GONE = 32772;

// Delay lengths of the delay-time parameter in 24ths of a quarter note.
constexpr int kDelayBeatCount = 20;
extern const int g_nDelayBeat[kDelayBeatCount];

// One controller modulation slot: a source (a value of the shared source list) adds value x sens x the
// range's width to one parameter as played, never to the stored sound.
struct MidiCtrlSlot {
  int src;      // status nibble << 8 | controller number, e.g. 0xB001 for the modulation wheel
  float sens;   // -1..1
  int paramId;  // target parameter, -1 none
  float value;  // the source's last value: 0..1, pitch bend -1..1
};

// The engine's lock. Whoever takes it (the render call, a host's call, the editor) first runs its owner's
// work for new holders: the component applies the host values left in its mailboxes, so what the holder
// reads or writes is newer than every host set that came before. Lockable, for std::lock_guard and
// std::unique_lock.
class CEngineLock {
 public:
  using OnTake = void (*)(void* owner);

  void lock() {
    m_mutex.lock();
    taken();
  }
  bool try_lock() {
    if (!m_mutex.try_lock()) return false;
    taken();
    return true;
  }
  void unlock() { m_mutex.unlock(); }
  // Set by the owner before the engine is handed to any other thread.
  void setOnTake(OnTake onTake, void* owner) {
    m_pfnOnTake = onTake;
    m_pOwner = owner;
  }
  // The owner lets go: the engine may outlive it (an editor view still holds it), and later holders must
  // not call into it. Under the mutex, since a holder on another thread reads the hook after taking it.
  void clearOnTake() {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_pfnOnTake = nullptr;
    m_pOwner = nullptr;
  }

 private:
  void taken() {
    if (m_pfnOnTake) m_pfnOnTake(m_pOwner);
  }

  std::mutex m_mutex;
  OnTake m_pfnOnTake = nullptr;
  void* m_pOwner = nullptr;
};

class CVexanotron : public CSignalDevice, public CInst {
 public:
  static constexpr int kParamIdCount = 255;
  // Host-state chunk: version 2 is written and read, version 1 and the older block are read.
  static constexpr int kChunkSize = 2624;
  static constexpr int kChunkV1Size = 2096;
  static constexpr int kDxiBlockSize = 2068;
  static constexpr int kChunkCurrentVersion = 2;
  static constexpr int kChunkNotOurs = -1;
  static constexpr int kChunkDxiBlock = 0;

  // Builds and wires the whole engine and loads program 0 of bank 0 (the initial sound when that file
  // does not exist). vxg must point at the shared record before the first engine is built.
  CVexanotron();
  ~CVexanotron() override;

  int processSignal(int n, float* buf, int* silent) override;
  int processSignalW(int n, float* buf, int* silent) override;
  void onChangeSamplingFreq() override;
  void setPitchBend(short bend) override;
  // MIDI volume: the master volume, with the editor told.
  void setVolume(unsigned char value) override;
  // MIDI program change: the slot is requested and loaded. Bank select only records the request.
  void receiveProgramChange(int program) override;
  void receiveBankChange(int bank) override;
  // Keys from MIDI into the live keyboard state; the first key down restarts the arpeggiator's timing
  // and the key-synced LFOs.
  void noteOn(int key, int velocity) override;
  void noteOff(int key) override;
  void setSustainEnable(int on) override;
  // The arpeggiator's notes into its own keyboard state.
  void noteOnFromArp(int key, int velocity) override;
  void noteOffFromArp(int key) override;
  // Every controller 0..119, channel pressure and pitch bend: the CC map (or MIDI learn), then the two
  // controller slots.
  void processMIDIShortDataIndividual(unsigned char status, unsigned char data1,
                                      unsigned char data2) override;

  // Sound parameters. setSoundParam stores the value in the current sound and applies it, unless it
  // repeats the last pair it applied; notify posts the change to the editor's panel.
  void setSoundParam(int id, int v, int notify);
  // Applies only: nothing stored, no notification, no repeat test.
  void setSoundParam2Engine(int id, int v);
  // The value curve of every id onto its device, after the slot offsets and clamping to the id's range.
  void setSoundParam2EngineMain(int id, int v);
  // A loaded program: every stored pair except ids 99..250 through setSoundParam, without notification.
  void applyCurrentSound();
  void createInitialSound();
  // Brings a sound's values to the current patch format version, filling from the initial sound.
  void convertParams(CSoundData* sound);

  // Programs. loadProgram loads and applies the sound library's requested program unless it already is
  // the current sound (reading the patch file on the calling thread); origin travels with the editor
  // notification. writeProgram saves the current sound into a slot: 1 saved, 0 the bank has no folder,
  // -1 a zip bank or a failed write.
  void loadProgram(int origin);
  int writeProgram(tagWriteProgramInfo* info);
  // The editor's program load in three steps, so that the patch file is read without the engine lock:
  // beginProgramLoad (lock held) notes the request into read, false when it is loaded already;
  // readProgramFile (no lock) reads the patch into read; finishProgramLoad (lock held) applies it as
  // loadProgram does, unless the request or the current sound changed in between.
  struct tagProgramRead {
    int bank;
    int program;
    char bankName[kSoundBankNameSize];
    CSoundData sound;
  };
  bool beginProgramLoad(tagProgramRead* read);
  static void readProgramFile(tagProgramRead* read);
  void finishProgramLoad(const tagProgramRead& read, int origin);
  // The editor's save in three steps, so that the file is written without the engine lock: a copy of the
  // current sound taken with the lock held, writeProgramCopy (no lock) writes it with writeProgram's
  // results, and finishProgramWrite (lock held) makes the written slot the current sound's origin and
  // the request, unless the current sound changed its origin in between.
  static int writeProgramCopy(const tagWriteProgramInfo* info, const CSoundData& copy);
  void finishProgramWrite(const tagWriteProgramInfo* info, const CSoundData& copy, int result);
  // A slot's name looked up ahead, so that a state restore reads no folder or patch file while it holds
  // the engine lock; valid 0 when nothing was prepared.
  struct tagProgNameLookup {
    int valid;
    int bank;
    int program;
    char bankName[kSoundBankNameSize];
    char name[32];
  };
  // The requested bank and program become the current sound's origin, under that slot's name: the
  // prepared one when it names the same slot, else looked up now.
  void setCurrentProgNameOnly(const tagProgNameLookup* lookup = nullptr);

  // Host-state chunks (vexano_chunk.cpp). getChunkVer: kChunkNotOurs, kChunkDxiBlock or the version of a
  // chunk whose length covers everything that version holds. makeVSTChunkData returns kChunkSize, or 0
  // when the buffer is too small. The restores change nothing for data that getChunkVer does not accept.
  static int getChunkVer(const uint8_t* data, int length);
  int makeVSTChunkData(uint8_t* buffer, int size);
  void setVSTChunkData(const uint8_t* data, int length, int version, const tagProgNameLookup* lookup = nullptr);
  void setDxiSaveParams(const uint8_t* data, int length, const tagProgNameLookup* lookup = nullptr);
  // Looks up, without the engine lock, the name of the slot that restoring data will make the origin.
  // An older block that leaves its bank or program out keeps the engine's request for it: request, when
  // given, is a copy of that (bank, bankName, program) made under the lock; without one nothing is
  // prepared for such a block.
  static void prepareChunkProgName(const uint8_t* data, int length, tagProgNameLookup* lookup,
                                   const tagProgNameLookup* request = nullptr);
  // The setting "hostselectprogram" (default 0), read on the first call in the process.
  static int canVSTHostChangePatch();
  void setToneVal(int v);
  void setDelayToneVal(int v);
  void setLFOEnable(int lfo, int v);
  void setLFODest(int lfo, int d);
  // With the engine lock held: a program change on the audio thread switches it.
  int isLFOTempoSync(int lfo) const { return lfo >= 0 && lfo < 2 && m_lfo[lfo].m_bTempoSync; }

  // Parameter ranges and controller values, from the shared record's range table.
  static void getParamValRange(int id, int* min, int* max);
  // min + (cc mod (max - min + 1)): the controller value wraps round the range. 0 when id has no range.
  static int checkSoundParam(int id, int cc, int* out);
  static int isMidiCCAssignable(int id);

  // Host values 0..1 and engine integers, per parameter. convValIntFloat returns 0 (writing nothing) for
  // an id without a mapping.
  static int convValIntFloat(int id, int* value, float* host, int toHost, int version);
  static float valSyn2Vst(int id, int value, int version);
  static int valVst2Syn(int id, float host, int version);

  // The CC map, process-wide in the shared record, and its text form "n,n,...,n" (128 entries).
  static constexpr int kCCMapTextSize = 1024;  // callers' text buffers
  static void initCCMap();
  static void setCCMap(int* map);
  static void createCSVStringFromCCMap(int* map, char* out);
  static int getCCMapFromCSV(int* map, char* text);
  int startMidiLearning();
  int endMidiLearning();
  void setMidiCtrlSrc(int slot, int src);
  void setMidiCtrlAssignParamID(int slot, int id);
  void setMidiCtrlSens(int slot, float sens);

  // One step of the pitch-bend glide, written into every voice oscillator.
  void processChangeParams();
  void setBaseTempo(float tempo);
  // Common parameters 251..254 (not stored in a sound); notify posts the change to the editor's panel.
  void setCommonParam(int id, int v, int notify);
  float getBaseTempo() const { return m_fBaseTempo; }
  // The panel's view as the target of the engine's notices. Publishes and clears under the lock, which
  // every poster holds (or that very thread sets it), so no post retains a view that is not whole yet or
  // is already going; the caller must not hold the lock.
  void setSynWin(void* hwnd) { publishWindow(m_hSynWin, static_cast<HWND>(hwnd)); }
  // The same for the component's target of WM_APP_PARAMS_DIRTY.
  void setParamsWnd(void* hwnd) { publishWindow(m_hParamsWnd, static_cast<HWND>(hwnd)); }

  // Editor views of this engine, each a handle told WM_APP_INSTANCE_GONE when the instance goes. The
  // engine keeps a reference to each until it is removed or told; main thread (the lock is taken here).
  void addEditorView(HWND view);
  void removeEditorView(HWND view);
  // The instance's end of the engine, from any thread. Calls into the instance that the editor makes
  // from now on are refused (withInstance). Every editor view is told WM_APP_INSTANCE_GONE; the engine
  // is deleted once they all have been: at once on the main thread (the views are told there and then),
  // else on the main thread after the last of them, so that no view is left with a pointer to it and
  // the disposing thread never waits for the main thread. From inside one of the editor's calls into the
  // instance (a host's listener disposing it) the views are told, and the engine goes, only after that
  // call has returned to the main loop.
  static void retire(CVexanotron* engine);
  // Runs call (one of the editor's calls into the instance: a parameter event, the program report)
  // while the instance is alive; false when the instance is gone. The instance may go inside call (a
  // host's listener disposing it), so each call into it is a withInstance of its own. Main thread.
  template <class Call>
  bool withInstance(Call&& call) {
    std::lock_guard<std::mutex> hold(m_instanceLock);
    if (m_bInstanceGone.load(std::memory_order_relaxed)) return false;
    call();
    return true;
  }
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
  CSoundLibrary m_soundLibrary;  // requests, and the current sound's record
  CSoundData m_initialSound;
  CSoundData* m_pCurrentSound;  // the sound library's current sound
  int16_t m_nBendCur;
  int16_t m_nBendTarget;
  int m_bBendGlide;
  MidiCtrlSlot m_midiCtrlSlot[2];
  float m_fBaseTempo;
  float m_fGainCur;
  float m_fGainCoef;
  int lastParamId;
  int lastParamVal;
  std::atomic<int> m_bMidiLearning;
  std::atomic<int> m_nMidiLearnParamID;
  CEngineLock
      m_lock;  // held by the render call for its block and by every other thread touching engine state

 private:
  void publishWindow(std::atomic<HWND>& field, HWND hwnd) {
    std::lock_guard<CEngineLock> hold(m_lock);
    field.store(hwnd, std::memory_order_release);
  }
  // After a load into the current sound: convert, apply, tell the panel, restart the free phases.
  void applyLoadedProgram(int origin);

  std::vector<HWND> m_editorViews;  // retained; under m_lock
  std::mutex m_instanceLock;        // held by the editor around its calls into the instance and by retire
  std::atomic<bool> m_bInstanceGone{false};  // set under m_instanceLock

  void processMainVolume(float* buf, int count, int silent);
  // Builds the device graph: the voices into the mixer, the master chain behind it, voice allocation on
  // the live keyboard.
  void wireDevices();
  // Key release on one keyboard state: held on while its pedal is down.
  static void releaseKey(CKeyboardInfo& kbd, int key);
  void resetArpIfNoKeys();
  // The stored value of id applied again, so that the slots' offsets are re-read.
  void reapplyParam(int id);
  // Every voice's stages and the balance re-read which LFO drives them.
  void changeLFOSetting(int lfo);
  // Chunk restore, after the request: the stored values of ids 0..98 over the initial sound, converted
  // from their version and applied with the editor told. The older block flags presence in a byte.
  void restoreSound(const uint8_t* slots, bool bytePresence, int version);
};

extern "C" {
CSoundData* Vexanotron_getCurrentSound(CVexanotron* engine);
int Vexanotron_getCurrentSoundBankNo(CVexanotron* engine);
char* Vexanotron_getZipFolderPath(CVexanotron* engine);
void Vexanotron_changeBankFolder(CVexanotron* engine, int bank, char* path);
void Vexanotron_updateZipFolderPath(CVexanotron* engine, char* path);
void Vexanotron_setMasterTune(CVexanotron* engine, int cents);
int Vexanotron_getProgramName(CVexanotron* engine, int bank, char* bankPath, int program, char* nameOut);
int Vexanotron_getEnableBankSelect(CVexanotron* engine);
int Vexanotron_getEnableProgramChange(CVexanotron* engine);
void Vexanotron_setEnableBankSelect(CVexanotron* engine, int on);
void Vexanotron_setEnableProgramChange(CVexanotron* engine, int on);
std::atomic<int>* Vexanotron_getCCMapTable(CVexanotron* engine);
void Vexanotron_setCCMap(CVexanotron* engine, int* map);
void Vexanotron_createCSVStringFromCCMap(CVexanotron* engine, int* map, char* out);
int Vexanotron_getCCMapFromCSV(CVexanotron* engine, int* map, char* text);
}
