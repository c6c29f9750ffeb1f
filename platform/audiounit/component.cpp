// Components and their instances: the component description and factory named in a bundle's
// Info.plist, instances opened through the factory's plug-in interface (or the older entry function),
// and every instance call routed to the method the plug-in looks up for its selector.
#include <cstring>
#include <mutex>
#include <new>

#include "platform/audiounit/bundle_private.h"
#include "platform/audiounit/instancecall_private.h"

// A component is made once per bundle, on the first successful AudioComponentLoadBundle, and
// nothing here frees it, so instances keep a plain pointer to it. Exactly one of the two function
// pointers is set. Which one it is decides how AudioComponentInstanceNew opens an instance and,
// through m_pInterface, how callMethod and closeInstance reach the plug-in afterwards.
struct AudioComponentRecord {
  VXBundleRecord* m_pBundle;
  AudioComponentDescription m_desc;
  AudioComponentFactoryFunction m_factory;  // one of these two
  ComponentEntryFunction m_entry;
};

// Once open, a factory instance has m_pInterface set and an entry-function instance has it null;
// callMethod and closeInstance choose their route by that test alone. m_pStorage may stay null if
// the plug-in's open call stores nothing there.
struct AudioComponentInstanceRecord {
  AudioComponentRecord* m_pComponent;
  AudioComponentPlugInInterface* m_pInterface;  // factory instances
  void* m_pStorage;                             // entry-function instances
};

