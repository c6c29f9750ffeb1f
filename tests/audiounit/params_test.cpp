// The component's parameters through the plug-in interface: the list, the info of each id and scope,
// values from the host into the current sound and back through the engine's mapping, the sound they
// change, a set made while the engine is held waiting in its mailbox and giving way to a later panel edit,
// the editor's program-change marker
// (announced as a present-preset change, not applied), the parameters a host sets raising the engine's
// dirty flags and telling the open editor, and the version.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <latch>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audiounit/VexanoHandoff.h"
#include "services/winobj_au.h"
#include "tests/audiounit/support/au_host.h"
#include "tests/platform/support/pump.h"
#include "tests/tonekit/support/test_panel.h"
#include "tonekit/params/paramtable.h"
#include "tonekit/vexano.h"

namespace {

using autest::CTestUnit;

float getParam(CTestUnit& t, AudioUnitParameterID id) {
  float value = -99.0f;
  EXPECT_EQ(AudioUnitGetParameter(t.m_unit, id, kAudioUnitScope_Global, 0, &value), noErr);
  return value;
}

void setParam(CTestUnit& t, AudioUnitParameterID id, float value) {
  ASSERT_EQ(AudioUnitSetParameter(t.m_unit, id, kAudioUnitScope_Global, 0, value, 0), noErr);
}

int storedValue(CTestUnit& t, int id) {
  CVexanotron* engine = t.engine();
  std::lock_guard<CEngineLock> hold(engine->m_lock);
  return engine->getCurrentSound()->getParamVal(id);
}

// The engine values of an id: its range, else the codes it takes.
std::vector<int> engineValues(int id) {
  if (id == 94) return {1, 2, 17, 31, 32};
  const MidiAssignParam* row = vxparams::findParam(id);
  if (row->min == vxparams::kNoRange && row->max == vxparams::kNoRange)
    return {-1, 0, 5, 98, 0xB001, 0xB07F, 0xD000, 0xE000};  // controller sources and targets
  std::vector<int> values;
  for (int v = row->min; v <= row->max; ++v) values.push_back(v);
  return values;
}

TEST(VexanoParams_List, GlobalScopeListsIds0To98AndOtherScopesNone) {
  CTestUnit t;
  for (AudioUnitScope scope : {kAudioUnitScope_Global, kAudioUnitScope_Input, kAudioUnitScope_Output}) {
    SCOPED_TRACE(scope);
    uint32_t size = 12345;
    int writable = 1;
    ASSERT_EQ(
        AudioUnitGetPropertyInfo(t.m_unit, kAudioUnitProperty_ParameterList, scope, 0, &size, &writable),
        noErr);
    const uint32_t count = scope == kAudioUnitScope_Global ? 99 : 0;
    EXPECT_EQ(size, count * sizeof(AudioUnitParameterID));
    EXPECT_EQ(writable, 0);
    std::vector<AudioUnitParameterID> ids(100, 777);
    uint32_t room = 100 * sizeof(AudioUnitParameterID);
    ASSERT_EQ(AudioUnitGetProperty(t.m_unit, kAudioUnitProperty_ParameterList, scope, 0, ids.data(), &room),
              noErr);
    EXPECT_EQ(room, size);
    for (uint32_t i = 0; i < count; ++i) ASSERT_EQ(ids[i], i);
    EXPECT_EQ(ids[count], 777u) << "nothing written past the list";
  }
}

TEST(VexanoParams_Info, InfoByIdAndScope) {
  constexpr uint32_t kNamed = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable |
                              kAudioUnitParameterFlag_HasCFNameString | kAudioUnitParameterFlag_CFNameRelease;
  struct Case {
    AudioUnitParameterID id;
    AudioUnitScope scope;
    OSStatus status;
    uint32_t flags;
    const char* name;  // null: none
  };
  const Case cases[] = {
      {0, kAudioUnitScope_Global, noErr, kNamed, "osc1 shape"},
      {94, kAudioUnitScope_Global, noErr, kAudioUnitParameterFlag_IsReadable, nullptr},
      {98, kAudioUnitScope_Global, noErr, kNamed, "delay tone"},
      {99, kAudioUnitScope_Global, kAudioUnitErr_InvalidParameter, 0, nullptr},
      {99, kAudioUnitScope_Output, kAudioUnitErr_InvalidParameter, 0, nullptr},
      {0, kAudioUnitScope_Output, kAudioUnitErr_InvalidScope, 0, nullptr},
      {98, kAudioUnitScope_Input, kAudioUnitErr_InvalidScope, 0, nullptr},
  };
  CTestUnit t;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "id " << c.id << " scope " << c.scope);
    AudioUnitParameterInfo info;
    memset(&info, 0x55, sizeof info);
    uint32_t size = sizeof info;
    ASSERT_EQ(AudioUnitGetProperty(t.m_unit, kAudioUnitProperty_ParameterInfo, c.scope, c.id, &info, &size),
              c.status);
    if (c.status != noErr) continue;
    EXPECT_EQ(info.flags, c.flags);
    if (!c.name) {
      EXPECT_EQ(info.cfNameString, nullptr);
      EXPECT_EQ(info.name[0], '\0');
      continue;
    }
    ASSERT_NE(info.cfNameString, nullptr);
    EXPECT_STREQ(VXPlistGetString(info.cfNameString), c.name);
    EXPECT_STREQ(info.name, c.name);
    VXPlistRelease(info.cfNameString);
    EXPECT_EQ(info.unit, uint32_t(kAudioUnitParameterUnit_Generic));
    EXPECT_EQ(info.minValue, 0.0f);
    EXPECT_EQ(info.maxValue, 1.0f);
    EXPECT_EQ(info.defaultValue, 0.5f);
  }
}

