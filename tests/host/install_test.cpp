// cmake --install into a temporary prefix, which is then moved: the installed host, its libraries and
// its bundles carry RUNPATHs relative to themselves only, and the host finds its component by default
// and renders a song with nothing of the build folder on any path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "tests/host/support/host_run.h"
#include "tests/support/test_env.h"

using namespace hosttest;

namespace {

// What a command prints on standard output; empty when it cannot run.
std::string outputOf(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    pclose(pipe);
  }
  return out;
}

// The RUNPATH of an ELF file as readelf shows it; empty when it has none.
std::string runPathOf(const std::string& path) {
  const std::string dynamic = outputOf("readelf -d '" + path + "'");
  const size_t at = dynamic.find("Library runpath: [");
  if (at == std::string::npos) return "";
  const size_t from = at + 18;
  return dynamic.substr(from, dynamic.find(']', from) - from);
}

TEST(Host_Install, TheMovedPrefixRendersWithTheComponentItCarries) {
  const std::string staging = vxtest::makeTempDir("staging") + "/prefix";
  const std::string installed =
      outputOf("'" VX_CMAKE_COMMAND "' --install '" VX_BUILD_DIR "' --prefix '" + staging + "' 2>&1");
  ASSERT_TRUE(std::filesystem::is_regular_file(staging + "/bin/vexano-host")) << installed;
  // Moved away from where it was installed, so only paths relative to each file can hold.
  const std::string prefix = vxtest::makeTempDir("moved") + "/prefix";
  std::filesystem::rename(staging, prefix);

  const struct {
    const char* file;
    const char* runPath;
  } objects[] = {
      {"bin/vexano-host", "$ORIGIN/../lib"},
      {"lib/libvxappkit.so", "$ORIGIN"},
      {"lib/libvxplatform.so", ""},
      {"lib/VexanoAudioUnit.component/Contents/Linux/VexanoAudioUnit.so", "$ORIGIN/../../.."},
      {"lib/VexanoAudioUnit.component/Contents/Resources/VexanoCocoaViewFactory.bundle/Contents/Linux/"
       "VexanoCocoaViewFactory.so",
       "$ORIGIN/../../../../../.."},
  };
  for (const auto& o : objects) {
    SCOPED_TRACE(o.file);
    ASSERT_TRUE(std::filesystem::is_regular_file(prefix + "/" + o.file));
    EXPECT_EQ(runPathOf(prefix + "/" + o.file), o.runPath);
  }
  EXPECT_TRUE(
      std::filesystem::is_regular_file(prefix + "/lib/VexanoAudioUnit.component/Contents/Info.plist"));

  const std::string folder = vxtest::makeTempDir("installed");
  vxtest::writeFile(folder + "/song.mid", oneNoteFile(69, 0, 0.5));
  tagSpawn spawn;
  spawn.m_szProgram = prefix + "/bin/vexano-host";
  spawn.m_inChild = [] { unsetenv("LD_LIBRARY_PATH"); };
  tagRun run = runHost({"render", folder + "/song.mid", "-o", folder + "/out.wav", "--tail", "0.5"}, spawn);
  ASSERT_EQ(run.m_nExit, 0) << run.m_szErr;
  tagWave wave;
  ASSERT_TRUE(readWave(folder + "/out.wav", &wave));
  ASSERT_EQ(wave.m_left.size(), size_t(44100));
  EXPECT_NEAR(pitchOf(wave.m_left, 4410, 8192, 44100) / 440, 1.0, 0.015);
  EXPECT_GT(rmsOf(wave.m_left, 4410, 8192), 0.01);
  // The libraries the installed host loads are the prefix's, none from the build folder.
  const std::string maps = outputOf("ldd '" + prefix + "/bin/vexano-host'");
  EXPECT_EQ(maps.find(VX_BUILD_DIR), std::string::npos) << maps;
  EXPECT_NE(maps.find("libvxappkit.so => " + prefix + "/"), std::string::npos) << maps;
  EXPECT_NE(maps.find("libvxplatform.so => " + prefix + "/"), std::string::npos) << maps;
}

}  // namespace