namespace {

// Guards each bundle's m_pComponent while it is looked at and filled in. The call stack below
// needs no lock, being per thread.
std::mutex g_componentsLock;

// The calls in progress on this thread, innermost last, each with the instance it is on. A dispose marks
// the outermost call on its instance; that call tears the instance down as it returns. Fixed room, so
// that the audio thread's render call never allocates for it.
struct tagCallFrame {
  AudioComponentInstance unit;
  bool disposePending;
};
constexpr int kMaxNestedCalls = 32;
thread_local tagCallFrame t_calls[kMaxNestedCalls];
thread_local int t_nCalls = 0;

// Searching from the bottom of the stack matters when calls nest. With calls on A, then B, then A
// again, a dispose of A must mark index 0; marking index 2 would free A while the call at index 0
// is still running on it.
tagCallFrame* outermostCallOn(AudioComponentInstance unit) {
  for (int i = 0; i < t_nCalls; ++i)
    if (t_calls[i].unit == unit) return &t_calls[i];
  return nullptr;
}

// Reached directly from AudioComponentInstanceDispose, or from ~CInstanceCall when the dispose was
// put off.
OSStatus closeInstance(AudioComponentInstance instance) {
  OSStatus status;
  if (instance->m_pInterface) {
    status = instance->m_pInterface->Close(instance->m_pInterface);
  } else {
    ComponentParameters params{};
    params.what = kComponentCloseSelect;
    status = instance->m_pComponent->m_entry(&params, instance->m_pStorage);
  }
  // The record goes whatever the close call answered, so a failing status does not leave the
  // caller an instance to dispose of again.
  delete instance;
  return status;
}

// Takes exactly four bytes: "aumu" passes, "aum" and a null from a missing Info.plist entry do
// not, and the code is then left untouched. The uint8_t casts keep a byte above 127 from being
// sign-extended into its neighbours.
bool fourCharCode(const char* text, OSType* code) {
  if (!text || strlen(text) != 4) return false;
  *code = VX_FOURCC(uint8_t(text[0]), uint8_t(text[1]), uint8_t(text[2]), uint8_t(text[3]));
  return true;
}

intptr_t asParam(float v) {
  uint32_t bits;
  memcpy(&bits, &v, sizeof bits);
  return intptr_t(bits);
}
template <class T>
intptr_t asParam(T* p) {
  return reinterpret_cast<intptr_t>(p);
}
// Widens without a sign: where intptr_t has 64 bits, 0xFFFFFFFF arrives as 4294967295 and not as
// -1.
intptr_t asParam(uint32_t v) {
  return intptr_t(v);
}
intptr_t asParam(AudioComponentInstance v) {
  return reinterpret_cast<intptr_t>(v);
}

// Runs the plug-in's method for the selector with the call's arguments.
template <class Proc, class... Args>
OSStatus callMethod(AudioComponentInstance unit, int16_t selector, Args... args) {
  if (!unit) return kAudio_ParamError;
  // Must stand before the plug-in is entered and last until the return: its destructor carries out
  // a dispose made during the call, after the result has been worked out. Nothing may touch the
  // unit after that.
  vx::CInstanceCall call(unit);
  if (unit->m_pInterface) {
    AudioComponentMethod method = unit->m_pInterface->Lookup(selector);
    if (!method) return kAudioComponentErr_UnsupportedSelector;
    // The cast drops type checking, so Proc has to be the exact signature that belongs to the
    // selector. Each wrapper below names the two side by side for this reason.
    return reinterpret_cast<Proc>(method)(unit->m_pInterface, args...);
  }
  static_assert(sizeof...(Args) <= 8, "the entry function carries eight arguments");
  ComponentParameters params{};
  params.what = selector;
  params.paramCount = sizeof...(Args);
  // The comma fold runs left to right, so the arguments land in the order of the call. Setting
  // parameter 3 to 0.5 on global element 0 at offset 0 gives paramCount 5 and params 3, 0, 0,
  // 0x3F000000, 0; the slots after them stay zero.
  int i = 0;
  ((params.params[i++] = asParam(args)), ...);
  return unit->m_pComponent->m_entry(&params, unit->m_pStorage);
}

// Leaves *out alone on any failure, which lets AudioComponentLoadBundle pass the bundle's own
// field and try again on a later load.
OSStatus makeComponent(VXBundleRecord* bundle, AudioComponentRecord** out) {
  plist_t list = plist_dict_get_item(bundle->m_info, "AudioComponents");
  // One component per bundle: entries after the first in the array are not looked at.
  plist_t info = list && plist_get_node_type(list) == PLIST_ARRAY ? plist_array_get_item(list, 0) : nullptr;
  if (!info || plist_get_node_type(info) != PLIST_DICT) return kAudioComponentErr_BadInfoList;
  AudioComponentDescription desc{};
  if (!fourCharCode(vx::infoString(info, "type"), &desc.componentType) ||
      !fourCharCode(vx::infoString(info, "subtype"), &desc.componentSubType) ||
      !fourCharCode(vx::infoString(info, "manufacturer"), &desc.componentManufacturer))
    return kAudioComponentErr_BadInfoList;
  const char* factoryName = vx::infoString(info, "factoryFunction");
  const char* entryName = vx::infoString(info, "entryFunction");
  if (!factoryName && !entryName) return kAudioComponentErr_BadInfoList;
  // A bundle may load without an executable when its Info.plist names none; it can serve resources
  // but cannot make a component.
  if (!bundle->m_pHandle) return kAudioComponentErr_ExecutableNotFound;
  void* factory = factoryName ? VXBundleGetFunction(bundle, factoryName) : nullptr;
  // The entry function is looked up only when no factory is named. A factory that is named but not
  // found is an error, even if an entry function is listed beside it.
  void* entry = !factoryName ? VXBundleGetFunction(bundle, entryName) : nullptr;
  if (!factory && !entry) return kAudioComponentErr_FactoryNotFound;
  *out = new AudioComponentRecord{bundle, desc, reinterpret_cast<AudioComponentFactoryFunction>(factory),
                                  reinterpret_cast<ComponentEntryFunction>(entry)};
  return noErr;
}

}  // namespace

vx::CInstanceCall::CInstanceCall(AudioComponentInstance unit) : m_unit(unit), m_bTracked(false) {
  // With no room left, or no unit, nothing is pushed and m_bTracked stays false, so the destructor
  // pops nothing and the count still matches the stack.
  if (!unit || t_nCalls == kMaxNestedCalls) return;
  t_calls[t_nCalls++] = {unit, false};
  m_bTracked = true;
}

