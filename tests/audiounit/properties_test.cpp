// The component's properties and state through the plug-in interface: the engine handoff (size, scope,
// the caller's room respected), the editor view and icon while no editor bundle is present, the stream
// format and the rate the engine is given, the saved-state dictionary and its restore, the present
// preset, and the frame limit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "audiounit/VexanoHandoff.h"
#include "tests/audiounit/support/au_host.h"
#include "tests/support/test_env.h"
#include "tonekit/vexano.h"
#include "tonekit/vxg.h"

namespace {

using autest::CTestUnit;

TEST(VexanoProperties_Handoff, SixteenReadOnlyBytesInTheGlobalScopeOnly) {
  // One status serves for the info call; only the global row, which expects noErr, goes on to the
  // read and the write.
  struct Case {
    AudioUnitScope scope;
    OSStatus status;
  };
  const Case cases[] = {
      {kAudioUnitScope_Global, noErr},
      {kAudioUnitScope_Input, kAudioUnitErr_InvalidProperty},
      {kAudioUnitScope_Output, kAudioUnitErr_InvalidProperty},
  };
  CTestUnit t;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scope);
    // Both start at values the checks below reject, so a call that reports success without filling
    // them in fails the test.
    uint32_t size = 0;
    int writable = 1;
    ASSERT_EQ(AudioUnitGetPropertyInfo(t.m_unit, kEngineHandoffProperty, c.scope, 0, &size, &writable),
              c.status);
    if (c.status != noErr) continue;
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(writable, 0);
    // Any element: it is not examined.
    EngineHandoff handoff{};
    // The size goes in as the room the caller offers and comes out as the bytes delivered, so it
    // is set again before the read.
    size = sizeof handoff;
    ASSERT_EQ(AudioUnitGetProperty(t.m_unit, kEngineHandoffProperty, c.scope, 3, &handoff, &size), noErr);
    EXPECT_EQ(size, 16u);
    ASSERT_NE(handoff.engine, nullptr);
    ASSERT_NE(handoff.shared, nullptr);
    EXPECT_EQ(handoff.engine->m_nSamplingFreq, 48000) << "the live engine";
    // The bytes just read are handed straight back at their proper size, so the refusal comes from
    // the property being read-only and not from a bad value or length.
    EXPECT_EQ(AudioUnitSetProperty(t.m_unit, kEngineHandoffProperty, c.scope, 0, &handoff, sizeof handoff),
              kAudioUnitErr_PropertyNotWritable);
  }
}

// A caller's buffer too small for a property is refused and left as it was.
TEST(VexanoProperties_Handoff, TooSmallABufferIsRefusedUntouched) {
  CTestUnit t;
  struct Case {
    AudioUnitPropertyID id;
    AudioUnitScope scope;
    uint32_t room;
  };
  // Each room falls short of its property: 15 is one byte less than the 16 of the handoff, 12 cuts
  // the stream description short, and 98 * 4 = 392 bytes hold 98 four-byte parameter ids, fewer
  // than the list has.
  const Case cases[] = {
      {kEngineHandoffProperty, kAudioUnitScope_Global, 8},
      {kEngineHandoffProperty, kAudioUnitScope_Global, 15},
      {kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 12},
      {kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 98 * 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "property " << c.id << " room " << c.room);
    // The buffer is larger than the largest room, 392, so bytes written past the offered room also
    // disturb the fill pattern and are seen.
    unsigned char buffer[512];
    memset(buffer, 0xA5, sizeof buffer);
    uint32_t size = c.room;
    EXPECT_EQ(AudioUnitGetProperty(t.m_unit, c.id, c.scope, 0, buffer, &size), kAudio_ParamError);
    EXPECT_EQ(size, c.room);
    for (unsigned char b : buffer) ASSERT_EQ(b, 0xA5);
    // Starting from 0, the size can only come from the call. That it exceeds the room confirms
    // that the refusal above was for lack of space, so a shorter parameter list would show up
    // here.
    size = 0;
    EXPECT_EQ(AudioUnitGetProperty(t.m_unit, c.id, c.scope, 0, nullptr, &size), noErr) << "a size query";
    EXPECT_GT(size, c.room);
  }
}

