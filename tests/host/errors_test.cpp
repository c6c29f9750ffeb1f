// Bad input to the host: each case gets one line on standard error naming the problem, a non-zero exit,
// and leaves no output file, nor a temporary one beside it, nor a change to a file already there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "tests/host/support/host_run.h"
#include "tests/support/test_env.h"

using namespace hosttest;

namespace {

// In each case "@" stands for the case's own folder, which holds song.mid (one note), text.mid (not a
// MIDI file), short.mid (a header cut short), cut.mid (a track cut short), highdata.mid (a data byte
// above 0x7F), escaped.mid (escaped data running past its track), running.mid (running
// status taken up after system-exclusive data), long.mid (longer than a WAV file holds), state.plist (a
// saved state), notstate.plist (a text file), empty.plist (a dictionary without data), broken.component (a
// bundle without its shared object), alias.wav (a second name of song.mid), effect.plist and
// maker.plist (the saved state with another component's type or manufacturer), garbage.plist (the saved
// state with data that is no state of the instrument) and link.plist (a symlink to state.plist).
struct ErrorCase {
  // Serves as the last part of the test's name in gtest and as its printed form, so it must be
  // unique in the suite and hold nothing but letters, digits and underscores.
  const char* name;
  // The arguments after the program's name. The table is built before a case has made its folder,
  // so paths in it carry "@" until the test body expands them.
  std::vector<std::string> args;
  // 1 where a file, folder, bundle or state cannot be used, 2 where the command line itself is
  // wrong, such as a value out of range or an unknown option.
  int exit;
  // May hold "@" as well: it is expanded with the same folder as the arguments, so a path in the
  // message is checked in full.
  const char* message;  // a part of the one line on standard error
};

// gtest finds this by its name and argument type when it prints a parameter; without it a failed
// case would show the struct's raw bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << c.name;
}

// Holds no state of its own: the folder and its files are made in the test body, afresh for each
// case, so no case sees what another left.
class Host_BadInput : public testing::TestWithParam<ErrorCase> {};

// The saved state's text with the value element after <key>key</key> replaced.
std::string withValue(const std::string& state, const std::string& key, const std::string& value) {
  // Works on the text, not on a parsed property list. The value must be an element with a plain
  // opening tag and a closing tag, as an integer or data element is; the first closing tag of that
  // name ends it.
  std::string out = state;
  const size_t at = out.find("<key>" + key + "</key>");
  // A key that is absent leaves the text as it was, so the case built on it would run with a valid
  // state and fail on its exit code.
  if (at == std::string::npos) return out;
  // The 11 is the length of the opening and closing key tags together, 5 + 6. For "type" the
  // search starts 15 characters after the key element begins, which is just past it, and so stops
  // at the value's own tag whatever white space lies between.
  const size_t from = out.find('<', at + key.size() + 11);
  const std::string tag = out.substr(from + 1, out.find('>', from) - from - 1);
  // Moves past the closing tag: its name plus three characters for the bracket, slash and bracket
  // around it. The replacement therefore has to bring its own tags.
  const size_t to = out.find("</" + tag + ">", from) + tag.size() + 3;
  return out.replace(from, to - from, value);
}

// Every file of the folder with its bytes, so a replaced file shows even under its old name.
std::map<std::string, std::string> contentsOf(const std::string& folder) {
  // Folders such as broken.component are left out, having no bytes of their own. The file test
  // follows symlinks, so link.plist is listed with the bytes of state.plist, and a write through
  // the link shows under both names.
  std::map<std::string, std::string> files;
  for (const std::string& name : vxtest::folderEntries(folder))
    if (std::filesystem::is_regular_file(folder + "/" + name))
      files[name] = vxtest::readFile(folder + "/" + name);
  return files;
}

std::string expand(const std::string& arg, const std::string& folder) {
  std::string out = arg;
  // The search starts from the beginning after each replacement, so the folder's path must hold no
  // "@" itself, or the loop would not end. "0=@/none" becomes "0=", the folder and "/none"; an
  // argument without "@" comes back unchanged.
  for (size_t at; (at = out.find('@')) != std::string::npos;) out.replace(at, 1, folder);
  return out;
}

