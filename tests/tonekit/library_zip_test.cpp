// Zip banks on real archives written with minizip: extraction folders and their marker, the bank tree with
// inner paths and the single-folder collapse, rebuilds on hash changes only and never while held, hostile
// entry names, damaged archives, and the bounds on what one archive may unpack.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/windowsystem.h"
#include "services/winemu_au.h"
#include "tests/support/test_env.h"
#include "tonekit/sound.h"
#include "tonekit/vxg.h"

namespace {

using vxtest::folderEntries;
using vxtest::makeTempDir;
using vxtest::readFile;
using vxtest::writeFile;

// Names go into the archive unchanged, hostile ones included. A name that ends in a slash, with
// empty data, makes a folder entry.
struct tagZipEntry {
  std::string name;
  std::string data;
};

// Writes an archive; stored entries (method 0) keep the data bytes as they are in the file.
void makeZip(const std::string& path, const std::vector<tagZipEntry>& entries, int method = Z_DEFLATED) {
  // Creating replaces an archive already at this path, which tests that write the same name twice
  // rely on. A failed ASSERT in this helper leaves only the helper, and the test itself runs on.
  zipFile zf = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zf, nullptr) << path;
  for (const tagZipEntry& e : entries) {
    zip_fileinfo info{};
    ASSERT_EQ(zipOpenNewFileInZip(zf, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                  method ? Z_DEFAULT_COMPRESSION : 0),
              ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zf, e.data.data(), unsigned(e.data.size())), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
  }
  ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
}

// A missing file gives -1, which cannot be mistaken for an empty one.
off_t fileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Looks at the entry itself with lstat, so a link that points nowhere also counts as existing.
bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Moves a file's modification time by whole seconds, so the folder's hash changes.
void touch(const std::string& path, int seconds) {
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // Both times must be passed to utimensat, so the access time is handed back as it was. Tests
  // write files within the same second, and this shift makes sure that the date in the hash
  // differs.
  timespec times[2] = {st.st_atim, st.st_mtim};
  times[1].tv_sec += seconds;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::string temporaryFolder() {
  char temp[VX_PATH_SIZE];
  GetTempPath(sizeof temp, temp);
  return temp;
}

// Where an archive of this name and size is unpacked.
std::string extractionFolder(const std::string& name, off_t size) {
  char suffix[16];
  snprintf(suffix, sizeof suffix, "%05x", unsigned(size));
  return temporaryFolder() + "/vexano/zip/" + name.substr(0, name.size() - 3) + suffix;
}

// Parameter 2 is set to 9 so that a test can tell a loaded patch from the default by value as well
// as by name.
std::string patch(const std::string& name) {
  return name + "\ncolor=red\nver=113\n2,9\n";
}

// Keeps the order of the children in the tree, so comparing with a list checks their sorting too.
std::vector<std::string> childInnerPaths(const CBank* bank) {
  std::vector<std::string> paths;
  for (int i = 0; i < bank->getChildNum(); ++i) paths.emplace_back(bank->getChild(i)->m_szInnerPath);
  return paths;
}

// A live library whose zip folder is a fresh folder; alerts are counted instead of shown.
class ZipBank : public testing::Test {
 protected:
  // The alert handler is set before the library is made, because its constructor may already check
  // a zip folder and raise an alert.
  void SetUp() override {
    vxg = &vxgArea;
    vx::setAlertHandler(&ZipBank::recordAlert);
    m_library = std::make_unique<CSoundLibrary>();
    m_zipFolder = makeTempDir("zips");
    CSoundLibrary::updateZipFolderPath(m_zipFolder.c_str());
    s_alerts.clear();  // a zip folder left in the settings by an earlier test was checked first
  }
  // The library must go first: the zip tables are null only after the last library has been
  // released.
  void TearDown() override {
    m_library.reset();
    vx::setAlertHandler(nullptr);
    EXPECT_EQ(vxg->zipRoots, nullptr);
  }
  // The handler is given as a plain function pointer, so this is static, and so is the list it
  // fills. That list outlives a single test, which is why SetUp clears it.
  static int recordAlert(const char* caption, const char* text) {
    s_alerts.push_back(std::string(caption) + "|" + text);
    return 0;
  }
  std::string archive(const std::string& name) { return m_zipFolder + "/" + name; }
  std::vector<std::string> rootNames() {
    std::vector<std::string> names;
    for (int i = 0; i < CSoundLibrary::getZipNum(); ++i)
      names.emplace_back(CSoundLibrary::getZipRootBank(i)->m_szName);
    return names;
  }

  static inline std::vector<std::string> s_alerts;
  std::unique_ptr<CSoundLibrary> m_library;
  std::string m_zipFolder;
};

}  // namespace

