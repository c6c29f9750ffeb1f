// The saved state through the plug-in interface: a state restored into a fresh instance gives the same
// sound, bank, program, master volume and preset name; a chunk of each version the engine reads reaches
// its reader; foreign, truncated and damaged chunks change nothing and announce nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/readfile.h"
#include "tests/audiounit/support/au_host.h"
#include "tonekit/params/paramtable.h"
#include "tonekit/vexano.h"

namespace {

using autest::CTestUnit;
using Bytes = std::vector<uint8_t>;

void put(Bytes& b, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(uint32_t(v) >> (8 * i));
}

// What a restore may change, as the engine and the host see it.
struct tagSnapshot {
  std::vector<int> values;  // ids 0..98 of the current sound
  int bank, program, volume;
  std::string name, preset;
  bool operator==(const tagSnapshot&) const = default;
};

std::string presetName(AudioUnit unit) {
  AUPreset preset{};
  uint32_t size = sizeof preset;
  EXPECT_EQ(
      AudioUnitGetProperty(unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &preset, &size),
      noErr);
  const char* text = VXPlistGetString(preset.presetName);
  std::string name = text ? text : "";
  VXPlistRelease(preset.presetName);
  return name;
}

tagSnapshot snapshot(CTestUnit& t) {
  tagSnapshot s{};
  CVexanotron* e = t.engine();
  {
    std::lock_guard<CEngineLock> hold(e->m_lock);
    const CSoundData* sound = e->getCurrentSound();
    for (int id = 0; id < kSoundParamCount; ++id) s.values.push_back(sound->getParamVal(id));
    s.bank = sound->m_nBank;
    s.program = sound->m_nProgram;
    s.volume = e->masterVolume;
    s.name = sound->m_szName;
  }
  s.preset = presetName(t.m_unit);
  return s;
}

void onPropertyChanged(void* user, AudioUnit, AudioUnitPropertyID id, AudioUnitScope, AudioUnitElement) {
  static_cast<std::vector<AudioUnitPropertyID>*>(user)->push_back(id);
}

// Restores the state into the unit and gives the preset properties it announced.
std::vector<AudioUnitPropertyID> restoreHeard(CTestUnit& t, VXPlistRef state, OSStatus expected = noErr) {
  std::vector<AudioUnitPropertyID> heard;
  for (AudioUnitPropertyID id : {kAudioUnitProperty_FactoryPresets, kAudioUnitProperty_PresentPreset})
    EXPECT_EQ(AudioUnitAddPropertyListener(t.m_unit, id, &onPropertyChanged, &heard), noErr);
  EXPECT_EQ(autest::restoreState(t.m_unit, state), expected);
  for (AudioUnitPropertyID id : {kAudioUnitProperty_FactoryPresets, kAudioUnitProperty_PresentPreset})
    EXPECT_EQ(AudioUnitRemovePropertyListenerWithUserData(t.m_unit, id, &onPropertyChanged, &heard), noErr);
  return heard;
}

// A value of each id other than the initial sound's, in its range (or among its codes).
int editedValue(int id) {
  if (id == 94) return 1 + (id * 7) % 32;
  const MidiAssignParam* row = vxparams::findParam(id);
  if (row->min == vxparams::kNoRange && row->max == vxparams::kNoRange) return id % 2 ? -1 : 0xB002;
  const int span = row->max - row->min + 1;
  return row->min + (id * 7 + 3) % span;
}

// Sets every parameter through the host and the master volume through MIDI.
void editSound(CTestUnit& t, int volume) {
  for (int id = 0; id < kSoundParamCount; ++id)
    ASSERT_EQ(AudioUnitSetParameter(t.m_unit, AudioUnitParameterID(id), kAudioUnitScope_Global, 0,
                                    CVexanotron::valSyn2Vst(id, editedValue(id), kPatchVersionCurrent), 0),
              noErr);
  ASSERT_EQ(t.midi(0xB0, 7, unsigned(volume), 0), noErr);
  ASSERT_EQ(t.render(64), noErr);
}

VXPlistRef stateWithData(const Bytes& data) {
  VXPlistRef state = VXPlistCreateDictionary();
  VXPlistRef bytes = VXPlistCreateData(data.data(), data.size());
  VXPlistDictionarySet(state, "data", bytes);
  VXPlistRelease(bytes);
  return state;
}

Bytes savedChunk(CTestUnit& t) {
  VXPlistRef state = autest::saveState(t.m_unit);
  VXPlistRef data = VXPlistDictionaryGet(state, "data");
  const uint8_t* p = static_cast<const uint8_t*>(VXPlistGetDataBytes(data));
  Bytes bytes(p, p + VXPlistGetDataLength(data));
  VXPlistRelease(state);
  return bytes;
}

// A program saved into a slot, then edited by the host: a fresh instance given the state has the edited
// values, the slot's bank, program and name, the master volume, and the name as its present preset.
TEST(VexanoState_RoundTrip, FreshInstanceGetsTheSameSoundBankProgramVolumeAndPreset) {
  CTestUnit saved;
  {
    CVexanotron* e = saved.engine();
    std::lock_guard<CEngineLock> hold(e->m_lock);
    tagWriteProgramInfo info{0, 5, "Round Trip Lead", 0x00336699};
    ASSERT_EQ(e->writeProgram(&info), 1);
  }
  editSound(saved, 100);
  const tagSnapshot before = snapshot(saved);
  ASSERT_EQ(before.bank, 0);
  ASSERT_EQ(before.program, 5);
  ASSERT_EQ(before.volume, 100);
  ASSERT_EQ(before.name, "Round Trip Lead");
  for (int id = 0; id < kSoundParamCount; ++id) ASSERT_EQ(before.values[id], editedValue(id)) << id;

  VXPlistRef state = autest::saveState(saved.m_unit);
  EXPECT_EQ(VXPlistGetDataLength(VXPlistDictionaryGet(state, "data")), size_t(CVexanotron::kChunkSize));
  EXPECT_STREQ(VXPlistGetString(VXPlistDictionaryGet(state, "name")), "Round Trip Lead");

  CTestUnit fresh;
  EXPECT_EQ(restoreHeard(fresh, state), (std::vector<AudioUnitPropertyID>{kAudioUnitProperty_FactoryPresets,
                                                                          kAudioUnitProperty_PresentPreset}));
  tagSnapshot after = snapshot(fresh);
  EXPECT_EQ(after.values, before.values);
  EXPECT_EQ(after.bank, before.bank);
  EXPECT_EQ(after.program, before.program);
  EXPECT_EQ(after.volume, before.volume);
  EXPECT_EQ(after.name, before.name);
  EXPECT_EQ(after.preset, "Round Trip Lead");
  VXPlistRelease(state);
}

// The older readers are reached by their chunks: a version-1 chunk and the older fixed-size block.
TEST(VexanoState_Versions, OlderChunksReachTheirReaders) {
  struct Case {
    const char* name;
    Bytes bytes;
    size_t slotsAt;
    bool bytePresence;
  };
  Case cases[] = {{"version 1", Bytes(CVexanotron::kChunkV1Size, 0), 48, false},
                  {"older block", Bytes(2068, 0), 28, true}};
  memcpy(cases[0].bytes.data(), "Vexano VST Chunk Data", 22);
  put(cases[0].bytes, 32, 1);
  put(cases[0].bytes, 40, kPatchVersionCurrent);
  memcpy(cases[1].bytes.data(), "Vexano DXi Data Header V1.0", 28);
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto slot = [&](int id, int value) {
      const size_t at = c.slotsAt + 8 * size_t(id);
      if (c.bytePresence)
        c.bytes[at] = 1;
      else
        put(c.bytes, at, 1);
      put(c.bytes, at + 4, value);
    };
    slot(19, 20);
    slot(29, 99);
    slot(250, kPatchVersionCurrent);
    slot(251, 0);
    slot(252, 7);
    slot(254, 90);
    CTestUnit t;
    VXPlistRef state = stateWithData(c.bytes);
    EXPECT_EQ(restoreHeard(t, state).size(), 2u);
    VXPlistRelease(state);
    const tagSnapshot s = snapshot(t);
    EXPECT_EQ(s.values[19], 20);
    EXPECT_EQ(s.values[29], 99);
    EXPECT_EQ(s.program, 7);
    EXPECT_EQ(s.volume, 90);
    EXPECT_EQ(s.preset, s.name);
  }
}