// Every listed id but 94 has a name from the engine's parameter table, in both name fields.
TEST(VexanoParams_Info, EveryNamedParameterCarriesItsTableName) {
  CTestUnit t;
  for (AudioUnitParameterID id = 0; id < 99; ++id) {
    AudioUnitParameterInfo info{};
    uint32_t size = sizeof info;
    ASSERT_EQ(AudioUnitGetProperty(t.m_unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id,
                                   &info, &size),
              noErr);
    const MidiAssignParam* row = vxparams::findParam(int(id));
    ASSERT_EQ(row == nullptr, id == 94) << id;
    if (!row) continue;
    EXPECT_STREQ(VXPlistGetString(info.cfNameString), row->name) << id;
    EXPECT_EQ(std::string(info.name), std::string(row->name).substr(0, 51)) << id;
    VXPlistRelease(info.cfNameString);
  }
}

struct tagAnnouncements {
  std::vector<AudioUnitPropertyID> ids;
};

void onPropertyChanged(void* user, AudioUnit, AudioUnitPropertyID id, AudioUnitScope scope,
                       AudioUnitElement element) {
  EXPECT_EQ(scope, uint32_t(kAudioUnitScope_Global));
  EXPECT_EQ(element, 0u);
  static_cast<tagAnnouncements*>(user)->ids.push_back(id);
}

using vxtest::CTestPanel;

// The messages the main thread delivered to the panel, in order.
std::vector<uint32_t> messagesOf(const CTestPanel* panel) {
  std::vector<uint32_t> messages;
  for (const std::vector<uint64_t>& m : panel->m_received) messages.push_back(uint32_t(m[0]));
  return messages;
}

// Parameter 0 set to exactly the marker announces the present preset (presets list first) and raises no
// dirty flag; the floats beside it are ordinary values: flag raised, the open editor told once per call.
TEST(VexanoParams_Set, MarkerAnnouncesThePresetAndOtherValuesRaiseTheDirtyFlag) {
  struct Case {
    AudioUnitParameterID id;
    float value;
    std::vector<AudioUnitPropertyID> announced;
    bool dirty;
  };
  const float marker = kProgramChangedFromEditor;
  const Case cases[] = {
      {0, marker, {kAudioUnitProperty_FactoryPresets, kAudioUnitProperty_PresentPreset}, false},
      {0, std::nextafter(marker, 1.0f), {}, true},
      {0, std::nextafter(marker, 0.0f), {}, true},
      {0, std::nanf(""), {}, true},
      {19, marker, {}, true},
      {94, 0.25f, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "id " << c.id << " value " << c.value);
    CTestUnit t;
    CVexanotron* engine = t.engine();
    vx::Ref<CTestPanel> panel = vx::adopt(new CTestPanel());
    engine->m_hParamsWnd.store(panel.get());
    tagAnnouncements heard;
    for (AudioUnitPropertyID id : {kAudioUnitProperty_FactoryPresets, kAudioUnitProperty_PresentPreset})
      ASSERT_EQ(AudioUnitAddPropertyListener(t.m_unit, id, &onPropertyChanged, &heard), noErr);
    const int storedBefore = storedValue(t, int(c.id));
    ASSERT_EQ(AudioUnitSetParameter(t.m_unit, c.id, kAudioUnitScope_Global, 0, c.value, 0), noErr);
    EXPECT_EQ(storedValue(t, int(c.id)),
              c.dirty ? CVexanotron::valVst2Syn(int(c.id), c.value, kPatchVersionCurrent) : storedBefore)
        << "the marker is not a value";
    EXPECT_EQ(heard.ids, c.announced);
    for (int id = 0; id < CVexanotron::kParamIdCount; ++id)
      ASSERT_EQ(engine->m_bParamDirty[id].load(), c.dirty && id == int(c.id) ? 1 : 0) << id;
    vxtest::pumpPending();
    EXPECT_EQ(messagesOf(panel.get()),
              c.dirty ? std::vector<uint32_t>{WM_APP_PARAMS_DIRTY} : std::vector<uint32_t>{});
    engine->m_hParamsWnd.store(nullptr);
  }
}