TEST_F(ZipBank, UnpacksOnceIntoItsNamedFolder) {
  const std::string pads = archive("Pads.zip");
  // The entries are stored, not compressed, so the archive's size depends only on the lengths of
  // names and data. The second archive below needs exactly this size.
  makeZip(pads, {{"001.vxp", patch("Soft Pad")}, {"readme.txt", "about"}}, 0);
  CSoundLibrary::checkZipFile();
  ASSERT_EQ(CSoundLibrary::getZipNum(), 1);
  CBank* root = CSoundLibrary::getZipRootBank(0);
  const std::string folder = extractionFolder("Pads.zip", fileSize(pads));
  EXPECT_EQ(std::string(root->m_szPath), folder);
  EXPECT_EQ(readFile(folder + "/extractDone"), "");
  EXPECT_TRUE(exists(folder + "/extractDone"));
  EXPECT_EQ(readFile(folder + "/readme.txt"), "about");
  EXPECT_STREQ(root->m_szName, "Pads.zip");
  EXPECT_STREQ(root->m_szInnerPath, "Pads.zip");
  EXPECT_EQ(std::string(root->m_szZipPath), pads);
  EXPECT_EQ(root->m_nBankNo, -1);
  EXPECT_EQ(root->m_nPatchNum, 1);
  // Zip banks are found by inner path, and for a root that was not collapsed this is the archive's
  // file name.
  EXPECT_EQ(CSoundLibrary::getBank(-1, "Pads.zip"), root);
  EXPECT_EQ(CSoundLibrary::getZipRootBank(1), nullptr);

  m_library->setReqBankNo(-1, "Pads.zip");
  m_library->setReqProgNo(0);
  CSoundData initial;
  fillInitialSound(&initial);
  CSoundData* sound = m_library->loadProgram(&initial);
  EXPECT_STREQ(sound->m_szName, "Soft Pad");
  EXPECT_EQ(sound->getParamVal(2), 9);
  EXPECT_EQ(sound->m_nBank, -1);
  EXPECT_STREQ(sound->m_szBankName, "Pads.zip");
  EXPECT_EQ(m_library->isReqPatchLoaded(), 1);

  // An inner path from outside (host state) only names a bank: it is never made into a file path.
  const std::string climbing = "Pads.zip/../../" + folder.substr(folder.rfind('/') + 1);
  m_library->setReqBankNo(-1, climbing.c_str());
  sound = m_library->loadProgram(&initial);
  EXPECT_STREQ(sound->m_szName, "initial sound");
  // The record keeps the name that was asked for, although no bank was found and the default sound
  // was loaded.
  EXPECT_EQ(std::string(sound->m_szBankName), climbing);
  char name[32];
  EXPECT_EQ(CSoundLibrary::getProgramNameColor(-1, climbing.c_str(), 0, name, nullptr, 1), 0);
  EXPECT_STREQ(name, "not found");

  // Another archive of the same name and size is taken for the one already unpacked.
  const off_t size = fileSize(pads);
  // "Hard Pad" is as long as "Soft Pad" and "other" as long as "about", so the size stays the
  // same.
  makeZip(pads, {{"001.vxp", patch("Hard Pad")}, {"readme.txt", "other"}}, 0);
  ASSERT_EQ(fileSize(pads), size);
  // The new date changes the hash and so forces a rebuild. The rebuild finds the marker in the
  // folder of that name and size and leaves the old files as they are, hence "Soft Pad" below.
  touch(pads, 100);
  CSoundLibrary::checkZipFile();
  ASSERT_EQ(CSoundLibrary::getZipNum(), 1);
  EXPECT_STREQ(CSoundLibrary::getZipRootBank(0)->m_patches[0].getName(), "Soft Pad");
  EXPECT_TRUE(s_alerts.empty());
}

