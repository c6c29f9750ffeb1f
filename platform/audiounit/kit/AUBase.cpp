// AUBase: the kit's property, parameter, format and render plumbing.
#include "platform/audiounit/kit/AUBase.h"

#include <cmath>
#include <cstring>

#include "platform/foundation/pausepoint.h"

namespace {

// Above any rate audio hardware runs at; a rate past it is a host's mistake, not a format.
constexpr double kMaxSampleRate = 1e6;

static_assert(AUOutputElement::kChannels == 2, "the default format is the stereo one");

// With non-interleaved data the sizes describe one channel, so a stereo frame counts 4 bytes and
// not 8. Flags beyond the two needed ones are accepted. The isfinite test turns away infinities
// and NaN rates before the range is compared.
bool isStereoFloat(const AudioStreamBasicDescription& f) {
  constexpr uint32_t kNeeded = kAudioFormatFlagIsFloat | kAudioFormatFlagIsNonInterleaved;
  return f.mFormatID == kAudioFormatLinearPCM && (f.mFormatFlags & kNeeded) == kNeeded &&
         f.mChannelsPerFrame == AUOutputElement::kChannels && f.mBitsPerChannel == 32 &&
         f.mBytesPerFrame == sizeof(float) && f.mFramesPerPacket == 1 && f.mBytesPerPacket == sizeof(float) &&
         std::isfinite(f.mSampleRate) && f.mSampleRate > 0 && f.mSampleRate <= kMaxSampleRate;
}

}  // namespace

AudioComponentDescription ComponentBase::GetComponentDescription() const {
  AudioComponentDescription desc{};
  // With no instance, or one without a component, the call fails and the zeroed description is
  // what comes back.
  AudioComponentGetDescription(AudioComponentInstanceGetComponent(m_pInstance), &desc);
  return desc;
}

AUOutputElement::AUOutputElement() : m_format(VXStereoFloatFormat(AUBase::kDefaultSampleRate)), m_listBytes{} {
  // The list is built in raw bytes because its buffers follow the header as a variable-length
  // array. Data pointers start out null and are filled in by DispatchRender.
  new (m_listBytes) AudioBufferList{kChannels};
}

// The number of outputs is only noted here. Until CreateElements runs there are no output
// elements, so checkElement refuses every one of them. The preset owns the reference to its name,
// which the destructor gives up.
AUBase::AUBase(AudioComponentInstance instance, uint32_t inputs, uint32_t outputs)
    : ComponentBase(instance),
      m_nInputs(inputs),
      m_nOutputsAsked(outputs),
      m_bInitialized(false),
      m_nMaxFrames(kDefaultMaxFrames),
      m_hostCallbacks{},
      m_presentPreset{-1, VXPlistCreateString("Untitled")} {}

AUBase::~AUBase() {
  VXPlistRelease(m_presentPreset.presetName);
}

void AUBase::CreateElements() {
  // A second call changes nothing, so formats already set on the outputs survive it.
  if (m_outputs.empty()) m_outputs.resize(m_nOutputsAsked);
}

// Elements count from 0: with two outputs, 0 and 1 pass and 2 gives InvalidElement. The global
// scope has the single element 0.
OSStatus AUBase::checkElement(AudioUnitScope scope, AudioUnitElement element) const {
  switch (scope) {
    case kAudioUnitScope_Global:
      return element == 0 ? noErr : kAudioUnitErr_InvalidElement;
    case kAudioUnitScope_Input:
      return element < m_nInputs ? noErr : kAudioUnitErr_InvalidElement;
    case kAudioUnitScope_Output:
      return element < m_outputs.size() ? noErr : kAudioUnitErr_InvalidElement;
    default:
      return kAudioUnitErr_InvalidScope;
  }
}

// ---- Initialisation ----

OSStatus AUBase::DispatchInitialize() {
  // Waits for a render in progress and keeps the next one out until the unit is ready. Initialize
  // therefore runs with the render lock held and must not take it again, which also rules out
  // setting the frame limit or the host callbacks from inside it.
  std::lock_guard<std::mutex> hold(m_renderLock);
  if (IsInitialized()) return noErr;
  OSStatus status = Initialize();
  // Set only on success, so after a failure renders are still refused and a later call tries
  // again.
  if (status == noErr) m_bInitialized.store(true, std::memory_order_release);
  return status;
}