// Host values worked out by hand from the mapping: what the current sound stores and what the host reads
// back; a value below 0 saturates at 0 like any value outside the declared 0..1.
TEST(VexanoParams_Value, HostValuesLandInTheCurrentSoundAndComeBackMapped) {
  struct Case {
    AudioUnitParameterID id;
    float set;
    int stored;
    float read;
  };
  const Case cases[] = {
      {5, 0.5f, 64, 0.50390625f},                        // continuous: the centre of the value's 1/128 band
      {19, 1.0f, 127, 0.99609375f},                      //
      {19, -0.1f, 0, 0.00390625f},                       //
      {0, 0.5f, 2, 0.625f},                              // osc1 shape: fixed points
      {1, 1.0f, 4, 0.875f},                              // osc2 shape
      {4, 0.5f, 1, 0.75f},                               // a switch: 0.5 is on
      {4, 0.49f, 0, 0.25f},                              //
      {9, 0.5f, 0, float(24.0f / 49 + 1.0 / 98)},        // key shift -24..24
      {42, 0.4f, 5, 0.4f},                               // LFO type: 5 sits between 1 and 2
      {64, 0.875f, 4, 0.875f},                           // chorus type
      {86, 45058.0f / 65536, 0xB001, 45058.0f / 65536},  // a controller source
      {87, 0.0f, -1, 0.0f},                              // no target
      {93, 0.5f, 5, float(3.0f / 7 + 1.0 / 14)},         // unison voices 2..8
      {94, 0.5f, 17, 16 * 0.03125f + 0.015625f},         // polyphony, unnamed but settable
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "id " << c.id << " set " << c.set);
    CTestUnit t;
    setParam(t, c.id, c.set);
    EXPECT_EQ(storedValue(t, int(c.id)), c.stored);
    EXPECT_EQ(getParam(t, c.id), c.read);
  }
}

// Every engine value of every id, offered as the host value the mapping gives it, is stored as that
// value and read back as the same host value; a host value between two points reads back as its point.
TEST(VexanoParams_Value, EveryIdRoundTripsThroughTheCurrentSound) {
  CTestUnit t;
  for (int id = 0; id < kSoundParamCount; ++id) {
    for (int v : engineValues(id)) {
      SCOPED_TRACE(testing::Message() << "id " << id << " value " << v);
      const float host = CVexanotron::valSyn2Vst(id, v, kPatchVersionCurrent);
      setParam(t, AudioUnitParameterID(id), host);
      const int canonical = id == 64 && v == 3 ? 4 : v;  // chorus type 3 shares the point of 4
      ASSERT_EQ(storedValue(t, id), canonical);
      ASSERT_EQ(getParam(t, AudioUnitParameterID(id)), host);
    }
    for (float host : {0.0f, 0.3f, 0.61f, 1.0f}) {
      SCOPED_TRACE(testing::Message() << "id " << id << " host " << host);
      setParam(t, AudioUnitParameterID(id), host);
      const int v = CVexanotron::valVst2Syn(id, host, kPatchVersionCurrent);
      ASSERT_EQ(storedValue(t, id), v);
      ASSERT_EQ(getParam(t, AudioUnitParameterID(id)), CVexanotron::valSyn2Vst(id, v, kPatchVersionCurrent));
    }
  }
}