TEST_F(ZipBank, TreeOfInnerPathsAndSingleFolderCollapse) {
  // The entries are out of order on purpose: the children must come out sorted as Empty, Hard,
  // Soft. A folder without patches is a bank too.
  makeZip(archive("Mixed.zip"), {{"002.vxp", patch("Top")},
                                 {"Soft/001.vxp", patch("Soft One")},
                                 {"Soft/Deep/003.vxp", patch("Deep Three")},
                                 {"Hard/001.vxp", patch("Hard One")},
                                 {"Empty/", ""}});
  makeZip(archive("Wrap.zip"), {{"readme.txt", "wrapped"},
                                {"Pads/", ""},
                                {"Pads/001.vxp", patch("P1")},
                                {"Pads/002.vxp", patch("P2")}});
  makeZip(archive("Nest.zip"), {{"Outer/Inner/005.vxp", patch("Nested")}});
  CSoundLibrary::checkZipFile();

  EXPECT_EQ(rootNames(), (std::vector<std::string>{"Mixed.zip", "Nest.zip", "Wrap.zip"}));
  CBank* mixed = CSoundLibrary::getZipRootBank(0);
  // Counts the patches in the bank's own folder, not those in the folders below it.
  EXPECT_EQ(mixed->m_nPatchNum, 1);
  EXPECT_EQ(childInnerPaths(mixed),
            (std::vector<std::string>{"Mixed.zip/Empty", "Mixed.zip/Hard", "Mixed.zip/Soft"}));
  CBank* soft = CSoundLibrary::getBank(-1, "Mixed.zip/Soft");
  ASSERT_NE(soft, nullptr);
  EXPECT_STREQ(soft->m_szName, "Soft");
  EXPECT_EQ(soft->m_nBankNo, -1);
  EXPECT_EQ(childInnerPaths(soft), std::vector<std::string>{"Mixed.zip/Soft/Deep"});
  EXPECT_EQ(CSoundLibrary::getBank(-1, "Mixed.zip/Soft/Deep"), soft->getChild(0));

  CBank* nest = CSoundLibrary::getZipRootBank(1);
  EXPECT_STREQ(nest->m_szName, "Nest.zip");
  // The collapse goes through several levels. The root keeps the archive's name but takes the
  // inner path of the first folder with content, and the paths passed over on the way name no
  // bank.
  EXPECT_STREQ(nest->m_szInnerPath, "Nest.zip/Outer/Inner");
  EXPECT_EQ(nest->m_nPatchNum, 1);
  EXPECT_EQ(CSoundLibrary::getBank(-1, "Nest.zip"), nullptr);
  EXPECT_EQ(CSoundLibrary::getBank(-1, "Nest.zip/Outer"), nullptr);
  EXPECT_EQ(CSoundLibrary::getBank(-1, "Nest.zip/Outer/Inner"), nest);

  CBank* wrap = CSoundLibrary::getZipRootBank(2);
  const std::string wrapFolder = extractionFolder("Wrap.zip", fileSize(archive("Wrap.zip")));
  EXPECT_STREQ(wrap->m_szName, "Wrap.zip");
  EXPECT_STREQ(wrap->m_szInnerPath, "Wrap.zip/Pads");
  EXPECT_EQ(std::string(wrap->m_szPath), wrapFolder + "/Pads");
  // A readme beside the single folder does not stop the collapse, and the bank keeps the path of
  // that readme although its patches lie one level deeper.
  EXPECT_EQ(std::string(wrap->m_szReadmePath), wrapFolder + "/readme.txt");
  EXPECT_EQ(wrap->m_nPatchNum, 2);
  EXPECT_EQ(CSoundLibrary::getBank(-1, "Wrap.zip"), nullptr);
  // Five for Mixed.zip, which are the root, Empty, Hard, Soft and Soft/Deep, and one each for the
  // collapsed Nest.zip and Wrap.zip.
  EXPECT_EQ(vxg->zipMap->size(), 7u);

  char name[32];
  EXPECT_EQ(CSoundLibrary::getProgramNameColor(-1, "Mixed.zip/Soft/Deep", 2, name, nullptr, 1), 1);
  EXPECT_STREQ(name, "Deep Three");
  m_library->setReqBankNo(-1, "Wrap.zip/Pads");
  m_library->setReqProgNo(1);
  // A null default is accepted here, where the patch file exists.
  EXPECT_STREQ(m_library->loadProgram(nullptr)->m_szName, "P2");
  EXPECT_STREQ(m_library->m_current.m_szBankName, "Wrap.zip/Pads");
  // The zip bank is read-only for saves, even right after one of its patches was loaded.
  tagWriteProgramInfo info{-1, 1, "Into A Zip", 0};
  EXPECT_EQ(m_library->saveProgram(&info), -1);
  EXPECT_TRUE(s_alerts.empty());
}

