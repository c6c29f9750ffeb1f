// The plug-in interface between a host and an instrument component, in the shape of the version 2
// audio-unit interface: a component found in a bundle, instances opened through the component's factory
// (or its older single entry function), and the instance calls a host makes: initialise, properties
// with listeners, parameters, render into buffer lists, MIDI events. Parameter-change events travel
// between an editor and a host through listeners. Every call returns a status; 0 is success.
#pragma once

#include <stdint.h>
#include <string.h>

#include "platform/audiounit/plist.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t OSStatus;
typedef uint32_t OSType;
typedef uint32_t AudioUnitPropertyID;
typedef uint32_t AudioUnitScope;
typedef uint32_t AudioUnitElement;
typedef uint32_t AudioUnitParameterID;
typedef float AudioUnitParameterValue;
typedef uint32_t AudioUnitRenderActionFlags;

typedef struct AudioComponentRecord* AudioComponent;
typedef struct AudioComponentInstanceRecord* AudioComponentInstance;
typedef AudioComponentInstance AudioUnit;

enum {
  noErr = 0,
  kAudio_ParamError = -50,
  kAudio_MemFullError = -108,
  kAudioComponentErr_UnsupportedSelector = -4,
  kAudioComponentErr_BundleNotFound = -10700,
  kAudioComponentErr_BadInfoList = -10701,
  kAudioComponentErr_ExecutableNotFound = -10702,
  kAudioComponentErr_FactoryNotFound = -10703,
  kAudioUnitErr_InvalidProperty = -10879,
  kAudioUnitErr_InvalidParameter = -10878,
  kAudioUnitErr_InvalidElement = -10877,
  kAudioUnitErr_TooManyFramesToProcess = -10874,
  kAudioUnitErr_InvalidFile = -10871,
  kAudioUnitErr_FormatNotSupported = -10868,
  kAudioUnitErr_Uninitialized = -10867,
  kAudioUnitErr_InvalidScope = -10866,
  kAudioUnitErr_PropertyNotWritable = -10865,
  kAudioUnitErr_CannotDoInCurrentContext = -10863,
  kAudioUnitErr_InvalidPropertyValue = -10851,
};

// Four-character codes, first character in the high byte.
#define VX_FOURCC(a, b, c, d) \
  ((OSType)(((uint32_t)(a) << 24) | ((uint32_t)(b) << 16) | ((uint32_t)(c) << 8) | (uint32_t)(d)))

enum {
  kAudioUnitType_MusicDevice = VX_FOURCC('a', 'u', 'm', 'u'),
};

typedef struct AudioComponentDescription {
  OSType componentType;
  OSType componentSubType;
  OSType componentManufacturer;
  uint32_t componentFlags;
  uint32_t componentFlagsMask;
} AudioComponentDescription;

// ---- Scopes, properties, parameters ----

enum {
  kAudioUnitScope_Global = 0,
  kAudioUnitScope_Input = 1,
  kAudioUnitScope_Output = 2,
};

enum {
  kAudioUnitProperty_ClassInfo = 0,               // VXPlistRef: the saved state dictionary
  kAudioUnitProperty_ParameterList = 3,           // AudioUnitParameterID[]
  kAudioUnitProperty_ParameterInfo = 4,           // AudioUnitParameterInfo; the element is the parameter id
  kAudioUnitProperty_StreamFormat = 8,            // AudioStreamBasicDescription
  kAudioUnitProperty_ElementCount = 11,           // uint32_t
  kAudioUnitProperty_MaximumFramesPerSlice = 14,  // uint32_t
  kAudioUnitProperty_FactoryPresets = 24,
  kAudioUnitProperty_HostCallbacks = 27,  // HostCallbackInfo
  kAudioUnitProperty_CocoaUI = 31,        // AudioUnitCocoaViewInfo per view
  kAudioUnitProperty_PresentPreset = 36,  // AUPreset
  kAudioUnitProperty_IconLocation = 39,   // VXPlistRef string: a file path
};

enum {
  kAudioUnitParameterUnit_Generic = 0,
};

