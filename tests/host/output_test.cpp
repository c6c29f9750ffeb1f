// Where the host's files land: through a symlink to its target, over a file keeping that file's mode, a new
// file with the umask's; never over a file the user may not write; nothing left behind when the host is
// killed; and a write that fails gives the system's reason alone.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/host/support/host_run.h"
#include "tests/support/test_env.h"

using namespace hosttest;

namespace {

// A writer of the host: the arguments that write OUT, and whether a file is what it writes.
struct WriterCase {
  const char* name;
  std::vector<std::string> args;  // "@" is the case's folder, which holds song.mid
  bool (*written)(const std::string& path);
};

void PrintTo(const WriterCase& c, std::ostream* os) {
  *os << c.name;
}

bool isStereoWave(const std::string& path) {
  tagWave wave;
  return readWave(path, &wave) && wave.m_nChannels == 2 && !wave.m_left.empty();
}

bool isSavedState(const std::string& path) {
  return vxtest::readFile(path).find("<key>data</key>") != std::string::npos;
}

std::vector<std::string> expanded(const std::vector<std::string>& args, const std::string& folder,
                                  const std::string& out) {
  std::vector<std::string> result;
  for (std::string a : args) {
    if (a == "OUT") a = out;
    for (size_t at; (at = a.find('@')) != std::string::npos;) a.replace(at, 1, folder);
    result.push_back(a);
  }
  return result;
}

mode_t modeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class Host_Output : public testing::TestWithParam<WriterCase> {
 protected:
  void SetUp() override {
    m_szFolder = vxtest::makeTempDir("output");
    vxtest::writeFile(m_szFolder + "/song.mid", oneNoteFile(69, 0, 0.1));
  }
  tagRun write(const std::string& out, const tagSpawn& spawn = {}) {
    return runHost(expanded(GetParam().args, m_szFolder, out), spawn);
  }
  std::string m_szFolder;
};

TEST_P(Host_Output, ASymlinkIsWrittenThroughToItsTargetAndStays) {
  const std::string target = m_szFolder + "/sub/target";
  std::filesystem::create_directories(m_szFolder + "/sub");
  vxtest::writeFile(target, "old bytes");
  std::filesystem::create_symlink("sub/target", m_szFolder + "/link");
  tagRun run = write(m_szFolder + "/link");
  ASSERT_EQ(run.m_nExit, 0) << run.m_szErr;
  EXPECT_TRUE(std::filesystem::is_symlink(m_szFolder + "/link"));
  EXPECT_TRUE(GetParam().written(target));
  EXPECT_EQ(vxtest::folderEntries(m_szFolder + "/sub"), std::vector<std::string>{"target"});
}

TEST_P(Host_Output, AReplacedFileKeepsItsModeAndANewOneTakesTheUmasks) {
  const struct {
    bool existing;
    mode_t mode;  // of the existing file
    mode_t mask;  // the host's umask
    mode_t want;
  } cases[] = {{true, 0640, 022, 0640}, {true, 0604, 077, 0604}, {false, 0, 027, 0640}, {false, 0, 0, 0666}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << "mode " << c.mode << " umask " << c.mask);
    const std::string out = m_szFolder + "/out";
    std::filesystem::remove(out);
    if (c.existing) {
      vxtest::writeFile(out, "old bytes");
      chmod(out.c_str(), c.mode);
    }
    tagSpawn spawn;
    spawn.m_inChild = [mask = c.mask] { umask(mask); };
    tagRun run = write(out, spawn);
    ASSERT_EQ(run.m_nExit, 0) << run.m_szErr;
    EXPECT_TRUE(GetParam().written(out));
    EXPECT_EQ(modeOf(out), c.want);
  }
}