TEST_F(ZipBank, RebuildsOnlyWhenTheHashChangesAndNobodyHolds) {
  EXPECT_EQ(CSoundLibrary::getZipFilesHash(m_zipFolder.c_str()), 0);
  makeZip(archive("First.zip"), {{"001.vxp", patch("One")}});
  CSoundLibrary::checkZipFile();
  ASSERT_EQ(CSoundLibrary::getZipNum(), 1);
  // A mark that only a rebuild would clear.
  strcpy(CSoundLibrary::getZipRootBank(0)->m_szName, "unchanged");
  CSoundLibrary::checkZipFile();
  EXPECT_EQ(rootNames(), std::vector<std::string>{"unchanged"});

  CSoundLibrary::lockZipBank();
  // Held twice, so the first unlock below must not be enough to let a rebuild through.
  CSoundLibrary::lockZipBank();
  makeZip(archive("Second.zip"), {{"001.vxp", patch("Two")}});
  // The new archive changes the hash, but the banks are held, so the marked name must survive this
  // check and the one after the first unlock.
  CSoundLibrary::checkZipFile();
  CSoundLibrary::unlockZipBank();
  CSoundLibrary::checkZipFile();
  EXPECT_EQ(rootNames(), std::vector<std::string>{"unchanged"});
  CSoundLibrary::unlockZipBank();
  // The change that was passed over while held is not lost: the first check after the last unlock
  // picks it up.
  CSoundLibrary::checkZipFile();
  EXPECT_EQ(rootNames(), (std::vector<std::string>{"First.zip", "Second.zip"}));

  strcpy(CSoundLibrary::getZipRootBank(0)->m_szName, "unchanged");
  // Only the date changes, not the size or the content, and that is enough. First.zip loses its
  // mark as well, because the whole list is rebuilt and not just the archive that changed.
  touch(archive("Second.zip"), 50);
  CSoundLibrary::checkZipFile();
  EXPECT_EQ(rootNames(), (std::vector<std::string>{"First.zip", "Second.zip"}));

  // The hash: a sum over the ".zip" files (suffix with case) of h * 31 + signed byte over
  // "<folder>/<name>:<size>:<mtime>".
  const std::string folder = makeTempDir("hash");
  // The two bytes of the accented letter are negative as signed characters, -61 and -87. Summed as
  // unsigned they would give another hash.
  writeFile(folder + "/b\xC3\xA9.zip", "abc");
  writeFile(folder + "/UPPER.ZIP", "abcd");
  // A folder whose name ends in ".zip" must not count, and neither may the upper-case suffix or
  // the text file.
  mkdir((folder + "/sub.zip").c_str(), 0700);
  writeFile(folder + "/note.txt", "x");
  struct stat st;
  ASSERT_EQ(stat((folder + "/b\xC3\xA9.zip").c_str(), &st), 0);
  std::string text = folder + "/b\xC3\xA9.zip:3:" + std::to_string(st.st_mtime);
  uint32_t want = 0;
  // The sign is extended first and the sum then wraps modulo 2^32: the byte 0xC3 adds 4294967235,
  // which is the same as taking off 61.
  for (char c : text) want = want * 31u + uint32_t(int32_t(static_cast<signed char>(c)));
  EXPECT_EQ(CSoundLibrary::getZipFilesHash(folder.c_str()), int(want));
  // A slash at the end of the folder must not be doubled in the hashed text.
  EXPECT_EQ(CSoundLibrary::getZipFilesHash((folder + "/").c_str()), int(want));
  EXPECT_EQ(CSoundLibrary::getZipFilesHash((folder + "/missing").c_str()), 0);
}

