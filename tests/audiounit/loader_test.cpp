// Loading component bundles from their folders: what each broken bundle is reported as (made in a
// temporary folder, some with a copy of the real shared object), the real component found again by
// folder and by identifier, resource lookups that stay inside the bundle, and a component opened
// through its older single entry function working like the factory's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audiounit/VexanoHandoff.h"
#include "platform/audiounit/bundle.h"
#include "tests/audiounit/support/au_host.h"
#include "tests/support/test_env.h"

namespace {

using autest::writeInfoPlist;

// Starts with a slash because it is appended directly to the component's folder path. makeBundle
// copies this object under the name Lib.so, which is why the test bundles name their executable
// "Lib".
const char* const kRealLibrary = "/Contents/Linux/VexanoAudioUnit.so";

// An empty argument drops its key altogether rather than writing an empty value, so a case can
// lack exactly one entry: infoBody("x.nodesc", "Lib", "") has no AudioComponents key. Nothing is
// escaped, so the identifier and executable must be free of markup characters, while the component
// argument is itself markup, placed inside the one dictionary of the array.
std::string infoBody(const std::string& identifier, const std::string& executable,
                     const std::string& component) {
  std::string body = "<dict>\n";
  if (!identifier.empty()) body += "<key>CFBundleIdentifier</key><string>" + identifier + "</string>\n";
  if (!executable.empty()) body += "<key>CFBundleExecutable</key><string>" + executable + "</string>\n";
  if (!component.empty()) body += "<key>AudioComponents</key><array><dict>" + component + "</dict></array>\n";
  return body + "</dict>";
}

// Gives bare key and string pairs without an enclosing dictionary, so a caller can append a
// factoryFunction or entryFunction pair before infoBody wraps the whole. Only the type varies;
// passing "aum" gives the code that is one character short.
std::string codes(const std::string& type = "aumu") {
  return "<key>type</key><string>" + type +
         "</string><key>subtype</key><string>Test</string><key>manufacturer</key><string>Vxts</string>";
}

// A bundle folder with the given Info.plist body and, when `library` is set, a copy of the real shared
// object (or, for "text", a file that is no shared object) as Contents/Linux/Lib.so.
std::string makeBundle(const std::string& name, const std::string* body, const std::string& library) {
  // The bundle sits one level below the temporary folder, which leaves room beside it for a file
  // that is outside the bundle; the resource test puts outside.txt there.
  std::string bundle = vxtest::makeTempDir(name) + "/" + name + ".component";
  std::filesystem::create_directories(bundle + "/Contents/Linux");
  if (body) writeInfoPlist(bundle, *body);
  // With any other value, such as the empty string, Contents/Linux stays empty, which serves the
  // missing executable case and the bundle that holds only resources.
  if (library == "copy")
    std::filesystem::copy_file(autest::componentPath() + kRealLibrary, bundle + "/Contents/Linux/Lib.so");
  else if (library == "text")
    vxtest::writeFile(bundle + "/Contents/Linux/Lib.so", "not a shared object");
  return bundle;
}

// The cases that fault Info.plist still ship a working copy of the shared object, so the expected
// status cannot be owed to a missing executable.
TEST(ComponentLoader_Errors, EachBrokenBundleIsReportedAndGivesNoComponent) {
  struct Case {
    const char* name;
    // When false, makeBundle gets a null body and writes no Info.plist at all; the body field is
    // then ignored.
    bool hasInfo;
    std::string body;
    std::string library;
    OSStatus status;
  };
  // Builds 201 dictionaries one inside the other, the outer one plus 200 from the loop. Every
  // opening tag has its closing tag, so the text is balanced and differs from the garbage case.
  std::string deep = "<dict><key>CFBundleIdentifier</key><string>x.deep</string><key>k</key>";
  for (int i = 0; i < 200; ++i) deep += "<dict><key>k</key>";
  deep += "<string>v</string>";
  for (int i = 0; i < 200; ++i) deep += "</dict>";
  deep += "</dict>";
  const std::string factory = "<key>factoryFunction</key><string>VexanoFactory</string>";
  const Case cases[] = {
      {"no Info.plist", false, "", "copy", kAudioComponentErr_BadInfoList},
      {"an Info.plist that is no property list", true, "<<<garbage", "copy", kAudioComponentErr_BadInfoList},
      {"a top value that is no dictionary", true, "<string>x</string>", "copy",
       kAudioComponentErr_BadInfoList},
      {"nested deeper than any Info.plist", true, deep, "copy", kAudioComponentErr_BadInfoList},
      {"no identifier", true, infoBody("", "Lib", codes() + factory), "copy", kAudioComponentErr_BadInfoList},
      {"an executable that climbs out of its folder", true,
       infoBody("x.climb", "../../Lib", codes() + factory), "copy", kAudioComponentErr_BadInfoList},
      {"an executable in a subfolder", true, infoBody("x.sub", "a/Lib", codes() + factory), "copy",
       kAudioComponentErr_BadInfoList},
      {"a missing executable", true, infoBody("x.missing", "Lib", codes() + factory), "",
       kAudioComponentErr_ExecutableNotFound},
      {"an executable that is no shared object", true, infoBody("x.text", "Lib", codes() + factory), "text",
       kAudioComponentErr_ExecutableNotFound},
      {"no component description", true, infoBody("x.nodesc", "Lib", ""), "copy",
       kAudioComponentErr_BadInfoList},
      {"a type code of three characters", true, infoBody("x.code", "Lib", codes("aum") + factory), "copy",
       kAudioComponentErr_BadInfoList},
      {"neither factory nor entry named", true, infoBody("x.none", "Lib", codes()), "copy",
       kAudioComponentErr_BadInfoList},
      {"a factory the executable lacks", true,
       infoBody("x.nofactory", "Lib", codes() + "<key>factoryFunction</key><string>NoSuchFactory</string>"),
       "copy", kAudioComponentErr_FactoryNotFound},
  };
  // Numbers the folders broken0, broken1 and so on, because the case names are sentences for the
  // trace and not folder names.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bundle = makeBundle("broken" + std::to_string(n++), c.hasInfo ? &c.body : nullptr, c.library);
    // A non-null start value shows that a failed load clears the output; starting from null, an
    // output left untouched would pass as well.
    AudioComponent component = reinterpret_cast<AudioComponent>(1);
    EXPECT_EQ(AudioComponentLoadBundle(bundle.c_str(), &component), c.status);
    EXPECT_EQ(component, nullptr);
  }
  AudioComponent component = nullptr;
  EXPECT_EQ(AudioComponentLoadBundle((vxtest::testRoot() + "/no such folder").c_str(), &component),
            kAudioComponentErr_BundleNotFound);
}