vx::CInstanceCall::~CInstanceCall() {
  if (!m_bTracked) return;
  // Frames leave in the reverse order of their making, so the top one is this call's. The flag is
  // read as the frame is popped, and only the outermost frame on a unit can carry it; inner calls
  // therefore return without closing. The close status has no one to go to here and is dropped.
  const bool close = t_calls[--t_nCalls].disposePending;
  if (close) closeInstance(m_unit);
}

extern "C" {

OSStatus AudioComponentLoadBundle(const char* bundlePath, AudioComponent* component) {
  if (!component) return kAudio_ParamError;
  *component = nullptr;
  VXBundleRef bundle = nullptr;
  OSStatus status = VXBundleLoad(bundlePath, &bundle);
  if (status != noErr) return status;
  // Held from the test to the store, so two threads loading the same bundle end up with one
  // component between them. The bundle itself is loaded before the lock is taken.
  std::lock_guard<std::mutex> hold(g_componentsLock);
  if (!bundle->m_pComponent) {
    status = makeComponent(bundle, &bundle->m_pComponent);
    if (status != noErr) return status;
  }
  *component = bundle->m_pComponent;
  return noErr;
}

OSStatus AudioComponentGetDescription(AudioComponent component, AudioComponentDescription* desc) {
  if (!component || !desc) return kAudio_ParamError;
  *desc = component->m_desc;
  return noErr;
}

OSStatus AudioComponentInstanceNew(AudioComponent component, AudioComponentInstance* instance) {
  if (!component || !instance) return kAudio_ParamError;
  *instance = nullptr;
  auto* unit = new (std::nothrow) AudioComponentInstanceRecord{component, nullptr, nullptr};
  if (!unit) return kAudio_MemFullError;
  OSStatus status;
  if (component->m_factory) {
    unit->m_pInterface = component->m_factory(&component->m_desc);
    // A factory reports failure only by returning null, so there is no status of its own to pass
    // on.
    if (!unit->m_pInterface) {
      delete unit;
      return kAudio_MemFullError;
    }
    status = unit->m_pInterface->Open(unit->m_pInterface, unit);
    // The interface exists already when Open fails, so it still gets its Close. That result is
    // ignored, and the caller sees why Open failed. An entry function that refuses to open gets no
    // close call.
    if (status != noErr) unit->m_pInterface->Close(unit->m_pInterface);
  } else {
    ComponentParameters params{};
    params.what = kComponentOpenSelect;
    params.paramCount = 2;
    params.params[0] = asParam(unit);
    // The plug-in receives the address of the storage slot and may write its own pointer there;
    // later calls hand that pointer back as the second argument. During the open call that
    // argument is null, as there is no storage yet.
    params.params[1] = reinterpret_cast<intptr_t>(&unit->m_pStorage);
    status = component->m_entry(&params, nullptr);
  }
  if (status != noErr) {
    delete unit;
    return status;
  }
  *instance = unit;
  return noErr;
}

OSStatus AudioComponentInstanceDispose(AudioComponentInstance instance) {
  if (!instance) return kAudio_ParamError;
  // From inside a call on the instance (a host's listener or callback): torn down once that call returns.
  if (tagCallFrame* call = outermostCallOn(instance)) {
    if (call->disposePending) return kAudio_ParamError;  // disposed of already
    // The caller gets noErr now, before the plug-in's close has run. The instance remains usable
    // by the calls already on the stack until the outermost one returns.
    call->disposePending = true;
    return noErr;
  }
  return closeInstance(instance);
}

AudioComponent AudioComponentInstanceGetComponent(AudioComponentInstance instance) {
  return instance ? instance->m_pComponent : nullptr;
}

OSStatus AudioComponentInstanceGetVersion(AudioComponentInstance instance, uint32_t* version) {
  // This wrapper and those below add no checks of their own: callMethod refuses a null unit, and
  // all other arguments reach the plug-in as given.
  return callMethod<AudioComponentVersionProc>(instance, kAudioComponentVersionSelect, version);
}

OSStatus AudioUnitInitialize(AudioUnit unit) {
  return callMethod<AudioUnitInitializeProc>(unit, kAudioUnitInitializeSelect);
}

OSStatus AudioUnitUninitialize(AudioUnit unit) {
  return callMethod<AudioUnitUninitializeProc>(unit, kAudioUnitUninitializeSelect);
}

OSStatus AudioUnitGetPropertyInfo(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                                  AudioUnitElement element, uint32_t* size, int* writable) {
  return callMethod<AudioUnitGetPropertyInfoProc>(unit, kAudioUnitGetPropertyInfoSelect, id, scope, element,
                                                  size, writable);
}

OSStatus AudioUnitGetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, void* data, uint32_t* size) {
  return callMethod<AudioUnitGetPropertyProc>(unit, kAudioUnitGetPropertySelect, id, scope, element, data,
                                              size);
}