TEST_F(ZipBank, HostileEntryNamesWriteNothingOutsideTheFolder) {
  const std::string outside = makeTempDir("outside");
  const std::string evil = archive("Evil.zip");
  makeZip(evil, {{"../x.vxp", "climb"},
                 {"../../escaped", "climb"},
                 {outside + "/abs", "absolute"},
                 {"\\back", "absolute"},
                 {"a/../../b", "climb"},
                 {"..\\y", "climb"},
                 {"sub\\..\\..\\z", "climb"},
                 {"C:drive", "drive"},
                 {"link/through", "via a link"},
                 {std::string(600, 'n'), "long"},
                 {"001.vxp", patch("Fine")},
                 {"ok/002.vxp", patch("Also Fine")}});
  // A link planted in the extraction folder before the archive is unpacked.
  const std::string folder = extractionFolder("Evil.zip", fileSize(evil));
  // The folder is made without a marker, so the archive still counts as not unpacked and its
  // entries meet the planted link.
  ASSERT_TRUE(myMkDir(folder.c_str()));
  ASSERT_EQ(symlink(outside.c_str(), (folder + "/link").c_str()), 0);

  CSoundLibrary::checkZipFile();
  // Covers two ways out at once: the absolute path into this folder and the entry written through
  // the link.
  EXPECT_EQ(folderEntries(outside), std::vector<std::string>{});
  // Bad names are skipped one by one and the good entries still unpack, so the marker is written
  // and no alert is raised. Neither "a" nor "sub" appears, so a climbing name does not even leave
  // its first folder behind.
  EXPECT_EQ(folderEntries(folder), (std::vector<std::string>{"001.vxp", "extractDone", "link", "ok"}));
  const std::string zips = temporaryFolder() + "/vexano/zip";
  // These are the places that the climbing names would reach: "../x.vxp" lands beside the
  // extraction folder, and "../../escaped" one level higher.
  for (const std::string& climbed :
       {zips + "/x.vxp", zips + "/b", zips + "/z", temporaryFolder() + "/vexano/escaped"})
    EXPECT_FALSE(exists(climbed)) << climbed;
  EXPECT_EQ(folderEntries(temporaryFolder() + "/vexano"), std::vector<std::string>{"zip"});
  EXPECT_EQ(readFile(folder + "/ok/002.vxp"), patch("Also Fine"));
  ASSERT_EQ(CSoundLibrary::getZipNum(), 1);
  CBank* root = CSoundLibrary::getZipRootBank(0);
  // The planted link leads to a folder but must not be listed as a bank.
  EXPECT_EQ(childInnerPaths(root), std::vector<std::string>{"Evil.zip/ok"});
  EXPECT_TRUE(s_alerts.empty());
}

