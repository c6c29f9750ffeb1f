// The component's parameters through the plug-in interface: the list, the info of each id and scope,
// the editor's program-change marker (announced as a present-preset change, not applied), the
// parameters a host sets raising the engine's dirty flags and telling the open editor, and the version.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audiounit/VexanoHandoff.h"
#include "platform/foundation/mainthread.h"
#include "services/winobj_au.h"
#include "tests/audiounit/support/au_host.h"
#include "tonekit/params/paramtable.h"
#include "tonekit/vexano.h"

namespace {

using autest::CTestUnit;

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

// The panel: counts what the main thread delivers to it.
class CTestPanel : public vx::Object, public IMessageReceiver {
 public:
  std::vector<uint32_t> m_messages;
  void recieveEvent(MSMessageParam* m) override { m_messages.push_back(m->message()); }
};

void drainMainThread() {
  while (vx::runMainLoopOnce(false)) {
  }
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
    ASSERT_EQ(AudioUnitSetParameter(t.m_unit, c.id, kAudioUnitScope_Global, 0, c.value, 0), noErr);
    EXPECT_EQ(heard.ids, c.announced);
    for (int id = 0; id < CVexanotron::kParamIdCount; ++id)
      ASSERT_EQ(engine->m_bParamDirty[id].load(), c.dirty && id == int(c.id) ? 1 : 0) << id;
    drainMainThread();
    EXPECT_EQ(panel->m_messages,
              c.dirty ? std::vector<uint32_t>{WM_APP_PARAMS_DIRTY} : std::vector<uint32_t>{});
    engine->m_hParamsWnd.store(nullptr);
  }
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
