// Vexano: parameters, state, properties, the MIDI queue and the render bridge to the engine.
#include "audiounit/Vexano.h"

#include <xmmintrin.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "audiounit/VexanoHandoff.h"
#include "platform/audiounit/bundle.h"
#include "platform/foundation/text.h"
#include "services/winemu_au.h"
#include "tonekit/limits.h"
#include "tonekit/params/paramtable.h"
#include "tonekit/patch/CSoundData.h"
#include "tonekit/vexano.h"
#include "tonekit/vxg.h"

namespace {

static_assert(Vexano::kParamCount == kSoundParamCount, "host parameters are the sound parameters");
static_assert(std::atomic<uint64_t>::is_always_lock_free, "a mailbox is posted to from any thread");
constexpr AudioUnitParameterID kLastParamId = kSoundParamCount - 1;
constexpr uint32_t kMidiDataMask = 0x7F;
constexpr uint8_t kSystemStatus = 0xF0;

// What the host reads for a stored value: the value as the engine applies it (clamped to its id's
// range; a restored chunk or an old patch may hold anything) and within the declared 0..1, while the
// sound keeps what it read so that states and patch files round-trip as they are.
float hostValueOf(int id, int stored) {
  int lo, hi;
  CVexanotron::getParamValRange(id, &lo, &hi);
  if ((lo & hi) != vxparams::kNoRange && lo <= hi) stored = std::clamp(stored, lo, hi);
  return std::clamp(CVexanotron::valSyn2Vst(id, stored, kPatchVersionCurrent), 0.0f, 1.0f);
}

// Denormal operands and results are flushed to zero for the block, so decaying tails cost no more than
// loud ones; the caller's mode comes back afterwards.
class CFlushDenormals {
 public:
  static constexpr unsigned kFlushToZero = 0x8000;
  static constexpr unsigned kDenormalsAreZero = 0x0040;

  CFlushDenormals() : m_nSaved(_mm_getcsr()) { _mm_setcsr(m_nSaved | kFlushToZero | kDenormalsAreZero); }
  ~CFlushDenormals() { _mm_setcsr(m_nSaved); }
  CFlushDenormals(const CFlushDenormals&) = delete;
  CFlushDenormals& operator=(const CFlushDenormals&) = delete;

 private:
  unsigned m_nSaved;
};

// The sound's name as a new string; null when there is no sound or the name is not UTF-8.
VXPlistRef nameOf(const CSoundData* sound) {
  if (!sound) return nullptr;
  std::string name(sound->m_szName, strnlen(sound->m_szName, sizeof sound->m_szName));
  return VXPlistCreateString(name.c_str());
}

void setEntry(VXPlistRef dict, const char* key, VXPlistRef value) {
  VXPlistDictionarySet(dict, key, value);
  VXPlistRelease(value);
}

}  // namespace

Vexano::Vexano(AudioComponentInstance instance)
    : AUMonotimbralInstrumentBase(instance, 0, 1, 16, 1),
      m_pEngine(nullptr),
      m_chunkBuf{},
      m_paramMail{},
      m_bParamMailPending(false) {
  CreateElements();
  // Set once for the image: a plain store on every construction would race with the instances already
  // rendering on other threads, which read the pointer.
  static const bool s_bShared = (vxg = &vxgArea, true);
  (void)s_bShared;
  m_pEngine = new CVexanotron();
  m_pEngine->m_lock.setOnTake(&Vexano::applyParamMailOf, this);
}

Vexano::~Vexano() {
  // The editor's views learn first and the engine is deleted once they all have let it go; from a thread
  // other than the main thread that is later, on the main thread, and nothing here waits for it.
  m_pEngine->m_lock.clearOnTake();
  CVexanotron::retire(m_pEngine);
  m_pEngine = nullptr;
}

OSStatus Vexano::Initialize() {
  AUMonotimbralInstrumentBase::Initialize();
  SetNotes(kNoteCount, kActiveNotes, m_notes, sizeof(TestNote));
  // The audio thread then allocates only when a block brings more events than this.
  m_midiQueue.reserve(kMidiQueueReserve);
  return noErr;
}

// ---- Parameters ----

OSStatus Vexano::GetParameterList(AudioUnitScope scope, AudioUnitParameterID* list, uint32_t& count) {
  if (scope != kAudioUnitScope_Global) return noErr;
  count = kSoundParamCount;
  if (list)
    for (uint32_t i = 0; i < count; ++i) list[i] = i;
  return noErr;
}

