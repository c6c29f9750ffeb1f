// Engine utilities: settings wrappers on the real preferences file of the test's XDG_CONFIG_HOME, colour
// names, path joining and splitting, folder making on real folders, and the random table.
#include "tonekit/util/vxutil.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "tests/support/test_env.h"

namespace {

using vxtest::makeTempDir;
using vxtest::writeFile;

// Expects a preferences file without these keys at the start, because the first read must return
// its default.
TEST(EngineUtilities, Settings_GlobalSectionOfTheProductDomain) {
  EXPECT_STREQ(getIniPath(), "com.vexano.synth");
  EXPECT_EQ(getIniInt("mastertune", 0), 0);
  setIniInt("mastertune", -5);
  EXPECT_EQ(getIniInt("mastertune", 0), -5);
  setIniString("zipfolder", "/music/zip");
  char buf[VX_PATH_SIZE];
  // The result is the length of the text without its terminator: 10 for the stored path, 8 for the
  // fallback below.
  EXPECT_EQ(getIniString("zipfolder", buf, sizeof(buf), ""), 10);
  EXPECT_STREQ(buf, "/music/zip");
  EXPECT_EQ(getIniString("absent", buf, sizeof(buf), "fallback"), 8);
  EXPECT_STREQ(buf, "fallback");
  // A buffer size of zero or less gives 0, even though the key exists.
  EXPECT_EQ(getIniString("zipfolder", buf, 0, "x"), 0);
  EXPECT_EQ(getIniString("zipfolder", buf, -3, "x"), 0);
  // Reads the file itself to pin the stored form: the integer is saved as the string -5, under a
  // key named global. XDG_CONFIG_HOME must be set, as a std::string can't be built from a null
  // pointer.
  std::string xml = vxtest::readFile(std::string(getenv("XDG_CONFIG_HOME")) + "/com.vexano.synth.plist");
  EXPECT_NE(xml.find("<key>global</key>"), std::string::npos);
  EXPECT_NE(xml.find("<string>-5</string>"), std::string::npos);
}

// Red sits in the lowest byte and blue in the third, so yellow, red plus green, is 0xFFFF. Names
// match exactly: a capital or a trailing space gives -1.
TEST(EngineUtilities, Colours_NamesAndValues) {
  struct {
    const char* name;
    int value;
  } names[] = {{"red", 0xFF},       {"green", 0xFF00},      {"blue", 0xFF0000}, {"yellow", 0xFFFF},
               {"magenta", 0xFF00FF}, {"cyan", 0xFFFF00}, {"Red", -1},        {"default", -1},
               {"", -1},            {"red ", -1}};
  for (const auto& n : names) EXPECT_EQ(getColorFromString(n.name), n.value) << n.name;
  // The way back has a text for every value here: one without a name, black included, becomes
  // "default".
  struct {
    unsigned value;
    const char* name;
  } values[] = {{0xFF, "red"}, {0xFFFF00, "cyan"}, {0xFFFFFFFFu, "default"}, {0x123456, "default"}, {0, "default"}};
  for (const auto& v : values) {
    char buf[16];
    getColorStringFromVal(buf, v.value);
    EXPECT_STREQ(buf, v.name) << std::hex << v.value;
  }
}

// Extra slashes at the joint collapse to one and a trailing slash is dropped. An empty folder or a
// part that isn't valid UTF-8 is refused: \xC3 needs a continuation byte after it, and \xFF never
// occurs in UTF-8.
TEST(EngineUtilities, ConnectPath_OneSeparatorBetween) {
  struct {
    const char* dir;
    const char* name;
    const char* out;
  } cases[] = {
      {"/a/b", "c.vxp", "/a/b/c.vxp"},
      {"/a/b/", "c.vxp", "/a/b/c.vxp"},
      {"/a/b//", "/c.vxp", "/a/b/c.vxp"},
      {"/", "tmp", "/tmp"},
      {"rel", "x/y/", "rel/x/y"},
      {"/a", "", "/a"},
      {"", "x", "unchanged"},
      {"/a\xC3(", "x", "unchanged"},
      {"/a", "\xFF", "unchanged"},
  };
  for (const auto& c : cases) {
    // The preset text shows whether a refused join left the output alone.
    char out[VX_PATH_SIZE] = "unchanged";
    connectPath(out, c.dir, c.name);
    EXPECT_STREQ(out, c.out) << c.dir << " + " << c.name;
  }
  char path[VX_PATH_SIZE] = "/home/u/Documents";
  // addPath extends the path in place, so the calls chain.
  addPath(path, "VexanoPatches");
  addPath(path, "soundbank00");
  EXPECT_STREQ(path, "/home/u/Documents/VexanoPatches/soundbank00");
  // A result of 1024 bytes or more does not fit a path buffer and leaves it unchanged.
  std::string longDir = "/" + std::string(1000, 'd');
  // The folder is 1001 bytes, and a separator plus 21 makes 1023, the longest that fits with its
  // terminator. One more byte is refused, so the path still ends in the n name.
  connectPath(path, longDir.c_str(), std::string(21, 'n').c_str());
  EXPECT_EQ(strlen(path), 1023u);
  connectPath(path, longDir.c_str(), std::string(22, 'm').c_str());
  EXPECT_EQ(std::string(path), longDir + "/" + std::string(21, 'n'));
}

// Slash, backslash and colon all separate. The length includes the terminator, so 3 keeps two
// characters of "abcdef". With a trailing slash the two functions differ: getFileName skips it and
// finds "b", while cutFileName leaves the path whole.
TEST(EngineUtilities, FileNameSplitting) {
  struct {
    const char* src;
    int len;
    const char* name;
    const char* cut;
  } cases[] = {
      {"/a/b/c.vxp", VX_PATH_SIZE, "c.vxp", "/a/b/"},
      {"/a/b/", VX_PATH_SIZE, "b", "/a/b/"},
      {"name", VX_PATH_SIZE, "name", ""},
      {"abcdef", 3, "ab", ""},
      {"C:\\bank\\001.vxp", VX_PATH_SIZE, "001.vxp", "C:\\bank\\"},
      {"vol:file", VX_PATH_SIZE, "file", "vol:"},
      {"/", VX_PATH_SIZE, "", "/"},
      {"", VX_PATH_SIZE, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    char name[VX_PATH_SIZE] = "junk";
    getFileName(name, c.src, c.len);
    EXPECT_STREQ(name, c.name);
    char path[VX_PATH_SIZE];
    strcpy(path, c.src);
    cutFileName(path);
    EXPECT_STREQ(path, c.cut);
  }
  // A length of 0 has no room even for a terminator, so nothing is written.
  char untouched[] = "keep";
  getFileName(untouched, "/a/b", 0);
  EXPECT_STREQ(untouched, "keep");
}

TEST(EngineUtilities, LastCharAndSuffix) {
  char empty[] = "", abc[] = "abc";
  // An empty string yields a pointer to its terminator, not null.
  EXPECT_EQ(getLastChar(empty), empty);
  EXPECT_EQ(getLastChar(abc), abc + 2);
  struct {
    const char* s;
    const char* suffix;
    int result;
  } cases[] = {{"a.zip", ".zip", 1}, {"BANK.ZIP", ".zip", 1}, {"a.zip", ".ZiP", 1}, {"zip", ".zip", 0},
               {"a.zipx", ".zip", 0}, {"", "", 1},             {".zip", ".zip", 1}};
  for (const auto& c : cases) EXPECT_EQ(endWith(c.s, c.suffix), c.result) << c.s << " " << c.suffix;
}

TEST(EngineUtilities, IsExistFile_FolderOrFileExactly) {
  std::string dir = makeTempDir("exist");
  std::string file = dir + "/000.vxp";
  writeFile(file, "x");
  // The second argument picks the kind: 1 asks for a folder, 0 for a file. An entry of the other
  // kind counts as missing.
  EXPECT_EQ(isExistFile(dir.c_str(), 0), 0);
  EXPECT_EQ(isExistFile(dir.c_str(), 1), 1);
  EXPECT_EQ(isExistFile(file.c_str(), 0), 1);
  EXPECT_EQ(isExistFile(file.c_str(), 1), 0);
  EXPECT_EQ(isExistFile((dir + "/missing").c_str(), 0), 0);
  EXPECT_EQ(isExistFile((dir + "/missing").c_str(), 1), 0);
}

TEST(EngineUtilities, MyMkDir_CreatesTheChainOrStopsAtAFile) {
  std::string root = makeTempDir("mk");
  std::string deep = root + "/x/y/z";
  // One call makes all three missing levels, and a folder that already exists still counts as
  // success.
  EXPECT_EQ(myMkDir(deep.c_str()), 1);
  EXPECT_EQ(isExistFile((root + "/x").c_str(), 1), 1);
  EXPECT_EQ(isExistFile(deep.c_str(), 1), 1);
  EXPECT_EQ(myMkDir(deep.c_str()), 1) << "already there";
  EXPECT_EQ(myMkDir((root + "/trail/ing/").c_str()), 1);
  EXPECT_EQ(isExistFile((root + "/trail/ing").c_str(), 1), 1);

  writeFile(root + "/file", "x");
  // A plain file blocks the path both as a parent and as the last part, so an existing name alone
  // isn't success.
  EXPECT_EQ(myMkDir((root + "/file/a/b").c_str()), 0);
  EXPECT_EQ(isExistFile((root + "/file/a").c_str(), 1), 0);
  EXPECT_EQ(myMkDir((root + "/file").c_str()), 0);

  std::string tooLong = root + "/" + std::string(VX_PATH_SIZE, 'l');
  EXPECT_EQ(myMkDir(tooLong.c_str()), 0);
  EXPECT_EQ(myMkDir(""), 0);
}

// The table is fixed by its generator: same in every run and in both bundles.
TEST(EngineUtilities, RandomTable_FilledAtLoadFromTheGenerator) {
  // From seed 1 the first step gives 2745024, and its upper half is 41.
  EXPECT_FLOAT_EQ(g_rnd[0], 41.0f / 32767.0f);
  uint32_t s = 1;
  for (int i = 0; i < 512; ++i) {
    // The state advances before it is used and wraps at 32 bits. The mask keeps 15 bits, at most
    // 32767, so the quotient reaches 1.0 but never passes it.
    s = s * 214013u + 2531011u;
    // Exact equality holds only if the division is done in double and then narrowed to float, as
    // here.
    ASSERT_EQ(g_rnd[i], float(double((s >> 16) & 0x7FFF) / 32767.0)) << i;
    ASSERT_GE(g_rnd[i], 0.0f);
    ASSERT_LE(g_rnd[i], 1.0f);
  }
}

// Both streams are captured before the call, so output on either would fail the test.
TEST(EngineUtilities, EdPrintf_SilentAndZero) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(edPrintf("voice %d %s\n", 3, "on"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
