// Vexano: the instrument class of the component. Each instance owns one engine and maps the plug-in
// interface onto it: parameters 0..98 are the engine's sound parameters, the saved state is a dictionary
// around the engine's host-state chunk, the editor finds the engine through kEngineHandoffProperty, and
// MIDI events are queued with their frame offsets and handed to the engine's decoder while the block is
// rendered, between the pieces of audio they fall between.
//
// Threads: render and MIDI come from the host's audio thread; everything else may come from any thread.
// Every call that reaches engine state holds the engine's lock, which the render call holds for its
// block; the MIDI queue is filled and drained under the kit's render lock, so re-initialisation and the
// render call exclude its filling. A parameter set never waits for a render:
// while another thread holds the lock it leaves the value in the parameter's mailbox, which the next
// holder of the lock, whoever it is (the render call at the latest, or the editor), applies before
// anything else.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/audiounit/kit/AUInstrumentBase.h"

class CEngineLock;
class CVexanotron;

// One queued MIDI channel message.
struct QueuedMidiEvent {
  uint8_t status;   // high nibble only
  uint8_t channel;  // 0..15
  uint8_t data1;
  uint8_t data2;
  uint32_t offset;  // frame in the next block, a multiple of 16
};

// The kit's note pool holds these; nothing renders them.
class TestNote : public SynthNote {};

class Vexano : public AUMonotimbralInstrumentBase {
 public:
  static constexpr uint32_t kVersion = 0x10000;  // 1.0.0
  static constexpr int kNoteCount = 12;
  static constexpr int kActiveNotes = 8;
  static constexpr int kChunkBufSize = 4096;
  static constexpr int kMidiQueueReserve = 256;     // records made room for at initialisation
  static constexpr uint32_t kMidiOffsetGrain = 16;  // event frames are rounded down to a multiple of this
  static constexpr int kParamCount = 99;            // host parameters 0..98, the engine's sound parameters

  explicit Vexano(AudioComponentInstance instance);
  ~Vexano() override;

  uint32_t Version() override { return kVersion; }
  OSStatus Initialize() override;
  OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                           uint32_t& size, bool& writable) override;
  OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                       void* data) override;
  OSStatus GetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                        AudioUnitParameterValue& value) override;
  OSStatus SetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                        AudioUnitParameterValue value, uint32_t offsetFrames) override;
  OSStatus Render(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& timeStamp,
                  uint32_t frames) override;
  OSStatus GetParameterList(AudioUnitScope scope, AudioUnitParameterID* list, uint32_t& count) override;
  OSStatus GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id,
                            AudioUnitParameterInfo& info) override;
  OSStatus SaveState(VXPlistRef* state) override;
  OSStatus RestoreState(VXPlistRef state) override;
  VXPlistRef CopyIconLocation() override;
  OSStatus ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                              const AudioStreamBasicDescription& oldFormat,
                              const AudioStreamBasicDescription& newFormat) override;
  OSStatus HandleMidiEvent(uint8_t status, uint8_t channel, uint8_t data1, uint8_t data2,
                           uint32_t offsetFrames) override;

  int GetNumCustomCocoaUIViews() { return 1; }
  OSStatus GetCustomCocoaUIViewInfos(AudioUnitCocoaViewInfo* views);

  // Makes the current sound's name the present preset and tells the host.
  void changedBankProgramFromGUI();

 private:
  // Renders frames frames into channels[0] (left) and channels[1] (right), firing the queued events at
  // their frames in the order of their frames (arrival order within one frame); events at or past the
  // end fire after the last frame. Empties the queue. Called with the engine's lock held.
  void Process1(float* channels[2], int frames);
  // Orders the queue by frame, keeping arrival order within a frame.
  void sortMidiQueue();
  // Pulls the engine for frames frames into the two channels, moving both pointers on.
  void renderSegment(float*& left, float*& right, int frames);
  // The engine's lock; taking it applies the mailed parameter values first (below), so that whatever
  // the holder reads or replaces is newer than every set that came before.
  std::unique_lock<CEngineLock> lockEngine();
  // Under the lock: applies and empties every full mailbox. Run by whoever takes the engine's lock, the
  // editor included, through the lock's hook.
  void applyParamMail();
  static void applyParamMailOf(void* self);
  // Under the lock: a host value of parameter id into the current sound and the engine, the dirty flag
  // raised and the open editor told.
  void applyHostValue(int id, float value);

  TestNote m_notes[kNoteCount];
  CVexanotron* m_pEngine;
  uint8_t m_chunkBuf[kChunkBufSize];
  std::vector<QueuedMidiEvent> m_midiQueue;
  // One mailbox per parameter: kMailPending | the float's bits, 0 when empty.
  static constexpr uint64_t kMailPending = uint64_t(1) << 32;
  std::atomic<uint64_t> m_paramMail[kParamCount];
  std::atomic<bool> m_bParamMailPending;  // some mailbox may be full
};