// Whatever float a host sends, the sound stores a value of the parameter's mapping and the host reads
// back a value within the 0..1 the parameter info declares; NaN and values above 1 saturate at the top.
TEST(VexanoParams_Value, OddHostValuesSaturateAtBothEnds) {
  const float inf = std::numeric_limits<float>::infinity();
  const float odd[] = {
      -inf, -1e30f, -1.0f, -0.0f, 1e-30f, 1.0f, 1.5f, inf, std::numeric_limits<float>::quiet_NaN()};
  CTestUnit t;
  for (int id = 0; id < kSoundParamCount; ++id) {
    if (id == 94) continue;  // polyphony is read-only
    for (float f : odd) {
      SCOPED_TRACE(testing::Message() << "id " << id << " host " << f);
      setParam(t, AudioUnitParameterID(id), f);
      const float read = getParam(t, AudioUnitParameterID(id));
      EXPECT_GE(read, 0.0f);
      EXPECT_LE(read, 1.0f);
      const float end = f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;  // NaN stays NaN
      EXPECT_EQ(storedValue(t, id), CVexanotron::valVst2Syn(id, end, kPatchVersionCurrent));
    }
  }
}

// A stored value outside its parameter's range (the initial sound's 128 for id 21, a restored chunk or
// an old patch holding anything) is read by the host as the engine applies it, clamped, and stays in the
// sound as it was, so that states and patches keep what they read.
TEST(VexanoParams_Value, StoredValuesOutsideTheirRangeReadBackClamped) {
  CTestUnit t;
  EXPECT_EQ(storedValue(t, 21), 128);
  EXPECT_EQ(getParam(t, 21), 0.99609375f);
  EXPECT_EQ(storedValue(t, 21), 128);

  const int extremes[] = {INT_MIN, -1000, -2, 1000, 70000, INT_MAX};
  for (int id = 0; id < kSoundParamCount; ++id) {
    for (int v : extremes) {
      SCOPED_TRACE(testing::Message() << "id " << id << " stored " << v);
      {
        CVexanotron* engine = t.engine();
        std::lock_guard<CEngineLock> hold(engine->m_lock);
        engine->getCurrentSound()->setParamVal(id, v);
      }
      const float read = getParam(t, AudioUnitParameterID(id));
      EXPECT_GE(read, 0.0f);
      EXPECT_LE(read, 1.0f);
      EXPECT_EQ(storedValue(t, id), v);
    }
  }
  CVexanotron* engine = t.engine();
  {
    std::lock_guard<CEngineLock> hold(engine->m_lock);
    engine->getCurrentSound()->setParamVal(19, INT_MIN);
  }
  EXPECT_EQ(getParam(t, 19), 0.00390625f) << "applied as 0, the bottom of the cutoff's range";
}

// A held note measured before and after one host set: the amplifier gain lowers the level, the filter
// cutoff takes the upper harmonics away, the key shift moves the pitch an octave up.
TEST(VexanoParams_Value, HostSetChangesTheRenderedSound) {
  constexpr double kFs = 48000;
  constexpr int kTake = 9600;
  enum Measure { kLevel, kBrightness, kPitch };
  struct Case {
    AudioUnitParameterID id;
    float before, after;
    Measure measure;
    double lo, hi;  // bounds of after / before
  };
  const Case cases[] = {
      {29, 1.0f, 0.25f, kLevel, 0.05, 0.1},  // gain 32 of 127: 2048^((32/127)^0.3) / 2048, about -22 dB
      {19, 1.0f, 0.1f, kBrightness, 0.0, 0.3},
      {9, 0.5f, CVexanotron::valSyn2Vst(9, 12, kPatchVersionCurrent), kPitch, 1.99, 2.01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "id " << c.id);
    CTestUnit t(kFs);
    // Oscillator 1 alone through the filter, nothing moving it and nothing behind it.
    for (AudioUnitParameterID off : {5u, 57u, 58u, 65u, 66u, 77u}) setParam(t, off, 0.0f);
    setParam(t, 21, CVexanotron::valSyn2Vst(21, 63, kPatchVersionCurrent));  // no filter envelope
    setParam(t, c.id, c.before);
    ASSERT_EQ(t.midi(0x90, 57, 100, 0), noErr);
    auto measure = [&](size_t at) {
      if (c.measure == kLevel) return autest::rms(t.m_left, at, kTake);
      if (c.measure == kPitch) return autest::strongestFrequency(t.m_left, at, kTake, kFs, 100, 1000);
      std::vector<float> slope(kTake);
      for (int k = 0; k < kTake; ++k) slope[k] = t.m_left[at + k + 1] - t.m_left[at + k];
      return autest::rms(slope, 0, kTake) / autest::rms(t.m_left, at, kTake);
    };
    for (int i = 0; i < 40; ++i) ASSERT_EQ(t.render(480), noErr);
    const double before = measure(t.m_left.size() - kTake - 1);
    setParam(t, c.id, c.after);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(t.render(480), noErr);
    const double after = measure(t.m_left.size() - kTake - 1);
    ASSERT_GT(before, 0.0);
    EXPECT_GE(after / before, c.lo) << before << " -> " << after;
    EXPECT_LE(after / before, c.hi) << before << " -> " << after;
  }
}