OSStatus AUBase::DispatchUninitialize() {
  std::lock_guard<std::mutex> hold(m_renderLock);
  if (!IsInitialized()) return noErr;
  // The render lock has already waited out any running block, and clearing the flag before Cleanup
  // makes the next render answer Uninitialized.
  m_bInitialized.store(false, std::memory_order_release);
  Cleanup();
  return noErr;
}

OSStatus AUBase::Initialize() {
  const uint32_t frames = GetMaxFramesPerSlice();
  // Made afresh at the limit's size: a smaller limit gives back the room of a larger one.
  for (AUOutputElement& out : m_outputs)
    out.m_ownBuffers = std::vector<float>(size_t(AUOutputElement::kChannels) * frames, 0.0f);
  return noErr;
}

// ---- Properties ----

OSStatus AUBase::DispatchGetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope,
                                         AudioUnitElement element, uint32_t* size, int* writable) {
  // Locals take the answer first, so the caller's variables are untouched on an error and either
  // pointer may be null.
  uint32_t s = 0;
  bool w = false;
  OSStatus status = GetPropertyInfo(id, scope, element, s, w);
  if (status != noErr) return status;
  if (size) *size = s;
  if (writable) *writable = w;
  return noErr;
}

// Called with null data it only reports the size needed. With data, *size is the caller's room on
// entry and the size written on success; on an error it keeps its value.
OSStatus AUBase::DispatchGetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                     void* data, uint32_t* size) {
  if (!size) return kAudio_ParamError;
  uint32_t needed = 0;
  bool writable = false;
  OSStatus status = GetPropertyInfo(id, scope, element, needed, writable);
  if (status != noErr) return status;
  if (!data) {
    *size = needed;
    return noErr;
  }
  // Nothing is written beyond the room the caller has.
  if (*size < needed) return kAudio_ParamError;
  status = GetProperty(id, scope, element, data);
  if (status == noErr) *size = needed;
  return status;
}

OSStatus AUBase::DispatchSetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                     const void* data, uint32_t size) {
  if (!data) return kAudio_ParamError;
  uint32_t needed = 0;
  bool writable = false;
  OSStatus status = GetPropertyInfo(id, scope, element, needed, writable);
  if (status != noErr) return status;
  // GetPropertyInfo settles scope, element and writability. The size is left to SetProperty,
  // because some properties take a shorter or longer value than the one reported.
  if (!writable) return kAudioUnitErr_PropertyNotWritable;
  return SetProperty(id, scope, element, data, size);
}

// Both DispatchGetProperty and DispatchSetProperty ask here first, so a property handled in
// GetProperty or SetProperty cannot be reached through them unless it has a case here too. The
// size may be filled in even when the status is an error.
OSStatus AUBase::GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                 uint32_t& size, bool& writable) {
  writable = false;
  switch (id) {
    case kAudioUnitProperty_ClassInfo:
      size = sizeof(VXPlistRef);
      writable = true;
      return globalOnly(scope);
    case kAudioUnitProperty_ParameterList: {
      if (scope > kAudioUnitScope_Output) return kAudioUnitErr_InvalidScope;
      uint32_t count = 0;
      // A null list asks for the count alone; GetProperty makes the same call before fetching the
      // IDs.
      OSStatus status = GetParameterList(scope, nullptr, count);
      size = count * sizeof(AudioUnitParameterID);
      return status;
    }
    // The element is not checked here because for this property it carries a parameter ID, which
    // GetParameterInfo judges.
    case kAudioUnitProperty_ParameterInfo:
      size = sizeof(AudioUnitParameterInfo);
      return scope > kAudioUnitScope_Output ? kAudioUnitErr_InvalidScope : noErr;
    case kAudioUnitProperty_StreamFormat:
      size = sizeof(AudioStreamBasicDescription);
      writable = true;
      return scope == kAudioUnitScope_Global ? kAudioUnitErr_InvalidScope : checkElement(scope, element);
    case kAudioUnitProperty_ElementCount:
      size = sizeof(uint32_t);
      return scope > kAudioUnitScope_Output ? kAudioUnitErr_InvalidScope : noErr;
    case kAudioUnitProperty_MaximumFramesPerSlice:
      size = sizeof(uint32_t);
      writable = true;
      return globalOnly(scope);
    case kAudioUnitProperty_HostCallbacks:
      size = sizeof(HostCallbackInfo);
      writable = true;
      return globalOnly(scope);
    case kAudioUnitProperty_PresentPreset:
      size = sizeof(AUPreset);
      writable = true;
      return globalOnly(scope);
    case kAudioUnitProperty_IconLocation: {
      if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
      // An icon location is made just to learn whether there is one, then released. GetProperty
      // makes another for the caller.
      VXPlistRef icon = CopyIconLocation();
      if (!icon) return kAudioUnitErr_InvalidProperty;
      VXPlistRelease(icon);
      size = sizeof(VXPlistRef);
      return noErr;
    }
    default:
      return kAudioUnitErr_InvalidProperty;
  }
}