TEST_F(ZipBank, DamagedArchiveLeavesNoMarkerAndIsRedoneNextTime) {
  const std::string garbage = archive("Garbage.zip");
  writeFile(garbage, "this is not an archive");
  const std::string crc = archive("Crc.zip");
  const std::string good = patch("Good"), damaged = "Damaged\ncolor=red\nver=113\n";
  // The archive brings an entry with the marker's own name, and it comes first. It must not be
  // written, or the damaged archive would pass for a finished one. The entries are stored so that
  // the text of the third can be found in the file.
  makeZip(crc, {{"extractDone", ""}, {"001.vxp", good}, {"002.vxp", damaged}}, 0);
  std::string bytes = readFile(crc);
  const size_t at = bytes.find(damaged);
  ASSERT_NE(at, std::string::npos);
  // Flips one bit, turning "D" into "d". The size stays the same and only the entry's checksum no
  // longer fits.
  bytes[at] ^= 0x20;
  writeFile(crc, bytes);
  makeZip(archive("Fine.zip"), {{"001.vxp", patch("Fine")}});

  CSoundLibrary::checkZipFile();
  EXPECT_EQ(rootNames(), std::vector<std::string>{"Fine.zip"});
  const std::string crcFolder = extractionFolder("Crc.zip", fileSize(crc));
  const std::string garbageFolder = extractionFolder("Garbage.zip", fileSize(garbage));
  // What was unpacked before the fault may stay; the missing marker is what keeps the archive off
  // the list.
  EXPECT_EQ(readFile(crcFolder + "/001.vxp"), good);
  EXPECT_FALSE(exists(crcFolder + "/extractDone"));
  EXPECT_FALSE(exists(garbageFolder + "/extractDone"));
  std::vector<std::string> alerts = s_alerts;
  // Sorted because the test does not depend on which archive is tried first. "Crc" comes before
  // "Garbage".
  std::sort(alerts.begin(), alerts.end());
  EXPECT_EQ(alerts, (std::vector<std::string>{
                        "Vexano|Can't extract zip.\n[" + crc + "]\n->[" + crcFolder + "]\n",
                        "Vexano|Can't extract zip.\n[" + garbage + "]\n->[" + garbageFolder + "]\n"}));

  // Repaired in place (same size, new date): unpacked again, this time completely.
  bytes[at] ^= 0x20;
  // The same flip a second time restores the byte. With an unchanged size the archive maps to the
  // same folder, which has no marker, so it is unpacked again, and the date shift makes the check
  // notice it.
  writeFile(crc, bytes);
  touch(crc, 10);
  s_alerts.clear();
  CSoundLibrary::checkZipFile();
  EXPECT_EQ(rootNames(), (std::vector<std::string>{"Crc.zip", "Fine.zip"}));
  EXPECT_TRUE(exists(crcFolder + "/extractDone"));
  EXPECT_EQ(readFile(crcFolder + "/002.vxp"), damaged);
  EXPECT_EQ(s_alerts.size(), 1u);  // the garbage archive is tried again
}

TEST_F(ZipBank, NoPrivateTemporaryFolderMeansNoExtraction) {
  const std::string shared = makeTempDir("shared-runtime");
  // Set by chmod because the mode given when a folder is made is reduced by the umask. Anyone may
  // write to this folder now, so it must not be used for unpacking.
  ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
  makeZip(archive("Public.zip"), {{"001.vxp", patch("Nowhere")}});
  setenv("XDG_RUNTIME_DIR", shared.c_str(), 1);
  CSoundLibrary::checkZipFile();
  // Taken back before the checks, so a failure here cannot carry the shared folder into later
  // tests.
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(CSoundLibrary::getZipNum(), 0);
  EXPECT_EQ(folderEntries(shared), std::vector<std::string>{});
  // The target in the message is empty because no extraction folder could be chosen.
  EXPECT_EQ(s_alerts,
            std::vector<std::string>{"Vexano|Can't extract zip.\n[" + archive("Public.zip") + "]\n->[]\n"});
}