namespace {

// The restoring thread's read of one slot file, and whether the engine lock was free meanwhile (tried
// from another thread, as the audio thread would take it).
struct tagSlotRead {
  std::string path;
  CEngineLock* lock = nullptr;
  std::atomic<bool> seen{false};
  bool lockFree = false;
} g_slotRead;

void noteSlotRead(const char* path) {
  if (g_slotRead.path != path || g_slotRead.seen.exchange(true)) return;
  std::thread audio([] {
    g_slotRead.lockFree = g_slotRead.lock->try_lock();
    if (g_slotRead.lockFree) g_slotRead.lock->unlock();
  });
  audio.join();
}

}  // namespace

// An older block without its bank and program keeps the engine's request for them, as the instance's
// origin under that slot's name; the slot's file is read while the engine lock is free.
TEST(VexanoState_Versions, AnOlderBlockWithoutBankAndProgramTakesTheRequestsNameOutsideTheLock) {
  CTestUnit t;
  CVexanotron* engine = t.engine();
  {
    std::lock_guard<CEngineLock> hold(engine->m_lock);
    tagWriteProgramInfo info{0, 4, "Kept Request", unsigned(-1)};
    ASSERT_EQ(engine->writeProgram(&info), 1);  // which makes slot 4 of bank 0 the request
    engine->m_soundLibrary.setReqProgNo(4);
  }
  Bytes block(2068, 0);
  memcpy(block.data(), "Vexano DXi Data Header V1.0", 28);
  block[28 + 8 * 19] = 1;
  put(block, 28 + 8 * 19 + 4, 20);
  char path[VX_PATH_SIZE];
  ASSERT_EQ(CSoundLibrary::getProgPath(0, "", 4, path), 1);
  g_slotRead.path = path;
  g_slotRead.lock = &engine->m_lock;
  vx::setFileReadObserver(&noteSlotRead);
  VXPlistRef state = stateWithData(block);
  EXPECT_EQ(restoreHeard(t, state).size(), 2u);
  VXPlistRelease(state);
  vx::setFileReadObserver(nullptr);
  EXPECT_TRUE(g_slotRead.seen) << "the slot's file was read";
  EXPECT_TRUE(g_slotRead.lockFree) << "the engine lock was free while it was read";
  const tagSnapshot s = snapshot(t);
  EXPECT_EQ(s.values[19], 20);
  EXPECT_EQ(s.bank, 0);
  EXPECT_EQ(s.program, 4);
  EXPECT_EQ(s.name, "Kept Request");
  EXPECT_EQ(s.preset, "Kept Request");
}

