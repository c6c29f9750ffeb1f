// The instrument kit's base classes: ComponentBase (the instance handle, version and description) and
// AUBase (properties, parameters, stream formats, output buffers, property listeners, presets, host
// callbacks and the render call). A unit derives from them and overrides the virtual operations; the
// Dispatch* calls are what the plug-in interface's methods reach after their arguments are checked.
//
// Threads: the host may make property and parameter calls on any thread while its audio thread renders.
// The kit's own state is guarded by one lock that is never held while a virtual operation or a host or
// listener callback runs, so a unit may take locks of its own inside its operations. What the render call
// reads (the host callbacks, the frame limit and the buffers it sizes, the queued MIDI and notes) is
// guarded by the render lock instead, so the audio thread never waits for a call that holds the state
// lock while it allocates.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <new>
#include <tuple>
#include <vector>

#include "platform/audiounit/audiounit.h"

class ComponentBase {
 public:
  explicit ComponentBase(AudioComponentInstance instance) : m_pInstance(instance) {}
  virtual ~ComponentBase() = default;
  ComponentBase(const ComponentBase&) = delete;
  ComponentBase& operator=(const ComponentBase&) = delete;

  // Runs once after construction, before any other call.
  virtual void PostConstructor() {}
  virtual uint32_t Version() { return 0x10000; }

  AudioComponentInstance GetComponentInstance() const { return m_pInstance; }
  AudioComponentDescription GetComponentDescription() const;

 private:
  AudioComponentInstance m_pInstance;
};

// One output bus: its stream format and the buffer list the render call fills.
class AUOutputElement {
 public:
  static constexpr uint32_t kChannels = 2;

  AUOutputElement();

  // Valid inside Render: the host's two channel buffers (or the element's own).
  AudioBufferList& GetBufferList() { return *std::launder(reinterpret_cast<AudioBufferList*>(m_listBytes)); }

 private:
  friend class AUBase;

  AudioStreamBasicDescription m_format;  // guarded by the unit's state lock
  // The buffer list with its two buffers; touched by the render call only.
  alignas(
      AudioBufferList) unsigned char m_listBytes[sizeof(AudioBufferList) + kChannels * sizeof(AudioBuffer)];
  std::vector<float> m_ownBuffers;  // kChannels x the frame limit, made at initialisation
};

class AUBase : public ComponentBase {
 public:
  static constexpr uint32_t kDefaultMaxFrames = 4096;
  static constexpr uint32_t kLargestMaxFrames = 1u << 20;  // keeps every block's byte count in 32 bits
  static constexpr double kDefaultSampleRate = 44100.0;

  AUBase(AudioComponentInstance instance, uint32_t inputs, uint32_t outputs);
  ~AUBase() override;

  OSStatus DispatchInitialize();
  OSStatus DispatchUninitialize();
  OSStatus DispatchGetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                   uint32_t* size, int* writable);
  OSStatus DispatchGetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                               void* data, uint32_t* size);
  OSStatus DispatchSetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                               const void* data, uint32_t size);
  OSStatus DispatchAddPropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                                       void* userData);
  OSStatus DispatchRemovePropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                                          void* userData);
  OSStatus DispatchRender(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp, uint32_t bus,
                          uint32_t frames, AudioBufferList* data);
  virtual OSStatus DispatchMIDIEvent(uint32_t status, uint32_t data1, uint32_t data2, uint32_t offsetFrames);
  virtual OSStatus DispatchStartNote(uint32_t group, float pitch, float velocity, uint32_t offsetFrames,
                                     uint32_t* noteId);
  virtual OSStatus DispatchStopNote(uint32_t group, uint32_t noteId, uint32_t offsetFrames);

  // ---- Virtual operations ----
  virtual OSStatus Initialize();
  virtual void Cleanup() {}
  virtual OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                   uint32_t& size, bool& writable);
  // data has room for the size GetPropertyInfo gave.
  virtual OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                               void* data);
  virtual OSStatus SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                               const void* data, uint32_t size);
  virtual OSStatus GetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                AudioUnitParameterValue& value);
  virtual OSStatus SetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                AudioUnitParameterValue value, uint32_t offsetFrames);
  // Fills every output element's buffer list for frames frames (the base writes silence).
  virtual OSStatus Render(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& timeStamp,
                          uint32_t frames);
  // list may be null: then only the count is wanted.
  virtual OSStatus GetParameterList(AudioUnitScope scope, AudioUnitParameterID* list, uint32_t& count);
  virtual OSStatus GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id,
                                    AudioUnitParameterInfo& info);
  // A new dictionary for the caller.
  virtual OSStatus SaveState(VXPlistRef* state);
  virtual OSStatus RestoreState(VXPlistRef state);
  // The icon file's path as a new string, or null.
  virtual VXPlistRef CopyIconLocation() { return nullptr; }
  // Accepts two-channel non-interleaved 32-bit float output at any positive rate up to 1 MHz.
  virtual OSStatus ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                      const AudioStreamBasicDescription& oldFormat,
                                      const AudioStreamBasicDescription& newFormat);

  // ---- Services ----
  void CreateElements();
  // True when accepted (the preset has a string name); the kit keeps its own reference to the name.
  bool SetAFactoryPresetAsCurrent(const AUPreset& preset);
  // Tells the property's listeners, on the calling thread.
  void PropertyChanged(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element);
  uint32_t GetOutputElementCount() const { return uint32_t(m_outputs.size()); }
  AUOutputElement* GetOutput(uint32_t i) { return i < m_outputs.size() ? &m_outputs[i] : nullptr; }
  // The host's beat-and-tempo callback; kAudioUnitErr_CannotDoInCurrentContext when the host gave none.
  // For Render only: it reads the callbacks under the render lock the render call holds.
  OSStatus CallHostBeatAndTempo(double* currentBeat, double* currentTempo);
  bool IsInitialized() const { return m_bInitialized.load(std::memory_order_acquire); }
  uint32_t GetMaxFramesPerSlice() const { return m_nMaxFrames.load(std::memory_order_relaxed); }
  AudioStreamBasicDescription GetStreamFormat(uint32_t output);

 protected:
  // Held for each render, and by every call that changes what a render reads or writes: initialisation,
  // the frame limit, the host callbacks, and the MIDI events and notes queued for the next block. A host
  // callback made during the render therefore must not send MIDI or notes to the unit.
  std::mutex& GetRenderLock() { return m_renderLock; }

 private:
  struct tagListener {
    AudioUnitPropertyID id;
    AudioUnitPropertyListenerProc proc;
    void* userData;
  };
  using tagParamKey = std::tuple<AudioUnitScope, AudioUnitElement, AudioUnitParameterID>;

  // Checks scope and element of a property or parameter addressed to an element.
  OSStatus checkElement(AudioUnitScope scope, AudioUnitElement element) const;
  static OSStatus globalOnly(AudioUnitScope scope) {
    return scope == kAudioUnitScope_Global ? noErr : kAudioUnitErr_InvalidScope;
  }

  uint32_t m_nInputs;
  uint32_t m_nOutputsAsked;
  std::vector<AUOutputElement> m_outputs;
  std::atomic<bool> m_bInitialized;
  std::atomic<uint32_t> m_nMaxFrames;
  std::mutex m_renderLock;  // one render at a time; initialisation waits for it
  std::mutex m_stateLock;
  HostCallbackInfo m_hostCallbacks;  // guarded by the render lock
  std::map<tagParamKey, AudioUnitParameterValue> m_params;
  std::vector<tagListener> m_listeners;
  AUPreset m_presentPreset;
};