// With no editor bundle among the component's resources (none is built yet), the view property is
// listed but cannot be had, and there is no icon.
TEST(VexanoProperties_Editor, WithoutTheEditorBundleTheViewFailsAndThereIsNoIcon) {
  // A copy of the component whose editor bundle is gone.
  const std::string component = vxtest::makeTempDir("bare") + "/VexanoAudioUnit.component";
  // The removal works on a copy, which leaves the component used by the other tests whole. It must
  // come before the bundle is loaded, and it does nothing if the folder is not there.
  autest::copyTree(autest::componentPath(), component);
  std::filesystem::remove_all(component + "/Contents/Resources/VexanoCocoaViewFactory.bundle");
  AudioComponent bare = nullptr;
  ASSERT_EQ(AudioComponentLoadBundle(component.c_str(), &bare), noErr);
  CTestUnit t(48000.0, bare);
  uint32_t size = 0;
  int writable = 1;
  ASSERT_EQ(AudioUnitGetPropertyInfo(t.m_unit, kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, &size,
                                     &writable),
            noErr);
  // Checked against the type and against the plain number, so a change in the structure's layout
  // is noticed even when both sides are built from the same header.
  EXPECT_EQ(size, sizeof(AudioUnitCocoaViewInfo));
  EXPECT_EQ(size, 16u);
  EXPECT_EQ(writable, 0);
  AudioUnitCocoaViewInfo view{};
  // The size still holds the 16 from the info call, so the read has enough room and fails for want
  // of the view alone. The icon differs: already its info call answers that there is no such
  // property.
  EXPECT_EQ(
      AudioUnitGetProperty(t.m_unit, kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, &view, &size),
      kAudioUnitErr_CannotDoInCurrentContext);
  EXPECT_EQ(AudioUnitGetPropertyInfo(t.m_unit, kAudioUnitProperty_IconLocation, kAudioUnitScope_Global, 0,
                                     &size, &writable),
            kAudioUnitErr_InvalidProperty);
}

