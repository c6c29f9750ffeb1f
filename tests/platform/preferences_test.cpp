// Preferences on real property-list files in the test's XDG_CONFIG_HOME: file format and place, order,
// damaged files moved aside, merging with another process's writes, refused domains, failed writes.
#include "platform/foundation/preferences.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "tests/support/test_env.h"

namespace {

using vxtest::readFile;
using vxtest::writeFile;

std::string configDir() { return getenv("XDG_CONFIG_HOME"); }
std::string fileOf(const std::string& domain) { return configDir() + "/" + domain + ".plist"; }

vx::StringDictionary dict(std::initializer_list<vx::StringDictionary::Entry> entries) {
  vx::StringDictionary d;
  for (const auto& e : entries) d.set(e.first, e.second);
  return d;
}

std::string plistOf(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

int filesIn(const std::string& dir) {
  int n = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

TEST(Preferences, Synchronize_WritesAPrivateXmlPropertyList) {
  const char* domain = "com.example.format";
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
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Preferences, Load_ReadsSectionsInFileOrder) {
  const char* domain = "com.example.load";
  writeFile(fileOf(domain), plistOf("<dict><key>global</key><dict><key>b</key><string>2</string>"
                                    "<key>a</key><string></string></dict><key>other</key><dict/></dict>"));
  vx::StringDictionary global, other, missing;
  ASSERT_TRUE(vx::copyAppPreference("global", domain, &global));
  EXPECT_EQ(global, dict({{"b", "2"}, {"a", ""}}));
  ASSERT_TRUE(vx::copyAppPreference("other", domain, &other));
  EXPECT_TRUE(other.entries().empty());
  EXPECT_FALSE(vx::copyAppPreference("absent", domain, &missing));
}

// A file this store cannot take as a whole is kept beside its place, byte for byte, and reported.
TEST(Preferences, Load_DamagedFileMovedAsideAndStoreStartsEmpty) {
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
    std::string domain = "com.example.damaged" + std::to_string(i++);
    SCOPED_TRACE(domain);
    writeFile(fileOf(domain), bytes);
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

// Another process changes one section while this one changes another: both survive, and each process
// sees the other's after synchronising.
TEST(Preferences, Synchronize_MergesWithAnotherProcessesSections) {
  const char* domain = "com.example.merge";
  auto shared = dict({{"k", "start"}});
  vx::setAppPreference("shared", &shared, domain);
  ASSERT_TRUE(vx::synchronizeAppPreferences(domain));
  auto mine = dict({{"who", "parent"}});
  vx::setAppPreference("mine", &mine, domain);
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
  vx::setAppPreference("a", nullptr, domain);
  ASSERT_TRUE(vx::synchronizeAppPreferences(domain));
  std::string xml = readFile(fileOf(domain));
  EXPECT_EQ(xml.find("<key>a</key>"), std::string::npos);
  EXPECT_NE(xml.find("<key>b</key>"), std::string::npos);
}

// A domain becomes a file name: one that would climb out of the folder or name it is refused.
TEST(Preferences, Domain_RefusedWhenItIsNotAPlainName) {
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
  EXPECT_EQ(readFile(vxtest::testRoot() + "/home/escape.plist"), "");
  EXPECT_TRUE(vx::isValidPreferencesDomain("..hidden.but.plain"));
}

TEST(Preferences, NullDomain_IsTheProgramsOwn) {
  std::string path = vx::preferencesFilePath(nullptr);
  EXPECT_EQ(path, fileOf(program_invocation_short_name));
}

// A write that cannot land keeps its change pending, and a file that cannot be read is never replaced.
TEST(Preferences, Synchronize_FailuresKeepChangesAndNeverOverwrite) {
  const char* domain = "com.example.fail";
  std::string saved = configDir();
  std::string blocker = vxtest::makeTempDir("blocker") + "/file";
  writeFile(blocker, "x");
  setenv("XDG_CONFIG_HOME", (blocker + "/cfg").c_str(), 1);
  auto value = dict({{"k", "v"}});
  vx::setAppPreference("global", &value, domain);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(vx::synchronizeAppPreferences(domain));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot"), std::string::npos);
  setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  ASSERT_TRUE(vx::synchronizeAppPreferences(domain));
  EXPECT_NE(readFile(fileOf(domain)).find("<key>k</key>"), std::string::npos);

  const char* unreadable = "com.example.unreadable";
  mkdir(fileOf(unreadable).c_str(), 0700);
  testing::internal::CaptureStderr();
  vx::setAppPreference("global", &value, unreadable);
  EXPECT_FALSE(vx::synchronizeAppPreferences(unreadable));
  testing::internal::GetCapturedStderr();
  struct stat st;
  ASSERT_EQ(stat(fileOf(unreadable).c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

}  // namespace