OSStatus AudioUnitSetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, const void* data, uint32_t size) {
  return callMethod<AudioUnitSetPropertyProc>(unit, kAudioUnitSetPropertySelect, id, scope, element, data,
                                              size);
}

OSStatus AudioUnitAddPropertyListener(AudioUnit unit, AudioUnitPropertyID id,
                                      AudioUnitPropertyListenerProc proc, void* userData) {
  return callMethod<AudioUnitAddPropertyListenerProc>(unit, kAudioUnitAddPropertyListenerSelect, id, proc,
                                                      userData);
}

OSStatus AudioUnitRemovePropertyListenerWithUserData(AudioUnit unit, AudioUnitPropertyID id,
                                                     AudioUnitPropertyListenerProc proc, void* userData) {
  return callMethod<AudioUnitRemovePropertyListenerWithUserDataProc>(
      unit, kAudioUnitRemovePropertyListenerWithUserDataSelect, id, proc, userData);
}

OSStatus AudioUnitGetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue* value) {
  return callMethod<AudioUnitGetParameterProc>(unit, kAudioUnitGetParameterSelect, id, scope, element, value);
}

OSStatus AudioUnitSetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue value,
                               uint32_t offsetFrames) {
  return callMethod<AudioUnitSetParameterProc>(unit, kAudioUnitSetParameterSelect, id, scope, element, value,
                                               offsetFrames);
}

OSStatus AudioUnitRender(AudioUnit unit, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                         uint32_t outputBus, uint32_t frames, AudioBufferList* data) {
  // Takes the same route as every other call, so a host callback run during the render may dispose
  // of the unit, and the teardown then happens on this thread as the render returns.
  return callMethod<AudioUnitRenderProc>(unit, kAudioUnitRenderSelect, flags, timeStamp, outputBus, frames,
                                         data);
}

OSStatus MusicDeviceMIDIEvent(AudioUnit unit, uint32_t status, uint32_t data1, uint32_t data2,
                              uint32_t offsetFrames) {
  return callMethod<MusicDeviceMIDIEventProc>(unit, kMusicDeviceMIDIEventSelect, status, data1, data2,
                                              offsetFrames);
}

OSStatus MusicDeviceStartNote(AudioUnit unit, uint32_t group, float pitch, float velocity,
                              uint32_t offsetFrames, uint32_t* noteId) {
  // For an entry-function unit pitch and velocity go through the float form of asParam: a pitch of
  // 60.0 arrives in params[1] as 0x42700000.
  return callMethod<MusicDeviceStartNoteProc>(unit, kMusicDeviceStartNoteSelect, group, pitch, velocity,
                                              offsetFrames, noteId);
}

OSStatus MusicDeviceStopNote(AudioUnit unit, uint32_t group, uint32_t noteId, uint32_t offsetFrames) {
  return callMethod<MusicDeviceStopNoteProc>(unit, kMusicDeviceStopNoteSelect, group, noteId, offsetFrames);
}

}  // extern "C"
