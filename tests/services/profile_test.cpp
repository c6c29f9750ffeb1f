// Profile strings on the preferences store of the test's XDG_CONFIG_HOME: read, write, list and remove as
// a table of steps, invalid UTF-8, and buffers of size 0 and cut at their size.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "services/winemu_au.h"
#include "tests/support/test_env.h"

namespace {

const char* const kDomain = "com.example.profile";

// The buffer as a read leaves it, with guard bytes behind it that must stay untouched.
struct tagRead {
  unsigned m_nResult;
  std::string m_bytes;  // all size bytes
  bool m_bGuardIntact;
};

tagRead readString(const char* section, const char* key, const char* def, unsigned size, const char* domain = kDomain) {
  std::string buf(size + 8, '\x7E');
  tagRead r;
  r.m_nResult = GetPrivateProfileString(section, key, def, buf.data(), size, domain);
  r.m_bytes = buf.substr(0, size);
  r.m_bGuardIntact = buf.substr(size) == std::string(8, '\x7E');
  return r;
}

std::string readText(const char* section, const char* key, const char* def, unsigned size = 64) {
  return readString(section, key, def, size).m_bytes.c_str();
}

// One step of the table: a write (key and value may be null), a string read or an int read.
struct tagStep {
  enum Kind { Write, Read, ReadInt } m_kind;
  const char* m_section;
  const char* m_key;
  const char* m_text;  // the value written, or the text a read must give
  int m_nDefault = 0;  // ReadInt only
  int m_nExpect = 0;   // ReadInt only
};

TEST(ProfileStrings, ReadWriteRemove_Table) {
  using S = tagStep;
  const tagStep steps[] = {
      {S::Read, "global", "a", "D"},  // absent section: the default
      {S::ReadInt, "global", "a", nullptr, 42, 42},
      {S::Write, "global", "a", "17"},
      {S::Read, "global", "a", "17"},
      {S::ReadInt, "global", "a", nullptr, 42, 17},
      {S::Read, "global", "b", "D"},  // absent key: the default
      {S::Write, "global", "a", "-5"},  // replaced
      {S::ReadInt, "global", "a", nullptr, 0, -5},
      {S::Write, "global", "b", "  +12abc"},
      {S::ReadInt, "global", "b", nullptr, 9, 12},  // atoi: white space, sign, digits
      {S::Write, "global", "b", "abc"},
      {S::ReadInt, "global", "b", nullptr, 9, 0},  // present without digits: 0, not the default
      {S::Write, "global", "b", "99999999999"},
      {S::ReadInt, "global", "b", nullptr, 9, INT_MAX},
      {S::Write, "global", "b", "-99999999999"},
      {S::ReadInt, "global", "b", nullptr, 9, INT_MIN},
      {S::Write, "global", "b", ""},
      {S::Read, "global", "b", ""},  // an empty value is present
      {S::Write, "other", "a", "x"},
      {S::Read, "other", "a", "x"},
      {S::Write, "global", "a", nullptr},  // null value: the key goes
      {S::Read, "global", "a", "D"},
      {S::Read, "global", "b", ""},
      {S::Write, "global", nullptr, nullptr},  // both null: the section goes
      {S::Read, "global", "b", "D"},
      {S::Read, "other", "a", "x"},
      {S::Write, "other", nullptr, "ignored"},  // value without key: nothing
      {S::Read, "other", "a", "x"},
  };
  int i = 0;
  for (const tagStep& s : steps) {
    SCOPED_TRACE("step " + std::to_string(i++));
    switch (s.m_kind) {
      case S::Write:
        EXPECT_EQ(WritePrivateProfileString(s.m_section, s.m_key, s.m_text, kDomain), 1);
        break;
      case S::Read: {
        tagRead r = readString(s.m_section, s.m_key, "D", 32);
        EXPECT_STREQ(r.m_bytes.c_str(), s.m_text);
        EXPECT_EQ(r.m_nResult, strlen(s.m_text));
        break;
      }
      case S::ReadInt:
        EXPECT_EQ(GetPrivateProfileInt(s.m_section, s.m_key, s.m_nDefault, kDomain), s.m_nExpect);
        break;
    }
  }
  // Every write reached the disk at once.
  std::string xml = vxtest::readFile(std::string(getenv("XDG_CONFIG_HOME")) + "/" + kDomain + ".plist");
  EXPECT_NE(xml.find("<key>other</key>"), std::string::npos);
  EXPECT_EQ(xml.find("<key>global</key>"), std::string::npos);
}

// Listing the keys: whole keys in the order they were added, NUL after each and one more at the end.
TEST(ProfileStrings, NullKey_ListsKeysWithinTheBuffer) {
  const char* domain = "com.example.list";
  for (const char* key : {"zz", "a", "mid"}) WritePrivateProfileString("global", key, "1", domain);
  WritePrivateProfileString("empty", "k", "1", domain);
  WritePrivateProfileString("empty", "k", nullptr, domain);
  struct {
    const char* section;
    unsigned size;
    std::string bytes;
    unsigned result;
  } cases[] = {
      {"global", 12, std::string("zz\0a\0mid\0\0\0\0", 12), 2},
      {"global", 10, std::string("zz\0a\0mid\0\0", 10), 2},   // exactly fits
      {"global", 9, std::string("zz\0a\0\0\0\0\0", 9), 2},     // "mid" would leave no final NUL
      {"global", 4, std::string("zz\0\0", 4), 2},
      {"global", 3, std::string("\0\0\0", 3), 0},
      {"global", 1, std::string("\0", 1), 0},
      {"empty", 8, std::string(8, '\0'), 0},                   // no keys: a single NUL (and clear bytes)
      {"absent", 8, std::string("def\0\0\0\0\0", 8), 3},       // no section: the default
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.section) + " in " + std::to_string(c.size));
    tagRead r = readString(c.section, nullptr, "def", c.size, domain);
    EXPECT_EQ(r.m_bytes, c.bytes);
    EXPECT_EQ(r.m_nResult, c.result);
    EXPECT_TRUE(r.m_bGuardIntact);
  }
}