enum {
  kAudioUnitParameterFlag_CFNameRelease = 1u << 4,
  kAudioUnitParameterFlag_HasCFNameString = 1u << 27,
  kAudioUnitParameterFlag_IsReadable = 1u << 30,
  kAudioUnitParameterFlag_IsWritable = 1u << 31,
};

typedef struct AudioUnitParameterInfo {
  char name[52];
  VXPlistRef cfNameString;  // released by the host when the flags carry CFNameRelease
  uint32_t unit;
  AudioUnitParameterValue minValue;
  AudioUnitParameterValue maxValue;
  AudioUnitParameterValue defaultValue;
  uint32_t flags;
} AudioUnitParameterInfo;

typedef struct AUPreset {
  int32_t presetNumber;
  VXPlistRef presetName;  // a string; a getter hands the caller a reference
} AUPreset;

// One editor view: the editor bundle's folder and the name of its view factory class (both strings,
// each handed to the caller with a reference).
typedef struct AudioUnitCocoaViewInfo {
  VXPlistRef bundleLocation;
  VXPlistRef className;
} AudioUnitCocoaViewInfo;

// ---- Audio ----

enum {
  kAudioFormatLinearPCM = VX_FOURCC('l', 'p', 'c', 'm'),
};

enum {
  kAudioFormatFlagIsFloat = 1u << 0,
  kAudioFormatFlagIsPacked = 1u << 3,
  kAudioFormatFlagIsNonInterleaved = 1u << 5,
};

typedef struct AudioStreamBasicDescription {
  double mSampleRate;
  OSType mFormatID;
  uint32_t mFormatFlags;
  uint32_t mBytesPerPacket;
  uint32_t mFramesPerPacket;
  uint32_t mBytesPerFrame;
  uint32_t mChannelsPerFrame;
  uint32_t mBitsPerChannel;
  uint32_t mReserved;
} AudioStreamBasicDescription;

// The format every host of the instrument uses: two non-interleaved channels of 32-bit float at rate.
static inline AudioStreamBasicDescription VXStereoFloatFormat(double rate) {
  AudioStreamBasicDescription f;
  memset(&f, 0, sizeof f);
  f.mSampleRate = rate;
  f.mFormatID = kAudioFormatLinearPCM;
  f.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
  f.mBytesPerPacket = sizeof(float);
  f.mFramesPerPacket = 1;
  f.mBytesPerFrame = sizeof(float);
  f.mChannelsPerFrame = 2;
  f.mBitsPerChannel = 32;
  return f;
}

typedef struct AudioBuffer {
  uint32_t mNumberChannels;
  uint32_t mDataByteSize;
  void* mData;  // null asks the unit to render into buffers of its own and point here
} AudioBuffer;

// Allocated with room for mNumberBuffers buffers behind it.
typedef struct AudioBufferList {
  uint32_t mNumberBuffers;
  AudioBuffer mBuffers[];
} AudioBufferList;

typedef struct AudioTimeStamp {
  double mSampleTime;
  uint32_t mFlags;
} AudioTimeStamp;

// ---- Host callbacks ----

// Current beat and tempo (beats per minute); either pointer may be null.
typedef OSStatus (*HostCallback_GetBeatAndTempo)(void* hostUserData, double* currentBeat,
                                                 double* currentTempo);

typedef struct HostCallbackInfo {
  void* hostUserData;
  HostCallback_GetBeatAndTempo beatAndTempoProc;
} HostCallbackInfo;

typedef void (*AudioUnitPropertyListenerProc)(void* userData, AudioUnit unit, AudioUnitPropertyID id,
                                              AudioUnitScope scope, AudioUnitElement element);

// ---- The component side: what a bundle's factory returns ----

enum {
  kAudioUnitInitializeSelect = 1,
  kAudioUnitUninitializeSelect = 2,
  kAudioUnitGetPropertyInfoSelect = 3,
  kAudioUnitGetPropertySelect = 4,
  kAudioUnitSetPropertySelect = 5,
  kAudioUnitGetParameterSelect = 6,
  kAudioUnitSetParameterSelect = 7,
  kAudioUnitAddPropertyListenerSelect = 10,
  kAudioUnitRemovePropertyListenerWithUserDataSelect = 11,
  kAudioUnitRenderSelect = 14,
  kAudioComponentVersionSelect = 20,
  kMusicDeviceMIDIEventSelect = 0x0101,
  kMusicDeviceStartNoteSelect = 0x0105,
  kMusicDeviceStopNoteSelect = 0x0106,
};

