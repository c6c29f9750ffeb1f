// What the host's sound options do, through the built host and bundle: a program change in the file and
// --program switch to another patch of the bank, --set changes the sound, a saved state restores what
// was saved, and params lists every parameter.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "tests/host/support/host_run.h"
#include "tests/support/test_env.h"

using namespace hosttest;

namespace {

// Slot 0 is the initial sound, slot 1 the same an octave up (osc key shift +12).
void makeOctaveBank() {
  makeBank({{"Plain", {}}, {"Octave Up", {{9, 12}}}});
}

tagWave renderIn(const std::string& folder, const std::string& song, const std::vector<std::string>& extra) {
  vxtest::writeFile(folder + "/song.mid", song);
  std::vector<std::string> args = {"render", folder + "/song.mid", "-o", folder + "/out.wav"};
  args.insert(args.end(), extra.begin(), extra.end());
  tagRun run = runHost(args);
  EXPECT_EQ(run.m_nExit, 0) << run.m_szErr;
  tagWave wave;
  EXPECT_TRUE(readWave(folder + "/out.wav", &wave));
  return wave;
}

// A3 held for half a second, twice, a second apart; a program change before each when programs are given.
std::string twoNotes(int firstProgram, int secondProgram) {
  std::vector<tagMidiEvent> events;
  if (firstProgram >= 0) events.push_back({0, {0xC0, (unsigned char)firstProgram}});
  events.push_back({0, {0x90, 57, 100}});
  events.push_back({480, {0x80, 57, 0}});
  if (secondProgram >= 0) events.push_back({960, {0xC0, (unsigned char)secondProgram}});
  events.push_back({960, {0x90, 57, 100}});
  events.push_back({1440, {0x80, 57, 0}});
  return midiFile(480, 500000, events);  // 960 ticks a second
}

struct ProgramCase {
  const char* name;
  int first, second;               // program changes in the file (-1: none)
  std::vector<std::string> extra;  // host options
  double firstHz, secondHz;
};

void PrintTo(const ProgramCase& c, std::ostream* os) {
  *os << c.name;
}

class Host_Program : public testing::TestWithParam<ProgramCase> {};

TEST_P(Host_Program, PlaysThePatchOfTheRequestedSlot) {
  const ProgramCase& c = GetParam();
  makeOctaveBank();
  tagWave w = renderIn(vxtest::makeTempDir("program"), twoNotes(c.first, c.second), c.extra);
  ASSERT_GT(w.m_left.size(), size_t(44100 * 1.5));
  // The second oscillator is tuned a little sharp; an octave is a factor of 2.
  EXPECT_NEAR(pitchOf(w.m_left, 8820, 8192, 44100) / c.firstHz, 1.0, 0.015);
  EXPECT_NEAR(pitchOf(w.m_left, 44100 + 8820, 8192, 44100) / c.secondHz, 1.0, 0.015);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Host_Program,
    testing::Values(ProgramCase{"InTheFile", 0, 1, {}, 220, 440},
                    ProgramCase{"BackInTheFile", 1, 0, {}, 440, 220},
                    ProgramCase{"FromTheCommandLine", -1, -1, {"--program", "0:1"}, 440, 440},
                    ProgramCase{"FileOverCommandLine", -1, 0, {"--program", "0:1"}, 440, 220}),
    [](const testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.name); });

struct SetCase {
  const char* name;
  std::vector<std::string> extra;
  double hz;                   // pitch of the first note
  double lowestDb, highestDb;  // its level against the initial sound's
};

void PrintTo(const SetCase& c, std::ostream* os) {
  *os << c.name;
}

class Host_Set : public testing::TestWithParam<SetCase> {};

TEST_P(Host_Set, ChangesTheSoundFromTheFirstNote) {
  const SetCase& c = GetParam();
  makeOctaveBank();
  static const tagWave plain = renderIn(vxtest::makeTempDir("plain"), twoNotes(-1, -1), {});
  tagWave w = renderIn(vxtest::makeTempDir("set"), twoNotes(-1, -1), c.extra);
  ASSERT_EQ(w.m_left.size(), plain.m_left.size());
  EXPECT_NEAR(pitchOf(w.m_left, 8820, 8192, 44100) / c.hz, 1.0, 0.015);
  const double db = 20 * std::log10(rmsOf(w.m_left, 8820, 8192) / rmsOf(plain.m_left, 8820, 8192));
  EXPECT_GE(db, c.lowestDb);
  EXPECT_LE(db, c.highestDb);
}

// osc key shift (9) spans -24..24 semitones over 0..1; amp gain (29) is the voice level.
INSTANTIATE_TEST_SUITE_P(
    Cases, Host_Set,
    testing::Values(SetCase{"KeyShiftUpTwoOctaves", {"--set", "9=1"}, 880, -3, 3},
                    SetCase{"KeyShiftDownTwoOctaves", {"--set", "9=0"}, 55, -3, 3},
                    SetCase{"AmpGainLow", {"--set", "29=0.2"}, 220, -40, -10},
                    SetCase{"OverTheProgram", {"--program", "0:1", "--set", "9=0.5"}, 220, -1, 1},
                    SetCase{"LastOneHolds", {"--set", "9=1", "--set", "9=0.5"}, 220, -1, 1}),
    [](const testing::TestParamInfo<SetCase>& info) { return std::string(info.param.name); });