// A set made while another thread holds the engine (as the render call does for its block) returns
// without waiting; the value is not applied yet, and the next holder of the lock applies it first: a
// read of the parameter, a render or a save. Only then is the dirty flag raised and the editor told.
TEST(VexanoParams_Value, SetWhileTheEngineIsHeldWaitsInTheMailbox) {
  enum Next { kRead, kRender, kSave };
  for (Next next : {kRead, kRender, kSave}) {
    SCOPED_TRACE(next);
    CTestUnit t;
    CVexanotron* engine = t.engine();
    vx::Ref<CTestPanel> panel = vx::adopt(new CTestPanel());
    engine->m_hParamsWnd.store(panel.get());
    std::mutex m;
    std::condition_variable cv;
    bool held = false, setDone = false, timedOut = false;
    std::thread holder([&] {
      std::lock_guard<CEngineLock> engineHold(engine->m_lock);
      std::unique_lock<std::mutex> lk(m);
      held = true;
      cv.notify_all();
      // Bounded, so that a set which waits for the lock fails the test instead of hanging it.
      timedOut = !cv.wait_for(lk, std::chrono::seconds(20), [&] { return setDone; });
    });
    {
      std::unique_lock<std::mutex> lk(m);
      cv.wait(lk, [&] { return held; });
    }
    setParam(t, 19, 0.25f);
    setParam(t, 20, 0.75f);
    setParam(t, 19, 0.125f);  // the later value of a mailbox wins
    EXPECT_EQ(engine->m_bParamDirty[19].load(), 0);
    {
      std::lock_guard<std::mutex> lk(m);
      setDone = true;
    }
    cv.notify_all();
    holder.join();
    EXPECT_FALSE(timedOut) << "the set waited for the engine";
    EXPECT_NE(engine->getCurrentSound()->getParamVal(19), 16) << "applied while the engine was held";

    if (next == kRead) {
      EXPECT_EQ(getParam(t, 19), 16 / 128.0f + 1 / 256.0f);
    } else if (next == kRender) {
      ASSERT_EQ(t.render(64), noErr);
    } else {
      VXPlistRef state = nullptr;
      uint32_t size = sizeof state;
      ASSERT_EQ(AudioUnitGetProperty(t.m_unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                     &state, &size),
                noErr);
      VXPlistRelease(state);
    }
    EXPECT_EQ(storedValue(t, 19), 16);
    EXPECT_EQ(storedValue(t, 20), 96);
    EXPECT_EQ(engine->m_bParamDirty[19].load(), 1);
    EXPECT_EQ(engine->m_bParamDirty[20].load(), 1);
    vxtest::pumpPending();
    EXPECT_EQ(messagesOf(panel.get()), std::vector<uint32_t>{WM_APP_PARAMS_DIRTY}) << "one notice for both";
    engine->m_hParamsWnd.store(nullptr);
  }
}

// Holds the engine's lock on another thread, as the render call does for its block, until released.
class CEngineHeld {
 public:
  explicit CEngineHeld(CVexanotron* engine)
      : m_thread([this, engine] {
          std::lock_guard<CEngineLock> hold(engine->m_lock);
          m_held.count_down();
          m_release.wait();
        }) {
    m_held.wait();
  }
  ~CEngineHeld() { release(); }
  void release() {
    if (!m_thread.joinable()) return;
    m_release.count_down();
    m_thread.join();
  }

 private:
  std::latch m_held{1}, m_release{1};
  std::thread m_thread;
};

