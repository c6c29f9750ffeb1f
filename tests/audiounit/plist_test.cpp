// Property-list values of the plug-in interface and their XML files: what a host writes comes back as
// it was (text with markup characters, extreme integers, binary data, nesting); files from outside that
// are not XML property lists, or nest too deep, are refused; kinds this layer does not carry are left
// out; a failed write leaves nothing behind.
#include "platform/audiounit/plist.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>

#include "tests/platform/support/deep_nesting.h"
#include "tests/platform/support/special_files.h"
#include "tests/support/test_env.h"

namespace {

// Owns one reference.
struct tagValue {
  explicit tagValue(VXPlistRef v) : p(v) {}
  ~tagValue() { VXPlistRelease(p); }
  // Two owners of the same pointer would each release it, so copying is ruled out.
  tagValue(const tagValue&) = delete;
  tagValue& operator=(const tagValue&) = delete;
  VXPlistRef p;
};

// Takes over the caller's reference. The dictionary keeps its own after the set, so a freshly
// created value can be passed straight in and must not be released again by the caller.
void put(VXPlistRef dict, const char* key, VXPlistRef value) {
  ASSERT_TRUE(VXPlistDictionarySet(dict, key, value));
  VXPlistRelease(value);
}

// Compares single values only. Dictionaries fall to the default branch and count as unequal, and
// so do two missing entries, whose kind is 0; a key absent on both sides therefore fails the check
// instead of passing it.
bool sameValue(VXPlistRef a, VXPlistRef b) {
  if (VXPlistGetKind(a) != VXPlistGetKind(b)) return false;
  switch (VXPlistGetKind(a)) {
    case kVXPlistString:
      // The std::string on the left makes this a comparison of characters; two bare char pointers
      // would compare addresses.
      return std::string(VXPlistGetString(a)) == VXPlistGetString(b);
    case kVXPlistInteger:
      return VXPlistGetInteger(a) == VXPlistGetInteger(b);
    case kVXPlistData:
      // Lengths are compared first, so memcmp stays inside both blocks. Empty data never reaches
      // memcmp, which must not be given a null pointer even for zero bytes.
      return VXPlistGetDataLength(a) == VXPlistGetDataLength(b) &&
             (VXPlistGetDataLength(a) == 0 ||
              memcmp(VXPlistGetDataBytes(a), VXPlistGetDataBytes(b), VXPlistGetDataLength(a)) == 0);
    default:
      return false;
  }
}

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(PropertyList_File, WhatIsWrittenIsReadBack) {
  // Zeros at both ends would cut the block short if it were handled as a C string, and the markup
  // characters and bytes above 0x7F would not survive being written as plain text.
  const unsigned char bytes[] = {0, 1, 2, 0xFF, 0x80, '<', '&', 0};
  tagValue dict(VXPlistCreateDictionary());
  put(dict.p, "version", VXPlistCreateInteger(0));
  put(dict.p, "negative", VXPlistCreateInteger(-1));
  put(dict.p, "smallest", VXPlistCreateInteger(INT64_MIN));
  put(dict.p, "largest", VXPlistCreateInteger(INT64_MAX));
  put(dict.p, "type", VXPlistCreateInteger(int32_t(0x61756D75)));
  put(dict.p, "markup", VXPlistCreateString("a <b> & \"c\" 'd' ]]>"));
  put(dict.p, "name", VXPlistCreateString("Ünïcödé ♪ 音"));
  put(dict.p, "empty", VXPlistCreateString(""));
  put(dict.p, "data", VXPlistCreateData(bytes, sizeof bytes));
  put(dict.p, "no data", VXPlistCreateData(nullptr, 0));
  // The inner dictionary is filled before it is handed over, because put gives up the reference
  // held here.
  VXPlistRef inner = VXPlistCreateDictionary();
  put(inner, "deeper", VXPlistCreateInteger(7));
  put(dict.p, "inner", inner);
  put(dict.p, "version", VXPlistCreateInteger(3));  // replaces, keeping its place

  const std::string file = vxtest::makeTempDir("plist") + "/state.plist";
  ASSERT_EQ(VXPlistWriteXMLFile(dict.p, file.c_str()), 0);
  tagValue back(VXPlistReadXMLFile(file.c_str()));
  ASSERT_EQ(VXPlistGetKind(back.p), kVXPlistDictionary);
  // Ten single values and the inner dictionary make 11; "version" was set twice but counts once.
  EXPECT_EQ(VXPlistDictionaryCount(back.p), 11u);
  for (const char* key :
       {"version", "negative", "smallest", "largest", "type", "markup", "name", "empty", "data", "no data"})
    EXPECT_TRUE(sameValue(VXPlistDictionaryGet(dict.p, key), VXPlistDictionaryGet(back.p, key))) << key;
  // The loop only shows that both sides agree. This pins the value itself: 3 from the second set,
  // not the 0 from the first.
  EXPECT_EQ(VXPlistGetInteger(VXPlistDictionaryGet(back.p, "version")), 3);
  EXPECT_EQ(VXPlistGetInteger(VXPlistDictionaryGet(VXPlistDictionaryGet(back.p, "inner"), "deeper")), 7);
}

TEST(PropertyList_File, FilesThatAreNoXmlPropertyListOrNestTooDeepAreRefused) {
  const std::string dir = vxtest::makeTempDir("refused");
  std::string deep = "<plist version=\"1.0\">";
  for (int i = 0; i < 100000; ++i) deep += "<dict><key>k</key>";
  deep += "<string>x</string>";
  for (int i = 0; i < 100000; ++i) deep += "</dict>";
  deep += "</plist>";
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"garbage", "this is not a property list"},
      {"the binary form", std::string("bplist00\xd1\x01\x02", 11)},
      {"an unclosed dictionary", "<plist><dict><key>a</key><string>b</string>"},
      {"nested 100000 deep", deep},
      {"nesting too deep in another spelling", "<plist>" + repeated("<dict ><key>a</key>", 17) +
                                                   "<string>b</string>" + repeated("</dict\n>", 17) +
                                                   "</plist>"},
      {"a top value of a kind not carried", "<plist><real>1.5</real></plist>"},
      // The parser aborts the process on a string holding U+0000.
      {"a NUL inside a string",
       std::string("<plist><dict><key>name</key><string>a\0b</string></dict></plist>", 63)},
      {"a NUL inside a key", std::string("<plist><dict><key>n\0</key><string>b</string></dict></plist>", 59)},
      {"a byte-order mark and nothing else", "\xEF\xBB\xBF"},
      {"two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF<plist><dict></dict></plist>"},
      {"larger than any state",
       "<plist><dict><key>a</key><string>" + std::string(1 << 20, 'x') + "</string></dict></plist>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir + "/" + c.name;
    vxtest::writeFile(file, c.bytes);
    EXPECT_EQ(VXPlistReadXMLFile(file.c_str()), nullptr);
  }
  EXPECT_EQ(VXPlistReadXMLFile((dir + "/missing").c_str()), nullptr);
}

