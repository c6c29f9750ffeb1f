// Files that are not files, handed to the host where it reads a file: a FIFO nobody writes to and a
// link to /dev/zero as a bank slot, the song, the saved state and the settings file. The host never
// waits on one: a slot or the settings file is read as missing and the song renders, a song or state
// gets one line on standard error and a non-zero exit. Each run happens in a child process group that a
// generous bound kills, so a host that waited fails the test instead of hanging it.
#include "tests/platform/support/special_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "tests/host/support/host_run.h"
#include "tests/support/test_env.h"

using namespace hosttest;

namespace {

enum class Place { Slot, Song, State, Settings };

struct SpecialCase {
  const char* name;
  Place place;
  bool (*make)(const std::string&);
  int exit;             // the host's exit status
  const char* message;  // a part of its standard error, or null for none expected
};

void PrintTo(const SpecialCase& c, std::ostream* os) {
  *os << c.name;
}

class Host_SpecialFiles : public testing::TestWithParam<SpecialCase> {};

// A rendered note: every sample finite, and sound where the note plays.
bool playedTheNote(const std::string& wav) {
  tagWave wave;
  if (!readWave(wav, &wave) || wave.m_left.size() < size_t(wave.m_nRate / 2)) return false;
  for (float x : wave.m_left)
    if (!std::isfinite(x)) return false;
  return rmsOf(wave.m_left, 0, size_t(wave.m_nRate / 2)) > 1e-3;
}

TEST_P(Host_SpecialFiles, AreNeverWaitedOn) {
  const SpecialCase& c = GetParam();
  const std::string bank = makeBank({{"Plain", {}}});
  const std::string dir = vxtest::makeTempDir("special");
  const std::string settings = std::string(getenv("XDG_CONFIG_HOME")) + "/com.vexano.synth.plist";
  vxtest::writeFile(dir + "/song.mid", oneNoteFile(57, 0.0, 0.5));
  std::vector<std::string> args = {"render", dir + "/song.mid", "-o", dir + "/out.wav", "--program", "0:5"};
  std::string special;
  switch (c.place) {
    case Place::Slot:
      special = bank + "/006.vxp";  // the slot --program 0:5 asks for
      break;
    case Place::Song:
      special = dir + "/special.mid";
      args[1] = special;
      break;
    case Place::State:
      special = dir + "/special.plist";
      args.insert(args.end(), {"--state", special});
      break;
    case Place::Settings:
      special = settings;
      unlink(settings.c_str());
      break;
  }
  ASSERT_TRUE(c.make(special));
  const int verdict = vxtest::resultInChild([&] {
    const tagRun run = runHost(args);
    const bool ok =
        run.m_nExit == c.exit && (!c.message || run.m_szErr.find(c.message) != std::string::npos) &&
        (c.exit == 0 ? playedTheNote(dir + "/out.wav") : access((dir + "/out.wav").c_str(), F_OK) != 0);
    if (!ok) fprintf(stderr, "exit %d, standard error:\n%s", run.m_nExit, run.m_szErr.c_str());
    return ok ? 0 : 1;
  });
  unlink(special.c_str());
  EXPECT_EQ(verdict, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Readers, Host_SpecialFiles,
    testing::Values(SpecialCase{"slot_fifo", Place::Slot, vxtest::makeFifo, 0, nullptr},
                    SpecialCase{"slot_dev_zero", Place::Slot, vxtest::linkToDevZero, 0, nullptr},
                    SpecialCase{"song_fifo", Place::Song, vxtest::makeFifo, 1, "not a regular file"},
                    SpecialCase{"song_dev_zero", Place::Song, vxtest::linkToDevZero, 1, "not a regular file"},
                    SpecialCase{"state_fifo", Place::State, vxtest::makeFifo, 1, "special.plist"},
                    SpecialCase{"state_dev_zero", Place::State, vxtest::linkToDevZero, 1, "special.plist"},
                    SpecialCase{"settings_fifo", Place::Settings, vxtest::makeFifo, 0, "not a regular file"},
                    SpecialCase{"settings_dev_zero", Place::Settings, vxtest::linkToDevZero, 0,
                                "not a regular file"}),
    [](const testing::TestParamInfo<SpecialCase>& info) { return std::string(info.param.name); });

}  // namespace