TEST(ComponentLoader_Real, FoundAgainByFolderAndIdentifierWithResourcesInsideTheBundle) {
  AudioComponent first = autest::loadComponent();
  ASSERT_NE(first, nullptr);
  // Another spelling of the same folder is the same component.
  std::string path = autest::componentPath();
  // Puts "/./" before the last path part, so /a/B.component becomes /a/./B.component: a different
  // string for the same folder. A match on the raw text would load a second component and fail the
  // pointer comparison.
  std::string other = std::filesystem::path(path).parent_path().string() + "/./" +
                      std::filesystem::path(path).filename().string();
  AudioComponent again = nullptr;
  ASSERT_EQ(AudioComponentLoadBundle(other.c_str(), &again), noErr);
  EXPECT_EQ(again, first);
  AudioComponentDescription desc{};
  ASSERT_EQ(AudioComponentGetDescription(first, &desc), noErr);
  EXPECT_EQ(desc.componentType, OSType(kAudioUnitType_MusicDevice));
  EXPECT_EQ(desc.componentSubType, VX_FOURCC('V', 'x', 'n', 'o'));

  VXBundleRef bundle = VXBundleGetWithIdentifier(kVexanoComponentBundleId);
  ASSERT_NE(bundle, nullptr);
  // The bundle reports its resolved path, so the expected one is resolved too; otherwise a
  // symbolic link on the way to the component would make the strings differ.
  EXPECT_EQ(std::string(VXBundleGetPath(bundle)), std::filesystem::canonical(path).string());
  EXPECT_NE(VXBundleGetFunction(bundle, "VexanoFactory"), nullptr);
  EXPECT_NE(VXBundleGetFunction(bundle, "VexanoEntry"), nullptr);
  for (const char* hidden : {"vxgArea", "vxg", "g_midiAssignParams"})
    EXPECT_EQ(VXBundleGetFunction(bundle, hidden), nullptr)
        << hidden << ": only the entry points are exported";
  EXPECT_EQ(VXBundleGetWithIdentifier("no.such.bundle"), nullptr);
}

