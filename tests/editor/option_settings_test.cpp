// The dialogs' rules without a display: zoom and colour settings shown and written back, the tune
// read-outs, the controller map's update rule, controller map files, folder paths that do not fit, the
// sound name clean-up and the save request.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editor/optionsettings.h"
#include "platform/foundation/windowsystem.h"
#include "tests/platform/support/special_files.h"
#include "tests/support/test_env.h"
#include "tonekit/params/paramtable.h"
#include "tonekit/vexano.h"

namespace {

using vxoption::CControllerMap;

// Alerts raised during a test, oldest first. SetUp empties it, so a test counts just its own; a
// test that loops over cases clears it again itself.
std::vector<std::string> g_alerts;

// Stands in for the message box. Caption and text are joined with "|" so that one string
// comparison checks both.
int recordAlert(const char* caption, const char* text) {
  g_alerts.push_back(std::string(caption) + "|" + text);
  return 0;
}

// Routes alerts into g_alerts for the length of one test. TearDown takes the handler out again, so
// it does not stay set for tests that follow.
class OptionSettings : public testing::Test {
 protected:
  void SetUp() override {
    vx::setAlertHandler(&recordAlert);
    g_alerts.clear();
  }
  void TearDown() override { vx::setAlertHandler(nullptr); }
};

// The one-line file form of a map: numbers with commas between them and no comma or newline at the
// end, so {1, 2, 3} gives "1,2,3". Callers add the line ending they want to test.
std::string mapLine(const std::vector<int>& map) {
  std::string s;
  for (size_t i = 0; i < map.size(); ++i) s += (i ? "," : "") + std::to_string(map[i]);
  return s;
}

// Rows of two parameters that take controllers, and one that never does.
int assignableRow(int skip) {
  // Rows count from 0, so a skip of -1 leaves none out. The result is -1 when no other row takes a
  // controller.
  for (int r = 0; r < g_midiAssignParamsNum; ++r)
    if (r != skip && CControllerMap::rowTakesController(r)) return r;
  return -1;
}

TEST_F(OptionSettings, ZoomIsShownAsTheNearestItemAndWrittenBackAsItsScale) {
  // The expected items fit steps of ten, from 80 at item 0 to 250 at item 17. A scale between two
  // items takes the lower one: 99 gives (99 - 80) / 10 = 1, written back as 90. Scales beyond
  // either end take the end item.
  const struct {
    int stored, item, written;
  } cases[] = {{155, 7, 150},  {150, 7, 150},  {40, 0, 80}, {80, 0, 80},
               {300, 17, 250}, {250, 17, 250}, {99, 1, 90}};
  for (const auto& c : cases) {
    int item = vxoption::zoomItemForScale(c.stored);
    EXPECT_EQ(item, c.item) << c.stored;
    EXPECT_EQ(vxoption::scaleForZoomItem(item), c.written) << c.stored;
  }
}

TEST_F(OptionSettings, ColourTextsParseToBgrAndMalformedOnesAreRefused) {
  // The text is red, green, blue while the value holds red in its low byte, so "#FF8000" becomes
  // 0x0080FF. "# ff800" has the right length but a blank among the digits, which a number parser
  // that skips blanks would let through.
  const struct {
    const char* text;
    bool ok;
    unsigned color;
  } cases[] = {{"#FF8000", true, 0x0080FF}, {"#ff8000", true, 0x0080FF}, {"#28283c", true, 0x3C2828},
               {"#000000", true, 0},        {"#ff800", false, 0},        {"ff8000", false, 0},
               {"#ff80000", false, 0},      {"#gg8000", false, 0},       {"", false, 0},
               {"# ff800", false, 0}};
  for (const auto& c : cases) {
    unsigned color = 0xDEADBEEF;
    EXPECT_EQ(vxoption::parseColorText(c.text, &color), c.ok) << c.text;
    EXPECT_EQ(color, c.ok ? c.color : 0xDEADBEEF) << c.text;  // a refused text leaves the value alone
  }
  // With true the colour is stored as it is. With false the top bit is set as well, which makes
  // the int negative but keeps the colour in the low 24 bits; the casts let both be compared as
  // bit patterns.
  EXPECT_EQ(unsigned(vxoption::colorSetting(0x0080FF, true)), 0x0080FFu);
  EXPECT_EQ(unsigned(vxoption::colorSetting(0x3C2828, false)), 0x803C2828u);
  // Room for "#", six digits and the terminating zero, exactly.
  char text[8];
  vxoption::colorText(vxoption::kDefaultPanelColor, text);
  EXPECT_STREQ(text, "#28283c");
  vxoption::colorText(0x0080FF, text);
  EXPECT_STREQ(text, "#ff8000");
}

TEST_F(OptionSettings, TuneReadOutsGiveCentsAndThePitchOfA4) {
  // The pitch is 440 * 2^(cents / 1200): 100 cents is one semitone, so 440 * 1.059463 = 466.164,
  // and -100 cents gives 415.305.
  const struct {
    int cents;
    const char* centText;
    const char* a4Text;
  } cases[] = {{0, "0 Cents", "A4=440.000Hz"},
               {100, "100 Cents", "A4=466.164Hz"},
               {-100, "-100 Cents", "A4=415.305Hz"}};
  for (const auto& c : cases) {
    char centText[32], a4Text[32];
    vxoption::masterTuneTexts(c.cents, centText, a4Text);
    EXPECT_STREQ(centText, c.centText);
    EXPECT_STREQ(a4Text, c.a4Text);
  }
}

// Starts from a map with two assignments: controller 20 drives rowA's parameter and controller 7
// drives rowB's.
class ControllerMapUpdate : public OptionSettings {
 protected:
  void SetUp() override {
    OptionSettings::SetUp();
    rowA = assignableRow(-1);
    rowB = assignableRow(rowA);
    // This covers both rows: had no row been found for rowA, the second search would have skipped
    // nothing and failed too. It must come before the table is indexed with them.
    ASSERT_GE(rowB, 0);
    int map[CControllerMap::kControllers];
    // The map is indexed by controller and holds parameter ids; -1 marks a controller without a
    // parameter.
    for (int& e : map) e = -1;
    map[20] = g_midiAssignParams[rowA].id;
    map[7] = g_midiAssignParams[rowB].id;
    m.setMap(map);
  }
  // Since the map runs from controller to parameter, nothing in its form stops several controllers
  // from naming the same parameter. Counting them shows whether update() cleared the old ones.
  int controllersOf(int row) const {
    int n = 0;
    for (int c = 0; c < CControllerMap::kControllers; ++c) n += m.entry(c) == g_midiAssignParams[row].id;
    return n;
  }
  CControllerMap m;
  int rowA = -1, rowB = -1;
};

TEST_F(ControllerMapUpdate, ATypedControllerBecomesTheRowsOnlyOneAndIsTakenFromItsHolder) {
  // Each case starts from rowA on 20 and rowB on 7. Typing "7" for rowA moves entry 7 to it and
  // clears entry 20, which leaves rowB with "-". A lone "-" unassigns, but "-5" is no controller
  // number and changes nothing.
  const struct {
    const char* text;
    bool changed;
    const char* rowAText;
    const char* rowBText;
  } cases[] = {
      {"7", true, "7", "-"},                                  // taken from the other parameter
      {"33", true, "33", "7"},                                // the old controller 20 goes
      {"200", true, "127", "7"},                              // above the range
      {"0", true, "0", "7"},     {"12abc", true, "12", "7"},  // the leading number
      {"-", true, "-", "7"},                                  // no controller
      {"x1", false, "20", "7"},                               // ignored
      {"-5", false, "20", "7"},  {"", false, "20", "7"},
  };
  for (const auto& c : cases) {
    // Puts the starting map back, because update() changes m and the expected texts hold for a
    // fresh map only.
    SetUp();
    EXPECT_EQ(m.update(rowA, c.text), c.changed) << c.text;
    EXPECT_EQ(m.controllerText(rowA), c.rowAText) << c.text;
    EXPECT_EQ(m.controllerText(rowB), c.rowBText) << c.text;
    // At most one, not exactly one: "-" leaves the row without a controller.
    EXPECT_LE(controllersOf(rowA), 1) << c.text;
  }
}

TEST_F(ControllerMapUpdate, TheLowestControllerIsShownAndParametersThatNeverTakeOneAreKnown) {
  int map[CControllerMap::kControllers];
  for (int& e : map) e = -1;
  // Two controllers for one parameter: the lower, 15, is the one shown, and the update to 3 below
  // has to clear both 15 and 90 for the count to be 1.
  map[90] = map[15] = g_midiAssignParams[rowA].id;
  m.setMap(map);
  EXPECT_EQ(m.controllerText(rowA), "15");
  EXPECT_TRUE(m.update(rowA, "3"));
  EXPECT_EQ(controllersOf(rowA), 1);
  int never = -1;
  for (int r = 0; r < g_midiAssignParamsNum && never < 0; ++r)
    if (g_midiAssignParams[r].defaultCC == vxparams::kNeverAssignable) never = r;
  // The row is used as an index next, so the test stops here if the table has no such parameter.
  ASSERT_GE(never, 0);
  EXPECT_FALSE(CControllerMap::rowTakesController(never));
  EXPECT_EQ(CControllerMap::rowOfParam(g_midiAssignParams[rowB].id), rowB);
  EXPECT_EQ(CControllerMap::rowOfParam(-7), -1);
}

TEST_F(OptionSettings, ControllerMapFilesSkipCommentsAndBlankLinesAndRoundTrip) {
  std::string dir = vxtest::makeTempDir("ccmap");
  // The assigned entries include the last index, 127, so a reader that stopped one number early
  // would fail the comparison.
  std::vector<int> map(128, -1);
  map[1] = 5;
  map[74] = 40;
  map[127] = 254;
  std::string line = mapLine(map);
  const struct {
    const char* name;
    std::string content;
    bool loads;
  } cases[] = {
      {"comment_blank", "# my map\n\n" + line + "\n", true},
      {"crlf", "#x\r\n\r\n" + line + "\r\n", true},
      {"long_comment", "#" + std::string(3000, 'c') + "\n" + line + "\n", true},  // no piece of it is a line
      {"only_comments", "# a\n\n# b\n", false},
      {"empty", "", false},
      {"too_few", "1,2,3\n" + line + "\n", false},  // the first line is the one parsed
      {"too_long", std::string(1500, '1') + "\n", false},
  };
  CVexanotron engine;
  for (const auto& c : cases) {
    std::string path = dir + "/" + c.name + ".txt";
    vxtest::writeFile(path, c.content);
    // 99 occurs nowhere in the map, so even a partly written result shows up in the comparison.
    std::vector<int> loaded(128, 99);
    EXPECT_EQ(vxoption::loadControllerMapFile(&engine, path.c_str(), loaded.data()), c.loads) << c.name;
    EXPECT_EQ(loaded, c.loads ? map : std::vector<int>(128, 99)) << c.name;  // untouched on failure
  }
  std::vector<int> loaded(128, 99);
  EXPECT_FALSE(vxoption::loadControllerMapFile(&engine, (dir + "/missing.txt").c_str(), loaded.data()));

  std::string saved = dir + "/saved.txt";
  ASSERT_TRUE(vxoption::saveControllerMapFile(&engine, saved.c_str(), map.data()));
  // The saved file is the bare map line and one newline, with no comment header.
  EXPECT_EQ(vxtest::readFile(saved), line + "\n");
  ASSERT_TRUE(vxoption::loadControllerMapFile(&engine, saved.c_str(), loaded.data()));
  EXPECT_EQ(loaded, map);
  EXPECT_FALSE(vxoption::saveControllerMapFile(&engine, (dir + "/no/such/folder.txt").c_str(), map.data()));
}

// A map file that is a FIFO, a link to /dev/zero or larger than any map is refused at once (read in a
// child process, so a reader that waited fails the test instead of hanging it) and the map is kept.
TEST_F(OptionSettings, ControllerMapFilesThatAreNoMapFilesAreRefusedAtOnce) {
  const std::string dir = vxtest::makeTempDir("ccmap-special");
  ASSERT_TRUE(vxtest::makeFifo(dir + "/fifo.txt"));
  ASSERT_TRUE(vxtest::linkToDevZero(dir + "/zero.txt"));
  // The last line is a complete map behind a comment, a form that loads when the file is small, so
  // it is the size that gets this one refused.
  vxtest::writeFile(dir + "/huge.txt",
                    std::string(70000, '#') + "\n" + mapLine(std::vector<int>(128, -1)) + "\n");
  CVexanotron engine;
  for (const char* name : {"/fifo.txt", "/zero.txt", "/huge.txt"}) {
    SCOPED_TRACE(name);
    const std::string path = dir + name;
    // The child's writes to its own memory do not reach the parent, so the map is compared inside
    // the child and only 0 for success or 1 comes back.
    EXPECT_EQ(vxtest::resultInChild([&] {
                std::vector<int> loaded(128, 99);
                const bool loads = vxoption::loadControllerMapFile(&engine, path.c_str(), loaded.data());
                return !loads && loaded == std::vector<int>(128, 99) ? 0 : 1;
              }),
              0);
  }
}

TEST_F(OptionSettings, FolderPathsThatDoNotFitAreRefusedWithAMessage) {
  // The size counts the terminating zero, so the longest path that fits is one character shorter;
  // one more character is refused.
  std::string fits(vxoption::kBankFolderSize - 1, 'a');
  EXPECT_TRUE(vxoption::folderFits(fits.c_str(), vxoption::kBankFolderSize, "bank folder"));
  EXPECT_TRUE(g_alerts.empty());
  std::string tooLong = fits + "b";
  EXPECT_FALSE(vxoption::folderFits(tooLong.c_str(), vxoption::kBankFolderSize, "bank folder"));
  ASSERT_EQ(g_alerts.size(), 1u);
  EXPECT_NE(g_alerts[0].find("bank folder"), std::string::npos);
  std::string percent = std::string(2000, '%') + "s%n";  // a path is never a format
  EXPECT_FALSE(vxoption::folderFits(percent.c_str(), 1024, "zip folder"));
  EXPECT_EQ(g_alerts.size(), 2u);
}

TEST_F(OptionSettings, FolderChoosersOpenAtTheDeepestExistingFolder) {
  std::string root = vxtest::makeTempDir("chooser");
  vxtest::writeFile(root + "/file.txt", "not a folder");
  // The search climbs until it meets an existing folder: "gone/deeper" goes up two levels, and a
  // plain file gives way to its parent. A relative name ends at "/", while an empty start stays
  // empty.
  const struct {
    std::string start, opened;
  } cases[] = {{root, root},
               {root + "/gone/deeper", root},
               {root + "/file.txt", root},
               {"/no-such-folder-here", "/"},
               {"relative/name", "/"},
               {"", ""}};
  for (const auto& c : cases) {
    char out[vxoption::kBankFolderSize];
    vxoption::folderChooserStart(c.start.c_str(), out);
    EXPECT_EQ(std::string(out), c.opened) << c.start;
  }
}

TEST_F(OptionSettings, SoundNamesLoseControlCharactersAndAreCutAtACharacterBoundary) {
  // Each control character becomes one space, and 31 bytes is the limit. The euro sign takes three
  // bytes: after 30 letters it would end at 33 and is dropped whole, after 28 it ends at exactly
  // 31 and stays.
  const struct {
    std::string name;
    std::string cleaned;
  } cases[] = {
      {"Warm Pad", "Warm Pad"},
      {"Pad\nver=1\n2,9", "Pad ver=1 2,9"},  // no line of its own in the patch file
      {"Tab\tand\rbell\x07!\x7f", "Tab and bell ! "},
      {std::string(40, 'a'), std::string(31, 'a')},
      {std::string(30, 'a') + "\xE2\x82\xAC", std::string(30, 'a')},  // the euro sign would pass 31 bytes
      {std::string(28, 'a') + "\xE2\x82\xAC", std::string(28, 'a') + "\xE2\x82\xAC"},
      {[] {
         std::string s;
         for (int i = 0; i < 20; ++i) s += "\xC3\xBC";
         return s;
       }(),
       [] {
         // Two bytes each: fifteen make 30 bytes, and a sixteenth would end at 32, one past the
         // limit.
         std::string s;
         for (int i = 0; i < 15; ++i) s += "\xC3\xBC";
         return s;
       }()},
      {"", ""},
  };
  for (const auto& c : cases) {
    char out[kSoundNameSize];
    vxoption::cleanSoundName(c.name.c_str(), out);
    EXPECT_EQ(std::string(out), c.cleaned) << c.name;
    EXPECT_LE(std::strlen(out), size_t(kSoundNameSize - 1));
  }
}

TEST_F(OptionSettings, SaveRequestCarriesBankSlotNameAndColourOrIsRefused) {
  // Colour is an index: 0 gives -1 instead of a colour, 1 gives 0x0000FF and 6 gives 0xFFFF00. A
  // negative bank or slot is enough on its own to refuse the request.
  const struct {
    int bank, slot, color;
    bool ok;
    unsigned expectColor;
  } cases[] = {{3, 10, 1, true, 0x0000FF}, {0, 0, 0, true, unsigned(-1)}, {99, 127, 6, true, 0xFFFF00},
               {-1, 10, 1, false, 0},      {3, -1, 1, false, 0},          {-1, -1, 0, false, 0}};
  for (const auto& c : cases) {
    g_alerts.clear();
    // Values that no accepted case expects, so a refused request can be seen to keep its old
    // contents.
    tagWriteProgramInfo request{77, 77, "old", 0x123456};
    EXPECT_EQ(vxoption::fillWriteRequest(c.bank, c.slot, c.color, "Brass\nLead", &request), c.ok);
    if (c.ok) {
      EXPECT_EQ(request.bankNo, c.bank);
      EXPECT_EQ(request.progNo, c.slot);
      // The newline has become a space, so the request carries the name in its cleaned form.
      EXPECT_STREQ(request.szName, "Brass Lead");
      EXPECT_EQ(request.color, c.expectColor);
      EXPECT_TRUE(g_alerts.empty());
    } else {
      EXPECT_EQ(request.bankNo, 77);
      EXPECT_STREQ(request.szName, "old");
      ASSERT_EQ(g_alerts.size(), 1u);
      EXPECT_EQ(g_alerts[0], "Write Error|Please select an internal bank number and the program number.");
    }
  }
}

}  // namespace
