// The editor's location as the host asks for it, with an editor bundle in place: a copy of the component
// bundle carrying an editor bundle folder among its resources names that folder and the view factory
// class; the icon is the editor bundle's picture once that bundle is loaded, and none while it is not
// loaded or lacks the picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "audiounit/VexanoHandoff.h"
#include "platform/audiounit/bundle.h"
#include "tests/audiounit/support/au_host.h"
#include "tests/support/test_env.h"

namespace {

VXPlistRef iconOf(AudioUnit unit, OSStatus* status) {
  VXPlistRef icon = nullptr;
  uint32_t size = sizeof icon;
  *status =
      AudioUnitGetProperty(unit, kAudioUnitProperty_IconLocation, kAudioUnitScope_Global, 0, &icon, &size);
  return icon;
}

TEST(VexanoEditorBundle, ViewNamesTheCarriedEditorBundleAndTheIconComesFromIt) {
  const std::string root = vxtest::makeTempDir("component");
  const std::string component = root + "/VexanoAudioUnit.component";
  autest::copyTree(autest::componentPath(), component);
  const std::string resources = std::filesystem::canonical(component).string() + "/Contents/Resources/";
  const std::string editor = resources + "VexanoCocoaViewFactory.bundle";
  std::filesystem::remove_all(editor);  // in its place an editor bundle without its picture
  std::filesystem::create_directories(editor + "/Contents/Resources");
  autest::writeInfoPlist(editor, std::string("<dict><key>CFBundleIdentifier</key><string>") +
                                     kVexanoEditorBundleId + "</string></dict>");

  AudioComponent loaded = nullptr;
  ASSERT_EQ(AudioComponentLoadBundle(component.c_str(), &loaded), noErr);
  autest::CTestUnit t(48000.0, loaded);
  AudioUnitCocoaViewInfo view{};
  uint32_t size = sizeof view;
  ASSERT_EQ(
      AudioUnitGetProperty(t.m_unit, kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, &view, &size),
      noErr);
  EXPECT_EQ(size, 16u);
  EXPECT_EQ(std::string(VXPlistGetString(view.bundleLocation)), editor);
  EXPECT_STREQ(VXPlistGetString(view.className), "VexanoCocoaViewFactory");
  VXPlistRelease(view.bundleLocation);
  VXPlistRelease(view.className);

  OSStatus status;
  EXPECT_EQ(iconOf(t.m_unit, &status), nullptr) << "the editor bundle is not loaded";
  EXPECT_EQ(status, kAudioUnitErr_InvalidProperty);
  // The host loads the editor bundle from where the view property says it is.
  VXBundleRef editorBundle = nullptr;
  VXPlistRef where = VXBundleCopyResourceURL(VXBundleGetWithIdentifier(kVexanoComponentBundleId),
                                             "VexanoCocoaViewFactory", "bundle");
  ASSERT_EQ(VXBundleLoad(VXPlistGetString(where), &editorBundle), noErr);
  VXPlistRelease(where);
  EXPECT_EQ(iconOf(t.m_unit, &status), nullptr) << "no picture in it yet";
  vxtest::writeFile(editor + "/Contents/Resources/vx_07.png", "picture");
  VXPlistRef icon = iconOf(t.m_unit, &status);
  ASSERT_EQ(status, noErr);
  EXPECT_EQ(std::string(VXPlistGetString(icon)), editor + "/Contents/Resources/vx_07.png");
  VXPlistRelease(icon);
}

}  // namespace