// Host values left in the mailboxes while the engine is held, then a panel edit of one of them made the
// way the editor makes it (the engine's lock, then setSoundParam): the editor's taking of the lock
// applies the mail first, so the panel's value is the later one and stays, through the next read, render
// or save; the other mailed value stands too, and the host reads the panel's value back.
TEST(VexanoParams_Value, PanelEditAfterAMailedValueWins) {
  enum Next { kRead, kRender, kSave };
  constexpr int kPanelValue = 100;
  for (Next next : {kRead, kRender, kSave}) {
    SCOPED_TRACE(next);
    CTestUnit t;
    CVexanotron* engine = t.engine();
    CEngineHeld held(engine);
    setParam(t, 19, 0.25f);
    setParam(t, 20, 0.75f);
    held.release();
    {
      std::lock_guard<CEngineLock> hold(engine->m_lock);
      engine->setSoundParam(19, kPanelValue, 0);
    }
    if (next == kRender) {
      ASSERT_EQ(t.render(64), noErr);
    } else if (next == kSave) {
      VXPlistRelease(autest::saveState(t.m_unit));
    }
    EXPECT_EQ(getParam(t, 19), CVexanotron::valSyn2Vst(19, kPanelValue, kPatchVersionCurrent));
    EXPECT_EQ(storedValue(t, 19), kPanelValue);
    EXPECT_EQ(storedValue(t, 20), 96);
  }
}

// Many sets before the main thread looks: the notices coalesce, at least one arrives after the last set,
// and every parameter set is flagged.
TEST(VexanoParams_Set, NoticesCoalesceAndOneFollowsTheLastSet) {
  CTestUnit t;
  CVexanotron* engine = t.engine();
  vx::Ref<CTestPanel> panel = vx::adopt(new CTestPanel());
  engine->m_hParamsWnd.store(panel.get());
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    for (AudioUnitParameterID id = 10; id < 30; ++id) setParam(t, id, float(round) / 4);
    for (AudioUnitParameterID id = 10; id < 30; ++id) EXPECT_EQ(engine->m_bParamDirty[id].exchange(0), 1);
    panel->m_received.clear();
    vxtest::pumpPending();
    const std::vector<uint32_t> messages = messagesOf(panel.get());
    ASSERT_GE(messages.size(), 1u);
    EXPECT_LE(messages.size(), 20u);
    for (uint32_t message : messages) EXPECT_EQ(message, uint32_t(WM_APP_PARAMS_DIRTY));
  }
  engine->m_hParamsWnd.store(nullptr);
}

TEST(VexanoParams_Set, IdsPastTheSoundParametersAndOtherScopesGoToTheKit) {
  struct Case {
    AudioUnitParameterID id;
    AudioUnitScope scope;
    AudioUnitElement element;
    OSStatus set;
  };
  const Case cases[] = {
      {99, kAudioUnitScope_Global, 0, noErr},
      {5, kAudioUnitScope_Output, 0, noErr},
      {5, kAudioUnitScope_Output, 1, kAudioUnitErr_InvalidElement},
      {5, kAudioUnitScope_Input, 0, kAudioUnitErr_InvalidElement},
      {5, 7, 0, kAudioUnitErr_InvalidScope},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "id " << c.id << " scope " << c.scope);
    CTestUnit t;
    float value = -1;
    EXPECT_EQ(AudioUnitGetParameter(t.m_unit, c.id, c.scope, c.element, &value),
              c.set == noErr ? kAudioUnitErr_InvalidParameter : c.set)
        << "unknown before it is set";
    EXPECT_EQ(AudioUnitSetParameter(t.m_unit, c.id, c.scope, c.element, 0.75f, 0), c.set);
    if (c.set != noErr) continue;
    ASSERT_EQ(AudioUnitGetParameter(t.m_unit, c.id, c.scope, c.element, &value), noErr);
    EXPECT_EQ(value, 0.75f);
    for (int id = 0; id < CVexanotron::kParamIdCount; ++id)
      ASSERT_EQ(t.engine()->m_bParamDirty[id].load(), 0);
  }
}

TEST(VexanoParams_Version, VersionIsOnePointZero) {
  CTestUnit t;
  uint32_t version = 0;
  ASSERT_EQ(AudioComponentInstanceGetVersion(t.m_unit, &version), noErr);
  EXPECT_EQ(version, 0x10000u);
}

}  // namespace
