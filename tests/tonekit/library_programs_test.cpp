// The sound library on real bank folders: set-up and tear-down of the shared banks, requests, the program
// reader and writer, failed writes, and the editor's bank queries.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/platform/support/special_files.h"
#include "tests/support/test_env.h"
#include "tonekit/sound.h"
#include "tonekit/vxg.h"

namespace {

using vxtest::folderEntries;
using vxtest::makeTempDir;
using vxtest::readFile;
using vxtest::writeFile;

// A link to a folder counts as a folder here because stat follows links, and a missing path gives
// false instead of an error.
bool isFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Returned by value, so a test can keep one untouched default to compare with while the library's
// own record is overwritten by each load.
CSoundData initialSound() {
  CSoundData sound;
  fillInitialSound(&sound);
  return sound;
}

// The braces zero the whole record first, and snprintf cuts a long name to the field and
// terminates it. A colour of unsigned(-1) stands for no colour.
tagWriteProgramInfo request(int bank, int slot, const char* name, unsigned color) {
  tagWriteProgramInfo info{};
  info.bankNo = bank;
  info.progNo = slot;
  snprintf(info.szName, sizeof info.szName, "%s", name);
  info.color = color;
  return info;
}

// Each test must leave the library count at 0. The shared banks are set up by the first library
// and released with the last, so one left alive would make the next test's library a second one
// that reads no settings. Libraries local to a test body are gone before TearDown runs.
class SoundLibrary_Shared : public testing::Test {
 protected:
  void SetUp() override { vxg = &vxgArea; }
  void TearDown() override { ASSERT_EQ(vxg->libraryCount, 0); }
};

// A library with bank 3 in a fresh folder.
class SoundLibrary_Programs : public SoundLibrary_Shared {
 protected:
  // The base goes first so that vxg points at the shared area before a library uses it. The folder
  // change comes after construction, because the constructor gives the banks their folders and
  // would otherwise overwrite the fresh one.
  void SetUp() override {
    SoundLibrary_Shared::SetUp();
    m_library = std::make_unique<CSoundLibrary>();
    m_folder = makeTempDir("soundbank03");
    CSoundLibrary::changeBankFolder(3, m_folder.c_str());
  }
  // The library is released here and not left to the member's destructor, which runs after
  // TearDown, too late for the count check in the base class.
  void TearDown() override {
    m_library.reset();
    SoundLibrary_Shared::TearDown();
  }
  // Slots count from 0 and file names from 1: slot 4 is "/005.vxp".
  std::string slotFile(int slot) {
    char name[32];
    snprintf(name, sizeof name, "/%03d.vxp", slot + 1);
    return m_folder + name;
  }
  // Goes through the same two requests as a caller would, then loads. The returned pointer is the
  // library's m_current, so the next load overwrites what it shows; copy the record to keep it.
  CSoundData* load(int bank, int slot, const CSoundData& def) {
    m_library->setReqBankNo(bank, nullptr);
    m_library->setReqProgNo(slot);
    return m_library->loadProgram(&def);
  }

  std::unique_ptr<CSoundLibrary> m_library;
  std::string m_folder;
};

}  // namespace