// A file the user may not write is refused as the shell's ">" refuses it. Root may write any file, so
// as root the host runs as nobody, owner of the folder and the file.
TEST_P(Host_Output, AReadOnlyFileIsRefusedAndKept) {
  const std::string out = m_szFolder + "/readonly";
  vxtest::writeFile(out, "old bytes");
  chmod(out.c_str(), 0444);
  tagSpawn spawn;
  if (geteuid() == 0) {
    const passwd* nobody = getpwnam("nobody");
    if (!nobody) GTEST_SKIP() << "running as root without a user nobody to run the host as";
    // nobody reaches the folder through the test's private root.
    chmod(vxtest::testRoot().c_str(), 0711);
    chmod(std::filesystem::path(m_szFolder).parent_path().c_str(), 0711);
    for (const std::string& path : {m_szFolder, out, m_szFolder + "/song.mid"})
      ASSERT_EQ(chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    spawn.m_inChild = [uid = nobody->pw_uid, gid = nobody->pw_gid] {
      if (setgid(gid) != 0 || setuid(uid) != 0) _exit(126);
    };
  }
  tagRun run = write(out, spawn);
  EXPECT_EQ(run.m_nExit, 1) << run.m_szErr;
  EXPECT_NE(run.m_szErr.find("cannot write " + out + ": Permission denied"), std::string::npos)
      << run.m_szErr;
  EXPECT_EQ(vxtest::readFile(out), "old bytes");
  EXPECT_EQ(modeOf(out), mode_t(0444));
}

INSTANTIATE_TEST_SUITE_P(
    Writers, Host_Output,
    testing::Values(WriterCase{"Render", {"render", "@/song.mid", "-o", "OUT", "--tail", "0"}, isStereoWave},
                    WriterCase{"State", {"state", "-o", "OUT", "--set", "19=0.25"}, isSavedState}),
    [](const testing::TestParamInfo<WriterCase>& info) { return std::string(info.param.name); });

// "-" names no file: nothing is written into the folder the host runs in, nor to standard output.
TEST(Host_OutputDash, IsRefusedAndWritesNothing) {
  const std::string songs = vxtest::makeTempDir("songs");
  const std::string folder = vxtest::makeTempDir("cwd");
  vxtest::writeFile(songs + "/song.mid", oneNoteFile(69, 0, 0.1));
  tagSpawn spawn;
  spawn.m_inChild = [&folder] {
    if (chdir(folder.c_str()) != 0) _exit(126);
  };
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"render", songs + "/song.mid", "-o", "-"}, {"state", "-o", "-"}}) {
    tagRun run = runHost(args, spawn);
    EXPECT_EQ(run.m_nExit, 2) << run.m_szErr;
    EXPECT_EQ(run.m_szOut, "");
    EXPECT_EQ(vxtest::folderEntries(folder), std::vector<std::string>{});
  }
}

// Killed with no chance to clean up, a render leaves neither the file it was writing nor a temporary.
TEST(Host_Killed, LeavesNothingInTheOutputFolder) {
  const std::string songs = vxtest::makeTempDir("songs");
  const std::string folder = vxtest::makeTempDir("killed");
  vxtest::writeFile(songs + "/song.mid", oneNoteFile(69, 0, 0.2));
  vxtest::writeFile(folder + "/kept.wav", "old bytes");
  tagSpawn spawn;
  spawn.m_nSignal = SIGKILL;
  // Once the output is open, the render has begun; an hour of tail lasts long past that.
  spawn.m_sendWhen = [&](int pid) { return hasFileOpenIn(pid, folder); };
  tagRun run = runHost({"render", songs + "/song.mid", "-o", folder + "/kept.wav", "--tail", "3600"}, spawn);
  EXPECT_EQ(run.m_nExit, 128 + SIGKILL) << run.m_szErr;
  EXPECT_EQ(vxtest::folderEntries(folder), std::vector<std::string>{"kept.wav"});
  EXPECT_EQ(vxtest::readFile(folder + "/kept.wav"), "old bytes");
}

// A file size limit fails the write as a full disk does; the line gives the system's reason as it is.
TEST(Host_WriteFailure, SaysTheSystemsReasonAndLeavesNothing) {
  const std::string folder = vxtest::makeTempDir("full");
  vxtest::writeFile(folder + "/song.mid", oneNoteFile(69, 0, 0.5));
  tagSpawn spawn;
  spawn.m_inChild = [] {
    const rlimit limit{64 << 10, 64 << 10};
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, SIG_IGN);  // the write fails instead of the process
  };
  const std::string out = folder + "/out.wav";
  tagRun run = runHost({"render", folder + "/song.mid", "-o", out}, spawn);
  EXPECT_EQ(run.m_nExit, 1) << run.m_szErr;
  EXPECT_EQ(run.m_szErr, "vexano-host: cannot write " + out + ": " + strerror(EFBIG) + "\n");
  EXPECT_EQ(vxtest::folderEntries(folder), std::vector<std::string>{"song.mid"});
}

}  // namespace