namespace {

// The flag listed tells whether the archive is within the bounds and must show up as a bank.
struct tagBoundsCase {
  const char* what;
  std::vector<tagZipEntry> entries;
  bool listed;
};

// Slot 0 gives "001.vxp", so a full bank ends at "128.vxp".
std::string slotName(int slot) {
  char name[16];
  snprintf(name, sizeof name, "%03d.vxp", slot + 1);
  return name;
}

// A patch file of exactly size bytes: a name line, then padding lines the reader ignores.
std::string patchOfSize(size_t size) {
  std::string text = patch("Big");
  // The size must be at least that of the patch text, or resize would cut it. Long runs of line
  // feeds compress very well, which keeps the archives over a bound small on disk.
  text.resize(size, '\n');
  return text;
}

// The count is for the folders only; the patch file comes on top and gives the archive something
// to list.
std::vector<tagZipEntry> folders(int count) {
  std::vector<tagZipEntry> entries{{"001.vxp", patch("One")}};
  for (int i = 0; i < count; ++i) entries.push_back({"f" + std::to_string(i) + "/", ""});
  return entries;
}

// The count includes the patch file, so the loop starts at 1. The other names are not files that a
// bank reads, yet they must count as entries.
std::vector<tagZipEntry> entriesInAll(int count) {
  std::vector<tagZipEntry> entries{{"001.vxp", patch("One")}};
  for (int i = 1; i < count; ++i) entries.push_back({std::to_string(i), ""});
  return entries;
}

std::vector<tagZipEntry> patchesOfSize(int count, size_t size) {
  std::vector<tagZipEntry> entries;
  for (int i = 0; i < count; ++i) entries.push_back({slotName(i), patchOfSize(size)});
  return entries;
}

}  // namespace

// The bounds on one archive: 16384 entries, 1024 folders, 1 MiB per file written, 16 MiB per archive. An
// archive over one of them, a bomb small on disk, writes nothing and is taken for a damaged one: one
// message, no marker, not listed. An archive at every bound, and a full bank, unpack as before.
TEST_F(ZipBank, ArchiveOverABoundIsDamagedAndWritesNothing) {
  constexpr size_t kMiB = size_t(1) << 20;
  // The folders a file's path makes count as well: a0/b0/001.vxp makes two.
  std::vector<tagZipEntry> nested{{"001.vxp", patch("One")}};
  // 513 pairs make 1026 folders, over the bound of 1024, while the 514 entries are far below
  // theirs. No folder has an entry of its own here.
  for (int i = 0; i < 513; ++i) {
    const std::string n = std::to_string(i);
    nested.push_back({"a" + n + "/b" + n + "/001.vxp", patch("Nested")});
  }
  // 128 patches of 4096 bytes are 512 KiB, and the readme and the sub-bank add little, so an
  // ordinary full bank stays well inside every bound.
  std::vector<tagZipEntry> fullBank = patchesOfSize(128, 4096);
  fullBank.push_back({"readme.txt", std::string(65535, 'r')});
  for (int i = 0; i < 128; ++i) fullBank.push_back({"Sub/" + slotName(i), patch("Sub " + std::to_string(i))});
  // Most bounds come as a pair, one step over and exactly at the limit, so a comparison that is
  // off by one fails on one side.
  const tagBoundsCase cases[] = {
      {"entries", entriesInAll(16385), false},
      {"entries at the bound", entriesInAll(16384), true},
      {"folders", folders(1025), false},
      {"nested folders", nested, false},
      {"folders at the bound", folders(1024), true},
      {"bytes of one file", patchesOfSize(1, kMiB + 1), false},
      {"bytes of one file at the bound", patchesOfSize(1, kMiB), true},
      {"bytes of the archive", patchesOfSize(17, kMiB), false},
      {"bytes of the archive at the bound", patchesOfSize(16, kMiB), true},
      {"a full bank with a sub-bank", fullBank, true},
  };
  for (const tagBoundsCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string zip = archive("Case.zip");
    makeZip(zip, c.entries);
    const off_t size = fileSize(zip);
    s_alerts.clear();
    CSoundLibrary::checkZipFile();
    const std::string folder = extractionFolder("Case.zip", size);
    if (!c.listed) {
      EXPECT_LT(size, 2 << 20);  // a bomb: small on disk
      EXPECT_EQ(rootNames(), std::vector<std::string>{});
      // Nothing at all may be written, not even the entries that come before the one that passes
      // the bound.
      EXPECT_EQ(folderEntries(folder), std::vector<std::string>{});
      EXPECT_EQ(s_alerts,
                std::vector<std::string>{"Vexano|Can't extract zip.\n[" + zip + "]\n->[" + folder + "]\n"});
    } else {
      EXPECT_EQ(rootNames(), std::vector<std::string>{"Case.zip"});
      EXPECT_TRUE(exists(folder + "/extractDone"));
      // The first entry is "001.vxp" in each case that is listed, so its data can be compared
      // directly.
      EXPECT_EQ(readFile(folder + "/001.vxp"), c.entries[0].data);
      EXPECT_TRUE(s_alerts.empty());
    }
    // The archive is removed and the list brought up to date, so the next case starts without
    // banks from this one.
    ASSERT_EQ(unlink(zip.c_str()), 0);
    CSoundLibrary::checkZipFile();
  }

  // Only what a bank reads is written: patch files, readmes and folders.
  makeZip(archive("Mixed.zip"), {{"001.vxp", patch("One")},
                                 {"readme.txt", "about"},
                                 {"notes.pdf", std::string(1000, 'x')},
                                 {"Sub/README.TXT", "case"},
                                 {"Sub/129.vxp", patch("Beyond")},
                                 {"Sub/._002.vxp", "fork"},
                                 {"Other/extractDone", ""},
                                 {"Empty/", ""}});
  CSoundLibrary::checkZipFile();
  const std::string mixed = extractionFolder("Mixed.zip", fileSize(archive("Mixed.zip")));
  // Sub and Other are absent: none of their files is one to write, since "129.vxp" is past the
  // last slot and the upper-case readme does not match, so the folders are not made for them.
  // Empty has an entry of its own and is made.
  EXPECT_EQ(folderEntries(mixed),
            (std::vector<std::string>{"001.vxp", "Empty", "extractDone", "readme.txt"}));
  EXPECT_EQ(rootNames(), std::vector<std::string>{"Mixed.zip"});
}