// Runs first in its process: nothing is stored in the settings yet.
TEST_F(SoundLibrary_Shared, FirstLibraryTakesDefaultsAndLastOneReleases) {
  const std::string patches = vxtest::testRoot() + "/home/Documents/VexanoPatches";
  {
    CSoundLibrary first;
    EXPECT_EQ(std::string(vxg->banks[0].m_szPath), patches + "/soundbank00");
    // Bank 0's folder is created on disk, while bank 1 gets no folder, as the check on soundbank01
    // below shows.
    EXPECT_TRUE(isFolder(patches + "/soundbank00"));
    EXPECT_EQ(std::string(vxg->banks[42].m_szPath), patches + "/soundbank42");
    EXPECT_EQ(vxg->banks[42].m_nBankNo, 42);
    EXPECT_FALSE(isFolder(patches + "/soundbank01"));
    EXPECT_EQ(std::string(CSoundLibrary::getZipFolderPath()), patches + "/zipbank");
    EXPECT_TRUE(isFolder(patches + "/zipbank"));
    ASSERT_NE(vxg->zipRoots, nullptr);

    // A second library reads no settings.
    const std::string moved = makeTempDir("moved");
    // The setting is stored while the first library lives, so bank 7 must stay at soundbank07 for
    // the second one. It takes effect further down, when the count has been back to 0.
    setIniString("bankfolder7", moved.c_str());
    auto second = std::make_unique<CSoundLibrary>();
    EXPECT_EQ(vxg->libraryCount, 2);
    EXPECT_EQ(std::string(vxg->banks[7].m_szPath), patches + "/soundbank07");
    // The count falls from 2 to 1, so the zip tables must survive; they go only with the first
    // library at the end of the block.
    second.reset();
    EXPECT_NE(vxg->zipRoots, nullptr);
  }
  EXPECT_EQ(vxg->zipRoots, nullptr);
  EXPECT_EQ(vxg->zipMap, nullptr);
  EXPECT_EQ(vxg->zipHash, 0);

  // The next first library reads the settings again, long folders whole.
  const std::string longFolder =
      makeTempDir("long") + "/" + std::string(200, 'L') + "/" + std::string(200, 'M');
  // The two folder names alone are over 400 characters, so a settings read that cut the text would
  // fail the comparison for bank 9.
  setIniString("bankfolder9", longFolder.c_str());
  CSoundLibrary again;
  EXPECT_NE(std::string(vxg->banks[7].m_szPath), patches + "/soundbank07");
  EXPECT_EQ(std::string(vxg->banks[9].m_szPath), longFolder);
}