OSStatus Vexano::GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id,
                                  AudioUnitParameterInfo& info) {
  if (id > kLastParamId) return kAudioUnitErr_InvalidParameter;
  if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
  info.flags = kAudioUnitParameterFlag_IsReadable;
  const MidiAssignParam* row = vxparams::findParam(int(id));
  if (!row) return noErr;
  info.cfNameString = VXPlistCreateString(row->name);
  info.flags |= kAudioUnitParameterFlag_IsWritable | kAudioUnitParameterFlag_HasCFNameString |
                kAudioUnitParameterFlag_CFNameRelease;
  size_t n = vx::utf8PrefixLength(row->name, sizeof info.name - 1);
  memcpy(info.name, row->name, n);
  info.name[n] = '\0';
  info.unit = kAudioUnitParameterUnit_Generic;
  info.minValue = 0.0f;
  info.maxValue = 1.0f;
  info.defaultValue = 0.5f;
  return noErr;
}

OSStatus Vexano::GetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                              AudioUnitParameterValue& value) {
  if (id > kLastParamId || scope != kAudioUnitScope_Global)
    return AUMonotimbralInstrumentBase::GetParameter(id, scope, element, value);
  std::unique_lock<CEngineLock> hold = lockEngine();
  const CSoundData* sound = m_pEngine->getCurrentSound();
  value = hostValueOf(int(id), sound ? sound->getParamVal(int(id)) : 0);
  return noErr;
}

OSStatus Vexano::SetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                              AudioUnitParameterValue value, uint32_t offsetFrames) {
  if (id > kLastParamId || scope != kAudioUnitScope_Global)
    return AUMonotimbralInstrumentBase::SetParameter(id, scope, element, value, offsetFrames);
  if (id == 0 && value == kProgramChangedFromEditor) {
    changedBankProgramFromGUI();
    return noErr;
  }
  std::unique_lock<CEngineLock> hold(m_pEngine->m_lock, std::try_to_lock);
  if (!hold.owns_lock()) {
    // Automation does not wait for the block being rendered: the next holder of the lock applies it.
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    m_paramMail[id].store(kMailPending | bits, std::memory_order_relaxed);
    m_bParamMailPending.store(true, std::memory_order_release);
    return noErr;
  }
  applyHostValue(int(id), value);
  return noErr;
}

std::unique_lock<CEngineLock> Vexano::lockEngine() {
  return std::unique_lock<CEngineLock>(m_pEngine->m_lock);
}

void Vexano::applyParamMailOf(void* self) {
  static_cast<Vexano*>(self)->applyParamMail();
}

void Vexano::applyParamMail() {
  if (!m_bParamMailPending.exchange(false, std::memory_order_acquire)) return;
  for (int id = 0; id < kParamCount; ++id) {
    const uint64_t mail = m_paramMail[id].exchange(0, std::memory_order_relaxed);
    if (!(mail & kMailPending)) continue;
    const uint32_t bits = uint32_t(mail);
    float value;
    memcpy(&value, &bits, sizeof value);
    applyHostValue(id, value);
  }
}

void Vexano::applyHostValue(int id, float value) {
  // The declared range is 0..1: anything beyond saturates at its end, so no value outside the
  // parameter's mapping reaches the sound, its saved states or its patches. NaN fails both tests and
  // keeps the conversion's own saturation.
  if (value < 0.0f) value = 0.0f;
  if (value > 1.0f) value = 1.0f;
  m_pEngine->setSoundParam(id, CVexanotron::valVst2Syn(id, value, kPatchVersionCurrent), 0);
  m_pEngine->m_bParamDirty[id].store(1, std::memory_order_relaxed);
  // Coalesced: no allocation or lock here, which may be the audio thread applying mailed values.
  if (HWND panel = m_pEngine->m_hParamsWnd.load(std::memory_order_relaxed))
    PostMessageCoalesced(panel, WM_APP_PARAMS_DIRTY);
}

void Vexano::changedBankProgramFromGUI() {
  VXPlistRef name;
  {
    std::unique_lock<CEngineLock> hold = lockEngine();
    name = nameOf(m_pEngine->getCurrentSound());
  }
  SetAFactoryPresetAsCurrent(AUPreset{0, name});
  VXPlistRelease(name);
  PropertyChanged(kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0);
  PropertyChanged(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0);
}

// ---- State ----

OSStatus Vexano::SaveState(VXPlistRef* state) {
  OSStatus status = AUMonotimbralInstrumentBase::SaveState(state);
  if (status != noErr) return status;
  VXPlistRef data, name;
  bool hasSound;
  {
    // m_chunkBuf is copied out under the lock too: another thread may be saving as well.
    std::unique_lock<CEngineLock> hold = lockEngine();
    const int chunkSize = m_pEngine->makeVSTChunkData(m_chunkBuf, kChunkBufSize);
    data = VXPlistCreateData(m_chunkBuf, size_t(std::max(chunkSize, 0)));
    CSoundData* sound = m_pEngine->getCurrentSound();
    hasSound = sound != nullptr;
    name = nameOf(sound);
  }
  setEntry(*state, "data", data);
  if (hasSound) setEntry(*state, "name", name ? name : VXPlistCreateString(""));
  return noErr;
}