// A folder unpacked before the bounds held, with its marker, is not listed past them either.
TEST_F(ZipBank, UnpackedFolderOverTheBoundsIsDamaged) {
  const std::string zip = archive("Old.zip");
  makeZip(zip, {{"001.vxp", patch("One")}});
  const std::string folder = extractionFolder("Old.zip", fileSize(zip));
  ASSERT_TRUE(myMkDir(folder.c_str()));
  // With the marker in place the archive is not unpacked, so the folder is judged by what lies in
  // it: 1025 folders, one more than allowed.
  writeFile(folder + "/extractDone", "");
  for (int i = 0; i < 1025; ++i) ASSERT_EQ(mkdir((folder + "/f" + std::to_string(i)).c_str(), 0700), 0);
  CSoundLibrary::checkZipFile();
  EXPECT_EQ(rootNames(), std::vector<std::string>{});
  // The marker must go, or the folder would pass for finished at every later check and could never
  // be unpacked again.
  EXPECT_FALSE(exists(folder + "/extractDone"));
  EXPECT_EQ(s_alerts,
            std::vector<std::string>{"Vexano|Can't extract zip.\n[" + zip + "]\n->[" + folder + "]\n"});

  // Unpacked again within the bounds once the folder is cleared.
  for (int i = 0; i < 1025; ++i) ASSERT_EQ(rmdir((folder + "/f" + std::to_string(i)).c_str()), 0);
  // The size is unchanged, so the archive maps to the same folder, now empty and without a marker.
  // The later date is what makes the check look at it again.
  touch(zip, 10);
  s_alerts.clear();
  CSoundLibrary::checkZipFile();
  EXPECT_EQ(rootNames(), std::vector<std::string>{"Old.zip"});
  EXPECT_TRUE(s_alerts.empty());
}
