// CHostedUnit: the host side of one component instance.
#include "host/CHostedUnit.h"

#include <errno.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "host/CMidiSong.h"
#include "host/COutputFile.h"

namespace {

std::string statusText(OSStatus status) {
  return "status " + std::to_string(status);
}

// A four-character code as its characters, or as a number when they are not printable.
std::string codeText(int64_t code) {
  // The characters are taken from the high byte down, so 0x61756D75 gives "aumu". One unprintable
  // byte, or a value outside 32 bits, turns the whole result into a decimal number.
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = char((code >> shift) & 0xFF);
    if (c < ' ' || c > '~' || code < 0 || code > 0xFFFFFFFFLL) return std::to_string(code);
    text += c;
  }
  return text;
}

// The saved code as a 32-bit signed number; OSType codes above 0x7FFFFFFF are stored negative.
bool codeMatches(VXPlistRef value, OSType code) {
  // Both readings are accepted: a code of 0x80000000 matches a saved -2147483648 as well as a
  // saved 2147483648. The kind is checked too, so a text entry or a missing one does not match.
  const int64_t v = VXPlistGetInteger(value);
  return VXPlistGetKind(value) == kVXPlistInteger && (v == int64_t(int32_t(code)) || v == int64_t(code));
}

// Notes that the unit announced a new present preset: what it does when it takes a state.
void notePresetChange(void* taken, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
  *static_cast<bool*>(taken) = true;
}

std::string loadFailure(const char* path, OSStatus status) {
  const char* why = nullptr;
  switch (status) {
    case kAudioComponentErr_BundleNotFound:
      why = "no such bundle";
      break;
    case kAudioComponentErr_BadInfoList:
      why = "its Contents/Info.plist is missing or damaged";
      break;
    case kAudioComponentErr_ExecutableNotFound:
      why = "its shared object is missing or does not load";
      break;
    case kAudioComponentErr_FactoryNotFound:
      why = "it has no component factory";
      break;
  }
  // The temporary string from statusText lives until the end of this full expression, so its
  // c_str() is still valid when it is appended. A status without a case above is shown as its
  // number.
  return std::string("cannot load the component ") + path + ": " + (why ? why : statusText(status).c_str());
}

}  // namespace

// An open() that fails after creating the instance leaves it in m_unit, and it is disposed of
// here. Before that point m_unit is null and there is nothing to release.
CHostedUnit::~CHostedUnit() {
  if (m_unit) AudioComponentInstanceDispose(m_unit);
}

// The steps run in a fixed order: load the bundle, check its type, create the instance, set
// format, block size and callbacks, then initialise. Stream format and slice size belong before
// AudioUnitInitialize, since a unit sets up its buffers from them. The first failure ends the
// sequence with its reason in error.
bool CHostedUnit::open(const char* bundlePath, double rate, unsigned blockFrames, std::string* error) {
  AudioComponent component = nullptr;
  OSStatus status = AudioComponentLoadBundle(bundlePath, &component);
  if (status != noErr) {
    *error = loadFailure(bundlePath, status);
    return false;
  }
  // The description is kept in the object because isOwnState() later compares saved states with
  // it.
  AudioComponentDescription& desc = m_desc;
  AudioComponentGetDescription(component, &desc);
  if (desc.componentType != kAudioUnitType_MusicDevice) {
    *error = std::string("cannot load the component ") + bundlePath + ": it is not an instrument";
    return false;
  }
  status = AudioComponentInstanceNew(component, &m_unit);
  if (status != noErr) {
    *error = std::string("cannot open the component ") + bundlePath + ": " + statusText(status);
    return false;
  }
  const AudioStreamBasicDescription format = VXStereoFloatFormat(rate);
  status = AudioUnitSetProperty(m_unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format,
                                sizeof format);
  if (status != noErr) {
    *error =
        "the component does not take the rate " + std::to_string(long(rate)) + " Hz: " + statusText(status);
    return false;
  }
  status = AudioUnitSetProperty(m_unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                                &blockFrames, sizeof blockFrames);
  if (status != noErr) {
    *error = "the component does not take blocks of " + std::to_string(blockFrames) +
             " frames: " + statusText(status);
    return false;
  }
  // The unit gets this object's address for its callbacks, so the object has to stay where it is
  // for as long as the unit lives.
  const HostCallbackInfo callbacks{this, beatAndTempo};
  status = AudioUnitSetProperty(m_unit, kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0,
                                &callbacks, sizeof callbacks);
  // A failure to set the callbacks skips initialisation and shares the error message below.
  if (status == noErr) status = AudioUnitInitialize(m_unit);
  if (status != noErr) {
    *error = std::string("cannot initialise the component ") + bundlePath + ": " + statusText(status);
    return false;
  }
  // beatAndTempo() divides by this rate. It refuses to answer while no song is set, so a unit that
  // asks during initialisation does not reach the division.
  m_dRate = rate;
  return true;
}