// Every method takes the plug-in block (the pointer the factory returned) first; its other arguments
// are those of the matching instance call below.
typedef OSStatus (*AudioComponentMethod)(void* self, ...);
typedef OSStatus (*AudioUnitInitializeProc)(void* self);
typedef OSStatus (*AudioUnitUninitializeProc)(void* self);
typedef OSStatus (*AudioUnitGetPropertyInfoProc)(void* self, AudioUnitPropertyID id, AudioUnitScope scope,
                                                 AudioUnitElement element, uint32_t* size, int* writable);
typedef OSStatus (*AudioUnitGetPropertyProc)(void* self, AudioUnitPropertyID id, AudioUnitScope scope,
                                             AudioUnitElement element, void* data, uint32_t* size);
typedef OSStatus (*AudioUnitSetPropertyProc)(void* self, AudioUnitPropertyID id, AudioUnitScope scope,
                                             AudioUnitElement element, const void* data, uint32_t size);
typedef OSStatus (*AudioUnitGetParameterProc)(void* self, AudioUnitParameterID id, AudioUnitScope scope,
                                              AudioUnitElement element, AudioUnitParameterValue* value);
typedef OSStatus (*AudioUnitSetParameterProc)(void* self, AudioUnitParameterID id, AudioUnitScope scope,
                                              AudioUnitElement element, AudioUnitParameterValue value,
                                              uint32_t offsetFrames);
typedef OSStatus (*AudioUnitAddPropertyListenerProc)(void* self, AudioUnitPropertyID id,
                                                     AudioUnitPropertyListenerProc proc, void* userData);
typedef OSStatus (*AudioUnitRemovePropertyListenerWithUserDataProc)(void* self, AudioUnitPropertyID id,
                                                                    AudioUnitPropertyListenerProc proc,
                                                                    void* userData);
typedef OSStatus (*AudioUnitRenderProc)(void* self, AudioUnitRenderActionFlags* flags,
                                        const AudioTimeStamp* timeStamp, uint32_t outputBus, uint32_t frames,
                                        AudioBufferList* data);
typedef OSStatus (*AudioComponentVersionProc)(void* self, uint32_t* version);
typedef OSStatus (*MusicDeviceMIDIEventProc)(void* self, uint32_t status, uint32_t data1, uint32_t data2,
                                             uint32_t offsetFrames);
typedef OSStatus (*MusicDeviceStartNoteProc)(void* self, uint32_t group, float pitch, float velocity,
                                             uint32_t offsetFrames, uint32_t* noteId);
typedef OSStatus (*MusicDeviceStopNoteProc)(void* self, uint32_t group, uint32_t noteId,
                                            uint32_t offsetFrames);

typedef struct AudioComponentPlugInInterface {
  OSStatus (*Open)(void* self, AudioComponentInstance instance);
  OSStatus (*Close)(void* self);  // also frees the block
  AudioComponentMethod (*Lookup)(int16_t selector);
  void* reserved;
} AudioComponentPlugInInterface;

typedef AudioComponentPlugInInterface* (*AudioComponentFactoryFunction)(
    const AudioComponentDescription* desc);

// The older single entry function: one call per selector. Open (what = kComponentOpenSelect) gets the
// instance in params[0] and a void** in params[1] for the instance storage; close gets the storage; every
// other selector gets the storage and the instance call's arguments, in order, in params (a float as its
// bit pattern in the low 32 bits).
enum {
  kComponentOpenSelect = -1,
  kComponentCloseSelect = -2,
};

typedef struct ComponentParameters {
  int16_t what;
  uint16_t paramCount;
  intptr_t params[8];
} ComponentParameters;

typedef OSStatus (*ComponentEntryFunction)(ComponentParameters* params, void* storage);

// ---- The host side ----