// A bundle without an executable (as the editor's resources are found) gives paths of its own resources
// only: no name or type reaches outside its resource folder.
TEST(ComponentLoader_Resources, ResourceLookupsStayInsideTheBundle) {
  // Only the identifier is given. VXBundleLoad accepts that, whereas AudioComponentLoadBundle
  // refuses a bundle without a component description.
  const std::string body = infoBody("x.resources", "", "");
  std::string path = makeBundle("resources", &body, "");
  // A folder rather than a file, to show that a lookup finds both kinds.
  std::filesystem::create_directories(path + "/Contents/Resources/Editor.bundle");
  vxtest::writeFile(path + "/Contents/Resources/icon.png", "png");
  // Three steps up from Contents/Resources is the folder holding the bundle, so "../../../outside"
  // points at this existing file. A null result is therefore a refusal and not just a missing
  // file.
  vxtest::writeFile(path + "/../outside.txt", "x");
  VXBundleRef bundle = nullptr;
  ASSERT_EQ(VXBundleLoad(path.c_str(), &bundle), noErr);
  EXPECT_EQ(VXBundleGetWithIdentifier("x.resources"), bundle);
  EXPECT_EQ(VXBundleGetFunction(bundle, "VexanoFactory"), nullptr);
  struct Case {
    const char* name;
    // With a null type the name is taken whole: "icon.png" alone finds the same file as "icon"
    // with "png". Climbing is tried through the type as well as the name.
    const char* type;
    const char* found;  // below the resource folder; null: refused or missing
  };
  const Case cases[] = {
      {"icon", "png", "icon.png"},
      {"Editor", "bundle", "Editor.bundle"},
      {"icon.png", nullptr, "icon.png"},
      {"../../../outside", "txt", nullptr},
      {"../../../outside.txt", nullptr, nullptr},
      {"a/b", "png", nullptr},
      {"..", nullptr, nullptr},
      {"icon", "/../../Info.plist", nullptr},
      {"no such resource", "png", nullptr},
  };
  const std::string resources = std::filesystem::canonical(path).string() + "/Contents/Resources/";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The returned string object belongs to the caller, hence the release at the end of the loop;
    // a null result needs none.
    VXPlistRef url = VXBundleCopyResourceURL(bundle, c.name, c.type);
    if (!c.found) {
      EXPECT_EQ(url, nullptr);
      continue;
    }
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(std::string(VXPlistGetString(url)), resources + c.found);
    VXPlistRelease(url);
  }
}

// The component opened through its entry function (Info.plist naming it instead of the factory)
// initialises, lists its parameters, takes MIDI and renders as through the factory.
TEST(ComponentLoader_Entry, EntryFunctionServesEverySelector) {
  // The description names no factory, so opening the component has to go through VexanoEntry.
  const std::string body =
      infoBody("x.entry", "Lib", codes() + "<key>entryFunction</key><string>VexanoEntry</string>");
  std::string bundle = makeBundle("entry", &body, "copy");
  AudioComponent component = nullptr;
  ASSERT_EQ(AudioComponentLoadBundle(bundle.c_str(), &component), noErr);
  autest::CTestUnit t(44100.0, component);
  uint32_t version = 0;
  ASSERT_EQ(AudioComponentInstanceGetVersion(t.m_unit, &version), noErr);
  EXPECT_EQ(version, 0x10000u);
  uint32_t size = 0;
  ASSERT_EQ(AudioUnitGetPropertyInfo(t.m_unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0,
                                     &size, nullptr),
            noErr);
  // Ids 0 to 98 at four bytes each, 396 bytes.
  EXPECT_EQ(size, 99u * 4u);
  AudioUnitParameterInfo info{};
  // The variable still holds the 396 of the list query; on input it must give the room in info.
  size = sizeof info;
  // The element argument carries the parameter id here; 98 is the last one listed.
  ASSERT_EQ(AudioUnitGetProperty(t.m_unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, 98,
                                 &info, &size),
            noErr);
  EXPECT_STREQ(info.name, "delay tone");
  // The info call hands over a reference to the name string, which the caller must release.
  VXPlistRelease(info.cfNameString);
  float value = 0;
  // Id 120 lies past the listed parameters, so the value should come back without the engine's
  // mapping. 0.625 is exact in binary, which allows a comparison without tolerance.
  EXPECT_EQ(AudioUnitSetParameter(t.m_unit, 120, kAudioUnitScope_Global, 0, 0.625f, 0), noErr);
  ASSERT_EQ(AudioUnitGetParameter(t.m_unit, 120, kAudioUnitScope_Global, 0, &value), noErr);
  EXPECT_EQ(value, 0.625f) << "a float argument crosses the entry function intact";
  EXPECT_EQ(t.midi(0x90, 60, 100, 0), noErr);
  // The note is sent before the render, and the keys are looked at only after a block has been
  // rendered.
  ASSERT_EQ(t.render(512), noErr);
  EXPECT_EQ(autest::keysDown(t.engine()), std::vector<int>{60});
  uint32_t noteId = 0;
  // The call succeeds and returns a usable non-zero id, yet key 64 never joins the keys held down:
  // after the stop, only 60 from the MIDI note remains.
  EXPECT_EQ(MusicDeviceStartNote(t.m_unit, 0, 64.0f, 100.0f, 0, &noteId), noErr);
  EXPECT_NE(noteId, 0u);
  EXPECT_EQ(MusicDeviceStopNote(t.m_unit, 0, noteId, 0), noErr);
  EXPECT_EQ(autest::keysDown(t.engine()), std::vector<int>{60}) << "the note pool plays nothing";
}

}  // namespace
