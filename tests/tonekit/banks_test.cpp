// Patch file naming, the line reader, bank folder scans and slot reads, on real files in temp folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/platform/support/special_files.h"
#include "tests/support/test_env.h"
#include "tonekit/sound.h"

namespace {

using vxtest::makeTempDir;
using vxtest::writeFile;

// The buffer starts as "garbage" so that a getProgPath that wrote nothing would show up in the
// comparison. Its return value is dropped here: a failed call comes back as an empty string.
std::string progPath(CBank& bank, int slot) {
  char out[VX_PATH_SIZE] = "garbage";
  bank.getProgPath(slot, out);
  return out;
}

// The lines readLine gives for a file's bytes, read with the given buffer size.
std::vector<std::string> readAllLines(const std::string& bytes, int size) {
  std::string path = makeTempDir("lines") + "/f.txt";
  writeFile(path, bytes);
  FILE* f = fopen(path.c_str(), "r");
  std::vector<std::string> lines;
  // The buffer holds exactly size characters, the terminating NUL included, so a size of 32 leaves
  // 31 for text. Being on the heap, it lets a sanitizer build see a write past its end.
  std::vector<char> buf(size);
  while (readLine(f, buf.data(), size)) lines.emplace_back(buf.data());
  fclose(f);
  return lines;
}

}  // namespace

