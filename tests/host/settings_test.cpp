// The instrument's settings file as every command of the host reads it at its start: a file of many keys
// up to the store's bound, and one that begins with a byte-order mark, leave every command working with
// the bank folder the file names, and the file in its place.
#include <gtest/gtest.h>

#include <string>

#include "tests/host/support/host_run.h"
#include "tests/support/test_env.h"

using namespace hosttest;

namespace {

struct SettingsCase {
  const char* name;
  const char* mark;  // before the XML
  int fillerKeys;    // before the bank folder
};

void PrintTo(const SettingsCase& c, std::ostream* os) {
  *os << c.name;
}

class Host_Settings : public testing::TestWithParam<SettingsCase> {};

TEST_P(Host_Settings, LeaveEveryCommandWorking) {
  const SettingsCase& c = GetParam();
  const std::string bank = writeBankFolder({{"From The Settings", {}}});
  std::string filler;
  for (int i = 0; i < c.fillerKeys; ++i)
    filler += "<key>unused" + std::to_string(i) + "</key><string>x</string>\n";
  const std::string settings = std::string(c.mark) +
                               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                               "<key>global</key>\n<dict>\n" +
                               filler + "<key>bankfolder0</key><string>" + bank +
                               "</string>\n</dict>\n</dict>\n</plist>\n";
  ASSERT_LE(settings.size(), size_t(1) << 20) << "within the store's bound";
  vxtest::writeFile(settingsPath(), settings);
  const std::string folder = vxtest::makeTempDir("out");
  vxtest::writeFile(folder + "/song.mid", oneNoteFile(69, 0, 0.1));

  const tagRun params = runHost({"params"});
  EXPECT_EQ(params.m_nExit, 0) << params.m_szErr;
  EXPECT_NE(params.m_szOut.find("98  "), std::string::npos);
  const tagRun state = runHost({"state", "-o", folder + "/state.plist", "--program", "0:0"});
  EXPECT_EQ(state.m_nExit, 0) << state.m_szErr;
  EXPECT_NE(vxtest::readFile(folder + "/state.plist").find("<string>From The Settings</string>"),
            std::string::npos);
  const tagRun render =
      runHost({"render", folder + "/song.mid", "-o", folder + "/song.wav", "--program", "0:0"});
  EXPECT_EQ(render.m_nExit, 0) << render.m_szErr;
  EXPECT_EQ(vxtest::readFile(settingsPath() + ".damaged"), "");
  EXPECT_EQ(vxtest::readFile(settingsPath()), settings);
}

INSTANTIATE_TEST_SUITE_P(Files, Host_Settings,
                         testing::Values(SettingsCase{"ManyKeys", "", 24000},
                                         SettingsCase{"ByteOrderMark", "\xEF\xBB\xBF", 0},
                                         SettingsCase{"ManyKeysAfterAByteOrderMark", "\xEF\xBB\xBF", 24000}),
                         [](const testing::TestParamInfo<SettingsCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