// Chunks cut short, with a damaged header or of a version the engine does not read: the instance keeps
// its sound, bank, program, volume and preset, and announces nothing.
TEST(VexanoState_Rejected, ForeignTruncatedAndDamagedChunksChangeNothing) {
  CTestUnit source;
  editSound(source, 100);
  const Bytes good = savedChunk(source);
  ASSERT_EQ(good.size(), size_t(CVexanotron::kChunkSize));
  struct Case {
    const char* name;
    Bytes bytes;
  };
  std::vector<Case> cases = {
      {"one byte short", Bytes(good.begin(), good.end() - 1)},
      {"header and version only", Bytes(good.begin(), good.begin() + 36)},
      {"cut inside the header", Bytes(good.begin(), good.begin() + 19)},
      {"damaged header", good},
      {"version 3", good},
      {"version 0 under the chunk header", good},
      {"older block of the wrong length", Bytes(2067, 0)},
  };
  cases[3].bytes[3] ^= 0x20;
  put(cases[4].bytes, 32, 3);
  put(cases[5].bytes, 32, 0);
  memcpy(cases[6].bytes.data(), "Vexano DXi Data Header V1.0", 28);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTestUnit t;
    ASSERT_EQ(AudioUnitSetParameter(t.m_unit, 19, kAudioUnitScope_Global, 0, 0.3f, 0), noErr);
    const tagSnapshot before = snapshot(t);
    VXPlistRef state = stateWithData(c.bytes);
    EXPECT_EQ(restoreHeard(t, state), std::vector<AudioUnitPropertyID>{});
    VXPlistRelease(state);
    EXPECT_EQ(snapshot(t), before);
  }
}

}  // namespace