int depthOf(VXPlistRef value) {
  int depth = 0;
  for (; VXPlistGetKind(value) == kVXPlistDictionary; value = VXPlistDictionaryGet(value, "k")) ++depth;
  return depth;
}

// A host may restore state on a worker thread with a small stack.
VXPlistRef readOnSmallStack(const std::string& file) {
  VXPlistRef value = nullptr;
  EXPECT_TRUE(vxtest::runOnSmallStack(256 << 10, [&] { value = VXPlistReadXMLFile(file.c_str()); }));
  return value;
}

// Keys keep the place they were first given, in the dictionary and in its file, also when replaced, and
// each is found by its name among many.
TEST(PropertyList_File, KeysKeepTheirOrderAndAreFoundAmongMany) {
  constexpr int kKeys = 5000;
  tagValue dict(VXPlistCreateDictionary());
  for (int i = kKeys - 1; i >= 0; --i)
    put(dict.p, ("k" + std::to_string(i)).c_str(), VXPlistCreateInteger(i));
  for (int i = 0; i < kKeys; i += 2) put(dict.p, ("k" + std::to_string(i)).c_str(), VXPlistCreateInteger(-i));
  ASSERT_EQ(VXPlistDictionaryCount(dict.p), size_t(kKeys));
  const std::string file = vxtest::makeTempDir("plist") + "/many.plist";
  ASSERT_EQ(VXPlistWriteXMLFile(dict.p, file.c_str()), 0);
  const std::string xml = vxtest::readFile(file);
  size_t last = 0;
  for (int i = kKeys - 1; i >= 0; --i) {
    const size_t at = xml.find("<key>k" + std::to_string(i) + "</key>");
    ASSERT_NE(at, std::string::npos) << i;
    EXPECT_GT(at, last) << i;
    last = at;
  }
  tagValue back(VXPlistReadXMLFile(file.c_str()));
  ASSERT_EQ(VXPlistDictionaryCount(back.p), size_t(kKeys));
  for (int i = 0; i < kKeys; ++i)
    EXPECT_EQ(VXPlistGetInteger(VXPlistDictionaryGet(back.p, ("k" + std::to_string(i)).c_str())),
              i % 2 ? i : -i);
  EXPECT_EQ(VXPlistDictionaryGet(back.p, "k"), nullptr);
}