// No read writes at or past the buffer's size: size 0 writes nothing, longer texts are cut and
// terminated, a value is never cut inside a character.
TEST(ProfileStrings, SmallBuffers_CutAtSizeAndNeverPast) {
  WritePrivateProfileString("global", "long", "abcdef", kDomain);
  WritePrivateProfileString("global", "utf8", "a\xC3\xA4\xE2\x82\xAC", kDomain);  // a, a-umlaut, euro sign
  struct {
    const char* key;
    const char* def;
    unsigned size;
    std::string bytes;
  } cases[] = {
      {"long", "", 7, std::string("abcdef\0", 7)},
      {"long", "", 6, std::string("abcde\0", 6)},
      {"long", "", 1, std::string("\0", 1)},
      {"missing", "defaultvalue", 5, std::string("defa\0", 5)},
      {"missing", "ab", 5, std::string("ab\0\0\0", 5)},
      {"utf8", "", 7, std::string("a\xC3\xA4\xE2\x82\xAC\0", 7)},
      {"utf8", "", 6, std::string("a\xC3\xA4\0\0\0", 6)},  // the euro sign does not fit whole
      {"utf8", "", 3, std::string("a\0\0", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " in " + std::to_string(c.size));
    tagRead r = readString("global", c.key, c.def, c.size);
    EXPECT_EQ(r.m_bytes, c.bytes);
    EXPECT_EQ(r.m_nResult, strlen(c.bytes.c_str()));
    EXPECT_TRUE(r.m_bGuardIntact);
  }
  char guard = '\x7E';
  EXPECT_EQ(GetPrivateProfileString("global", "long", "def", &guard, 0, kDomain), 0u);
  EXPECT_EQ(GetPrivateProfileString("global", nullptr, "def", &guard, 0, kDomain), 0u);
  EXPECT_EQ(guard, '\x7E');
}

// Text that is not UTF-8 counts as absent: reads give the default, writes change nothing.
TEST(ProfileStrings, InvalidUtf8_CountsAsAbsent) {
  const char* bad = "bad\xC3(";
  WritePrivateProfileString("global", "k", "good", kDomain);
  EXPECT_EQ(WritePrivateProfileString("global", "k", bad, kDomain), 1);
  EXPECT_EQ(readText("global", "k", "D"), "good");
  EXPECT_EQ(WritePrivateProfileString("global", bad, "x", kDomain), 1);
  EXPECT_EQ(WritePrivateProfileString(bad, "k", "x", kDomain), 1);
  EXPECT_EQ(readText("global", bad, "D"), "D");
  EXPECT_EQ(readText(bad, "k", "D"), "D");
  EXPECT_EQ(GetPrivateProfileInt("global", bad, 7, kDomain), 7);
  EXPECT_EQ(WritePrivateProfileString("global", "k", "x", bad), 1);
  EXPECT_EQ(readString("global", "k", "D", 16, bad).m_bytes.c_str(), std::string("D"));
  EXPECT_EQ(readText("global", "k", "D"), "good");
}

// Refused domains read as empty and never become files.
TEST(ProfileStrings, UnsafeDomain_ReadsDefaultsAndWritesNothing) {
  for (const char* domain : {"../../etc/x", ".", ".."}) {
    EXPECT_EQ(WritePrivateProfileString("global", "k", "v", domain), 1);
    EXPECT_EQ(readString("global", "k", "D", 8, domain).m_bytes.c_str(), std::string("D"));
    EXPECT_EQ(GetPrivateProfileInt("global", "k", 3, domain), 3);
  }
}

// The null domain is the program's own, separate from the named ones.
TEST(ProfileStrings, NullDomain_IsSeparateFromNamedDomains) {
  WritePrivateProfileString("global", "where", "own", nullptr);
  WritePrivateProfileString("global", "where", "named", kDomain);
  char buf[16];
  GetPrivateProfileString("global", "where", "", buf, sizeof(buf), nullptr);
  EXPECT_STREQ(buf, "own");
  GetPrivateProfileString("global", "where", "", buf, sizeof(buf), kDomain);
  EXPECT_STREQ(buf, "named");
}

}  // namespace