// Loads the bundle folder (its Contents/Info.plist and Contents/Linux/<executable>.so) and its one
// audio component. The component stays loaded for the life of the process; loading the same folder
// again gives the same component.
OSStatus AudioComponentLoadBundle(const char* bundlePath, AudioComponent* component);
OSStatus AudioComponentGetDescription(AudioComponent component, AudioComponentDescription* desc);
OSStatus AudioComponentInstanceNew(AudioComponent component, AudioComponentInstance* instance);
// From inside a call on the instance on the same thread (a listener or callback that the instance's
// method makes, or a listener of a parameter notification about it), the dispose answers at once and the
// instance goes when that call returns; a second dispose then is refused.
OSStatus AudioComponentInstanceDispose(AudioComponentInstance instance);
AudioComponent AudioComponentInstanceGetComponent(AudioComponentInstance instance);
OSStatus AudioComponentInstanceGetVersion(AudioComponentInstance instance, uint32_t* version);

OSStatus AudioUnitInitialize(AudioUnit unit);
OSStatus AudioUnitUninitialize(AudioUnit unit);
OSStatus AudioUnitGetPropertyInfo(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                                  AudioUnitElement element, uint32_t* size, int* writable);
// *size is the room at data on entry and the bytes written on return.
OSStatus AudioUnitGetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, void* data, uint32_t* size);
OSStatus AudioUnitSetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, const void* data, uint32_t size);
OSStatus AudioUnitAddPropertyListener(AudioUnit unit, AudioUnitPropertyID id,
                                      AudioUnitPropertyListenerProc proc, void* userData);
OSStatus AudioUnitRemovePropertyListenerWithUserData(AudioUnit unit, AudioUnitPropertyID id,
                                                     AudioUnitPropertyListenerProc proc, void* userData);
OSStatus AudioUnitGetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue* value);
OSStatus AudioUnitSetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue value,
                               uint32_t offsetFrames);
OSStatus AudioUnitRender(AudioUnit unit, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                         uint32_t outputBus, uint32_t frames, AudioBufferList* data);
OSStatus MusicDeviceMIDIEvent(AudioUnit unit, uint32_t status, uint32_t data1, uint32_t data2,
                              uint32_t offsetFrames);
OSStatus MusicDeviceStartNote(AudioUnit unit, uint32_t group, float pitch, float velocity,
                              uint32_t offsetFrames, uint32_t* noteId);
OSStatus MusicDeviceStopNote(AudioUnit unit, uint32_t group, uint32_t noteId, uint32_t offsetFrames);

// ---- Parameter-change events ----

enum {
  kAudioUnitEvent_ParameterValueChange = 0,
  kAudioUnitEvent_BeginParameterChangeGesture = 1,
  kAudioUnitEvent_EndParameterChangeGesture = 2,
};

typedef struct AudioUnitParameter {
  AudioUnit mAudioUnit;
  AudioUnitParameterID mParameterID;
  AudioUnitScope mScope;
  AudioUnitElement mElement;
} AudioUnitParameter;

typedef struct AudioUnitEvent {
  uint32_t mEventType;
  struct {
    AudioUnitParameter mParameter;
  } mArgument;
} AudioUnitEvent;

typedef struct AUEventListenerRecord* AUEventListenerRef;

// parameterValue is the parameter's value when the event is a value change, else 0.
typedef void (*AUEventListenerProc)(void* userData, void* object, const AudioUnitEvent* event,
                                    AudioUnitParameterValue parameterValue);

OSStatus AUEventListenerCreate(AUEventListenerProc proc, void* userData, AUEventListenerRef* listener);
// Asks for events of this type on this parameter; object is handed back to the listener with each.
OSStatus AUEventListenerAddEventType(AUEventListenerRef listener, void* object, const AudioUnitEvent* event);
OSStatus AUEventListenerRemoveEventType(AUEventListenerRef listener, void* object,
                                        const AudioUnitEvent* event);
OSStatus AUListenerDispose(AUEventListenerRef listener);
// Tells every listener that asked for this event, except the sender, on the calling thread before it
// returns. Both sender arguments may be null.
OSStatus AUEventListenerNotify(AUEventListenerRef sendingListener, void* sendingObject,
                               const AudioUnitEvent* event);

#ifdef __cplusplus
}
#endif
