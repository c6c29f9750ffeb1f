// vexano-host edit through the built host, component and editor bundle: the
// panel drawn into a PNG at the zoom setting, the state written when the editor
// closes and rendered again as it was, and without a display one line saying
// so.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <thread>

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

// The panel's "write" and "opt" buttons at the default zoom of 150 %, from the window's top-left.
constexpr int kWriteX = 460, kWriteY = 458, kOptX = 460, kOptY = 485;

// Runs `vexano-host edit` with these arguments while drive, on a thread of its own, acts on the screen as
// a user or another program does and sends signals to the host's pid. drive starts once the panel is
// drawn, so that the window takes input and a destruction cuts no drawing short (GDK ends the program on
// the X error of one), however loaded the machine. A host that does not end within 30 s of drive's
// return is killed, so that a hang fails the test instead of stalling it.
tagRun driveEditor(const std::vector<std::string>& args, const std::function<void(int pid)>& drive) {
  std::atomic<int> pid{0};
  tagSpawn spawn;
  spawn.m_inChild = withCoreInputEvents;
  spawn.m_sendWhen = [&](int p) {
    pid = p;
    return false;
  };
  std::atomic<bool> ended{false};
  std::thread driver([&] {
    while (!pid) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    int w = 0, h = 0;
    const unsigned long window = waitForWindow("Vexano", 60).m_nId;
    if (window && !grabWhenDrawn(window, 60, &w, &h).empty()) drive(pid);
    for (int i = 0; i < 3000 && !ended; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!ended) kill(pid, SIGKILL);
  });
  tagRun run = runHost(args, spawn);
  ended = true;
  driver.join();
  return run;
}

class HostEditor : public testing::Test {
 protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    setenv("NO_AT_BRIDGE", "1", 0);
    std::filesystem::remove(settingsPath());  // the default zoom, which the button positions assume
    m_folder = vxtest::makeTempDir("editor");
    tagRun dark = runHost({"state", "--set", "19=0.15", "-o", m_folder + "/dark.plist"});
    ASSERT_EQ(dark.m_nExit, 0) << dark.m_szErr;
    m_given = runHost({"params", "--state", m_folder + "/dark.plist"}).m_szOut;
  }
  void TearDown() override { std::filesystem::remove(settingsPath()); }
  // The parameters of a saved state, as `vexano-host params` lists them.
  static std::string paramsOf(const std::string& state) {
    tagRun params = runHost({"params", "--state", state});
    EXPECT_EQ(params.m_nExit, 0) << params.m_szErr;
    return params.m_szOut;
  }
  std::string m_folder;
  std::string m_given;  // the parameters of dark.plist
};

// A signal while a dialog is up ends the dialog as Cancel does (the dialog, transient for the editor's
// window, goes at once), closes the editor and writes the state; the user's OK that follows, if the
// dialog is still there, must not reach a panel that has gone.
TEST_F(HostEditor, ASignalWithADialogOpenCancelsItClosesTheEditorAndWritesTheState) {
  const struct {
    const char* dialog;
    int x, y, signal;
  } cases[] = {{"Options", kOptX, kOptY, SIGINT}, {"Write Sound", kWriteX, kWriteY, SIGTERM}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dialog);
    const std::string out = m_folder + "/edited.plist";
    std::filesystem::remove(out);
    tagXWindow shown, afterSignal;
    unsigned long panel = 0;
    tagRun edit = driveEditor({"edit", "--state", m_folder + "/dark.plist", "-o", out}, [&](int pid) {
      panel = windowTitled("Vexano").m_nId;
      clickWindow(panel, c.x, c.y);
      shown = waitForWindow(c.dialog, 30);
      if (!shown.m_nId) return;
      kill(pid, c.signal);
      for (int i = 0; i < 1000 && (afterSignal = windowTitled(c.dialog)).m_nId; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (afterSignal.m_nId) typeKey(afterSignal.m_nId, "Return");
    });
    ASSERT_NE(shown.m_nId, 0u) << "no dialog came up\n" << edit.m_szErr;
    EXPECT_EQ(shown.m_nTransientFor, panel);
    EXPECT_EQ(afterSignal.m_nId, 0u) << "the dialog outlived the signal";
    EXPECT_EQ(edit.m_nExit, 0) << edit.m_szErr;
    const std::string said = std::string("vexano-host: SIG") + sigabbrev_np(c.signal) +
                             ": closed the editor and wrote the state to " + out + "\n";
    EXPECT_NE(edit.m_szErr.find(said), std::string::npos) << edit.m_szErr;
    EXPECT_EQ(edit.m_szErr.find("AddressSanitizer"), std::string::npos) << edit.m_szErr;
    EXPECT_EQ(paramsOf(out), m_given);
  }
}

