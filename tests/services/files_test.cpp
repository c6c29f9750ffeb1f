// Files and folders on real folders under the test root: attributes, enumeration records, one-level
// folder creation, deletion and the private temporary path.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "services/winemu_au.h"
#include "tests/support/test_env.h"

namespace {

using vxtest::makeTempDir;
using vxtest::writeFile;

// What a listing gives for one name, with the two 32-bit halves of the size already joined.
struct tagEntry {
  DWORD m_attributes;
  uint64_t m_size;
};

// Every entry of a listing, by name; each record's unfilled fields must read 0.
std::map<std::string, tagEntry> listAll(const std::string& path) {
  std::map<std::string, tagEntry> entries;
  WIN32_FIND_DATA data;
  HANDLE find = FindFirstFile(path.c_str(), &data);
  // A failed search gives an empty map, so callers check the number or names of entries to notice
  // it.
  if (find == INVALID_HANDLE_VALUE) return entries;
  // FindFirstFile has already filled the record with the first entry, so the body must run once
  // before FindNextFile is asked for more.
  do {
    // The fields are joined with OR, so a single set bit in any of them fails the check.
    EXPECT_EQ(data.ftCreationTime.dwLowDateTime | data.ftLastWriteTime.dwHighDateTime | data.dwReserved0, 0u);
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4294967301.
    entries[data.cFileName] = {data.dwFileAttributes, (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow};
  } while (FindNextFile(find, &data));
  EXPECT_EQ(data.cFileName[0], 0) << "the record is cleared at the end";
  EXPECT_EQ(FindClose(find), 1);
  return entries;
}

TEST(Files, GetFileAttributes_FolderHiddenMissingAndInvalidUtf8) {
  std::string dir = makeTempDir("attr");
  writeFile(dir + "/plain.vxp", "x");
  writeFile(dir + "/.hidden", "x");
  // With a mode argument this is the system's own mkdir; the call with a path alone, used further
  // down, is the one under test.
  mkdir((dir + "/.hiddendir").c_str(), 0700);
  // A plain file has attributes 0, and a leading dot alone makes an entry hidden. In "\xC3(" the
  // first byte announces a two-byte character that "(" cannot complete, so the path is not valid
  // UTF-8.
  struct {
    std::string path;
    DWORD attributes;
  } cases[] = {
      {dir + "/plain.vxp", 0},
      {dir, FILE_ATTRIBUTE_DIRECTORY},
      {dir + "/", FILE_ATTRIBUTE_DIRECTORY},
      {dir + "/.hidden", FILE_ATTRIBUTE_HIDDEN},
      {dir + "/.hiddendir", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN},
      {dir + "/missing", INVALID_FILE_ATTRIBUTES},
      {dir + "/\xC3(", INVALID_FILE_ATTRIBUTES},
      {"", INVALID_FILE_ATTRIBUTES},
      {"/", FILE_ATTRIBUTE_DIRECTORY},
  };
  for (const auto& c : cases) EXPECT_EQ(GetFileAttributes(c.path.c_str()), c.attributes) << c.path;
  EXPECT_EQ(GetFileAttributes(nullptr), INVALID_FILE_ATTRIBUTES);
}

// Hidden entries are listed, "." and ".." never; folders have 0x10 and size 0; the last component of the
// path is ignored.
TEST(Files, FindFirstFile_ListsTheParentWithEveryEntry) {
  std::string dir = makeTempDir("bank");
  writeFile(dir + "/000.vxp", "12345");
  writeFile(dir + "/readme.txt", "");
  writeFile(dir + "/.DS_Store", "ab");
  mkdir((dir + "/sub").c_str(), 0700);
  // A file one level down must not appear in the listing, which covers a single folder only.
  writeFile(dir + "/sub/inner", "");
  const std::map<std::string, tagEntry> expected = {
      {"000.vxp", {0, 5}}, {"readme.txt", {0, 0}}, {".DS_Store", {0, 2}}, {"sub", {FILE_ATTRIBUTE_DIRECTORY, 0}}};
  for (const char* pattern : {"/???.vxp", "/anything"}) {
    auto got = listAll(dir + pattern);
    ASSERT_EQ(got.size(), expected.size()) << pattern;
    for (const auto& [name, e] : expected) {
      ASSERT_TRUE(got.count(name)) << name << " via " << pattern;
      EXPECT_EQ(got[name].m_attributes, e.m_attributes) << name;
      EXPECT_EQ(got[name].m_size, e.m_size) << name;
    }
  }
  // The folder's own path lists its parent.
  auto parent = listAll(dir);
  // Other folders may share the parent, so only this one's name is looked up there.
  std::string leaf = dir.substr(dir.rfind('/') + 1);
  ASSERT_TRUE(parent.count(leaf));
  EXPECT_EQ(parent[leaf].m_attributes, FILE_ATTRIBUTE_DIRECTORY);
}

TEST(Files, FindFirstFile_EmptyMissingFileAndInvalidGiveInvalidHandle) {
  std::string empty = makeTempDir("empty");
  std::string file = makeTempDir("f") + "/file";
  writeFile(file, "x");
  // An empty folder fails like a missing one, because "." and ".." are not reported and so there
  // is no first entry.
  for (const std::string& path : {empty + "/???.vxp", empty + "/missing/???.vxp", file + "/???.vxp",
                                  empty + "/\xFF/???.vxp", std::string()}) {
    WIN32_FIND_DATA data;
    // The record is filled with non-zero bytes first, so the zeros below prove that the failed
    // call cleared it.
    memset(&data, 0x5A, sizeof(data));
    EXPECT_EQ(FindFirstFile(path.c_str(), &data), INVALID_HANDLE_VALUE) << path;
    EXPECT_EQ(data.dwFileAttributes, 0u);
    EXPECT_EQ(data.nFileSizeLow, 0u);
    EXPECT_EQ(data.cFileName[0], 0);
  }
}

TEST(Files, FindNextAndClose_NullAndInvalidHandlesAreRefused) {
  WIN32_FIND_DATA data;
  // The cast gives both values the type HANDLE, which the braced list needs.
  for (HANDLE h : {HANDLE(nullptr), INVALID_HANDLE_VALUE}) {
    memset(&data, 0x5A, sizeof(data));
    EXPECT_EQ(FindNextFile(h, &data), 0);
    EXPECT_EQ(data.cFileName[0], 0);
    EXPECT_EQ(FindClose(h), 0);
  }
}

TEST(Files, FindFirstFile_SizeAbove4GiBSplitsIntoHalves) {
  std::string dir = makeTempDir("sparse");
  std::string path = dir + "/big.zip";
  int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  // Extends the file to 4294967301 bytes without writing data. A file system that cannot do so
  // skips the test rather than failing it.
  if (ftruncate(fd, (off_t(1) << 32) + 5) != 0) {
    close(fd);
    GTEST_SKIP() << "no sparse files here";
  }
  close(fd);
  WIN32_FIND_DATA data;
  HANDLE find = FindFirstFile((dir + "/*").c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, "big.zip");
  EXPECT_EQ(data.nFileSizeHigh, 1u);
  EXPECT_EQ(data.nFileSizeLow, 5u);
  // The big file is the folder's only entry, so the search ends after one record.
  EXPECT_EQ(FindNextFile(find, &data), 0);
  FindClose(find);
}

TEST(Files, Mkdir_OneLevelOnly) {
  std::string dir = makeTempDir("mk");
  writeFile(dir + "/file", "x");
  EXPECT_EQ(mkdir((dir + "/a").c_str()), 0);
  EXPECT_EQ(GetFileAttributes((dir + "/a").c_str()), DWORD(FILE_ATTRIBUTE_DIRECTORY));
  // A slash at the end is accepted and does not count as a further level.
  EXPECT_EQ(mkdir((dir + "/b/").c_str()), 0);
  EXPECT_LT(mkdir((dir + "/a").c_str()), 0) << "exists already";
  EXPECT_EQ(mkdir((dir + "/x/y").c_str()), -1) << "parent missing";
  // The failed call must not have created the missing parent on the way.
  EXPECT_EQ(GetFileAttributes((dir + "/x").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(mkdir((dir + "/file/y").c_str()), -1) << "parent is a file";
  EXPECT_EQ(mkdir("/"), -1);
  EXPECT_EQ(mkdir((dir + "/\xC3(").c_str()), -1);
}

TEST(Files, DeleteFile_UnlinkResult) {
  std::string dir = makeTempDir("del");
  writeFile(dir + "/gone", "x");
  // The result is that of unlink, 0 for success and -1 for failure, the reverse of the Windows
  // convention. A folder is not deleted.
  EXPECT_EQ(DeleteFile((dir + "/gone").c_str()), 0);
  EXPECT_EQ(GetFileAttributes((dir + "/gone").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(DeleteFile((dir + "/gone").c_str()), -1);
  EXPECT_EQ(DeleteFile(dir.c_str()), -1);
}

// Returns the whole buffer, filler included, so callers cut it at the terminator with c_str().
// Size 0 still gets one byte of storage. The call's result is 0 even when a path is written.
std::string tempPath(int size = MAX_PATH) {
  std::string buf(size > 0 ? size : 1, '\x7F');
  EXPECT_EQ(GetTempPath(size, buf.data()), 0u);
  return buf;
}

// The test main points TMPDIR at a private folder and unsets XDG_RUNTIME_DIR.
TEST(Files, GetTempPath_PrivatePerUserFolder) {
  std::string path = tempPath().c_str();
  std::string expected = std::string(getenv("TMPDIR")) + "/vexano-" + std::to_string(geteuid());
  EXPECT_EQ(path, expected);
  struct stat st;
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(tempPath().c_str(), path) << "the same folder again";
  // Too small a buffer gets nothing rather than a cut path; size 0 gets no write at all.
  EXPECT_EQ(tempPath(int(path.size())).c_str(), std::string());
  // One byte more than the path is just enough, as the terminator needs its own place.
  EXPECT_EQ(tempPath(int(path.size()) + 1).c_str(), path);
  char untouched = '\x7F';
  EXPECT_EQ(GetTempPath(0, &untouched), 0u);
  EXPECT_EQ(untouched, '\x7F');
}

// Folders another user could reach or swap are refused: the result is empty, never shared.
TEST(Files, GetTempPath_RefusesUnsafeFolders) {
  // Copied into a string, since the pointer from getenv may not stay valid once setenv changes the
  // variable.
  std::string saved = getenv("TMPDIR");
  std::string base = makeTempDir("tmpbase");
  std::string own = base + "/vexano-" + std::to_string(geteuid());
  setenv("TMPDIR", base.c_str(), 1);

  mkdir(own.c_str(), 0700);
  // The process's umask can clear bits from the mode given to mkdir, so the open permissions are
  // set separately.
  chmod(own.c_str(), 0777);
  EXPECT_EQ(tempPath().c_str(), std::string()) << "group and others may write";
  // Each obstacle is removed before the next takes the same name.
  rmdir(own.c_str());

  std::string target = makeTempDir("elsewhere");
  ASSERT_EQ(symlink(target.c_str(), own.c_str()), 0);
  EXPECT_EQ(tempPath().c_str(), std::string()) << "a link, not a folder";
  unlink(own.c_str());

  writeFile(own, "x");
  EXPECT_EQ(tempPath().c_str(), std::string()) << "a file";
  unlink(own.c_str());

  std::string runtime = makeTempDir("runtime");
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  // The runtime folder is used as it is, without a "vexano-" folder inside, and comes before
  // TMPDIR, which is still set.
  EXPECT_EQ(tempPath().c_str(), runtime);
  chmod(runtime.c_str(), 0770);
  // The result is empty although a folder could now be made under TMPDIR: a refused runtime folder
  // does not lead to the other place.
  EXPECT_EQ(tempPath().c_str(), std::string());
  // Both variables are put back because the other tests in this process read the same environment.
  unsetenv("XDG_RUNTIME_DIR");
  setenv("TMPDIR", saved.c_str(), 1);
}

}  // namespace
