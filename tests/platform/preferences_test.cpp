// Preferences on real property-list files in the test's XDG_CONFIG_HOME: file format and place, order,
// damaged files moved aside, merging with another process's writes, refused domains, failed writes.
#include "platform/foundation/preferences.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/platform/support/deep_nesting.h"
#include "tests/platform/support/special_files.h"
#include "tests/support/test_env.h"

namespace {

using vxtest::readFile;
using vxtest::writeFile;

// Reads the variable on each call, so after a setenv both this and fileOf point to the new place.
// It must be set, because a std::string cannot be built from a null pointer.
std::string configDir() {
  return getenv("XDG_CONFIG_HOME");
}
std::string fileOf(const std::string& domain) {
  return configDir() + "/" + domain + ".plist";
}

// Adds the entries one by one in the order given, so a caller can choose an unsorted order on
// purpose.
vx::StringDictionary dict(std::initializer_list<vx::StringDictionary::Entry> entries) {
  vx::StringDictionary d;
  for (const auto& e : entries) d.set(e.first, e.second);
  return d;
}

// The body goes in without escaping or checks, so a test can pass cut-short or unbalanced markup
// while the wrapper around it stays complete.
std::string plistOf(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

// Names starting with a dot are not counted, which drops "." and ".." along with hidden files. A
// folder that cannot be opened counts as 0.
int filesIn(const std::string& dir) {
  int n = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

// Keys enumerate in the order they were first added: replacing a value keeps its place, a removed key
// leaves the others in order, and one added again goes to the end; every key is found by its name.
TEST(StringDictionary, KeepsTheOrderKeysWereAddedIn) {
  constexpr int kKeys = 5000;
  vx::StringDictionary d;
  for (int i = kKeys - 1; i >= 0; --i) d.set("k" + std::to_string(i), std::to_string(i));
  for (int i = 0; i < kKeys; i += 2) d.set("k" + std::to_string(i), "again");
  for (int i = 0; i < kKeys; i += 3) d.remove("k" + std::to_string(i));
  d.remove("absent");
  d.set("k0", "last");
  std::vector<std::string> expected;
  for (int i = kKeys - 1; i > 0; --i)
    if (i % 3) expected.push_back("k" + std::to_string(i));
  expected.push_back("k0");
  std::vector<std::string> keys;
  for (const auto& [key, value] : d.entries()) keys.push_back(key);
  EXPECT_EQ(keys, expected);
  for (int i = 1; i < kKeys; ++i) {
    const std::string* value = d.find("k" + std::to_string(i));
    if (i % 3 == 0) {
      EXPECT_EQ(value, nullptr) << i;
    } else {
      ASSERT_NE(value, nullptr) << i;
      EXPECT_EQ(*value, i % 2 ? std::to_string(i) : "again") << i;
    }
  }
  ASSERT_NE(d.find("k0"), nullptr);
  EXPECT_EQ(*d.find("k0"), "last");
  vx::StringDictionary copy = d;
  copy.set("k1", "changed");
  EXPECT_EQ(*d.find("k1"), "1");
  EXPECT_EQ(copy.entries()[keys.size() - 2].first, "k1");
  EXPECT_EQ(*copy.find("k1"), "changed");
}

TEST(Preferences, Synchronize_WritesAPrivateXmlPropertyList) {
  const char* domain = "com.example.format";
  // The keys are deliberately not in alphabetical order, "two & <three>" needs escaping in XML,
  // and the two bytes of "mid" are one letter outside ASCII.
  auto global = dict({{"zeta", "1"}, {"alpha", "two & <three>"}, {"mid", "\xC3\xA4"}});
  ASSERT_TRUE(vx::setAppPreference("global", &global, domain));
  EXPECT_EQ(readFile(fileOf(domain)), "") << "nothing on disk before synchronising";
  ASSERT_TRUE(vx::synchronizeAppPreferences(domain));
  EXPECT_EQ(vx::preferencesFilePath(domain), fileOf(domain));
  std::string xml = readFile(fileOf(domain));
  EXPECT_NE(xml.find("<plist version=\"1.0\">"), std::string::npos);
  EXPECT_NE(xml.find("<key>global</key>"), std::string::npos);
  EXPECT_NE(xml.find("two &amp; &lt;three&gt;"), std::string::npos);
  // Keys keep the order they were added in, not sorted.
  EXPECT_LT(xml.find("zeta"), xml.find("alpha"));
  EXPECT_LT(xml.find("alpha"), xml.find("mid"));
  struct stat st;
  ASSERT_EQ(stat(fileOf(domain).c_str(), &st), 0);
  // The mask leaves only the permission bits of the mode; 0600 lets the owner read and write and
  // gives group and others nothing.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Preferences, Load_ReadsSectionsInFileOrder) {
  const char* domain = "com.example.load";
  // The file is in place before the first call for this domain, so the sections can only come from
  // disk. Key b stands before a, and a has an empty string, which must be kept as a value.
  writeFile(fileOf(domain), plistOf("<dict><key>global</key><dict><key>b</key><string>2</string>"
                                    "<key>a</key><string></string></dict><key>other</key><dict/></dict>"));
  vx::StringDictionary global, other, missing;
  ASSERT_TRUE(vx::copyAppPreference("global", domain, &global));
  EXPECT_EQ(global, dict({{"b", "2"}, {"a", ""}}));
  ASSERT_TRUE(vx::copyAppPreference("other", domain, &other));
  // An empty section is still found and gives true with no entries; only a section that is not in
  // the file gives false.
  EXPECT_TRUE(other.entries().empty());
  EXPECT_FALSE(vx::copyAppPreference("absent", domain, &missing));
}

// A file this store cannot take as a whole is kept beside its place, byte for byte, and reported.
TEST(Preferences, Load_DamagedFileMovedAsideAndStoreStartsEmpty) {
  // The shape fails at a different level in each case: no markup, tags left open, an array as the
  // root, a string in place of a section, an integer as a value, and a file of no bytes.
  const std::string cases[] = {
      "not a property list",
      plistOf("<dict><key>global</key><dict><key>a</key><string>1</string>"),  // cut short
      plistOf("<array><string>x</string></array>"),
      plistOf("<dict><key>global</key><string>flat</string></dict>"),
      plistOf("<dict><key>global</key><dict><key>n</key><integer>5</integer></dict></dict>"),
      "",
  };
  int i = 0;
  for (const std::string& bytes : cases) {
    // A new domain for each case keeps one case's ".damaged" file and loaded sections out of the
    // next.
    std::string domain = "com.example.damaged" + std::to_string(i++);
    SCOPED_TRACE(domain);
    writeFile(fileOf(domain), bytes);
    // The capture starts before the first read of the domain, because that read loads the file and
    // reports the damage.
    testing::internal::CaptureStderr();
    vx::StringDictionary global;
    EXPECT_FALSE(vx::copyAppPreference("global", domain.c_str(), &global));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(fileOf(domain)), std::string::npos) << err;
    EXPECT_NE(err.find("damaged"), std::string::npos) << err;
    EXPECT_EQ(readFile(fileOf(domain) + ".damaged"), bytes);
    // The next write starts a fresh file and leaves the damaged one alone.
    auto fresh = dict({{"k", "v"}});
    vx::setAppPreference("global", &fresh, domain.c_str());
    ASSERT_TRUE(vx::synchronizeAppPreferences(domain.c_str()));
    EXPECT_NE(readFile(fileOf(domain)).find("<key>k</key>"), std::string::npos);
    EXPECT_EQ(readFile(fileOf(domain) + ".damaged"), bytes);
  }
}

// A binary property list of one-byte object references and offsets: objects in order, the first the root.
std::string binaryPlist(const std::vector<std::string>& objects) {
  std::string bytes = "bplist00", offsets;
  for (const std::string& o : objects) {
    // The offset is noted before the object is appended. After the 8-byte header, objects of 3, 3
    // and 1 bytes start at 8, 11 and 14, and the table follows at 15. Each offset is one byte, so
    // the whole list must stay below 256 bytes.
    offsets += char(bytes.size());
    bytes += o;
  }
  const size_t table = bytes.size();
  bytes += offsets;
  // The trailer is 32 bytes with big-endian numbers, so setting the last byte of a field is enough
  // for small values: 6 and 7 are the widths of offsets and references, 15 the object count, 31
  // the table's position. The root index stays 0, which makes the first object the root.
  std::string trailer(32, '\0');
  trailer[6] = trailer[7] = 1;
  trailer[15] = char(objects.size());
  trailer[31] = char(table);
  return bytes + trailer;
}

// All tags are opened before any is closed, so two levels of dict give
// "<dict><dict></dict></dict>". Length grows evenly with depth, which keeps even 100000 levels a
// small file.
std::string nested(const std::string& tag, int levels) {
  std::string open, close;
  for (int i = 0; i < levels; ++i) {
    open += "<" + tag + ">";
    close += "</" + tag + ">";
  }
  return open + close;
}

// Reads a section the way engine construction does: on a host thread, whose stack may be small.
bool copyOnSmallStack(const std::string& domain, vx::StringDictionary* out) {
  bool found = false;
  EXPECT_TRUE(vxtest::runOnSmallStack(256 << 10,
                                      [&] { found = vx::copyAppPreference("global", domain.c_str(), out); }));
  return found;
}

// The store reads only what it writes. Binary lists (whose UTF-16 strings holding U+0000 abort the
// parser) and deep nesting (which overflows its stack) are damaged files like any other: moved aside,
// reported, and the store starts empty, on every thread.
TEST(Preferences, Load_ForeignFormsAndDeepNestingAreDamaged) {
  const std::string ustrNul("\x61\x00\x00", 3);
  const std::string global = "\x56global";
  const std::string nul(1, '\0');
  struct {
    const char* name;
    std::string bytes;
  } const cases[] = {
      {"binary, UTF-16 key holding U+0000", binaryPlist({"\xD1\x01\x02", ustrNul, "\xD0"})},
      {"binary, UTF-16 value holding U+0000",
       binaryPlist({"\xD1\x01\x02", global, "\xD1\x03\x04", "\x51k", ustrNul})},
      {"XML string holding a NUL byte",
       plistOf("<dict><key>global</key><dict><key>a</key><string>x" + nul + "y</string></dict></dict>")},
      {"XML key holding a NUL byte",
       plistOf("<dict><key>global</key><dict><key>a" + nul + "</key><string>x</string></dict></dict>")},
      {"binary of the store's own shape",
       binaryPlist({"\xD1\x01\x02", global, "\xD1\x03\x04", "\x51k", "\x51v"})},
      {"XML nested 100000 deep", plistOf(nested("dict", 100000))},
      {"XML arrays nested 2000 deep", plistOf("<dict><key>global</key>" + nested("array", 2000) + "</dict>")},
      {"one level deeper than the store writes",
       plistOf("<dict><key>global</key><dict><key>a</key><dict><key>b</key><string>1</string></dict></dict></"
               "dict>")},
      {"more closing than opening tags",
       plistOf("<dict></dict></dict><dict><key>global</key><dict/></dict>")},
      {"declaration holding markup", "<!DOCTYPE p [<!ELEMENT p ANY>]>" + plistOf("<dict/>")},
      {"comment never closed", plistOf("<dict/><!-- ")},
      {"text before the markup", "x" + plistOf("<dict/>")},
      // The parser ends an instruction at "?>" outside double quotes and a declaration at the first ">"
      // (single quotes are plain to it): deep nesting right behind either is its markup, not a comment's
      // or a quote's.
      {"deep nesting behind an instruction quoting its end",
       "<?note a=\"?><!--\" ?>" + plistOf(vxtest::nestedDictionaries(100000)) + "-->"},
      {"deep nesting behind a declaration with a single quote",
       "<!DOCTYPE plist '>" + plistOf(vxtest::nestedDictionaries(100000)) + "'>"},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string domain = "com.example.foreign" + std::to_string(i++);
    writeFile(fileOf(domain), c.bytes);
    testing::internal::CaptureStderr();
    vx::StringDictionary got;
    EXPECT_FALSE(copyOnSmallStack(domain, &got));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("damaged"), std::string::npos) << err;
    EXPECT_EQ(readFile(fileOf(domain) + ".damaged"), c.bytes);
    EXPECT_EQ(readFile(fileOf(domain)), "");
  }
}

// The shape check lets through every well-formed file of the store's shape, however it is written.
TEST(Preferences, Load_AcceptsTheStoresShapeInAnyXmlSpelling) {
  std::string many;
  for (int i = 0; i < 50; ++i) many += "<key>s" + std::to_string(i) + "</key><dict/>";
  struct {
    const char* name;
    std::string bytes;
  } const cases[] = {
      {"declarations, doctype and a deep comment",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
       "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<!-- " +
           nested("dict", 10) + " -->" +
           "<plist "
           "version=\"1.0\"><dict><key>global</key><dict><key>a</key><string>v</string></dict></dict></"
           "plist>"},
      {"character data with markup inside",
       plistOf("<dict><key>global</key><dict><key>a</key><string><![CDATA[<<v>>]]></string></dict></dict>")},
      {"quoted > in an attribute and leading white space",
       "\n  <plist version=\"1.0\" note=\"a>b\"><dict><key>global</key><dict><key>a</key><string>v</string>"
       "</dict></dict></plist>"},
      {"a byte-order mark before the XML",
       "\xEF\xBB\xBF" + plistOf("<dict><key>global</key><dict><key>a</key><string>v</string></dict></dict>")},
      {"many empty sections written short", plistOf("<dict>" + many +
                                                    "<key>global</key><dict><key>a</key><string>v</string>"
                                                    "<key>e</key><string/></dict></dict>")},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string domain = "com.example.spelling" + std::to_string(i++);
    writeFile(fileOf(domain), c.bytes);
    vx::StringDictionary got;
    ASSERT_TRUE(copyOnSmallStack(domain, &got));
    ASSERT_NE(got.find("a"), nullptr);
    EXPECT_TRUE(*got.find("a") == "v" || *got.find("a") == "<<v>>") << *got.find("a");
    EXPECT_EQ(readFile(fileOf(domain) + ".damaged"), "");
  }
}

// Writes killed before their rename leave "<domain>.plist.XXXXXX" files; the next write of the domain
// removes its own abandoned ones and nothing else: not another domain's, not one a live write holds, not
// a link, not a name of another shape.
TEST(Preferences, Synchronize_RemovesItsOwnAbandonedTemporaries) {
  const char* domain = "com.example.stale";
  const std::string base = fileOf(domain);
  std::vector<std::string> stale;
  for (int i = 0; i < 12; ++i) {
    // The numbers run from 1000 to 1011, so each ending, such as Ab1000, has the six letters and
    // digits of a temporary's name.
    stale.push_back(base + ".Ab" + std::to_string(1000 + i));
    writeFile(stale.back(), "<plist half written");
  }
  // The target lies outside the settings folder, so a clean-up that followed the link would show
  // as a lost or changed file there.
  const std::string target = vxtest::makeTempDir("outside") + "/kept";
  writeFile(target, "not ours to remove");
  // "LiNk01" has the right length and characters, so only being a link can spare it.
  const std::string link = base + ".LiNk01";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  const std::string live = base + ".LiVe01";
  writeFile(live, "in flight");
  // flock belongs to the open file, not to the process. The store's own open of this name
  // therefore meets the lock even within one process, and the lock lasts until liveFd is closed.
  int liveFd = open(live.c_str(), O_RDONLY);
  ASSERT_GE(liveFd, 0);
  ASSERT_EQ(flock(liveFd, LOCK_EX), 0);
  // Near misses, each off in one respect: a domain that merely starts with the same text, endings
  // of seven, seven and four characters, a dash among the six, and no dot before the ending.
  const std::string kept[] = {fileOf("com.example.stale2") + ".Ab1234",
                              base + ".damaged",
                              base + ".Ab12345",
                              base + ".Ab12",
                              base + ".Ab-123",
                              base + "Ab1234"};
  for (const std::string& k : kept) writeFile(k, "x");

  auto value = dict({{"k", "v"}});
  vx::setAppPreference("global", &value, domain);
  ASSERT_TRUE(vx::synchronizeAppPreferences(domain));
  for (const std::string& s : stale) EXPECT_NE(access(s.c_str(), F_OK), 0) << s;
  for (const std::string& k : kept) EXPECT_EQ(readFile(k), "x") << k;
  EXPECT_EQ(readFile(live), "in flight");
  struct stat st;
  // lstat looks at the link itself; stat would follow it and say nothing about whether the link is
  // still there.
  EXPECT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_EQ(readFile(target), "not ours to remove");
  EXPECT_NE(readFile(base).find("<key>k</key>"), std::string::npos);
  // Once its writer is gone, the live one is abandoned too; a write that completes leaves none of its own.
  close(liveFd);
  // The section is set again so that synchronising has a change to write, since the clean-up is
  // part of a write.
  vx::setAppPreference("global", &value, domain);
  ASSERT_TRUE(vx::synchronizeAppPreferences(domain));
  EXPECT_NE(access(live.c_str(), F_OK), 0);
  int temporaries = 0;
  if (DIR* d = opendir(configDir().c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      // 13 is the 7 characters of ".plist." plus the 6 of the ending. rfind with position 0 tests
      // only whether the name starts with the text, so other domains do not count.
      temporaries +=
          name.size() == strlen(domain) + 13 && name.rfind(std::string(domain) + ".plist.", 0) == 0;
    }
    closedir(d);
  }
  EXPECT_EQ(temporaries, 2) << "the link and the name with a dash only";
}

// Another process changes one section while this one changes another: both survive, and each process
// sees the other's after synchronising.
TEST(Preferences, Synchronize_MergesWithAnotherProcessesSections) {
  const char* domain = "com.example.merge";
  auto shared = dict({{"k", "start"}});
  vx::setAppPreference("shared", &shared, domain);
  ASSERT_TRUE(vx::synchronizeAppPreferences(domain));
  // This change is still pending when the child runs, so the parent later has to merge it into a
  // file that has changed in the meantime.
  auto mine = dict({{"who", "parent"}});
  vx::setAppPreference("mine", &mine, domain);
  // The block runs in a child process with its own memory, so its changes can reach the parent
  // only through the file. The exit code carries the result of its synchronising.
  EXPECT_EXIT(
      {
        auto theirs = dict({{"who", "child"}});
        vx::setAppPreference("theirs", &theirs, domain);
        auto changed = dict({{"k", "child"}});
        vx::setAppPreference("shared", &changed, domain);
        exit(vx::synchronizeAppPreferences(domain) ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  ASSERT_TRUE(vx::synchronizeAppPreferences(domain));
  vx::StringDictionary got;
  ASSERT_TRUE(vx::copyAppPreference("theirs", domain, &got));
  EXPECT_EQ(got, dict({{"who", "child"}}));
  // The parent wrote k = start itself but has not changed the section since, so the child's value
  // must win over the one the parent remembers.
  ASSERT_TRUE(vx::copyAppPreference("shared", domain, &got));
  EXPECT_EQ(got, dict({{"k", "child"}}));
  ASSERT_TRUE(vx::copyAppPreference("mine", domain, &got));
  EXPECT_EQ(got, dict({{"who", "parent"}}));
  std::string xml = readFile(fileOf(domain));
  EXPECT_NE(xml.find("<string>parent</string>"), std::string::npos);
  EXPECT_NE(xml.find("<string>child</string>"), std::string::npos);
}

TEST(Preferences, RemovedSection_StaysRemovedOnDisk) {
  const char* domain = "com.example.remove";
  auto a = dict({{"x", "1"}});
  vx::setAppPreference("a", &a, domain);
  vx::setAppPreference("b", &a, domain);
  ASSERT_TRUE(vx::synchronizeAppPreferences(domain));
  // A null dictionary removes the section. As "a" is already on disk, merging with the file must
  // not bring it back; "b" has the same content and shows that only the named section goes.
  vx::setAppPreference("a", nullptr, domain);
  ASSERT_TRUE(vx::synchronizeAppPreferences(domain));
  std::string xml = readFile(fileOf(domain));
  EXPECT_EQ(xml.find("<key>a</key>"), std::string::npos);
  EXPECT_NE(xml.find("<key>b</key>"), std::string::npos);
}

// A domain becomes a file name: one that would climb out of the folder or name it is refused.
TEST(Preferences, Domain_RefusedWhenItIsNotAPlainName) {
  // Separators, the two special folder names, an empty name and bytes that are not UTF-8: 0xFF
  // never occurs in valid UTF-8.
  const char* refused[] = {"../escape", "a/b", "/abs", ".", "..", "", "bad\xFFutf8"};
  auto value = dict({{"k", "v"}});
  int before = filesIn(configDir());
  for (const char* domain : refused) {
    SCOPED_TRACE(domain);
    vx::StringDictionary got;
    EXPECT_FALSE(vx::isValidPreferencesDomain(domain));
    EXPECT_FALSE(vx::setAppPreference("global", &value, domain));
    EXPECT_FALSE(vx::synchronizeAppPreferences(domain));
    EXPECT_FALSE(vx::copyAppPreference("global", domain, &got));
    EXPECT_EQ(vx::preferencesFilePath(domain), "");
  }
  EXPECT_EQ(filesIn(configDir()), before);
  // The count above covers only the settings folder, so this looks one level up, where "../escape"
  // would have led.
  EXPECT_EQ(readFile(vxtest::testRoot() + "/home/escape.plist"), "");
  // Leading dots alone are no reason to refuse a name; only exactly "." and ".." are.
  EXPECT_TRUE(vx::isValidPreferencesDomain("..hidden.but.plain"));
}

TEST(Preferences, NullDomain_IsTheProgramsOwn) {
  std::string path = vx::preferencesFilePath(nullptr);
  // The expected name comes from the running program, so the test holds whatever its binary is
  // called.
  EXPECT_EQ(path, fileOf(program_invocation_short_name));
}

// A write that cannot land keeps its change pending, and a file that cannot be read is never replaced.
TEST(Preferences, Synchronize_FailuresKeepChangesAndNeverOverwrite) {
  const char* domain = "com.example.fail";
  std::string saved = configDir();
  std::string blocker = vxtest::makeTempDir("blocker") + "/file";
  writeFile(blocker, "x");
  // The folder would have to lie below a regular file, which the system refuses even to root,
  // whereas removed permissions would not stop root.
  setenv("XDG_CONFIG_HOME", (blocker + "/cfg").c_str(), 1);
  auto value = dict({{"k", "v"}});
  vx::setAppPreference("global", &value, domain);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(vx::synchronizeAppPreferences(domain));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot"), std::string::npos);
  setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  // The section is not set again before this call, so the key can reach the disk only if the
  // failed write kept the change pending.
  ASSERT_TRUE(vx::synchronizeAppPreferences(domain));
  EXPECT_NE(readFile(fileOf(domain)).find("<key>k</key>"), std::string::npos);

  const char* unreadable = "com.example.unreadable";
  // A folder in the file's place can be opened but not read as a file, again whoever runs the
  // test.
  mkdir(fileOf(unreadable).c_str(), 0700);
  testing::internal::CaptureStderr();
  vx::setAppPreference("global", &value, unreadable);
  EXPECT_FALSE(vx::synchronizeAppPreferences(unreadable));
  // Ends the capture and drops its text; only the return value and the untouched folder matter
  // here.
  testing::internal::GetCapturedStderr();
  struct stat st;
  ASSERT_EQ(stat(fileOf(unreadable).c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// A settings file that is a FIFO or a link to a device is read at construction of every instance: it
// must be refused at once (not waited on, not read without end), reported, and never written over.
TEST(Preferences, Load_FilesThatAreNoFilesAreRefusedAtOnceAndKept) {
  struct Case {
    const char* name;
    bool (*make)(const std::string&);
  };
  const Case cases[] = {{"a FIFO nobody writes to", vxtest::makeFifo},
                        {"a link to /dev/zero", vxtest::linkToDevZero}};
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string domain = "com.example.nofile" + std::to_string(i++);
    ASSERT_TRUE(c.make(fileOf(domain)));
    EXPECT_EQ(vxtest::resultInChild([&] {
                vx::StringDictionary got;
                if (vx::copyAppPreference("global", domain.c_str(), &got)) return 1;
                auto value = dict({{"k", "v"}});
                vx::setAppPreference("global", &value, domain.c_str());
                return vx::synchronizeAppPreferences(domain.c_str()) ? 2 : 0;
              }),
              0);
    struct stat st;
    ASSERT_EQ(lstat(fileOf(domain).c_str(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode)) << "not replaced";
    EXPECT_EQ(readFile(fileOf(domain) + ".damaged"), "");
  }
}

}  // namespace