// A second signal while the first is closing the editor ends the program at once, and the state file,
// which was not finished, is not there at all.
TEST_F(HostEditor, ASecondSignalEndsTheProgramAtOnceLeavingNoFile) {
  const std::string out = m_folder + "/edited.plist";
  tagRun edit = driveEditor({"edit", "--state", m_folder + "/dark.plist", "-o", out}, [&](int pid) {
    kill(pid, SIGINT);
    kill(pid, SIGTERM);
  });
  EXPECT_EQ(edit.m_nExit, 130) << edit.m_szErr;
  EXPECT_NE(edit.m_szErr.find("vexano-host: SIGTERM: stopped at once\n"), std::string::npos) << edit.m_szErr;
  EXPECT_EQ(vxtest::folderEntries(m_folder), std::vector<std::string>{"dark.plist"});
}

// Another program destroying the editor's window (`xdotool windowclose`) closes the editor as its close
// button does: the host ends at once and the state it writes restores the sound.
TEST_F(HostEditor, AWindowDestroyedFromOutsideEndsTheHostWithTheStateWritten) {
  const std::string out = m_folder + "/s.plist";
  std::chrono::steady_clock::time_point destroyed;
  tagRun edit = driveEditor({"edit", "--state", m_folder + "/dark.plist", "-o", out}, [&](int) {
    destroyed = std::chrono::steady_clock::now();
    destroyWindow(windowTitled("Vexano").m_nId);
  });
  const double endedAfter =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - destroyed).count();
  EXPECT_EQ(edit.m_nExit, 0) << edit.m_szErr;
  EXPECT_LT(endedAfter, 5.0);
  EXPECT_EQ(paramsOf(out), m_given);
}

// A new zoom chosen in the option dialog (Tab to the zoom, End: 250 %, Tab off it, Return: OK) gives the
// editor's window the panel's new size at once, with the whole panel in it, as a new opening at 250 %
// shows it.
TEST_F(HostEditor, ANewZoomShowsTheWholePanelAtItsNewSize) {
  tagXWindow zoomed;
  std::vector<uint32_t> afterZoom, reopened;
  int w = 0, h = 0;
  tagRun edit = driveEditor({"edit", "-o", m_folder + "/s.plist"}, [&](int pid) {
    clickWindow(windowTitled("Vexano").m_nId, kOptX, kOptY);
    const tagXWindow dialog = waitForWindow("Options", 30);
    for (const char* key : {"Tab", "End", "Tab", "Return"}) {
      typeKey(dialog.m_nId, key);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (int i = 0; i < 3000 && (zoomed = windowTitled("Vexano")).m_nWidth != 1165; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    afterZoom = grabWhenDrawn(zoomed.m_nId, 30, &w, &h);
    kill(pid, SIGINT);
  });
  EXPECT_EQ(edit.m_nExit, 0) << edit.m_szErr;
  EXPECT_EQ(zoomed.m_nWidth, 1165);
  EXPECT_EQ(zoomed.m_nHeight, 850);
  ASSERT_NE(vxtest::readFile(settingsPath()).find("<key>coordinatesscale</key>\n\t\t<string>250</string>"),
            std::string::npos);
  int w2 = 0, h2 = 0;
  tagRun again = driveEditor({"edit"}, [&](int pid) {
    reopened = grabWhenDrawn(windowTitled("Vexano").m_nId, 30, &w2, &h2);
    kill(pid, SIGINT);
  });
  EXPECT_EQ(again.m_nExit, 0) << again.m_szErr;
  ASSERT_EQ(std::make_pair(w, h), std::make_pair(1165, 850));
  ASSERT_EQ(std::make_pair(w2, h2), std::make_pair(1165, 850));
  size_t differ = 0;
  for (size_t i = 0; i < afterZoom.size(); ++i) differ += afterZoom[i] != reopened[i];
  EXPECT_LT(double(differ) / double(afterZoom.size()), 0.01) << differ << " pixels differ";
}

}  // namespace