TEST(PatchFile_ReadLine, StripsLineEndsAndSplitsLongLines) {
  // These lengths sit around the 32-character buffer. 31 characters fill it and leave the whole
  // line end unread; 30 leave room for the CR but not the LF; 40 come back as pieces of 31 and 9.
  const std::string n31(31, 'n'), n30(30, 'm'), n40(40, 'x');
  // The same edge for a buffer of 255: 254 characters plus the NUL fill it, and the CR LF is still
  // to be consumed.
  const std::string l254(254, 'p');
  struct {
    const char* name;
    std::string bytes;
    int size;
    std::vector<std::string> lines;
  } const cases[] = {
      {"LF", "a\nbc\n", 32, {"a", "bc"}},
      {"CR LF", "a\r\nbc\r\n", 32, {"a", "bc"}},
      {"no end on the last line", "a\nlast", 32, {"a", "last"}},
      {"empty lines", "\n\r\nz\n", 32, {"", "", "z"}},
      {"empty file", "", 32, {}},
      {"cut just before LF", n31 + "\nnext\n", 32, {n31, "next"}},
      {"cut just before CR LF", n31 + "\r\nnext\r\n", 32, {n31, "next"}},
      {"cut between CR and LF", n30 + "\r\nnext\n", 32, {n30, "next"}},
      {"cut at the end of the file", n31, 32, {n31}},
      {"longer line splits", n40 + "\nnext\n", 32, {std::string(31, 'x'), std::string(9, 'x'), "next"}},
      {"longer line with a CR at the cut", n31 + "\rtail\n", 32, {n31, "\rtail"}},
      {"longest patch line", l254 + "\r\n1,2\n", 255, {l254, "1,2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole list is compared, because a line end left behind at a cut would appear as an extra
    // empty line between the two expected ones.
    EXPECT_EQ(readAllLines(c.bytes, c.size), c.lines);
  }
}

TEST(Bank_ProgPath, NamesSlotFilesInTheFolder) {
  CBank bank;
  char out[VX_PATH_SIZE] = "garbage";
  // A bank without a folder reports failure with 0 and also clears the output.
  EXPECT_EQ(bank.getProgPath(0, out), 0);
  EXPECT_STREQ(out, "");

  std::string dir = makeTempDir("soundbank07");
  bank.setPath(dir.c_str());
  // Slots count from 0 and file names from 1, padded to three digits: slot 41 is 042.vxp. A
  // negative slot gives question marks instead of a number.
  EXPECT_EQ(progPath(bank, 0), dir + "/001.vxp");
  EXPECT_EQ(progPath(bank, 41), dir + "/042.vxp");
  EXPECT_EQ(progPath(bank, 127), dir + "/128.vxp");
  EXPECT_EQ(progPath(bank, -1), dir + "/???.vxp");
  EXPECT_EQ(std::string(bank.m_szReadmePath), dir + "/readme.txt");
  EXPECT_EQ(std::string(bank.m_szName), dir.substr(dir.rfind('/') + 1));

  // A folder that fits but leaves no room for the file name gives no path, not an empty one as success.
  std::string deep = dir + "/" + std::string(VX_PATH_SIZE - 4 - dir.size(), 'd');
  // The folder path is VX_PATH_SIZE - 3 characters long, so it fits with its NUL, but the 8
  // characters of "/001.vxp" no longer do.
  bank.setPath(deep.c_str());
  // If setPath had cut or refused the path, the failure expected below would prove nothing about
  // the file name's room.
  ASSERT_EQ(std::string(bank.m_szPath), deep);
  // The first call left the buffer empty, so it is filled again to show that this call clears it.
  std::strcpy(out, "garbage");
  EXPECT_EQ(bank.getProgPath(0, out), 0);
  EXPECT_STREQ(out, "");
}

TEST(Bank_Scan, CountsOnlyThreeDigitSlotNames) {
  std::string dir = makeTempDir("scan");
  struct {
    const char* name;
    int slot;  // slot it fills, -1 none
  } const entries[] = {
      {"001.vxp", 0}, {"128.vxp", 127}, {"064.vxp", 63}, {"000.vxp", -1},   {"129.vxp", -1},
      {"12.vxp", -1}, {"0001.vxp", -1}, {"001.VXP", -1}, {"0a1.vxp", -1},   {"001.vxpx", -1},
      {"readme.txt", -1}, {".002.vxp", -1},
  };
  for (const auto& e : entries) writeFile(dir + "/" + e.name, "Name\ncolor=red\n");
  mkdir((dir + "/005.vxp").c_str(), 0700);  // a folder of such a name counts too

  CBank bank;
  bank.setPath(dir.c_str());
  EXPECT_EQ(bank.m_bFolderExists, 1);
  // Three files of the table (001, 064 and 128) plus the folder 005.vxp.
  EXPECT_EQ(bank.m_nPatchNum, 4);
  std::vector<int> filled;
  for (int i = 0; i < 128; ++i)
    if (!bank.m_patches[i].m_bNoFile) filled.push_back(i);
  EXPECT_EQ(filled, (std::vector<int>{0, 4, 63, 127}));
}

TEST(Bank_Scan, MissingFolderAndRescanAfterChanges) {
  std::string dir = makeTempDir("rescan");
  writeFile(dir + "/001.vxp", "One\ncolor=red\n");
  writeFile(dir + "/003.vxp", "Three\ncolor=blue\n");
  CBank bank;
  bank.setPath(dir.c_str());
  EXPECT_EQ(bank.m_nPatchNum, 2);
  // A slot without a file still answers, with the placeholder name and colour -1.
  EXPECT_STREQ(bank.m_patches[1].getName(), "initial sound");
  EXPECT_EQ(bank.m_patches[1].getColor(), -1);
  EXPECT_STREQ(bank.m_patches[2].getName(), "Three");

  // One file goes and another comes, so the count stays 2 across the rescan and only the names
  // show that the slots were refreshed.
  remove((dir + "/001.vxp").c_str());
  writeFile(dir + "/002.vxp", "Two\ncolor=green\n");
  bank.checkCache();
  EXPECT_EQ(bank.m_nPatchNum, 2);
  EXPECT_STREQ(bank.m_patches[0].getName(), "initial sound");
  EXPECT_STREQ(bank.m_patches[1].getName(), "Two");

  CBank missing;
  missing.setPath((dir + "/nowhere").c_str());
  EXPECT_EQ(missing.m_bFolderExists, 0);
  EXPECT_EQ(missing.m_nPatchNum, 0);
  for (int i = 0; i < 128; ++i) EXPECT_EQ(missing.m_patches[i].m_bNoFile, 1) << i;
  EXPECT_STREQ(missing.m_patches[0].getName(), "initial sound");
}

TEST(Patch_Info, NameAndColourFromTheFirstTwoLines) {
  // The name limit is 31 bytes. In the case with 30 letters and a two-byte UTF-8 character, only
  // half of that character would fit, so it is dropped whole and 30 bytes remain.
  const std::string n31(31, 'n'), n30(30, 'm'), n40(40, 'x');
  struct {
    const char* name;
    std::string bytes;
    std::string wantName;
    // Colours carry red in the low byte: red is 0x0000FF and blue 0xFF0000. -1 stands for no
    // colour.
    int wantColor;
  } const cases[] = {
      {"colour cyan", "Bass\ncolor=cyan\nver=113\n", "Bass", 0xFFFF00},
      {"version line second", "Bass\nver=113\ncolor=red\n", "Bass", -1},
      {"colour default", "Pad\ncolor=default\n", "Pad", -1},
      {"colour with capitals", "Pad\ncolor=Red\n", "Pad", -1},
      {"no line end at the end", "Lead\ncolor=blue", "Lead", 0xFF0000},
      {"CR LF", "Keys\r\ncolor=magenta\r\nver=113\r\n1,2\r\n", "Keys", 0xFF00FF},
      {"only a name line", "Lonely\n", "initial sound", -1},
      {"empty file", "", "initial sound", -1},
      {"31-character name", n31 + "\ncolor=red\n", n31, 0x0000FF},
      {"31-character name, CR LF", n31 + "\r\ncolor=yellow\r\n", n31, 0x00FFFF},
      {"30-character name, CR LF", n30 + "\r\ncolor=green\r\n", n30, 0x00FF00},
      {"40-character name: the rest of its line is skipped", n40 + "\ncolor=red\n", std::string(31, 'x'),
       0x0000FF},
      {"long name cut before a character the cut would split", n30 + "\xC3\xA9 more\ncolor=red\n", n30,
       0x0000FF},
      {"long name with a CR LF end", n40 + "\r\ncolor=green\r\n", std::string(31, 'x'), 0x00FF00},
  };
  std::string dir = makeTempDir("info");
  CBank bank;
  bank.setPath(dir.c_str());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(dir + "/001.vxp", c.bytes);
    // setPath scanned the folder while it was still empty, so the first case needs this rescan to
    // find the file. Later cases overwrite the same file, and nothing of the previous case may
    // remain in the slot.
    bank.checkCache();
    EXPECT_EQ(std::string(bank.m_patches[0].getName()), c.wantName);
    EXPECT_EQ(bank.m_patches[0].getColor(), c.wantColor);
  }
}

// A slot whose file is a FIFO, a link to /dev/zero or larger than any patch shows as empty, at once (in
// a child process, so a read that waited fails the test instead of hanging it).
TEST(Patch_Info, SlotsThatAreNoPatchFilesShowAsEmpty) {
  const std::string dir = makeTempDir("nofile");
  // Opening a FIFO for reading normally waits for a writer, and /dev/zero never reaches an end, so
  // a plain open and read of either could hang.
  ASSERT_TRUE(vxtest::makeFifo(dir + "/001.vxp"));
  ASSERT_TRUE(vxtest::linkToDevZero(dir + "/002.vxp"));
  std::string huge = "Huge\ncolor=red\n";
  while (huge.size() <= vxpatch::kMaxFileBytes) huge += "1,2\n";
  writeFile(dir + "/003.vxp", huge);
  // Cut to exactly the bound, so slots 2 and 3 differ only in which side of the limit they fall
  // on.
  writeFile(dir + "/004.vxp", huge.substr(0, vxpatch::kMaxFileBytes));
  CBank bank;
  bank.setPath(dir.c_str());
  // The scan goes by name alone: all four entries count, although three of them cannot be read as
  // patches.
  ASSERT_EQ(bank.m_nPatchNum, 4);
  for (int slot : {0, 1, 2}) {
    SCOPED_TRACE(slot);
    // The child's result is 0 when both name and colour are those of an empty slot.
    EXPECT_EQ(vxtest::resultInChild([&] {
                return std::string(bank.m_patches[slot].getName()) == vxpatch::kEmptySlotName &&
                               bank.m_patches[slot].getColor() == -1
                           ? 0
                           : 1;
              }),
              0);
  }
  EXPECT_STREQ(bank.m_patches[3].getName(), "Huge") << "a file of the bound is read";
}

TEST(Patch_Info, FollowsTheFileWithoutRescan) {
  std::string dir = makeTempDir("live");
  writeFile(dir + "/010.vxp", "Before\ncolor=red\n");
  CBank bank;
  bank.setPath(dir.c_str());
  // The reference is kept while the file changes, with no checkCache in between, so getName and
  // getColor themselves have to notice the new content.
  CPatch& slot = bank.m_patches[9];
  EXPECT_STREQ(slot.getName(), "Before");
  // Both versions are 17 bytes long, so the change cannot be noticed by file size alone.
  writeFile(dir + "/010.vxp", "After\ncolor=blue\n");
  EXPECT_STREQ(slot.getName(), "After");
  EXPECT_EQ(slot.getColor(), 0xFF0000);
  // A file that lost its second line now shows as empty.
  writeFile(dir + "/010.vxp", "Cut\n");
  EXPECT_STREQ(slot.getName(), "initial sound");
}

// Owned children go with their bank; kept ones survive it (the sanitizer build checks both).
TEST(Bank_Children, OwnedUnlessKept) {
  auto* root = new CBank;
  auto* child = new CBank;
  // A grandchild, so that deleting the root has to free more than one level.
  child->addChildBank(new CBank);
  root->addChildBank(child);
  root->addChildBank(new CBank);
  // Only direct children are counted: 2, although three banks hang below the root.
  EXPECT_EQ(root->getChildNum(), 2);
  EXPECT_EQ(root->getChild(0), child);
  delete root;

  auto* keeper = new CBank;
  // The kept bank lives on the stack, so without this flag the keeper's destructor would delete
  // memory that never came from new.
  keeper->m_bKeepChildren = 1;
  CBank kept;
  keeper->addChildBank(&kept);
  delete keeper;
  EXPECT_EQ(kept.getChildNum(), 0);

  CBank a, b, c;
  snprintf(a.m_szInnerPath, sizeof a.m_szInnerPath, "x.zip/b");
  snprintf(b.m_szInnerPath, sizeof b.m_szInnerPath, "x.zip/a");
  snprintf(c.m_szInnerPath, sizeof c.m_szInnerPath, "x.zip");
  std::vector<CBank*> v{&a, &b, &c};
  std::sort(v.begin(), v.end(), CBank::bankComp);
  // Banks sort by inner path: "x.zip" comes before the longer paths it begins, then "/a" before
  // "/b". The input order is the exact reverse, so a sort that did nothing would fail.
  EXPECT_EQ(v, (std::vector<CBank*>{&c, &b, &a}));
}
