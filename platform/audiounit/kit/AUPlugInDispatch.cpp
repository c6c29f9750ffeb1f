// The music device's selector table, for the plug-in interface and for the entry function.
#include "platform/audiounit/kit/AUPlugInDispatch.h"

#include <cstring>
#include <type_traits>

namespace vxau {

// Carries host calls to a music device by two routes that end in the same small functions.
// AUMusicLookup turns a selector into a function pointer, to be called with the plug-in block as
// self; ComponentEntryDispatch unpacks the argument words itself and calls the function directly.
// Either way the unit is found through the block's m_pUnit, which must be set by then. Opening a
// unit by either route takes the one lock returned here, a local static that is built once even
// when several threads ask first. MIDI messages are split into status and channel at the end.
std::mutex& componentOpenLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace vxau

namespace {

using vxau::guarded;
using vxau::unitOf;

// The unit call runs inside guarded, which turns an exception into a status code before it can
// cross the C interface. Capturing by reference works because guarded runs the lambda before it
// returns.
OSStatus initialize(void* self) {
  return guarded([&] { return unitOf(self)->DispatchInitialize(); });
}
OSStatus uninitialize(void* self) {
  return guarded([&] { return unitOf(self)->DispatchUninitialize(); });
}
OSStatus getPropertyInfo(void* self, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         uint32_t* size, int* writable) {
  return guarded([&] { return unitOf(self)->DispatchGetPropertyInfo(id, scope, element, size, writable); });
}
OSStatus getProperty(void* self, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                     void* data, uint32_t* size) {
  return guarded([&] { return unitOf(self)->DispatchGetProperty(id, scope, element, data, size); });
}
OSStatus setProperty(void* self, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                     const void* data, uint32_t size) {
  return guarded([&] { return unitOf(self)->DispatchSetProperty(id, scope, element, data, size); });
}
OSStatus getParameter(void* self, AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                      AudioUnitParameterValue* value) {
  // The call below binds *value to a reference, so null has to be turned away before that point.
  if (!value) return kAudio_ParamError;
  return guarded([&] { return unitOf(self)->GetParameter(id, scope, element, *value); });
}
OSStatus setParameter(void* self, AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                      AudioUnitParameterValue value, uint32_t offsetFrames) {
  return guarded([&] { return unitOf(self)->SetParameter(id, scope, element, value, offsetFrames); });
}
OSStatus addPropertyListener(void* self, AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                             void* userData) {
  return guarded([&] { return unitOf(self)->DispatchAddPropertyListener(id, proc, userData); });
}
OSStatus removePropertyListener(void* self, AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                                void* userData) {
  return guarded([&] { return unitOf(self)->DispatchRemovePropertyListener(id, proc, userData); });
}
OSStatus render(void* self, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp, uint32_t bus,
                uint32_t frames, AudioBufferList* data) {
  return guarded([&] { return unitOf(self)->DispatchRender(flags, timeStamp, bus, frames, data); });
}
OSStatus version(void* self, uint32_t* out) {
  // The result is stored through out right here, so null is refused first.
  if (!out) return kAudio_ParamError;
  *out = unitOf(self)->Version();
  return noErr;
}
OSStatus midiEvent(void* self, uint32_t status, uint32_t data1, uint32_t data2, uint32_t offsetFrames) {
  return guarded([&] { return unitOf(self)->DispatchMIDIEvent(status, data1, data2, offsetFrames); });
}
// noteId is passed on unchecked; AUInstrumentBase answers a null one with kAudio_ParamError.
OSStatus startNote(void* self, uint32_t group, float pitch, float velocity, uint32_t offsetFrames,
                   uint32_t* noteId) {
  return guarded(
      [&] { return unitOf(self)->DispatchStartNote(group, pitch, velocity, offsetFrames, noteId); });
}
OSStatus stopNote(void* self, uint32_t group, uint32_t noteId, uint32_t offsetFrames) {
  return guarded([&] { return unitOf(self)->DispatchStopNote(group, noteId, offsetFrames); });
}

// Turns one argument word into the type a function expects. Pointers and integers need different
// casts, and only the branch that fits P is compiled. For uint32_t the low 32 bits are kept, so a
// word holding -1 arrives as 0xFFFFFFFF. Float arguments must go through floatArg instead.
template <class P>
P arg(const ComponentParameters* p, int i) {
  if constexpr (std::is_pointer_v<P>)
    return reinterpret_cast<P>(p->params[i]);
  else
    return P(p->params[i]);
}

// A float travels as its bit pattern in the argument word, so the bits are copied and not
// converted. A word of 0x42700000 gives 60.0, where a numeric cast would give 1114636288.
float floatArg(const ComponentParameters* p, int i) {
  // Narrowing to 32 bits first gives memcpy a source of exactly the float's size, whichever byte
  // order the word has.
  uint32_t bits = uint32_t(p->params[i]);
  float v;
  memcpy(&v, &bits, sizeof v);
  return v;
}

}  // namespace

// The pointers lose their real signatures in the cast, so a caller must cast each one back to the
// signature belonging to its selector before calling it. The selectors here are the same set that
// ComponentEntryDispatch serves; a new one needs a case in both switches.
AudioComponentMethod AUMusicLookup(int16_t selector) {
  switch (selector) {
    case kAudioUnitInitializeSelect:
      return reinterpret_cast<AudioComponentMethod>(&initialize);
    case kAudioUnitUninitializeSelect:
      return reinterpret_cast<AudioComponentMethod>(&uninitialize);
    case kAudioUnitGetPropertyInfoSelect:
      return reinterpret_cast<AudioComponentMethod>(&getPropertyInfo);
    case kAudioUnitGetPropertySelect:
      return reinterpret_cast<AudioComponentMethod>(&getProperty);
    case kAudioUnitSetPropertySelect:
      return reinterpret_cast<AudioComponentMethod>(&setProperty);
    case kAudioUnitGetParameterSelect:
      return reinterpret_cast<AudioComponentMethod>(&getParameter);
    case kAudioUnitSetParameterSelect:
      return reinterpret_cast<AudioComponentMethod>(&setParameter);
    case kAudioUnitAddPropertyListenerSelect:
      return reinterpret_cast<AudioComponentMethod>(&addPropertyListener);
    case kAudioUnitRemovePropertyListenerWithUserDataSelect:
      return reinterpret_cast<AudioComponentMethod>(&removePropertyListener);
    case kAudioUnitRenderSelect:
      return reinterpret_cast<AudioComponentMethod>(&render);
    case kAudioComponentVersionSelect:
      return reinterpret_cast<AudioComponentMethod>(&version);
    case kMusicDeviceMIDIEventSelect:
      return reinterpret_cast<AudioComponentMethod>(&midiEvent);
    case kMusicDeviceStartNoteSelect:
      return reinterpret_cast<AudioComponentMethod>(&startNote);
    case kMusicDeviceStopNoteSelect:
      return reinterpret_cast<AudioComponentMethod>(&stopNote);
    default:
      // Null tells the caller that the selector is not supported; the entry function reports the
      // same case as kAudioComponentErr_UnsupportedSelector.
      return nullptr;
  }
}

// The plug-in block's unit pointer is what the methods above read; the entry function has the unit
// itself, so each selector is served through a block made on the stack around it.
OSStatus MusicDeviceBase::ComponentEntryDispatch(ComponentParameters* p, AUBase* unit) {
  // The braces zero the whole block, and the functions called below read only m_pUnit from it. The
  // block ends with this call, so nothing may keep self afterwards. The unit is only borrowed:
  // leaving the function does not destroy it.
  vxau::tagPlugInBlock block{};
  block.m_pUnit = unit;
  void* self = &block;
  // p is read without a check; ComponentEntryPoint has already refused null and dealt with the
  // open and close selectors. The word numbers below follow the order of each function's
  // parameters after self.
  switch (p->what) {
    case kAudioUnitInitializeSelect:
      return initialize(self);
    case kAudioUnitUninitializeSelect:
      return uninitialize(self);
    case kAudioUnitGetPropertyInfoSelect:
      return getPropertyInfo(self, arg<uint32_t>(p, 0), arg<uint32_t>(p, 1), arg<uint32_t>(p, 2),
                             arg<uint32_t*>(p, 3), arg<int*>(p, 4));
    case kAudioUnitGetPropertySelect:
      return getProperty(self, arg<uint32_t>(p, 0), arg<uint32_t>(p, 1), arg<uint32_t>(p, 2),
                         arg<void*>(p, 3), arg<uint32_t*>(p, 4));
    case kAudioUnitSetPropertySelect:
      return setProperty(self, arg<uint32_t>(p, 0), arg<uint32_t>(p, 1), arg<uint32_t>(p, 2),
                         arg<const void*>(p, 3), arg<uint32_t>(p, 4));
    case kAudioUnitGetParameterSelect:
      return getParameter(self, arg<uint32_t>(p, 0), arg<uint32_t>(p, 1), arg<uint32_t>(p, 2),
                          arg<AudioUnitParameterValue*>(p, 3));
    case kAudioUnitSetParameterSelect:
      // Word 3 is the parameter value and holds float bits, while the words around it are plain
      // integers.
      return setParameter(self, arg<uint32_t>(p, 0), arg<uint32_t>(p, 1), arg<uint32_t>(p, 2), floatArg(p, 3),
                          arg<uint32_t>(p, 4));
    case kAudioUnitAddPropertyListenerSelect:
      return addPropertyListener(self, arg<uint32_t>(p, 0), arg<AudioUnitPropertyListenerProc>(p, 1),
                                 arg<void*>(p, 2));
    case kAudioUnitRemovePropertyListenerWithUserDataSelect:
      return removePropertyListener(self, arg<uint32_t>(p, 0), arg<AudioUnitPropertyListenerProc>(p, 1),
                                    arg<void*>(p, 2));
    case kAudioUnitRenderSelect:
      return render(self, arg<AudioUnitRenderActionFlags*>(p, 0), arg<const AudioTimeStamp*>(p, 1),
                    arg<uint32_t>(p, 2), arg<uint32_t>(p, 3), arg<AudioBufferList*>(p, 4));
    case kAudioComponentVersionSelect:
      return version(self, arg<uint32_t*>(p, 0));
    case kMusicDeviceMIDIEventSelect:
      return midiEvent(self, arg<uint32_t>(p, 0), arg<uint32_t>(p, 1), arg<uint32_t>(p, 2),
                       arg<uint32_t>(p, 3));
    case kMusicDeviceStartNoteSelect:
      // Pitch and velocity, words 1 and 2, are float bits as well.
      return startNote(self, arg<uint32_t>(p, 0), floatArg(p, 1), floatArg(p, 2), arg<uint32_t>(p, 3),
                       arg<uint32_t*>(p, 4));
    case kMusicDeviceStopNoteSelect:
      return stopNote(self, arg<uint32_t>(p, 0), arg<uint32_t>(p, 1), arg<uint32_t>(p, 2));
    default:
      return kAudioComponentErr_UnsupportedSelector;
  }
}

// Splits a status byte into message type and channel: 0x93 becomes status 0x90 on channel 3. The
// data values are cut to their low 8 bits.
OSStatus AUMIDIBase::MIDIEvent(uint32_t status, uint32_t data1, uint32_t data2, uint32_t offsetFrames) {
  if ((status & 0x80) == 0) return noErr;
  // For system messages the low nibble is part of the message and no channel: 0xF8 arrives as
  // status 0xF0 with 8 in the channel argument.
  return HandleMidiEvent(uint8_t(status & 0xF0), uint8_t(status & 0x0F), uint8_t(data1), uint8_t(data2),
                         offsetFrames);
}

// The default accepts a message and ignores it, so a unit that does not override this still
// reports success to the host.
OSStatus AUMIDIBase::HandleMidiEvent(uint8_t, uint8_t, uint8_t, uint8_t, uint32_t) {
  return noErr;
}