TEST(VexanoProperties_Format, EngineTakesTheRateOnlyOfAFormatTheKitAccepts) {
  struct Case {
    const char* name;
    AudioUnitScope scope;
    double rate;
    uint32_t channels;
    uint32_t flags;
    OSStatus status;
    // The rate the engine must have after the attempt. It is a whole number while the format's
    // rate is a double: 44100.9 gives the engine 44100, and 0.5 would come down to 0.
    int engineRate;
  };
  constexpr uint32_t kPlanar =
      kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
  // The first row is the plain accepted format; the refused rows depart from it in rate, channel
  // count, flags or scope.
  const Case cases[] = {
      {"96 kHz", kAudioUnitScope_Output, 96000.0, 2, kPlanar, noErr, 96000},
      {"a fractional rate, truncated", kAudioUnitScope_Output, 44100.9, 2, kPlanar, noErr, 44100},
      {"below 1 Hz: refused, the engine keeps its rate", kAudioUnitScope_Output, 0.5, 2, kPlanar,
       kAudioUnitErr_FormatNotSupported, 48000},
      {"interleaved", kAudioUnitScope_Output, 96000.0, 2, kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked,
       kAudioUnitErr_FormatNotSupported, 48000},
      {"mono", kAudioUnitScope_Output, 96000.0, 1, kPlanar, kAudioUnitErr_FormatNotSupported, 48000},
      {"integer samples", kAudioUnitScope_Output, 96000.0, 2, kAudioFormatFlagIsNonInterleaved,
       kAudioUnitErr_FormatNotSupported, 48000},
      {"rate 0", kAudioUnitScope_Output, 0.0, 2, kPlanar, kAudioUnitErr_FormatNotSupported, 48000},
      {"a NaN rate", kAudioUnitScope_Output, std::nan(""), 2, kPlanar, kAudioUnitErr_FormatNotSupported,
       48000},
      {"an absurd rate", kAudioUnitScope_Output, 1e12, 2, kPlanar, kAudioUnitErr_FormatNotSupported, 48000},
      {"the input scope: no inputs", kAudioUnitScope_Input, 96000.0, 2, kPlanar, kAudioUnitErr_InvalidElement,
       48000},
      {"the global scope", kAudioUnitScope_Global, 96000.0, 2, kPlanar, kAudioUnitErr_InvalidScope, 48000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new unit for each row: with a shared one, the 96000 accepted in the first row would still
    // be set when later rows expect 48000.
    CTestUnit t;
    AudioStreamBasicDescription f{};
    uint32_t size = sizeof f;
    // The attempt starts from the unit's own output format, so the fields the table does not name
    // keep values the unit itself reported.
    ASSERT_EQ(
        AudioUnitGetProperty(t.m_unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &f, &size),
        noErr);
    const AudioStreamBasicDescription before = f;
    f.mSampleRate = c.rate;
    f.mChannelsPerFrame = c.channels;
    f.mFormatFlags = c.flags;
    EXPECT_EQ(AudioUnitSetProperty(t.m_unit, kAudioUnitProperty_StreamFormat, c.scope, 0, &f, sizeof f),
              c.status);
    EXPECT_EQ(t.engine()->m_nSamplingFreq, c.engineRate);
    AudioStreamBasicDescription now{};
    ASSERT_EQ(AudioUnitGetProperty(t.m_unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &now,
                                   &size),
              noErr);
    // The format gives back an accepted rate unchanged, so 44100.9 is expected here although the
    // engine runs at 44100. A refused row is compared with the earlier rate, which also keeps the
    // NaN out of the comparison, as NaN equals nothing.
    EXPECT_EQ(now.mSampleRate, c.status == noErr ? c.rate : before.mSampleRate);
  }
}

// The dictionary carries exactly the version, the component's codes, the chunk and (with a current
// sound) its name; the host can keep it as an XML property-list file and read it back.
TEST(VexanoProperties_State, SavedDictionaryCarriesTheCodesAndTheChunkAndSurvivesAFile) {
  CTestUnit t;
  // The expected codes are taken from the description of the component the unit was made from, not
  // written out a second time here.
  AudioComponentDescription desc{};
  ASSERT_EQ(AudioComponentGetDescription(AudioComponentInstanceGetComponent(t.m_unit), &desc), noErr);
  EXPECT_EQ(desc.componentType, OSType(kAudioUnitType_MusicDevice));
  VXPlistRef state = autest::saveState(t.m_unit);
  ASSERT_EQ(VXPlistGetKind(state), kVXPlistDictionary);
  const bool hasSound = t.engine()->getCurrentSound() != nullptr;
  // Five entries are the version, three codes and the data; the name makes the sixth.
  EXPECT_EQ(VXPlistDictionaryCount(state), hasSound ? 6u : 5u);
  // The codes are unsigned 32-bit values but are stored as signed ones. A code with its top bit
  // set, such as 0x80000000, would be stored as -2147483648, so the same cast is needed before
  // widening to 64 bits.
  struct {
    const char* key;
    int64_t value;
  } const codes[] = {{"version", 0},
                     {"type", int32_t(desc.componentType)},
                     {"subtype", int32_t(desc.componentSubType)},
                     {"manufacturer", int32_t(desc.componentManufacturer)}};
  for (const auto& c : codes) {
    // Values got from a dictionary are not released here; only the two dictionaries, state and
    // back, are, at the end.
    VXPlistRef v = VXPlistDictionaryGet(state, c.key);
    ASSERT_EQ(VXPlistGetKind(v), kVXPlistInteger) << c.key;
    EXPECT_EQ(VXPlistGetInteger(v), c.value) << c.key;
  }
  EXPECT_EQ(VXPlistGetKind(VXPlistDictionaryGet(state, "data")), kVXPlistData);
  if (hasSound) {
    EXPECT_EQ(VXPlistGetKind(VXPlistDictionaryGet(state, "name")), kVXPlistString);
  }

  const std::string file = vxtest::makeTempDir("state") + "/state.plist";
  ASSERT_EQ(VXPlistWriteXMLFile(state, file.c_str()), 0);
  VXPlistRef back = VXPlistReadXMLFile(file.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(VXPlistDictionaryCount(back), VXPlistDictionaryCount(state));
  for (const auto& c : codes)
    EXPECT_EQ(VXPlistGetInteger(VXPlistDictionaryGet(back, c.key)), c.value) << c.key;
  // The dictionary read from the file, not the one in memory, is restored, and into a unit that
  // did not save it.
  CTestUnit fresh;
  EXPECT_EQ(autest::restoreState(fresh.m_unit, back), noErr);
  VXPlistRelease(back);
  VXPlistRelease(state);
}

TEST(VexanoProperties_State, RestoreWithoutDataIsAnInvalidFileAndForeignBytesChangeNothing) {
  struct Case {
    const char* name;
    VXPlistRef data;  // null: no "data" entry
    OSStatus status;
  };
  const char foreign[] = "another instrument's bytes";
  // Two outcomes are told apart: an entry that is missing or of the wrong kind is an error, while
  // bytes of the right kind that hold no usable state are accepted without effect. Each row's
  // value is created here and released at the end of its turn.
  const Case cases[] = {
      {"no data", nullptr, kAudioUnitErr_InvalidFile},
      {"data that is a string", VXPlistCreateString("not bytes"), kAudioUnitErr_InvalidFile},
      {"data that is a number", VXPlistCreateInteger(2624), kAudioUnitErr_InvalidFile},
      {"another instrument's bytes", VXPlistCreateData(foreign, sizeof foreign), noErr},
      {"empty data", VXPlistCreateData(nullptr, 0), noErr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTestUnit t;
    VXPlistRef state = VXPlistCreateDictionary();
    VXPlistRef version = VXPlistCreateInteger(0);
    VXPlistDictionarySet(state, "version", version);
    // The dictionary keeps its own reference once the value is set, so the local one is given up
    // at once.
    VXPlistRelease(version);
    if (c.data) VXPlistDictionarySet(state, "data", c.data);
    VXPlistRef presetBefore = nullptr;
    AUPreset preset{};
    uint32_t size = sizeof preset;
    ASSERT_EQ(AudioUnitGetProperty(t.m_unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0,
                                   &preset, &size),
              noErr);
    // The second read overwrites the structure, so the first name is kept aside. Each read hands
    // over a reference to the name, and both are released below.
    presetBefore = preset.presetName;
    EXPECT_EQ(autest::restoreState(t.m_unit, state), c.status);
    ASSERT_EQ(AudioUnitGetProperty(t.m_unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0,
                                   &preset, &size),
              noErr);
    EXPECT_STREQ(VXPlistGetString(preset.presetName), VXPlistGetString(presetBefore)) << "the preset stays";
    VXPlistRelease(preset.presetName);
    VXPlistRelease(presetBefore);
    VXPlistRelease(state);
    VXPlistRelease(c.data);
  }
  CTestUnit t;
  VXPlistRef notADictionary = VXPlistCreateString("state");
  EXPECT_EQ(autest::restoreState(t.m_unit, notADictionary), kAudioUnitErr_InvalidFile);
  VXPlistRelease(notADictionary);
}

// The frame limit can be changed only while the unit is not initialised, within bounds; a longer
// block is refused.
TEST(VexanoProperties_Frames, FrameLimitHoldsForRenderAndChangesOnlyUninitialised) {
  // Given 0, the unit is left uninitialised, which the limit changes below depend on.
  CTestUnit t(0);
  // Nothing at all, one frame above 1048576, and the largest 32-bit value.
  for (uint32_t refused : {0u, (1u << 20) + 1, 0xFFFFFFFFu})
    EXPECT_EQ(AudioUnitSetProperty(t.m_unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global,
                                   0, &refused, sizeof refused),
              kAudioUnitErr_InvalidPropertyValue)
        << refused;
  uint32_t frames = 512;
  ASSERT_EQ(AudioUnitSetProperty(t.m_unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global,
                                 0, &frames, sizeof frames),
            noErr);
  std::vector<float> left(1024), right(1024);
  // 64 frames are well within the limit of 512, so only the missing initialisation can refuse this
  // block.
  EXPECT_EQ(t.renderInto(64, left.data(), right.data()), kAudioUnitErr_Uninitialized);
  ASSERT_EQ(AudioUnitInitialize(t.m_unit), noErr);
  // The limit itself is allowed: 512 frames render, 513 do not.
  EXPECT_EQ(t.renderInto(512, left.data(), right.data()), noErr);
  EXPECT_EQ(t.renderInto(513, left.data(), right.data()), kAudioUnitErr_TooManyFramesToProcess);
  // 1024 is within bounds, so the refusal is due to the unit being initialised, and its status
  // differs from the one for a bad value.
  frames = 1024;
  EXPECT_EQ(AudioUnitSetProperty(t.m_unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global,
                                 0, &frames, sizeof frames),
            kAudioUnitErr_CannotDoInCurrentContext);
  ASSERT_EQ(AudioUnitUninitialize(t.m_unit), noErr);
  EXPECT_EQ(t.renderInto(64, left.data(), right.data()), kAudioUnitErr_Uninitialized);
}

}  // namespace