// XML allows a file to begin with the UTF-8 byte-order mark: a state so written reads as without it.
TEST(PropertyList_File, AByteOrderMarkBeforeTheXmlIsRead) {
  const std::string file = vxtest::makeTempDir("plist") + "/marked.plist";
  vxtest::writeFile(
      file,
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
      "<key>version</key><integer>0</integer><key>name</key><string>x</string></dict></plist>\n");
  tagValue value(readOnSmallStack(file));
  ASSERT_EQ(VXPlistGetKind(value.p), kVXPlistDictionary);
  EXPECT_EQ(VXPlistDictionaryCount(value.p), 2u);
  EXPECT_STREQ(VXPlistGetString(VXPlistDictionaryGet(value.p, "name")), "x");
}

// Closing tags where the parser sees none (comments, character data, processing instructions, quoted
// text) must not hide the levels that follow them: one level past the limit is refused, however the
// file dresses it up, and the limit itself is read.
TEST(PropertyList_File, NestingIsCountedAsTheParserSeesIt) {
  const std::string dir = vxtest::makeTempDir("hidden");
  const std::string closings = repeated("</dict>", 20);
  const std::string openings = repeated("<dict>", 20);
  auto plist = [](const std::string& before, const std::string& body) {
    return before + "<plist version=\"1.0\">" + body + "</plist>";
  };
  struct Case {
    const char* name;
    std::string bytes;
    int depth;  // 0: refused
  };
  const Case cases[] = {
      {"closings in a comment", plist("<!-- " + closings + " -->", vxtest::nestedDictionaries(17)), 0},
      {"closings in a processing instruction",
       plist("<?note " + closings + "?>", vxtest::nestedDictionaries(17)), 0},
      {"closings in a quoted doctype name",
       plist("<!DOCTYPE plist \"" + closings + "\">", vxtest::nestedDictionaries(17)), 0},
      {"closings in a quoted attribute",
       "<plist a=\"" + closings + "\">" + vxtest::nestedDictionaries(17) + "</plist>", 0},
      {"closings in character data",
       plist("", "<dict><key>c</key><string><![CDATA[" + closings + "]]></string><key>k</key>" +
                     vxtest::nestedDictionaries(16) + "</dict>"),
       0},
      // The parser ends this instruction at its second "?>": what looks like a comment after the first
      // is markup it reads.
      {"a comment opened inside a quoted instruction end",
       plist("<?note a=\"?><!--\" ?>", vxtest::nestedDictionaries(17) + "<!-- -->"), 0},
      {"one level past the limit, plainly", plist("", vxtest::nestedDictionaries(17)), 0},
      {"the limit, plainly", plist("", vxtest::nestedDictionaries(16)), 16},
      {"the limit behind openings in a comment",
       plist("<!-- " + openings + " -->", vxtest::nestedDictionaries(16)), 16},
      {"the limit behind openings in an instruction",
       plist("<?note \"" + openings + "?>\"?>", vxtest::nestedDictionaries(16)), 16},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir + "/case" + std::to_string(i++);
    vxtest::writeFile(file, c.bytes);
    tagValue back(readOnSmallStack(file));
    EXPECT_EQ(depthOf(back.p), c.depth);
  }
}

// The probe's file: a comment of 250,000 closing tags, then 250,000 dictionaries (8 MB), which passed a
// count that read the comment and overflowed the stack in the conversion; and one of 40,000 of each,
// small enough to be read in full.
TEST(PropertyList_File, DeepNestingBehindACommentIsRefusedOnASmallStack) {
  const std::string dir = vxtest::makeTempDir("deep");
  for (int levels : {250000, 40000}) {
    SCOPED_TRACE(levels);
    const std::string file = dir + "/deep" + std::to_string(levels);
    vxtest::writeFile(file, "<!--" + repeated("</dict>", levels) + "--><plist version=\"1.0\">" +
                                repeated("<dict><key>k</key>", levels) + "</plist>");
    EXPECT_EQ(readOnSmallStack(file), nullptr);
  }
}