OSStatus AUBase::GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             void* data) {
  switch (id) {
    case kAudioUnitProperty_ClassInfo:
      // The caller gets a reference to a dictionary made for this call and has to release it.
      return SaveState(static_cast<VXPlistRef*>(data));
    case kAudioUnitProperty_ParameterList: {
      uint32_t count = 0;
      GetParameterList(scope, nullptr, count);
      return GetParameterList(scope, static_cast<AudioUnitParameterID*>(data), count);
    }
    case kAudioUnitProperty_ParameterInfo: {
      auto* info = static_cast<AudioUnitParameterInfo*>(data);
      // Fields that a unit's GetParameterInfo leaves alone read as zero instead of whatever the
      // caller's memory held.
      memset(info, 0, sizeof *info);
      return GetParameterInfo(scope, element, *info);
    }
    case kAudioUnitProperty_StreamFormat: {
      std::lock_guard<std::mutex> hold(m_stateLock);
      memcpy(data, &m_outputs[element].m_format, sizeof(AudioStreamBasicDescription));
      return noErr;
    }
    case kAudioUnitProperty_ElementCount: {
      uint32_t count = scope == kAudioUnitScope_Input    ? m_nInputs
                       : scope == kAudioUnitScope_Output ? GetOutputElementCount()
                                                         : 1;
      memcpy(data, &count, sizeof count);
      return noErr;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice: {
      uint32_t frames = GetMaxFramesPerSlice();
      memcpy(data, &frames, sizeof frames);
      return noErr;
    }
    case kAudioUnitProperty_HostCallbacks: {
      // The render lock and not the state lock, since SetProperty writes the callbacks under it.
      // Neither may be asked for from inside Render, which already runs with this lock held.
      std::lock_guard<std::mutex> hold(m_renderLock);
      memcpy(data, &m_hostCallbacks, sizeof m_hostCallbacks);
      return noErr;
    }
    case kAudioUnitProperty_PresentPreset: {
      std::lock_guard<std::mutex> hold(m_stateLock);
      // The name is retained for the caller, who must release it. Doing so under the lock keeps a
      // preset change on another thread from releasing the string first.
      AUPreset preset{m_presentPreset.presetNumber, VXPlistRetain(m_presentPreset.presetName)};
      memcpy(data, &preset, sizeof preset);
      return noErr;
    }
    case kAudioUnitProperty_IconLocation: {
      VXPlistRef icon = CopyIconLocation();
      memcpy(data, &icon, sizeof icon);
      return icon ? noErr : kAudioUnitErr_InvalidProperty;
    }
    default:
      return kAudioUnitErr_InvalidProperty;
  }
}

OSStatus AUBase::SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             const void* data, uint32_t size) {
  switch (id) {
    case kAudioUnitProperty_ClassInfo: {
      if (size != sizeof(VXPlistRef)) return kAudio_ParamError;
      VXPlistRef state;
      memcpy(&state, data, sizeof state);
      return RestoreState(state);
    }
    case kAudioUnitProperty_StreamFormat: {
      // A larger value is accepted and only its leading part, the size of the known structure, is
      // read.
      if (size < sizeof(AudioStreamBasicDescription)) return kAudio_ParamError;
      AudioStreamBasicDescription newFormat;
      memcpy(&newFormat, data, sizeof newFormat);
      AudioStreamBasicDescription oldFormat = GetStreamFormat(element);
      return ChangeStreamFormat(scope, element, oldFormat, newFormat);
    }
    case kAudioUnitProperty_MaximumFramesPerSlice: {
      if (size != sizeof(uint32_t)) return kAudio_ParamError;
      uint32_t frames;
      memcpy(&frames, data, sizeof frames);
      if (frames == 0 || frames > kLargestMaxFrames) return kAudioUnitErr_InvalidPropertyValue;
      // The own buffers are sized at initialisation.
      std::lock_guard<std::mutex> hold(m_renderLock);
      // Tested under the lock so that DispatchInitialize cannot slip in between the test and the
      // store and size its buffers by the old limit.
      if (IsInitialized()) return kAudioUnitErr_CannotDoInCurrentContext;
      m_nMaxFrames.store(frames, std::memory_order_relaxed);
      return noErr;
    }
    case kAudioUnitProperty_HostCallbacks: {
      if (size > sizeof(HostCallbackInfo)) return kAudio_ParamError;
      // The render call reads them under its own lock, which no allocating call holds.
      std::lock_guard<std::mutex> hold(m_renderLock);
      // Cleared first because a shorter structure is allowed: callbacks beyond the given size
      // become null instead of keeping earlier values. A size of 0 removes them all.
      m_hostCallbacks = HostCallbackInfo{};
      memcpy(&m_hostCallbacks, data, size);
      return noErr;
    }
    case kAudioUnitProperty_PresentPreset: {
      if (size != sizeof(AUPreset)) return kAudio_ParamError;
      AUPreset preset;
      memcpy(&preset, data, sizeof preset);
      // The kit has no factory presets: only a host's own (negative) numbers are taken.
      if (preset.presetNumber >= 0 || VXPlistGetKind(preset.presetName) != kVXPlistString)
        return kAudioUnitErr_InvalidPropertyValue;
      // The result can be ignored, as the name's kind has just been checked. The name is retained
      // inside, so the host keeps its own reference.
      SetAFactoryPresetAsCurrent(preset);
      return noErr;
    }
    default:
      return kAudioUnitErr_InvalidProperty;
  }
}