OSStatus Vexano::RestoreState(VXPlistRef state) {
  VXPlistRef data = VXPlistDictionaryGet(state, "data");
  if (VXPlistGetKind(data) != kVXPlistData) return kAudioUnitErr_InvalidFile;
  // Every reader looks at a fixed-size start only, so a longer block may be handed on cut to INT_MAX.
  const auto* bytes = static_cast<const uint8_t*>(VXPlistGetDataBytes(data));
  const int length = int(std::min<size_t>(VXPlistGetDataLength(data), INT_MAX));
  // The slot's name is read from its bank folder before the lock, so the render call never waits on a
  // folder scan.
  auto lookup = std::make_unique<CVexanotron::tagProgNameLookup>();
  std::unique_ptr<CVexanotron::tagProgNameLookup> request;
  if (CVexanotron::getChunkVer(bytes, length) == CVexanotron::kChunkDxiBlock) {
    // An older block may keep the engine's request for its bank or program: copied under the lock.
    request = std::make_unique<CVexanotron::tagProgNameLookup>();
    std::unique_lock<CEngineLock> hold = lockEngine();
    const CSoundLibrary& library = m_pEngine->m_soundLibrary;
    request->bank = library.m_nReqBankNo;
    request->program = library.m_nReqProgNo;
    snprintf(request->bankName, sizeof request->bankName, "%s", library.m_szReqBankName);
  }
  CVexanotron::prepareChunkProgName(bytes, length, lookup.get(), request.get());
  bool applied = false;
  {
    std::unique_lock<CEngineLock> hold = lockEngine();
    const int version = CVexanotron::getChunkVer(bytes, length);
    if (version == CVexanotron::kChunkDxiBlock) {
      m_pEngine->setDxiSaveParams(bytes, length, lookup.get());
      applied = true;
    } else if (version == 1 || version == CVexanotron::kChunkCurrentVersion) {
      // A later version under our header is not read: nothing changes and nothing is announced.
      m_pEngine->setVSTChunkData(bytes, length, version, lookup.get());
      applied = true;
    }
  }
  if (applied) changedBankProgramFromGUI();
  return noErr;
}

// ---- Properties ----

OSStatus Vexano::GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                 uint32_t& size, bool& writable) {
  if (scope == kAudioUnitScope_Global) {
    if (id == kEngineHandoffProperty) {
      size = sizeof(EngineHandoff);
      writable = false;
      return noErr;
    }
    if (id == kAudioUnitProperty_CocoaUI) {
      int views = GetNumCustomCocoaUIViews();
      if (views <= 0) return kAudioUnitErr_InvalidProperty;
      size = uint32_t(views) * sizeof(AudioUnitCocoaViewInfo);
      writable = false;
      return noErr;
    }
  }
  return AUMonotimbralInstrumentBase::GetPropertyInfo(id, scope, element, size, writable);
}

OSStatus Vexano::GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             void* data) {
  if (scope == kAudioUnitScope_Global) {
    if (id == kEngineHandoffProperty) {
      EngineHandoff handoff{m_pEngine, vxg};
      memcpy(data, &handoff, sizeof handoff);
      return noErr;
    }
    if (id == kAudioUnitProperty_CocoaUI)
      return GetCustomCocoaUIViewInfos(static_cast<AudioUnitCocoaViewInfo*>(data));
  }
  return AUMonotimbralInstrumentBase::GetProperty(id, scope, element, data);
}

OSStatus Vexano::GetCustomCocoaUIViewInfos(AudioUnitCocoaViewInfo* views) {
  VXBundleRef bundle = VXBundleGetWithIdentifier(kVexanoComponentBundleId);
  VXPlistRef location = VXBundleCopyResourceURL(bundle, kVexanoViewFactoryClass, "bundle");
  if (!location) return kAudioUnitErr_CannotDoInCurrentContext;
  AudioUnitCocoaViewInfo info{location, VXPlistCreateString(kVexanoViewFactoryClass)};
  memcpy(views, &info, sizeof info);
  return noErr;
}

VXPlistRef Vexano::CopyIconLocation() {
  return VXBundleCopyResourceURL(VXBundleGetWithIdentifier(kVexanoEditorBundleId), "vx_07", "png");
}