bool CHostedUnit::isOwnState(VXPlistRef state, const char* path, std::string* error) const {
  if (VXPlistGetKind(VXPlistDictionaryGet(state, "data")) != kVXPlistData) {
    *error = std::string(path) + " holds no instrument state (no \"data\" entry)";
    return false;
  }
  const struct {
    const char* key;
    OSType code;
  } keys[] = {{"type", m_desc.componentType},
              {"subtype", m_desc.componentSubType},
              {"manufacturer", m_desc.componentManufacturer}};
  // The codes of both sides are collected even after a mismatch, so the message can show the two
  // full triples. An entry that is missing or no integer appears as "-".
  std::string saved, own;
  bool same = true;
  for (const auto& k : keys) {
    VXPlistRef value = VXPlistDictionaryGet(state, k.key);
    same = same && codeMatches(value, k.code);
    saved += std::string(saved.empty() ? "" : " ") +
             (VXPlistGetKind(value) == kVXPlistInteger ? codeText(VXPlistGetInteger(value)) : "-");
    own += std::string(own.empty() ? "" : " ") + codeText(k.code);
  }
  if (!same) {
    *error = std::string(path) + " is the state of another component (" + saved + ", not " + own + ")";
    return false;
  }
  return true;
}

bool CHostedUnit::restoreState(const char* path, std::string* error) {
  // This test comes first because a failed access() leaves its reason in errno, while the reader's
  // result below tells no more than whether a dictionary came back.
  if (access(path, R_OK) != 0) {
    *error = std::string("cannot read ") + path + ": " + strerror(errno);
    return false;
  }
  // From here on this function owns state and releases it on each way out.
  VXPlistRef state = VXPlistReadXMLFile(path);
  if (VXPlistGetKind(state) != kVXPlistDictionary) {
    VXPlistRelease(state);
    *error = std::string(path) + " is not a saved state (an XML property list of a dictionary)";
    return false;
  }
  // The identity check runs before the unit sees the state, so a state of another component leaves
  // the running instrument unchanged.
  if (!isOwnState(state, path, error)) {
    VXPlistRelease(state);
    return false;
  }
  // The unit takes data it does not know without a word; taking a state, it announces its preset.
  bool taken = false;
  // The listener is in place before the state is set, because the announcement counts only if it
  // comes during that call.
  AudioUnitAddPropertyListener(m_unit, kAudioUnitProperty_PresentPreset, notePresetChange, &taken);
  OSStatus status = AudioUnitSetProperty(m_unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                         &state, sizeof state);
  // The listener holds the address of a local variable, so it has to go before this function
  // returns, whether or not the state was accepted.
  AudioUnitRemovePropertyListenerWithUserData(m_unit, kAudioUnitProperty_PresentPreset, notePresetChange,
                                              &taken);
  VXPlistRelease(state);
  // A state without "data", which the unit refuses as no file of its own, was refused above.
  if (status != noErr) {
    *error = std::string("the component refuses the state in ") + path + ": " + statusText(status);
    return false;
  }
  if (!taken) {
    *error =
        std::string(path) + " holds no state the instrument takes (its \"data\" is damaged or another's)";
    return false;
  }
  return true;
}

bool CHostedUnit::saveState(const std::string& path, const std::vector<std::string>& inputs,
                            std::string* error) {
  // The property call fills this with a reference that the caller owns; it is released once the
  // XML text has been made from it.
  VXPlistRef state = nullptr;
  uint32_t size = sizeof state;
  OSStatus status =
      AudioUnitGetProperty(m_unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, &size);
  if (status != noErr || !state) {
    *error = "the component gives no saved state: " + statusText(status);
    return false;
  }
  VXPlistRef xml = VXPlistCreateXMLData(state);
  VXPlistRelease(state);
  COutputFile file;
  // The steps are chained so that a failed one skips the rest, and commit() is reached only after
  // all bytes were written. The failing file step fills in error itself; the line below covers the
  // case where no XML was made.
  const bool ok = xml && file.create(path, inputs, error) &&
                  file.writeAll(VXPlistGetDataBytes(xml), VXPlistGetDataLength(xml), error) &&
                  file.commit(error);
  if (!xml) *error = "the component's saved state is no property list";
  VXPlistRelease(xml);
  return ok;
}

bool CHostedUnit::setParameter(AudioUnitParameterID id, AudioUnitParameterValue value, std::string* error) {
  OSStatus status = AudioUnitSetParameter(m_unit, id, kAudioUnitScope_Global, 0, value, 0);
  if (status != noErr) {
    *error = "the component refuses parameter " + std::to_string(id) + ": " + statusText(status);
    return false;
  }
  return true;
}