// Returns a copy taken under the lock, so a format change on another thread is not seen half done.
// An output that does not exist yields the default format, not an error.
AudioStreamBasicDescription AUBase::GetStreamFormat(uint32_t output) {
  std::lock_guard<std::mutex> hold(m_stateLock);
  return output < m_outputs.size() ? m_outputs[output].m_format : VXStereoFloatFormat(kDefaultSampleRate);
}

OSStatus AUBase::ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                    const AudioStreamBasicDescription&,
                                    const AudioStreamBasicDescription& newFormat) {
  // Inputs, when a unit has any, keep the format they were made with.
  if (scope == kAudioUnitScope_Input)
    return element < m_nInputs ? kAudioUnitErr_FormatNotSupported : kAudioUnitErr_InvalidElement;
  if (scope != kAudioUnitScope_Output) return kAudioUnitErr_InvalidScope;
  OSStatus status = checkElement(scope, element);
  if (status != noErr) return status;
  if (!isStereoFloat(newFormat)) return kAudioUnitErr_FormatNotSupported;
  {
    std::lock_guard<std::mutex> hold(m_stateLock);
    m_outputs[element].m_format = newFormat;
  }
  // Sent after the lock is released, because PropertyChanged takes m_stateLock itself and a
  // std::mutex cannot be taken twice by one thread. Listeners are told even when the new format
  // equals the old.
  PropertyChanged(kAudioUnitProperty_StreamFormat, scope, element);
  return noErr;
}

OSStatus AUBase::DispatchAddPropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                                             void* userData) {
  if (!proc) return kAudio_ParamError;
  std::lock_guard<std::mutex> hold(m_stateLock);
  // Nothing is merged: the same listener added twice is called twice, and one removal drops both.
  m_listeners.push_back({id, proc, userData});
  return noErr;
}

