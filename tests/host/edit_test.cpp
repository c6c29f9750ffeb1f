// vexano-host edit through the built host, component and editor bundle: the
// panel drawn into a PNG at the zoom setting, the state written when the editor
// closes and rendered again as it was, and without a display one line saying
// so.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>

#include "tests/host/support/host_run.h"
#include "tests/support/test_env.h"

using namespace hosttest;

namespace {

// Width and height from a PNG file's header; 0 x 0 when it is none.
std::pair<int, int> pngSize(const std::string& path) {
  const std::string bytes = vxtest::readFile(path);
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0 || bytes.compare(12, 4, "IHDR") != 0)
    return {0, 0};
  auto word = [&](size_t at) {
    return int((unsigned char)bytes[at]) << 24 | int((unsigned char)bytes[at + 1]) << 16 |
           int((unsigned char)bytes[at + 2]) << 8 | int((unsigned char)bytes[at + 3]);
  };
  return {word(16), word(20)};
}

std::vector<float> renderWith(const std::string& folder, const std::string& state) {
  std::vector<std::string> args = {"render", folder + "/song.mid", "-o", folder + "/out.wav"};
  if (!state.empty()) args.insert(args.end(), {"--state", state});
  tagRun run = runHost(args);
  EXPECT_EQ(run.m_nExit, 0) << run.m_szErr;
  tagWave wave;
  EXPECT_TRUE(readWave(folder + "/out.wav", &wave));
  return wave.m_left;
}

TEST(Host_Edit, TheSnapshotIsThePanelAndTheClosedEditorLeavesTheStateItWasGiven) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  // No accessibility bus under Xvfb: GTK's bridge to it would only leave its D-Bus buffers behind.
  setenv("NO_AT_BRIDGE", "1", 0);
  const std::string folder = vxtest::makeTempDir("edit");
  vxtest::writeFile(folder + "/song.mid", oneNoteFile(57, 0.0, 0.5));
  // A darker sound than the initial one, as a saved state.
  tagRun dark = runHost({"state", "--set", "19=0.15", "-o", folder + "/dark.plist"});
  ASSERT_EQ(dark.m_nExit, 0) << dark.m_szErr;

  const struct {
    const char* scale;  // "coordinatesscale", null: absent
    int width, height;
  } cases[] = {{nullptr, 699, 510}, {"125", 582, 425}};
  for (auto c : cases) {
    SCOPED_TRACE(c.width);
    if (c.scale)
      vxtest::writeFile(std::string(getenv("XDG_CONFIG_HOME")) + "/com.vexano.synth.plist",
                        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist "
                                    "version=\"1.0\"><dict>"
                                    "<key>global</key><dict><key>coordinatesscale</key><string>") +
                            c.scale + "</string></dict></dict></plist>\n");
    std::filesystem::remove(folder + "/edited.plist");
    tagRun edit = runHost({"edit", "--state", folder + "/dark.plist", "--snapshot", folder + "/panel.png",
                           "-o", folder + "/edited.plist"});
    ASSERT_EQ(edit.m_nExit, 0) << edit.m_szErr;
    EXPECT_EQ(pngSize(folder + "/panel.png"), std::make_pair(c.width, c.height));
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/edited.plist"));
  }
  const std::vector<float> plain = renderWith(folder, "");
  const std::vector<float> given = renderWith(folder, folder + "/dark.plist");
  const std::vector<float> edited = renderWith(folder, folder + "/edited.plist");
  ASSERT_EQ(edited.size(), given.size());
  EXPECT_EQ(edited, given) << "the editor changed nothing it was not asked to";
  EXPECT_NE(edited, plain);
}

// Ctrl+C in the terminal, or a SIGTERM, closes the editor as its close button does: the state is still
// written, and the host says so.
TEST(Host_Edit, ASignalClosesTheWindowTitledVexanoAndTheStateIsWritten) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  setenv("NO_AT_BRIDGE", "1", 0);
  const std::string folder = vxtest::makeTempDir("signal");
  tagRun dark = runHost({"state", "--set", "19=0.15", "-o", folder + "/dark.plist"});
  ASSERT_EQ(dark.m_nExit, 0) << dark.m_szErr;
  const tagRun given = runHost({"params", "--state", folder + "/dark.plist"});
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    const std::string out = folder + "/edited" + std::to_string(signal) + ".plist";
    bool shown = false;
    const time_t giveUp = time(nullptr) + 120;  // a window that never shows still ends the run
    tagSpawn spawn;
    spawn.m_nSignal = signal;
    spawn.m_sendWhen = [&](int) {
      shown = hasWindowTitled("Vexano");
      return shown || time(nullptr) > giveUp;
    };
    tagRun edit = runHost({"edit", "--state", folder + "/dark.plist", "-o", out}, spawn);
    EXPECT_TRUE(shown) << "no window titled Vexano";
    EXPECT_EQ(edit.m_nExit, 0) << edit.m_szErr;
    EXPECT_EQ(edit.m_szErr, std::string("vexano-host: SIG") + sigabbrev_np(signal) +
                                ": closed the editor and wrote the state to " + out + "\n");
    const tagRun edited = runHost({"params", "--state", out});
    EXPECT_EQ(edited.m_nExit, 0) << edited.m_szErr;
    EXPECT_EQ(edited.m_szOut, given.m_szOut);
  }
}

TEST(Host_Edit, WithoutADisplayItSaysSoAndWritesNothing) {
  const std::string folder = vxtest::makeTempDir("nodisplay");
  const char* display = getenv("DISPLAY");
  const std::string kept = display ? display : "";
  setenv("DISPLAY", "", 1);
  tagRun edit = runHost({"edit", "-o", folder + "/state.plist"});
  if (display) setenv("DISPLAY", kept.c_str(), 1);
  EXPECT_EQ(edit.m_nExit, 1);
  EXPECT_NE(edit.m_szErr.find("display"), std::string::npos) << edit.m_szErr;
  EXPECT_FALSE(std::filesystem::exists(folder + "/state.plist"));
}

}  // namespace