TEST_F(SoundLibrary_Shared, OutOfRangeRequestsChangeNothingAndStoredOnesAreClamped) {
  CSoundLibrary library;
  library.setReqBankNo(4, nullptr);
  library.setReqProgNo(10);
  // Banks run from -1, the zip banks, to 99 and slots from 0 to 127, so the values just outside
  // are 100, -2, 128 and -3's side of 0. The first row repeats the stored slot 10, so there only
  // the bank is refused. A refused bank must not leave its "x.zip" behind either.
  struct {
    int bank, slot;
  } const ignored[] = {{256, 10}, {-2, 128}, {100, -3}, {-129, 1000}};
  for (const auto& r : ignored) {
    library.setReqBankNo(r.bank, "x.zip");
    library.setReqProgNo(r.slot);
    EXPECT_EQ(library.m_nReqBankNo, 4) << r.bank;
    EXPECT_EQ(library.m_nReqProgNo, 10) << r.slot;
    EXPECT_STREQ(library.m_szReqBankName, "");
  }

  // Requests stored directly are clamped when checked.
  library.m_nReqBankNo = 256;
  // The current place is set to 99 and 0, the values that 256 and -3 are clamped to. The check can
  // answer 1 only if it clamps before it compares.
  library.m_nReqProgNo = -3;
  library.m_current.m_nBank = 99;
  library.m_current.m_nProgram = 0;
  EXPECT_EQ(library.isReqPatchLoaded(), 1);
  EXPECT_EQ(library.m_nReqBankNo, 99);
  EXPECT_EQ(library.m_nReqProgNo, 0);

  // The current sound stays at bank 99, slot 0 for all rows, so each row shows what one difference
  // does to the answer.
  struct {
    const char* name;
    int bank;
    const char* path;
    int slot;
    int loaded;
  } const cases[] = {
      {"same bank and slot", 99, nullptr, 0, 1},
      {"same slot, other bank", 98, nullptr, 0, 0},
      {"same bank, other slot", 99, nullptr, 1, 0},
      {"zip bank by other path", -1, "b.zip", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    library.setReqBankNo(c.bank, c.path);
    library.setReqProgNo(c.slot);
    EXPECT_EQ(library.isReqPatchLoaded(), c.loaded);
  }
  // Zip banks share the number -1, so the inner path decides as well. "a.zip" is a prefix of
  // "a.zip/Soft" but another bank, and must not count as loaded.
  library.m_current.m_nBank = -1;
  snprintf(library.m_current.m_szBankName, sizeof library.m_current.m_szBankName, "a.zip/Soft");
  library.setReqBankNo(-1, "a.zip/Soft");
  library.setReqProgNo(0);
  EXPECT_EQ(library.isReqPatchLoaded(), 1);
  library.setReqBankNo(-1, "a.zip");
  EXPECT_EQ(library.isReqPatchLoaded(), 0);
}

TEST_F(SoundLibrary_Programs, ReaderRules) {
  const CSoundData def = initialSound();
  const int initialPairs = def.getParamsNum();
  // The row with ids 300 and -4 rests on this number: 99 pairs plus id 300 make 100, which fills
  // the table, so -4 is the 101st and is dropped.
  ASSERT_EQ(initialPairs, 99);
  std::string longName(40, 'x');
  // A file without a colour line gives -1 and one without a version line gives 100, not the 113 of
  // the default sound. Red is 0x0000FF and blue 0xFF0000, so the red part sits in the low byte.
  struct {
    const char* name;
    std::string text;
    // Names keep at most 31 bytes. With 30 letters and a two-byte character the limit falls inside
    // that character, so the whole character goes and 30 bytes remain.
    std::string wantName;
    int wantColor, wantVersion;
    // An id that the record does not hold reads as 0, which is how the dropped -4 is recognised.
    std::vector<std::pair<int, int>> values;  // id, value after the load
    int wantPairs;
  } const cases[] = {
      {"repeated id keeps the last value", "Rep\n19,100\n19,30\n", "Rep", -1, 100, {{19, 30}}, initialPairs},
      {"line without a comma ignored",
       "Plain\n5\nver=113\n",
       "Plain",
       -1,
       113,
       {{5, def.getParamVal(5)}},
       initialPairs},
      {"missing parameters keep the initial values",
       "Few\ncolor=red\nver=110\n2,7\n",
       "Few",
       0x0000FF,
       110,
       {{2, 7}, {3, def.getParamVal(3)}, {21, 128}},
       initialPairs},
      {"colour and version anywhere",
       "Late\n1,3\nver=105\ncolor=cyan\n",
       "Late",
       0xFFFF00,
       105,
       {{1, 3}},
       initialPairs},
      {"name line only", "Alone\n", "Alone", -1, 100, {{0, def.getParamVal(0)}}, initialPairs},
      {"ids beyond the table are kept, the 101st pair is dropped",
       "Odd\n300,5\n-4,6\n",
       "Odd",
       -1,
       100,
       {{300, 5}, {-4, 0}},
       100},
      {"a long name's rest is skipped",
       longName + "\n7,9\n",
       std::string(31, 'x'),
       -1,
       100,
       {{7, 9}},
       initialPairs},
      {"a long name's rest is no parameter line",
       "Evening pad for the late night set,0,3\n7,9\n",
       "Evening pad for the late night ",
       -1,
       100,
       {{0, def.getParamVal(0)}, {7, 9}},
       initialPairs},
      {"a long name is cut on a character boundary",
       std::string(30, 'a') + "\xC3\xA9" + "tail,1,2\ncolor=green\n",
       std::string(30, 'a'),
       0x00FF00,
       100,
       {{1, def.getParamVal(1)}},
       initialPairs},
      {"CR LF", "Win\r\ncolor=blue\r\nver=113\r\n8,1\r\n", "Win", 0xFF0000, 113, {{8, 1}}, initialPairs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row rewrites the same slot and loads into the same record, so a value left over from
    // the row before would show up.
    writeFile(slotFile(4), c.text);
    CSoundData* sound = load(3, 4, def);
    EXPECT_EQ(sound, &m_library->m_current);
    EXPECT_EQ(std::string(sound->m_szName), c.wantName);
    EXPECT_EQ(sound->m_nColor, c.wantColor);
    EXPECT_EQ(sound->m_nVersion, c.wantVersion);
    EXPECT_EQ(sound->m_nBank, 3);
    EXPECT_EQ(sound->m_nProgram, 4);
    for (auto [id, value] : c.values) EXPECT_EQ(sound->getParamVal(id), value) << id;
    // The number of pairs tells replacing from appending: after "19,100" and "19,30" it must still
    // be 99.
    EXPECT_EQ(sound->getParamsNum(), c.wantPairs);
  }

  // Missing and empty files leave the default sound under the requested place, and so do files that are
  // no patch files: a FIFO, a link to /dev/zero, one larger than any patch (read in a child process, so
  // a reader that waited fails the test instead of hanging it).
  CSoundData marked = def;
  // The default is given a foreign bank number and bank name, so the checks below show that a load
  // replaces both with the requested place and does not just copy the default.
  marked.m_nBank = 50;
  snprintf(marked.m_szBankName, sizeof marked.m_szBankName, "old.zip");
  writeFile(slotFile(6), "");
  ASSERT_TRUE(vxtest::makeFifo(slotFile(7)));
  ASSERT_TRUE(vxtest::linkToDevZero(slotFile(8)));
  std::string huge = "Huge\n";
  while (huge.size() <= vxpatch::kMaxFileBytes) huge += "2,7\n";
  // The text begins as a valid patch called "Huge" and ends just past the limit, so a reader that
  // took its beginning would return that name and not "initial sound".
  writeFile(slotFile(9), huge);
  for (int slot : {7, 8, 9}) {
    SCOPED_TRACE(slot);
    // The child works on its own copy of the library, so these loads leave the parent's m_current
    // alone. Status 0 means that the default's name came back.
    EXPECT_EQ(vxtest::resultInChild(
                  [&] { return strcmp(load(3, slot, marked)->m_szName, "initial sound") == 0 ? 0 : 1; }),
              0);
  }
  // Slot 5 has no file and slot 6 has the empty one written above. Both keep the default's version
  // 113; a file with just a name line would have given 100.
  for (int slot : {5, 6}) {
    CSoundData* sound = load(3, slot, marked);
    EXPECT_STREQ(sound->m_szName, "initial sound");
    EXPECT_EQ(sound->m_nVersion, 113);
    EXPECT_EQ(sound->m_nBank, 3);
    EXPECT_EQ(sound->m_nProgram, slot);
    EXPECT_STREQ(sound->m_szBankName, "");
    EXPECT_EQ(std::memcmp(sound->m_nParamVal, def.m_nParamVal, sizeof def.m_nParamVal), 0);
  }
}

TEST_F(SoundLibrary_Programs, SaveWritesTheFileAndLoadGivesItBack) {
  const CSoundData def = initialSound();
  // Saving writes the record held in m_current, so a load must fill it first. Slot 0 has no file,
  // so this puts the default sound there.
  load(3, 0, def);
  CSoundData& current = m_library->m_current;
  current.setParamVal(19, 77);
  current.setParamVal(300, -8);  // kept in the record, so written back out

  tagWriteProgramInfo info = request(3, 4, "Warm Pad", 0x00FFFF);
  EXPECT_EQ(m_library->saveProgram(&info), 1);
  std::string want = "Warm Pad\ncolor=yellow\nver=113\n";
  // The parameter lines must follow the order of the pairs in the record, id 300 included, so the
  // expected text is built from the same enumeration.
  for (int i = 0; i < current.getParamsNum(); ++i) {
    int id, value;
    current.enumParam(i, &id, &value);
    want += std::to_string(id) + "," + std::to_string(value) + "\n";
  }
  EXPECT_EQ(readFile(slotFile(4)), want);
  // One entry also means that the save leaves no temporary file in the bank folder.
  EXPECT_EQ(folderEntries(m_folder), std::vector<std::string>{"005.vxp"});
  EXPECT_EQ(current.m_nBank, 3);
  EXPECT_EQ(current.m_nProgram, 4);
  EXPECT_STREQ(current.m_szName, "Warm Pad");
  EXPECT_EQ(current.m_nColor, 0x00FFFF);
  // The save must bring the bank's own patch entry up to date as well, because nothing rescans the
  // folder here.
  EXPECT_EQ(vxg->banks[3].m_patches[4].m_bNoFile, 0);
  EXPECT_STREQ(vxg->banks[3].m_patches[4].getName(), "Warm Pad");

  // A copy is needed: load returns the address of this same record, and comparing it with itself
  // would prove nothing.
  const CSoundData saved = current;
  CSoundData* back = load(3, 4, def);
  EXPECT_STREQ(back->m_szName, "Warm Pad");
  EXPECT_EQ(back->m_nColor, 0x00FFFF);
  EXPECT_EQ(back->m_nVersion, 113);
  ASSERT_EQ(back->getParamsNum(), saved.getParamsNum());
  EXPECT_EQ(std::memcmp(back->m_nParamId, saved.m_nParamId, sizeof saved.m_nParamId), 0);
  EXPECT_EQ(std::memcmp(back->m_nParamVal, saved.m_nParamVal, sizeof saved.m_nParamVal), 0);

  // A colour without a name is written as "default" and kept in memory until the next load.
  info = request(3, 4, "Odd Colour", 0x123456);
  EXPECT_EQ(m_library->saveProgram(&info), 1);
  // The 25 bytes are "Odd Colour" with its line feed, 11, and "color=default" with its line feed,
  // 14.
  EXPECT_EQ(readFile(slotFile(4)).substr(0, 25), "Odd Colour\ncolor=default\n");
  EXPECT_EQ(current.m_nColor, 0x123456);
  EXPECT_EQ(load(3, 4, def)->m_nColor, -1);
}

TEST_F(SoundLibrary_Programs, SaveCleansTheNameAndRefusesBadPlaces) {
  load(3, 0, initialSound());
  struct {
    const char* name;
    std::string given;
    std::string line1;
  } const names[] = {
      {"line feed cannot add lines", "Evil\n1,127", "Evil"},
      {"carriage return", "Bad\r2,5", "Bad"},
      {"31 bytes kept", std::string(31, 'n'), std::string(31, 'n')},
      {"UTF-8 not cut inside a character", std::string(30, 'a') + "\xC3\xA9", std::string(30, 'a')},
  };
  for (const auto& n : names) {
    SCOPED_TRACE(n.name);
    tagWriteProgramInfo info = request(3, 2, "", unsigned(-1));
    // The raw bytes are copied because the name under test may hold line breaks. The count
    // includes the terminator when there is room for it, and the next line sets one when there is
    // not.
    memcpy(info.szName, n.given.c_str(), std::min(n.given.size() + 1, sizeof info.szName));
    info.szName[sizeof info.szName - 1] = '\0';
    ASSERT_EQ(m_library->saveProgram(&info), 1);
    std::string text = readFile(slotFile(2));
    EXPECT_EQ(text.substr(0, text.find('\n')), n.line1);
    // The colour line must start exactly where the name ends, at offset 4 for "Evil", so no part
    // of the given name can have become a line between them.
    EXPECT_EQ(text.find("\ncolor=default\nver="), n.line1.size());
    EXPECT_EQ(std::string(m_library->m_current.m_szName), n.line1);
  }

  CSoundLibrary::changeBankFolder(8, "");
  struct {
    // Places out of range and the zip bank -1 give -1. Bank 8, whose folder was set to an empty
    // path above, gives 0 instead.
    int bank, slot, result;
  } const places[] = {{-1, 0, -1}, {100, 0, -1}, {-7, 0, -1}, {3, 128, -1}, {3, -1, -1}, {8, 0, 0}};
  for (const auto& p : places) {
    tagWriteProgramInfo info = request(p.bank, p.slot, "Nowhere", 0);
    EXPECT_EQ(m_library->saveProgram(&info), p.result) << p.bank << "/" << p.slot;
  }
  // Still slot 2 from the last good save: a refused save must not move the current sound.
  EXPECT_EQ(m_library->m_current.m_nProgram, 2);
  EXPECT_EQ(m_library->saveProgram(nullptr), -1);
}

// Root writes through read-only folders, so the faults are a file size limit (in a child process), a
// folder in the place of the slot file, and a bank folder below a regular file.
TEST_F(SoundLibrary_Programs, FailedSaveReportsItAndKeepsTheOldFile) {
  load(3, 0, initialSound());
  const std::string old = "Keep Me\ncolor=red\nver=113\n1,2\n";
  writeFile(slotFile(0), old);

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default this signal ends the process. Ignored, the write past the limit fails with an
    // error that the save can report.
    signal(SIGXFSZ, SIG_IGN);
    // Sixteen bytes are fewer than the name, colour and version lines need, so the write is bound
    // to fail.
    rlimit limit{16, 16};
    setrlimit(RLIMIT_FSIZE, &limit);
    tagWriteProgramInfo info = request(3, 0, "Too Big", 0);
    // An exit status cannot carry -1 as such, so 10 is added: failure gives 9 and success would
    // give 11. _exit leaves without running the test program's own clean-up in the child.
    _exit(m_library->saveProgram(&info) + 10);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 9);
  // The old text must be whole, which rules out writing over the slot file in place, and the
  // folder listing after it rules out a partial file left beside it.
  EXPECT_EQ(readFile(slotFile(0)), old);
  EXPECT_EQ(folderEntries(m_folder), std::vector<std::string>{"001.vxp"});

  mkdir(slotFile(1).c_str(), 0700);
  // The file inside keeps the folder from being replaced or removed as an empty one would be.
  writeFile(slotFile(1) + "/inside", "x");
  tagWriteProgramInfo info = request(3, 1, "Blocked", 0);
  EXPECT_EQ(m_library->saveProgram(&info), -1);
  EXPECT_EQ(readFile(slotFile(1) + "/inside"), "x");
  EXPECT_EQ(folderEntries(m_folder), (std::vector<std::string>{"001.vxp", "002.vxp"}));

  // No folder can be made below a regular file, not even by root, so the save has nowhere to
  // write.
  const std::string plain = m_folder + "/plain";
  writeFile(plain, "not a folder");
  CSoundLibrary::changeBankFolder(3, (plain + "/bank").c_str());
  info = request(3, 0, "Below A File", 0);
  EXPECT_EQ(m_library->saveProgram(&info), -1);
  EXPECT_EQ(readFile(plain), "not a folder");

  // After three failures the record still holds what the first load put there.
  EXPECT_EQ(m_library->m_current.m_nProgram, 0);
  EXPECT_STREQ(m_library->m_current.m_szName, "initial sound");
}

TEST_F(SoundLibrary_Programs, EditorQueries) {
  writeFile(slotFile(0), "First\ncolor=green\n");
  writeFile(slotFile(9), "Tenth\ncolor=blue\n");
  char name[64];
  // Starts at a value that no answer here gives, so the checks prove that the colour was written.
  unsigned color = 7;
  EXPECT_EQ(CSoundLibrary::getProgramNameColor(3, nullptr, 9, name, &color, 1), 1);
  EXPECT_STREQ(name, "Tenth");
  EXPECT_EQ(color, 0xFF0000u);
  // An empty slot of a valid bank is still an answer: 1, with the default name and no colour. The
  // result 0 is kept for places that do not exist, as in the table below.
  EXPECT_EQ(CSoundLibrary::getProgramNameColor(3, nullptr, 1, name, &color, 0), 1);
  EXPECT_STREQ(name, "initial sound");
  EXPECT_EQ(color, unsigned(-1));
  struct {
    int bank;
    const char* path;
    int slot;
  } const missing[] = {
      {-1, "none.zip", 0}, {-1, nullptr, 0}, {100, nullptr, 0}, {3, nullptr, 128}, {3, nullptr, -1}};
  for (const auto& m : missing) {
    // The buffer is reset each round, so "not found" cannot be left over from the row before.
    strcpy(name, "?");
    EXPECT_EQ(CSoundLibrary::getProgramNameColor(m.bank, m.path, m.slot, name, nullptr, 1), 0);
    EXPECT_STREQ(name, "not found");
  }

  char count[32], folder[VX_PATH_SIZE], line[512];
  SoundLibrary_getBankInfo(3, count, folder);
  EXPECT_STREQ(count, "2");
  EXPECT_EQ(std::string(folder), m_folder);
  std::string leaf = m_folder.substr(m_folder.rfind('/') + 1);
  // The result is the length of the line: "03:" is 3 characters and " (2)" is 4, which with the
  // folder's name makes its size plus 7.
  EXPECT_EQ(SoundLibrary_getBankInfo1(3, line), int(leaf.size()) + 7);
  EXPECT_EQ(std::string(line), "03:" + leaf + " (2)");
  CSoundLibrary::changeBankFolder(4, (m_folder + "/missing").c_str());
  SoundLibrary_getBankInfo(4, count, folder);
  EXPECT_STREQ(count, "invalid folder");
  // Longer than a path field can hold. The change must be refused as a whole, not cut, and bank 3
  // must keep its folder, which is checked after both refusals.
  const std::string tooLong = m_folder + "/" + std::string(VX_PATH_SIZE, 'x');
  EXPECT_EQ(CSoundLibrary::changeBankFolder(3, tooLong.c_str()), 0);
  EXPECT_EQ(CSoundLibrary::changeBankFolder(100, m_folder.c_str()), 0);
  EXPECT_EQ(std::string(vxg->banks[3].m_szPath), m_folder);
  EXPECT_EQ(Bank_getPatchNum(m_folder.c_str()), 2);
  EXPECT_EQ(Bank_getPatchNum((m_folder + "/missing").c_str()), 0);
}
