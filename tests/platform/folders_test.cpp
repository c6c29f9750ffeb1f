// The private temporary folder under $TMPDIR: refused whenever another user could swap it, which
// depends on the folder that holds it as much as on the folder itself.
#include "platform/foundation/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/test_env.h"

namespace {

constexpr uid_t kNobody = 65534;

// Points TMPDIR at a parent folder for one test and puts it back afterwards.
class TemporaryFolder : public testing::Test {
 protected:
  void SetUp() override { m_saved = getenv("TMPDIR"); }
  void TearDown() override { setenv("TMPDIR", m_saved.c_str(), 1); }
  std::string m_saved;
};

TEST_F(TemporaryFolder, ParentMustBeOursOrRootsAndStickyWhenOthersWrite) {
  struct {
    const char* name;
    mode_t mode;
    bool otherOwner;
    bool accepted;
  } const cases[] = {
      {"private parent", 0700, false, true},
      {"readable by all", 0755, false, true},
      {"writable by all, sticky", 01777, false, true},
      {"writable by all, not sticky", 0777, false, false},
      {"writable by the group, not sticky", 0770, false, false},
      {"writable by the group, sticky", 01770, false, true},
      {"another user's, private to them", 0755, true, false},
      {"another user's, sticky and writable by all", 01777, true, false},
  };
  const std::string ours = "vexano-" + std::to_string(geteuid());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string parent = vxtest::makeTempDir("parent");
    ASSERT_EQ(chmod(parent.c_str(), c.mode), 0);
    if (c.otherOwner && chown(parent.c_str(), kNobody, kNobody) != 0) {
      // Only root can give a folder away; the other rows still run.
      continue;
    }
    setenv("TMPDIR", (parent + "/").c_str(), 1);
    std::string got = vx::temporaryFolder();
    struct stat st;
    if (c.accepted) {
      EXPECT_EQ(got, parent + "/" + ours);
      ASSERT_EQ(lstat(got.c_str(), &st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode));
    } else {
      EXPECT_EQ(got, "");
      EXPECT_NE(lstat((parent + "/" + ours).c_str(), &st), 0) << "nothing is created in an unsafe parent";
    }
  }
}

TEST_F(TemporaryFolder, ParentMissingOrNotAFolderGivesNothing) {
  const std::string root = vxtest::makeTempDir("odd");
  vxtest::writeFile(root + "/file", "x");
  const std::string real = vxtest::makeTempDir("real");
  ASSERT_EQ(symlink(real.c_str(), (root + "/link").c_str()), 0);
  struct {
    std::string parent;
    bool accepted;
  } const cases[] = {
      {root + "/missing", false},
      {root + "/file", false},
      {root + "/link", true},  // a link of ours to a safe folder: the folder it names is what holds ours
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.parent);
    setenv("TMPDIR", c.parent.c_str(), 1);
    std::string got = vx::temporaryFolder();
    EXPECT_EQ(got.empty(), !c.accepted) << got;
  }
}

}  // namespace