OSStatus Vexano::ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                    const AudioStreamBasicDescription& oldFormat,
                                    const AudioStreamBasicDescription& newFormat) {
  // The rates every device of the engine is built and tested for; another rate is refused before
  // anything changes, so the unit keeps running at the rate it had.
  constexpr double kLowestRate = 8000.0, kHighestRate = 384000.0;
  if (!(newFormat.mSampleRate >= kLowestRate && newFormat.mSampleRate <= kHighestRate))
    return kAudioUnitErr_FormatNotSupported;
  OSStatus status = AUMonotimbralInstrumentBase::ChangeStreamFormat(scope, element, oldFormat, newFormat);
  if (status == noErr) {
    std::unique_lock<CEngineLock> hold = lockEngine();
    m_pEngine->setSamplingFreq(int(newFormat.mSampleRate));
  }
  return status;
}

// ---- MIDI queue ----

OSStatus Vexano::HandleMidiEvent(uint8_t status, uint8_t channel, uint8_t data1, uint8_t data2,
                                 uint32_t offsetFrames) {
  if (status == kSystemStatus) return noErr;
  const QueuedMidiEvent event{status, channel, uint8_t(data1 & kMidiDataMask), uint8_t(data2 & kMidiDataMask),
                              offsetFrames & ~(kMidiOffsetGrain - 1)};
  try {
    m_midiQueue.push_back(event);
  } catch (const std::bad_alloc&) {
    // Only this event is lost when the queue cannot grow; the queued ones stand.
  }
  return noErr;
}

// ---- Render ----

OSStatus Vexano::Render(AudioUnitRenderActionFlags&, const AudioTimeStamp&, uint32_t frames) {
  // The host is asked before the lock is taken: its callback may call back into the unit.
  double tempo = 0;
  const bool hasTempo = CallHostBeatAndTempo(nullptr, &tempo) == noErr && tempo > 0;
  std::unique_lock<CEngineLock> hold = lockEngine();
  CFlushDenormals flush;
  if (hasTempo) m_pEngine->setBaseTempo(float(tempo));
  // The unit's one output; the render call fills both its buffers, with the element's own when the host
  // gave none.
  AudioBufferList& list = GetOutput(0)->GetBufferList();
  float* channels[2] = {static_cast<float*>(list.mBuffers[0].mData),
                        static_cast<float*>(list.mBuffers[1].mData)};
  Process1(channels, int(frames));
  return noErr;
}

void Vexano::sortMidiQueue() {
  // Stable insertion in place: events at one frame keep their arrival order, and nothing is allocated
  // on the audio thread. Hosts send in order, so this is one pass in the usual case.
  auto first = m_midiQueue.begin();
  for (auto it = first; it != m_midiQueue.end(); ++it) {
    if (it == first || (it - 1)->offset <= it->offset) continue;
    auto at = std::upper_bound(first, it, it->offset,
                               [](uint32_t offset, const QueuedMidiEvent& e) { return offset < e.offset; });
    std::rotate(at, it, it + 1);
  }
}

void Vexano::Process1(float* channels[2], int frames) {
  float* left = channels[0];
  float* right = channels[1];
  sortMidiQueue();
  const int count = int(m_midiQueue.size());
  int pos = 0, next = 0;
  auto fire = [this](const QueuedMidiEvent& e) {
    m_pEngine->processMIDIShortData(e.status | e.channel, e.data1, e.data2);
  };
  for (; next < count && m_midiQueue[next].offset < uint32_t(frames); ++next) {
    const int at = int(m_midiQueue[next].offset);
    renderSegment(left, right, at - pos);
    pos = at;
    fire(m_midiQueue[next]);
  }
  renderSegment(left, right, frames - pos);
  // Events at or past the end come after the last frame, in frame order: none is lost, so no note-off
  // is, and no note hangs.
  for (; next < count; ++next) fire(m_midiQueue[next]);
  m_midiQueue.clear();  // keeps the room for the next block
}

void Vexano::renderSegment(float*& left, float*& right, int frames) {
  alignas(vxlimits::kAlignment) float buf[vxlimits::kMaxStereoFloats];
  while (frames > 0) {
    const int asked = std::min(frames, vxlimits::kMaxFrames);
    int silent = 0;
    const int done = std::min(m_pEngine->processSignalW(asked, buf, &silent), asked);
    if (done <= 0) {
      // An engine that makes no progress leaves silence, not an endless loop.
      std::fill_n(left, frames, 0.0f);
      std::fill_n(right, frames, 0.0f);
      left += frames;
      right += frames;
      return;
    }
    if (silent) {
      std::fill_n(left, done, 0.0f);
      std::fill_n(right, done, 0.0f);
    } else {
      for (int k = 0; k < done; ++k) left[k] = buf[2 * k];
      for (int k = 0; k < done; ++k) right[k] = buf[2 * k + 1];
    }
    left += done;
    right += done;
    frames -= done;
  }
}