// The order matters: the input files come first, then the state the host saves and the variants
// made from it, then the record of the folder, and last the run under test, after which the folder
// must match that record.
TEST_P(Host_BadInput, SaysWhatIsWrongInOneLineAndWritesNothing) {
  const ErrorCase& c = GetParam();
  const std::string folder = vxtest::makeTempDir("bad");
  vxtest::writeFile(folder + "/song.mid", oneNoteFile(69, 0, 0.2));
  vxtest::writeFile(folder + "/text.mid", "this is not a song\n");
  // The length is passed because the text holds zero bytes, at the first of which a plain C string
  // would end. The header announces 6 bytes of data and 5 follow: 4 + 4 + 5 = 13.
  vxtest::writeFile(folder + "/short.mid", std::string("MThd\0\0\0\6\0\0\0\1\1", 13));
  const std::string song = oneNoteFile(69, 0, 0.2);
  // The chunk's length field stays as it was, so it counts three bytes more than the file still
  // has.
  vxtest::writeFile(folder + "/cut.mid", song.substr(0, song.size() - 3));
  // The track's length of 4 is right, so the last byte, 0xE4 in the place of a velocity, is the
  // one thing wrong with the file.
  vxtest::writeFile(folder + "/highdata.mid",
                    std::string("MThd\0\0\0\6\0\0\0\1\1\xE0MTrk\0\0\0\4\0\x90\x45\xE4", 26));
  // The escape gives its length as 0x7F, 127 bytes, with 5 left in the track.
  vxtest::writeFile(folder + "/escaped.mid",
                    std::string("MThd\0\0\0\6\0\0\0\1\1\xE0MTrk\0\0\0\x08\0\xF7\x7F\x00\0\xFF\x2F\0", 30));
  // After the one-byte system-exclusive event comes a delta time of 0x60 and then 0x45, a data
  // byte. The 0x90 before the system-exclusive event no longer counts as its status, so the song
  // is refused.
  vxtest::writeFile(folder + "/running.mid",
                    std::string("MThd\0\0\0\6\0\0\0\1\1\xE0MTrk\0\0\0\x10\0\x90\x45\x64\0\xF0\x01\xF7"
                                "\x60\x45\0\0\xFF\x2F\0",
                                38));
  // 0x0FFFFFFF is the largest delta time four bytes can hold: 268435455 pulses at 480 a quarter
  // are about 559240 quarters, and 0x7FFFFF microseconds make each about 8.39 s. The file itself
  // stays tiny.
  vxtest::writeFile(folder + "/long.mid", midiFile(480, 0x7FFFFF, {}, 0x0FFFFFFF));  // 54 days
  vxtest::writeFile(folder + "/notstate.plist", "not a property list\n");
  vxtest::writeFile(folder + "/empty.plist",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                    "<key>name</key><string>x</string></dict></plist>\n");
  // Stops the case here on failure, since the three altered states, the symlink and several cases
  // need this file.
  ASSERT_EQ(runHost({"state", "-o", folder + "/state.plist"}).m_nExit, 0);
  // With its Info.plist the folder still passes as a bundle, so the host gets as far as loading
  // the code. That keeps "does not load" apart from "no such bundle", which none.component gives.
  const std::string broken = folder + "/broken.component";
  std::filesystem::create_directories(broken + "/Contents");
  std::filesystem::copy_file(VX_HOST_COMPONENT "/Contents/Info.plist", broken + "/Contents/Info.plist");
  const std::string state = vxtest::readFile(folder + "/state.plist");
  // The property list holds the code as a decimal number, here 1635083896, while the expected
  // message shows it as its four characters, aufx.
  vxtest::writeFile(
      folder + "/effect.plist",
      withValue(state, "type", "<integer>" + std::to_string(0x61756678) + "</integer>"));  // aufx
  vxtest::writeFile(
      folder + "/maker.plist",
      withValue(state, "manufacturer", "<integer>" + std::to_string(0x4F746872) + "</integer>"));
  // The element is still well-formed, so the file reads as a saved state and the refusal has to
  // come from the instrument. In empty.plist the data is absent altogether, which has a message of
  // its own.
  vxtest::writeFile(folder + "/garbage.plist", withValue(state, "data", "<data>bm90IGEgc3RhdGU=</data>"));
  // A hard link is the same file under a name that shares nothing with the first, so comparing
  // paths, even resolved ones, would not show that the output is the input.
  std::filesystem::create_hard_link(folder + "/song.mid", folder + "/alias.wav");
  // The target is relative, so it is looked up in the link's own folder.
  std::filesystem::create_symlink("state.plist", folder + "/link.plist");
  // A file already under the output name keeps its bytes.
  vxtest::writeFile(folder + "/kept.wav", "old bytes");
  // Taken once the last input is in place; a file written after this point would look like one the
  // host left behind.
  const std::vector<std::string> before = vxtest::folderEntries(folder);
  const std::map<std::string, std::string> contents = contentsOf(folder);

  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(expand(a, folder));
  tagRun run = runHost(args);
  EXPECT_EQ(run.m_nExit, c.exit) << run.m_szErr;
  // The host's own text is added to each check, so a failure shows what it did say.
  EXPECT_NE(run.m_szErr.find(expand(c.message, folder)), std::string::npos) << run.m_szErr;
  // One newline exactly: a second line fails, and so does a message that does not end its line.
  EXPECT_EQ(std::count(run.m_szErr.begin(), run.m_szErr.end(), '\n'), 1) << run.m_szErr;
  // Searching backwards from position 0 can match nowhere but at the start, which makes this a
  // test for the prefix.
  EXPECT_EQ(run.m_szErr.rfind("vexano-host: ", 0), 0u) << run.m_szErr;
  // The names show a file added or removed, such as an unfinished output; the bytes compared next
  // show one overwritten in place.
  EXPECT_EQ(vxtest::folderEntries(folder), before);
  EXPECT_EQ(contentsOf(folder), contents);
}