bool CHostedUnit::parameters(std::vector<tagParamRow>* rows, std::string* error) {
  uint32_t size = 0;
  int writable = 0;
  // The first call asks for the size of the list alone, so that the vector can be sized before the
  // second call fills it.
  OSStatus status = AudioUnitGetPropertyInfo(m_unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global,
                                             0, &size, &writable);
  std::vector<AudioUnitParameterID> ids(size / sizeof(AudioUnitParameterID));
  // A unit without parameters skips the second call and ends as a success with no rows.
  if (status == noErr && !ids.empty())
    status = AudioUnitGetProperty(m_unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0,
                                  ids.data(), &size);
  if (status != noErr) {
    *error = "the component does not list its parameters: " + statusText(status);
    return false;
  }
  // The second call stores the bytes it really wrote in size, so a list that came back shorter is
  // cut to its true length. With four-byte ids, 40 bytes are 10 parameters.
  ids.resize(size / sizeof(AudioUnitParameterID));
  rows->clear();
  for (AudioUnitParameterID id : ids) {
    AudioUnitParameterInfo info{};
    uint32_t infoSize = sizeof info;
    // A parameter whose info cannot be had is left out, and the others are still listed.
    if (AudioUnitGetProperty(m_unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id, &info,
                             &infoSize) != noErr)
      continue;
    tagParamRow row{id,
                    {},
                    (info.flags & kAudioUnitParameterFlag_IsReadable) != 0,
                    (info.flags & kAudioUnitParameterFlag_IsWritable) != 0,
                    0.0f};
    if (info.flags & kAudioUnitParameterFlag_HasCFNameString) {
      // The name is copied into the row before the reference is released below; the release flag
      // says that the caller owns that reference. Without a string the name stays empty.
      if (const char* name = VXPlistGetString(info.cfNameString)) row.m_szName = name;
      if (info.flags & kAudioUnitParameterFlag_CFNameRelease) VXPlistRelease(info.cfNameString);
    } else {
      // The fixed name array may be filled to its last byte without a NUL, so the length is
      // bounded by the array's size.
      row.m_szName.assign(info.name, strnlen(info.name, sizeof info.name));
    }
    AudioUnitGetParameter(m_unit, id, kAudioUnitScope_Global, 0, &row.m_fValue);
    rows->push_back(row);
  }
  return true;
}

bool CHostedUnit::midi(unsigned status, unsigned data1, unsigned data2, unsigned offset, std::string* error) {
  // The offset counts frames from the start of the next rendered block, so events for a block have
  // to be sent before its render() call.
  OSStatus result = MusicDeviceMIDIEvent(m_unit, status, data1, data2, offset);
  if (result != noErr) {
    *error = "the component refuses a MIDI event: " + statusText(result);
    return false;
  }
  return true;
}

bool CHostedUnit::render(unsigned frames, float* left, float* right, std::string* error) {
  // The buffer list has a variable tail, so raw bytes aligned for it provide space for the header
  // and two buffers on the stack, with no allocation per block.
  alignas(AudioBufferList) unsigned char room[sizeof(AudioBufferList) + 2 * sizeof(AudioBuffer)];
  auto* list = new (room) AudioBufferList{2};
  // Each channel is a buffer of its own with one channel in it. The size is in bytes: 512 frames
  // give 2048.
  list->mBuffers[0] = {1, frames * unsigned(sizeof(float)), left};
  list->mBuffers[1] = {1, frames * unsigned(sizeof(float)), right};
  // The stamp names the first frame of this block. m_dSampleTime does not move until the unit has
  // returned, so a tempo callback during the render sees the same position.
  const AudioTimeStamp stamp{m_dSampleTime, 1};
  AudioUnitRenderActionFlags flags = 0;
  OSStatus status = AudioUnitRender(m_unit, &flags, &stamp, 0, frames, list);
  if (status != noErr) {
    *error = "the component failed to render: " + statusText(status);
    return false;
  }
  // A unit may answer with buffers of its own.
  if (list->mBuffers[0].mData != left) memcpy(left, list->mBuffers[0].mData, frames * sizeof(float));
  if (list->mBuffers[1].mData != right) memcpy(right, list->mBuffers[1].mData, frames * sizeof(float));
  // The clock advances only after a successful block: blocks of 512 start at 0, 512 and 1024. A
  // failed block leaves the time where it was.
  m_dSampleTime += frames;
  return true;
}

void CHostedUnit::startSong(const CMidiSong* song) {
  // The pointer is kept, not a copy, so the song has to live until another one, or null, is set.
  // With null the tempo callback refuses again.
  m_pSong = song;
  // The start is remembered as a frame position, so a song can begin in the middle of a running
  // stream without resetting the unit's clock.
  m_dSongStart = m_dSampleTime;
}

OSStatus CHostedUnit::beatAndTempo(void* self, double* beat, double* tempo) {
  const auto* unit = static_cast<const CHostedUnit*>(self);
  // With no song there is no beat to report, and the error tells the unit so instead of giving it
  // made-up values.
  if (!unit->m_pSong) return kAudioUnitErr_CannotDoInCurrentContext;
  double b, t;
  // Frames since the song's start become seconds: at 44100 Hz, a start at 44100 and a clock at
  // 66150 give 0.5 s, which is beat 1.0 at 120 bpm. Locals take the results because the unit may
  // pass null for a value it does not want.
  unit->m_pSong->beatAndTempoAt((unit->m_dSampleTime - unit->m_dSongStart) / unit->m_dRate, &b, &t);
  if (beat) *beat = b;
  if (tempo) *tempo = t;
  return noErr;
}