OSStatus AUBase::DispatchRemovePropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                                                void* userData) {
  std::lock_guard<std::mutex> hold(m_stateLock);
  // All three values must match for an entry to go. Finding none is not an error.
  std::erase_if(m_listeners,
                [&](const tagListener& l) { return l.id == id && l.proc == proc && l.userData == userData; });
  return noErr;
}

void AUBase::PropertyChanged(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element) {
  // Listeners are called from a copy, with no state lock held, so they may read properties or add
  // and remove listeners. Such changes count from the next notification on; this round follows the
  // list as it was copied.
  std::vector<tagListener> toCall;
  {
    std::lock_guard<std::mutex> hold(m_stateLock);
    for (const tagListener& l : m_listeners)
      if (l.id == id) toCall.push_back(l);
  }
  for (const tagListener& l : toCall) l.proc(l.userData, GetComponentInstance(), id, scope, element);
}

bool AUBase::SetAFactoryPresetAsCurrent(const AUPreset& preset) {
  if (VXPlistGetKind(preset.presetName) != kVXPlistString) return false;
  // Retained before the old name is released, so setting the name that is already current cannot
  // drop its last reference in between. The release of the old one waits until the lock is free.
  VXPlistRetain(preset.presetName);
  VXPlistRef old;
  {
    std::lock_guard<std::mutex> hold(m_stateLock);
    old = m_presentPreset.presetName;
    m_presentPreset = preset;
  }
  VXPlistRelease(old);
  return true;
}

// Takes no lock. During Render the render lock is already held, which keeps the callbacks from
// changing, and taking it again here would hang the thread.
OSStatus AUBase::CallHostBeatAndTempo(double* currentBeat, double* currentTempo) {
  if (!m_hostCallbacks.beatAndTempoProc) return kAudioUnitErr_CannotDoInCurrentContext;
  return m_hostCallbacks.beatAndTempoProc(m_hostCallbacks.hostUserData, currentBeat, currentTempo);
}

// ---- State ----

OSStatus AUBase::SaveState(VXPlistRef* state) {
  AudioComponentDescription desc = GetComponentDescription();
  VXPlistRef dict = VXPlistCreateDictionary();
  auto setInteger = [dict](const char* key, int64_t v) {
    VXPlistRef value = VXPlistCreateInteger(v);
    VXPlistDictionarySet(dict, key, value);
    VXPlistRelease(value);
  };
  setInteger("version", 0);
  // Stored as signed 32-bit numbers: a code of 0x80000000 or above is saved as a negative integer,
  // and smaller codes keep their value. A reader has to convert back the same way.
  setInteger("type", int32_t(desc.componentType));
  setInteger("subtype", int32_t(desc.componentSubType));
  setInteger("manufacturer", int32_t(desc.componentManufacturer));
  *state = dict;
  return noErr;
}

// Only the kind of the object is judged. The codes SaveState wrote are not compared here, and
// nothing in the unit changes.
OSStatus AUBase::RestoreState(VXPlistRef state) {
  return VXPlistGetKind(state) == kVXPlistDictionary ? noErr : kAudioUnitErr_InvalidPropertyValue;
}

// ---- Parameters ----

OSStatus AUBase::GetParameterList(AudioUnitScope, AudioUnitParameterID*, uint32_t& count) {
  count = 0;
  return noErr;
}

OSStatus AUBase::GetParameterInfo(AudioUnitScope, AudioUnitParameterID, AudioUnitParameterInfo&) {
  return kAudioUnitErr_InvalidParameter;
}

OSStatus AUBase::GetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                              AudioUnitParameterValue& value) {
  OSStatus status = checkElement(scope, element);
  if (status != noErr) return status;
  std::lock_guard<std::mutex> hold(m_stateLock);
  // The key holds scope and element besides the ID, so the same ID on two elements has two
  // separate values. One that was never set is an InvalidParameter, not 0.
  auto it = m_params.find({scope, element, id});
  if (it == m_params.end()) return kAudioUnitErr_InvalidParameter;
  value = it->second;
  return noErr;
}