// A host handed a FIFO or a link to a device as its state file gets a refusal at once.
TEST(PropertyList_File, FilesThatAreNoFilesAreRefusedAtOnce) {
  const std::string dir = vxtest::makeTempDir("nofile");
  ASSERT_TRUE(vxtest::makeFifo(dir + "/fifo.plist"));
  ASSERT_TRUE(vxtest::linkToDevZero(dir + "/zero.plist"));
  for (const char* name : {"/fifo.plist", "/zero.plist"}) {
    SCOPED_TRACE(name);
    const std::string file = dir + name;
    EXPECT_EQ(vxtest::resultInChild([&] { return VXPlistReadXMLFile(file.c_str()) ? 1 : 0; }), 0);
  }
}

TEST(PropertyList_File, KindsNotCarriedAreLeftOutOfTheirDictionary) {
  const std::string file = vxtest::makeTempDir("kinds") + "/kinds.plist";
  vxtest::writeFile(
      file,
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
      "<key>r</key><real>1.5</real><key>t</key><true/><key>a</key><array><string>x</string></array>"
      "<key>e</key><dict/><key>i</key><integer>-42</integer></dict></plist>");
  // Unlike an unsupported value at the top, which fails the whole read, one inside a dictionary
  // costs only its own entry. Of the five keys r, t, a, e and i, two remain: the array goes
  // together with the string in it, while the empty dictionary stays.
  tagValue back(VXPlistReadXMLFile(file.c_str()));
  ASSERT_EQ(VXPlistGetKind(back.p), kVXPlistDictionary);
  EXPECT_EQ(VXPlistDictionaryCount(back.p), 2u);
  EXPECT_EQ(VXPlistGetKind(VXPlistDictionaryGet(back.p, "e")), kVXPlistDictionary);
  EXPECT_EQ(VXPlistGetInteger(VXPlistDictionaryGet(back.p, "i")), -42);
}

TEST(PropertyList_Values, TextMustBeUtf8AndKindsAnswerOnlyForThemselves) {
  // 0xC3 opens a two-byte sequence, but 0x28 is no continuation byte.
  EXPECT_EQ(VXPlistCreateString("\xC3\x28"), nullptr);
  EXPECT_EQ(VXPlistCreateString(nullptr), nullptr);
  tagValue dict(VXPlistCreateDictionary());
  tagValue text(VXPlistCreateString("x"));
  // Keys are held to the same rule as values; 0xFF occurs nowhere in UTF-8.
  EXPECT_FALSE(VXPlistDictionarySet(dict.p, "\xFF", text.p));
  EXPECT_FALSE(VXPlistDictionarySet(text.p, "k", dict.p)) << "a string is no dictionary";
  EXPECT_FALSE(VXPlistDictionarySet(dict.p, "k", nullptr));
  EXPECT_EQ(VXPlistDictionaryCount(dict.p), 0u);
  // Asking for the wrong kind gives null or 0 and no error. A 0 from VXPlistGetInteger may thus
  // mean "not an integer", and a caller who must know has to ask for the kind first.
  EXPECT_EQ(VXPlistGetString(dict.p), nullptr);
  EXPECT_EQ(VXPlistGetInteger(text.p), 0);
  EXPECT_EQ(VXPlistGetDataBytes(text.p), nullptr);
  EXPECT_EQ(VXPlistGetDataLength(text.p), 0u);
  EXPECT_EQ(VXPlistDictionaryGet(text.p, "k"), nullptr);
  EXPECT_EQ(VXPlistGetKind(nullptr), 0);
}

TEST(PropertyList_File, FailedWriteLeavesNothingBehind) {
  const std::string dir = vxtest::makeTempDir("nowrite");
  tagValue dict(VXPlistCreateDictionary());
  EXPECT_NE(VXPlistWriteXMLFile(dict.p, (dir + "/missing folder/state.plist").c_str()), 0);
  // Here the parent folder exists and the target name is taken by a folder, so the write fails at
  // a different point than above.
  std::filesystem::create_directory(dir + "/a folder");
  EXPECT_NE(VXPlistWriteXMLFile(dict.p, (dir + "/a folder").c_str()), 0) << "a folder is not replaced";
  // The exact listing shows that no partial or temporary file remains and that "missing folder"
  // was not created on the way.
  EXPECT_EQ(vxtest::folderEntries(dir), std::vector<std::string>{"a folder"});
}

}  // namespace