// A render of song into @/out.wav with these options.
std::vector<std::string> render(std::vector<std::string> extra, const std::string& song = "@/song.mid") {
  // The extra options go last, so render({"--set"}) ends the command line with an option that has
  // no value. A second -o cannot replace the first here, so cases with another output spell out
  // their arguments.
  std::vector<std::string> args = {"render", song, "-o", "@/out.wav"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

// Some cases pin down more than their message. "-1=0.5" must be taken as the value of --set in
// spite of its dash, "nan" must fail a range that plain comparisons with 0 and 1 could let
// through, and "--snapshot=-" gives the value after an equals sign. A read-only parameter is
// refused even when a valid --set comes before it. The function at the end turns the case's name
// into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Cases, Host_BadInput,
    testing::Values(
        ErrorCase{"MissingSong", render({}, "@/none.mid"), 1, "cannot read @"},
        ErrorCase{"SongIsAFolder", render({}, "@"), 1, "cannot read"},
        ErrorCase{"SongIsText", render({}, "@/text.mid"), 1, "is not a standard MIDI file"},
        ErrorCase{"SongCutShort", render({}, "@/short.mid"), 1, "is not a standard MIDI file"},
        ErrorCase{"TrackCutShort", render({}, "@/cut.mid"), 1, "is not a standard MIDI file"},
        ErrorCase{"DataByteAbove7F", render({}, "@/highdata.mid"), 1, "is not a standard MIDI file"},
        ErrorCase{"EscapedDataPastItsTrack", render({}, "@/escaped.mid"), 1,
                  "system-exclusive data runs past its track"},
        ErrorCase{"RunningStatusAfterSystemExclusive", render({}, "@/running.mid"), 1,
                  "is not a standard MIDI file"},
        ErrorCase{"SongLongerThanAWavFile", render({}, "@/long.mid"), 1, "a WAV file holds at most"},
        ErrorCase{"UnknownOption", render({"--loud"}), 2, "unknown option '--loud'"},
        ErrorCase{"UnknownCommand", {"play", "@/song.mid"}, 2, "unknown command 'play'"},
        ErrorCase{"NoOutput", {"render", "@/song.mid"}, 2, "needs -o"},
        ErrorCase{"OptionWithoutValue", render({"--set"}), 2, "--set needs a value"},
        ErrorCase{"ParameterAbove98", render({"--set", "99=0.5"}), 2, "ids are 0..98"},
        ErrorCase{"ParameterNegative", render({"--set", "-1=0.5"}), 2, "ids are 0..98"},
        ErrorCase{"ParameterNotANumber", render({"--set", "cutoff=0.5"}), 2, "ids are 0..98"},
        ErrorCase{"ValueAbove1", render({"--set", "19=1.5"}), 2, "from 0 to 1"},
        ErrorCase{"ValueBelow0", render({"--set", "19=-0.1"}), 2, "from 0 to 1"},
        ErrorCase{"ValueNotFinite", render({"--set", "19=nan"}), 2, "from 0 to 1"},
        ErrorCase{"ValueMissing", render({"--set", "19"}), 2, "ID=VALUE"},
        ErrorCase{"BankAbove99", render({"--program", "100:0"}), 2, "--program takes BANK:PROG"},
        ErrorCase{"ProgramAbove127", render({"--program", "0:128"}), 2, "--program takes BANK:PROG"},
        ErrorCase{"RateZero", render({"--rate", "0"}), 2, "--rate takes"},
        ErrorCase{"BlockZero", render({"--block", "0"}), 2, "--block takes"},
        ErrorCase{"TailNegative", render({"--tail", "-1"}), 2, "--tail takes"},
        ErrorCase{"MissingComponent", {"--component", "@/none.component", "params"}, 1, "no such bundle"},
        ErrorCase{"ComponentWithoutCode",
                  {"--component", "@/broken.component", "render", "@/song.mid", "-o", "@/out.wav"},
                  1,
                  "does not load"},
        ErrorCase{"MissingState", render({"--state", "@/none.plist"}), 1, "cannot read @/none.plist"},
        ErrorCase{"StateNotAPlist", render({"--state", "@/notstate.plist"}), 1, "is not a saved state"},
        ErrorCase{"StateWithoutData", render({"--state", "@/empty.plist"}), 1, "holds no instrument state"},
        ErrorCase{"OutputFolderMissing", {"render", "@/song.mid", "-o", "@/no/out.wav"}, 1, "cannot write"},
        ErrorCase{"OverOldFileWithBadValue",
                  {"render", "@/song.mid", "-o", "@/kept.wav", "--set", "5=2"},
                  2,
                  "from 0 to 1"},
        ErrorCase{"StateOverOldFileWithBadState",
                  {"state", "-o", "@/kept.wav", "--state", "@/text.mid"},
                  1,
                  "is not a saved state"},
        ErrorCase{
            "StateWithBadParameter", {"state", "-o", "@/out.plist", "--set", "120=0"}, 2, "ids are 0..98"},
        ErrorCase{"ParamsTakesNoOutput", {"params", "-o", "@/out.txt"}, 2, "params takes no option -o"},
        ErrorCase{"OutputIsTheSong",
                  {"render", "@/song.mid", "-o", "@/song.mid"},
                  1,
                  "@/song.mid is the input @/song.mid"},
        ErrorCase{"OutputIsTheSongByAnotherName",
                  {"render", "@/song.mid", "-o", "@/alias.wav"},
                  1,
                  "is the input @/song.mid"},
        ErrorCase{"OutputIsTheStateRead",
                  {"render", "@/song.mid", "-o", "@/state.plist", "--state", "@/state.plist"},
                  1,
                  "is the input @/state.plist"},
        ErrorCase{"StateOverItsInputThroughALink",
                  {"state", "-o", "@/link.plist", "--state", "@/state.plist"},
                  1,
                  "is the input @/state.plist"},
        ErrorCase{"OutputIsAFolder", {"render", "@/song.mid", "-o", "@"}, 1, "@ is a folder"},
        ErrorCase{"StateOutputIsAFolder", {"state", "-o", "@/"}, 1, "is a folder"},
        ErrorCase{"EditOutputFolderMissing",
                  {"edit", "-o", "@/no/edited.plist"},
                  1,
                  "cannot write @/no/edited.plist: No such file or directory"},
        ErrorCase{"SnapshotFolderMissing",
                  {"edit", "--snapshot", "@/no/panel.png"},
                  1,
                  "cannot write @/no/panel.png: No such file or directory"},
        ErrorCase{"SnapshotOverTheState",
                  {"edit", "--state", "@/state.plist", "--snapshot", "@/state.plist"},
                  1,
                  "is the input @/state.plist"},
        ErrorCase{"StateOfAnEffect", render({"--state", "@/effect.plist"}), 1,
                  "is the state of another component (aufx"},
        ErrorCase{"StateOfAnotherMaker", render({"--state", "@/maker.plist"}), 1,
                  "is the state of another component"},
        ErrorCase{"StateWithGarbageData",
                  {"params", "--state", "@/garbage.plist"},
                  1,
                  "holds no state the instrument takes"},
        ErrorCase{"BankFolderMissing", render({"--bank", "0=@/none"}), 1, "--bank 0: no folder @/none"},
        ErrorCase{"BankFolderIsAFile", render({"--bank", "0=@/song.mid"}), 1,
                  "--bank 0: @/song.mid is not a folder"},
        ErrorCase{"SetOfTheReadOnlyPolyphony",
                  {"state", "-o", "@/out.plist", "--set", "94=0"},
                  2,
                  "parameter 94 is read-only"},
        ErrorCase{"RenderWithAReadOnlySet", render({"--set", "19=0.5", "--set", "94=1"}), 2,
                  "parameter 94 is read-only"},
        ErrorCase{"OutputToStandardOutput",
                  {"render", "@/song.mid", "-o", "-"},
                  2,
                  "-o takes a file name, not '-'"},
        ErrorCase{"StateToStandardOutput", {"state", "-o", "-"}, 2, "-o takes a file name, not '-'"},
        ErrorCase{
            "SnapshotToStandardOutput", {"edit", "--snapshot=-"}, 2, "--snapshot takes a file name, not '-'"},
        ErrorCase{"BankFolderOfBankAbove99", render({"--bank", "100=@"}), 2, "--bank takes N=FOLDER"},
        ErrorCase{"BankWithoutFolder", render({"--bank", "3="}), 2, "--bank takes N=FOLDER"}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// An hour of tail takes the host seconds: stopped early, it says so and leaves nothing behind.
TEST(Host_Interrupt, StopsAtTheNextBlockAndRemovesTheUnfinishedFile) {
  const std::string folder = vxtest::makeTempDir("interrupt");
  vxtest::writeFile(folder + "/song.mid", oneNoteFile(69, 0, 0.2));
  vxtest::writeFile(folder + "/kept.wav", "old bytes");
  // The output is a file that already exists, so the run also shows that an unfinished render does
  // not reach it. The tail must keep the host busy until the interrupt: a render that ended first
  // would fail the exit code below.
  tagRun run = runHost({"render", folder + "/song.mid", "-o", folder + "/kept.wav", "--tail", "3600"}, 1000);
  // 130 is the shell's number for a program ended by SIGINT, 128 + 2, and the code --help lists
  // for an interrupted render.
  EXPECT_EQ(run.m_nExit, 130) << run.m_szErr;
  EXPECT_NE(run.m_szErr.find("interrupted"), std::string::npos) << run.m_szErr;
  // The whole listing is compared, so a leftover temporary file fails whatever its name.
  EXPECT_EQ(vxtest::folderEntries(folder), (std::vector<std::string>{"kept.wav", "song.mid"}));
  EXPECT_EQ(vxtest::readFile(folder + "/kept.wav"), "old bytes");
}

}  // namespace

namespace {

// --help names what a user needs without the README: -o, the ranges, the exit codes and the settings.
TEST(Host_Help, ListsOutputRangesExitCodesAndTheSettingsFile) {
  tagRun run = runHost({"--help"});
  ASSERT_EQ(run.m_nExit, 0) << run.m_szErr;
  // The parts are matched to the letter, spaces included, so a new layout of the help text can
  // fail here. A missing part does not stop the loop: each is reported by its own text.
  for (const char* part : {"  -o FILE ", "8000 to 384000", "1 to 65536", "0 to 3600", "--bank N=FOLDER",
                           "exit: 0 ", "1 an error", "2 a mistake", "130 render interrupted",
                           "~/.config/com.vexano.synth.plist", "bankfolder0 .. bankfolder99"})
    EXPECT_NE(run.m_szOut.find(part), std::string::npos) << part;
}

}  // namespace