OSStatus AUBase::SetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                              AudioUnitParameterValue value, uint32_t) {
  OSStatus status = checkElement(scope, element);
  if (status != noErr) return status;
  std::lock_guard<std::mutex> hold(m_stateLock);
  // The first set creates the entry, which may allocate. The value is stored as given, without a
  // range check, and at once: the frame offset is ignored here.
  m_params[{scope, element, id}] = value;
  return noErr;
}

// ---- Render ----

OSStatus AUBase::DispatchRender(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                                uint32_t bus, uint32_t frames, AudioBufferList* data) {
  if (!timeStamp || !data) return kAudio_ParamError;
  // The limit and the own buffers it sizes change only under the render lock (re-initialisation), so
  // the block is checked against them under it too.
  std::lock_guard<std::mutex> hold(m_renderLock);
  if (!IsInitialized()) return kAudioUnitErr_Uninitialized;
  if (bus >= m_outputs.size()) return kAudioUnitErr_InvalidElement;
  const uint32_t room = GetMaxFramesPerSlice();
  // Checked before any size is worked out, so the limit also bounds the byte count below and the
  // reach into the unit's own buffers.
  if (frames > room) return kAudioUnitErr_TooManyFramesToProcess;
  if (data->mNumberBuffers != AUOutputElement::kChannels) return kAudio_ParamError;
  const uint32_t bytes = frames * uint32_t(sizeof(float));
  // A null data pointer is allowed and asks for the unit's own buffer. Where the host gives memory
  // it must hold the whole block: 512 frames need 2048 bytes per channel.
  for (uint32_t b = 0; b < AUOutputElement::kChannels; ++b)
    if (data->mBuffers[b].mData && data->mBuffers[b].mDataByteSize < bytes) return kAudio_ParamError;
  vx::pausePoint(vx::PausePoint::RenderBlockChecked, &m_renderLock);
  AUOutputElement& out = m_outputs[bus];
  for (uint32_t b = 0; b < AUOutputElement::kChannels; ++b) {
    AudioBuffer& buffer = out.GetBufferList().mBuffers[b];
    buffer.mNumberChannels = 1;
    buffer.mDataByteSize = bytes;
    // The offset is in floats and uses the limit, not this block's length: with a limit of 512,
    // channel 1 starts at float 512 even for a block of 64 frames, matching how Initialize laid
    // the buffer out.
    buffer.mData = data->mBuffers[b].mData ? data->mBuffers[b].mData : out.m_ownBuffers.data() + b * room;
  }
  // Stands in when the host passes no flags, as Render takes them by reference; anything Render
  // sets in it is then dropped.
  AudioUnitRenderActionFlags localFlags = 0;
  OSStatus status = Render(flags ? *flags : localFlags, *timeStamp, frames);
  // Copied back whatever the status, so a host that passed null pointers learns where the samples
  // are. That memory still belongs to the unit, and later renders or a new initialisation reuse or
  // replace it.
  for (uint32_t b = 0; b < AUOutputElement::kChannels; ++b)
    data->mBuffers[b] = out.GetBufferList().mBuffers[b];
  return status;
}

OSStatus AUBase::Render(AudioUnitRenderActionFlags&, const AudioTimeStamp&, uint32_t frames) {
  for (AUOutputElement& out : m_outputs)
    for (uint32_t b = 0; b < AUOutputElement::kChannels; ++b)
      if (void* p = out.GetBufferList().mBuffers[b].mData) memset(p, 0, frames * sizeof(float));
  return noErr;
}

// The base refuses MIDI and note calls with the same status callMethod gives when a plug-in has no
// method for a selector, so a host sees no difference between the two.
OSStatus AUBase::DispatchMIDIEvent(uint32_t, uint32_t, uint32_t, uint32_t) {
  return kAudioComponentErr_UnsupportedSelector;
}

OSStatus AUBase::DispatchStartNote(uint32_t, float, float, uint32_t, uint32_t*) {
  return kAudioComponentErr_UnsupportedSelector;
}

OSStatus AUBase::DispatchStopNote(uint32_t, uint32_t, uint32_t) {
  return kAudioComponentErr_UnsupportedSelector;
}