// --bank names a bank folder for one run: the song's program changes play its patches, whatever the
// settings say, and the settings file is left as it was (or absent).
TEST(Host_BankOption, PlaysTheNamedFolderAndLeavesTheSettingsAsTheyWere) {
  const tagPatches octave = {{"Plain", {}}, {"Octave Up", {{9, 12}}}};
  const struct {
    const char* settings;  // what bank 0 of the settings plays, null: no settings file
    std::vector<std::string> extra;
    double firstHz, secondHz;
  } cases[] = {
      {nullptr, {}, 220, 440},
      {"two octaves up", {}, 220, 880},
      {"two octaves up", {"--bank", "7=@"}, 220, 880},  // repeated, each for its own bank
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings ? c.settings : "no settings");
    std::filesystem::remove(settingsPath());
    if (c.settings) makeBank({{"Plain", {}}, {"Two Octaves Up", {{9, 24}}}});
    const std::string before = vxtest::readFile(settingsPath());
    const std::string folder = writeBankFolder(octave);
    std::vector<std::string> extra = {"--bank", "0=" + folder};
    for (const std::string& e : c.extra) extra.push_back(e == "7=@" ? "7=" + folder : e);
    tagWave w = renderIn(vxtest::makeTempDir("bankoption"), twoNotes(0, 1), extra);
    ASSERT_GT(w.m_left.size(), size_t(44100 * 1.5));
    EXPECT_NEAR(pitchOf(w.m_left, 8820, 8192, 44100) / c.firstHz, 1.0, 0.015);
    EXPECT_NEAR(pitchOf(w.m_left, 44100 + 8820, 8192, 44100) / 440, 1.0, 0.015);
    EXPECT_EQ(std::filesystem::exists(settingsPath()), c.settings != nullptr);
    EXPECT_EQ(vxtest::readFile(settingsPath()), before);
    // Without the option the settings' bank plays again.
    if (c.settings) {
      tagWave plain = renderIn(vxtest::makeTempDir("banksettings"), twoNotes(0, 1), {});
      EXPECT_NEAR(pitchOf(plain.m_left, 44100 + 8820, 8192, 44100) / c.secondHz, 1.0, 0.015);
    }
  }
}

TEST(Host_State, RestoredStateRendersWhatTheSavedOneRendered) {
  makeOctaveBank();
  const std::string folder = vxtest::makeTempDir("state");
  const std::vector<std::string> sound = {"--program", "0:1", "--set", "29=0.3", "--set", "19=0.25"};
  std::vector<std::string> save = {"state", "-o", folder + "/saved.plist"};
  save.insert(save.end(), sound.begin(), sound.end());
  tagRun saved = runHost(save);
  ASSERT_EQ(saved.m_nExit, 0) << saved.m_szErr;

  const tagWave direct = renderIn(vxtest::makeTempDir("direct"), twoNotes(-1, -1), sound);
  const tagWave restored =
      renderIn(vxtest::makeTempDir("restored"), twoNotes(-1, -1), {"--state", folder + "/saved.plist"});
  ASSERT_EQ(restored.m_left.size(), direct.m_left.size());
  EXPECT_TRUE(restored.m_left == direct.m_left && restored.m_right == direct.m_right);
  EXPECT_NEAR(pitchOf(restored.m_left, 8820, 8192, 44100) / 440, 1.0, 0.015);

  // The saved values read back as they were set, to the parameter's step.
  tagRun params = runHost({"params", "--state", folder + "/saved.plist"});
  ASSERT_EQ(params.m_nExit, 0) << params.m_szErr;
  for (const auto& [id, value] : {std::pair{19, 0.25}, std::pair{29, 0.3}}) {
    std::istringstream lines(params.m_szOut);
    std::string line;
    for (int i = 0; i <= id; ++i) std::getline(lines, line);
    EXPECT_NEAR(std::stod(line.substr(line.find_last_of(' ') + 1)), value, 0.01) << line;
  }
}

TEST(Host_Params, ListsEveryParameterWithNameFlagsAndHostValue) {
  tagRun run = runHost({"params"});
  ASSERT_EQ(run.m_nExit, 0) << run.m_szErr;
  std::istringstream lines(run.m_szOut);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    unsigned id;
    fields >> id;
    EXPECT_EQ(id, unsigned(count)) << line;
    const std::string rest = line.substr(line.find_first_not_of(" 0123456789"));
    const double value = std::stod(line.substr(line.find_last_of(' ') + 1));
    EXPECT_GE(value, 0.0) << line;
    // One step above 1 at most: the initial sound stores filter amount (21) as 128 of 0..127.
    EXPECT_LE(value, 1.0 + 1.0 / 127) << line;
    if (id == 94) {
      EXPECT_NE(line.find(" r-  "), std::string::npos) << line;  // readable only, without a name
      EXPECT_EQ(rest.find_first_not_of(' '), rest.find("r-")) << line;
    } else {
      EXPECT_NE(line.find(" rw  "), std::string::npos) << line;
    }
    ++count;
  }
  EXPECT_EQ(count, 99);
  EXPECT_NE(run.m_szOut.find("19  *filter freq "), std::string::npos);
  EXPECT_NE(run.m_szOut.find("29  amp gain "), std::string::npos);
}

}  // namespace
