// Zip banks: archives in the zip folder, each unpacked once into a folder of its own under the user's
// private temporary folder and shown as a tree of read-only banks. The folder is rescanned only when the
// hash of its archives' names, sizes and dates changes, and never while the sound browser holds the banks.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "services/winemu_au.h"
#include "tonekit/library/CSoundLibrary.h"
#include "tonekit/vxg.h"

namespace {

constexpr const char* kZipSuffix = ".zip";
constexpr const char* kMarkerName = "extractDone";
constexpr int kEntryNameSize = 512;
constexpr int kCopyChunk = 8192;

void showExtractError(const char* zipFile, const char* folder) {
  std::string text = std::string("Can't extract zip.\n[") + zipFile + "]\n->[" + folder + "]\n";
  MessageBox(nullptr, text.c_str(), "Vexano", 1);
}

bool isSeparator(char c) {
  return c == '/' || c == '\\';
}

// An entry name that stays inside the extraction folder: not empty, not absolute, no drive prefix, no
// NUL inside, no ".." component (split at both separators, since archives from other systems use both).
bool isSafeEntryName(const char* name, size_t length) {
  if (length == 0 || strlen(name) != length) return false;
  if (isSeparator(name[0])) return false;
  if (isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') return false;
  for (size_t start = 0; start <= length;) {
    size_t end = start;
    while (end < length && !isSeparator(name[end])) ++end;
    if (end - start == 2 && name[start] == '.' && name[start + 1] == '.') return false;
    start = end + 1;
  }
  return true;
}

std::vector<std::string> pathComponents(const char* name) {
  std::vector<std::string> parts;
  std::string part;
  for (const char* p = name;; ++p) {
    if (*p == '/' || *p == '\0') {
      if (!part.empty() && part != ".") parts.push_back(part);
      part.clear();
      if (*p == '\0') break;
    } else {
      part += *p;
    }
  }
  return parts;
}

enum class EntryResult { kWritten, kSkipped, kFailed };

// Descends from dirFd into folder name, creating it when missing; never through a link. Returns the new
// descriptor (dirFd is closed), or -1 with *refused set when the component is not a real folder.
int enterFolder(int dirFd, const std::string& name, bool* refused) {
  if (mkdirat(dirFd, name.c_str(), 0777) != 0 && errno != EEXIST) {
    close(dirFd);
    return -1;
  }
  int fd = openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) *refused = errno == ELOOP || errno == ENOTDIR;
  close(dirFd);
  return fd;
}

bool copyEntry(unzFile zf, int fd) {
  char buf[kCopyChunk];
  for (;;) {
    int n = unzReadCurrentFile(zf, buf, sizeof buf);
    if (n < 0) return false;
    if (n == 0) return true;
    for (int done = 0; done < n;) {
      ssize_t w = write(fd, buf + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += int(w);
    }
  }
}

// Writes the current entry below folder. Folders along the way are created one level at a time from a
// descriptor of the level above, so a link planted in the tree is refused rather than followed.
EntryResult extractEntry(unzFile zf, const char* folder, const char* name) {
  if (strlen(folder) + 1 + strlen(name) >= VX_PATH_SIZE) return EntryResult::kSkipped;
  std::vector<std::string> parts = pathComponents(name);
  const bool isFolder = name[strlen(name) - 1] == '/';
  if (parts.empty()) return EntryResult::kSkipped;
  size_t folderCount = isFolder ? parts.size() : parts.size() - 1;
  int dirFd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return EntryResult::kFailed;
  bool refused = false;
  for (size_t i = 0; i < folderCount && dirFd >= 0; ++i) dirFd = enterFolder(dirFd, parts[i], &refused);
  if (dirFd < 0) return refused ? EntryResult::kSkipped : EntryResult::kFailed;
  if (isFolder) {
    close(dirFd);
    return EntryResult::kWritten;
  }
  if (unzOpenCurrentFile(zf) != UNZ_OK) {
    close(dirFd);
    return EntryResult::kFailed;
  }
  int fd = openat(dirFd, parts.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  const int openError = errno;
  close(dirFd);
  if (fd < 0) {
    unzCloseCurrentFile(zf);
    return openError == ELOOP ? EntryResult::kSkipped : EntryResult::kFailed;
  }
  bool ok = copyEntry(zf, fd);
  ok = close(fd) == 0 && ok;
  // A CRC mismatch shows only here, after the whole entry was read.
  ok = unzCloseCurrentFile(zf) == UNZ_OK && ok;
  return ok ? EntryResult::kWritten : EntryResult::kFailed;
}

// Joins a bank's inner path with a child folder's name; false when it does not fit.
bool joinInnerPath(char* out, size_t size, const char* parent, const char* name) {
  return snprintf(out, size, "%s/%s", parent, name) < int(size);
}

}  // namespace

int unzip(const char* zipFile, const char* folder) {
  unzFile zf = unzOpen(zipFile);
  unz_file_info info;
  char name[kEntryNameSize];
  bool ok = zf && unzGetCurrentFileInfo(zf, &info, name, sizeof name, nullptr, 0, nullptr, 0) == UNZ_OK;
  while (ok) {
    // A name that fills the buffer was cut (and is not terminated): it is not the entry's name.
    if (info.size_filename < sizeof name && isSafeEntryName(name, info.size_filename))
      ok = extractEntry(zf, folder, name) != EntryResult::kFailed;
    if (!ok) break;
    int rc = unzGoToNextFile(zf);
    if (rc == UNZ_END_OF_LIST_OF_FILE) break;
    ok =
        rc == UNZ_OK && unzGetCurrentFileInfo(zf, &info, name, sizeof name, nullptr, 0, nullptr, 0) == UNZ_OK;
  }
  if (zf) unzClose(zf);
  if (!ok) showExtractError(zipFile, folder);
  return ok ? 1 : 0;
}

int CBank::extractZipBank(const char* zipFile, char* folderOut, unsigned size) {
  folderOut[0] = '\0';
  char temp[VX_PATH_SIZE];
  GetTempPath(sizeof temp, temp);
  char archive[256];
  getFileName(archive, zipFile, sizeof archive);
  size_t keep = strlen(archive) >= 3 ? strlen(archive) - 3 : 0;
  archive[keep] = '\0';
  if (temp[0] == '\0' ||
      snprintf(folderOut, VX_PATH_SIZE, "%s/vexano/zip/%s%05x", temp, archive, size) >= VX_PATH_SIZE) {
    folderOut[0] = '\0';
    showExtractError(zipFile, folderOut);
    return 0;
  }
  char marker[VX_PATH_SIZE] = "";
  connectPath(marker, folderOut, kMarkerName);
  if (marker[0] == '\0') return 0;
  if (isExistFile(marker, 0)) return 1;
  if (!myMkDir(folderOut)) return 0;
  if (!unzip(zipFile, folderOut)) {
    unlink(marker);  // an archive may carry an entry of that name: a failed unpack must not look complete
    return 0;
  }
  int fd = open(marker, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return 0;
  return close(fd) == 0 ? 1 : 0;
}

int CBank::setZipPath(const char* zipFile, unsigned size, ZipMap* map) {
  if (snprintf(m_szZipPath, sizeof m_szZipPath, "%s", zipFile) >= int(sizeof m_szZipPath)) return 0;
  char folder[VX_PATH_SIZE];
  if (!extractZipBank(zipFile, folder, size)) return 0;
  setPath(folder);
  getFileName(m_szName, zipFile, sizeof m_szName);
  snprintf(m_szInnerPath, sizeof m_szInnerPath, "%s", m_szName);
  constructZipBank(folder, map);
  return 1;
}

void CBank::constructZipBank(const char* folder, ZipMap* map) {
  DIR* dir = opendir(folder);
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    if (!strcmp(entry->d_name, ".") || !strcmp(entry->d_name, "..")) continue;
    // Links are not followed: a link to a folder above would make the tree endless.
    struct stat st;
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) continue;
    char path[VX_PATH_SIZE] = "";
    connectPath(path, folder, entry->d_name);
    char inner[sizeof m_szInnerPath];
    if (path[0] == '\0' || !joinInnerPath(inner, sizeof inner, m_szInnerPath, entry->d_name)) continue;
    CBank* child = new CBank();
    child->m_nBankNo = CSoundLibrary::kBankZip;
    child->setPath(path);
    memcpy(child->m_szInnerPath, inner, sizeof inner);
    addChildBank(child);
    if (map) map->emplace(inner, child);
    child->constructZipBank(path, map);
  }
  closedir(dir);
  std::sort(m_children.begin(), m_children.end(), bankComp);
}

int CSoundLibrary::getZipFilesHash(const char* folder) {
  DIR* dir = folder ? opendir(folder) : nullptr;
  if (!dir) return 0;
  const size_t folderLength = strlen(folder);
  const bool endsWithSlash = folderLength > 0 && folder[folderLength - 1] == '/';
  uint32_t sum = 0;
  while (dirent* entry = readdir(dir)) {
    size_t n = strlen(entry->d_name), m = strlen(kZipSuffix);
    if (entry->d_type == DT_DIR || n < m || strcmp(entry->d_name + n - m, kZipSuffix) != 0) continue;
    std::string text = std::string(folder) + (endsWithSlash ? "" : "/") + entry->d_name;
    struct stat st;
    if (stat(text.c_str(), &st) != 0) continue;
    char tail[64];
    snprintf(tail, sizeof tail, ":%llu:%llu", static_cast<unsigned long long>(st.st_size),
             static_cast<unsigned long long>(st.st_mtime));
    text += tail;
    uint32_t h = 0;
    for (char c : text) h = h * 31u + uint32_t(int32_t(static_cast<signed char>(c)));
    sum += h;
  }
  closedir(dir);
  return int(sum);
}

bool CSoundLibrary::rootBankComp(CBank* a, CBank* b) {
  return strcmp(a->m_szPath, b->m_szPath) < 0;
}

void CSoundLibrary::checkZipFile() {
  {
    std::lock_guard<CMyCS> lock(vxg->zipLockMutex);
    if (vxg->zipLockCount > 0) return;
  }
  std::lock_guard<CMyCS> file(vxg->fileMutex);
  if (!vxg->zipRoots || !vxg->zipMap) return;
  int hash = getZipFilesHash(vxg->zipFolder);
  if (hash == vxg->zipHash) return;
  vxg->zipHash = hash;
  // The new tree is built aside, so that program loads keep finding the old one while archives are
  // unpacked and listed; the two trade places under the tree mutex, and the old one goes after.
  auto roots = std::make_unique<std::vector<CBank*>>();
  auto map = std::make_unique<ZipMap>();

  char pattern[VX_PATH_SIZE] = "";
  connectPath(pattern, vxg->zipFolder, "*.zip");
  _WIN32_FIND_DATA entry;
  HANDLE find =
      isExistFile(vxg->zipFolder, 1) && pattern[0] ? FindFirstFile(pattern, &entry) : INVALID_HANDLE_VALUE;
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !endWith(entry.cFileName, kZipSuffix))
        continue;
      char zipFile[VX_PATH_SIZE] = "";
      connectPath(zipFile, vxg->zipFolder, entry.cFileName);
      if (zipFile[0] == '\0') continue;
      CBank* root = new CBank();
      root->m_nBankNo = kBankZip;
      if (!root->setZipPath(zipFile, entry.nFileSizeLow, map.get())) {
        delete root;
        continue;
      }
      roots->push_back(root);
      map->emplace(root->m_szInnerPath, root);
    } while (FindNextFile(find, &entry));
    FindClose(find);
  }
  std::sort(roots->begin(), roots->end(), rootBankComp);

  // An archive that only wraps one folder shows that folder's programs under the archive's name.
  for (bool changed = true; changed;) {
    changed = false;
    for (CBank*& root : *roots) {
      if (root->m_nPatchNum != 0 || root->getChildNum() != 1) continue;
      CBank* child = root->getChild(0);
      memcpy(child->m_szName, root->m_szName, sizeof child->m_szName);
      if (isExistFile(root->m_szReadmePath, 0))
        memcpy(child->m_szReadmePath, root->m_szReadmePath, sizeof child->m_szReadmePath);
      auto it = map->find(root->m_szInnerPath);
      if (it != map->end() && it->second == root) map->erase(it);
      root->m_bKeepChildren = 1;
      delete root;
      root = child;
      changed = true;
    }
  }

  {
    std::lock_guard<CMyCS> tree(vxg->zipTreeMutex);
    std::swap(*roots, *vxg->zipRoots);
    std::swap(*map, *vxg->zipMap);
  }
  for (CBank* root : *roots) delete root;
}

void CSoundLibrary::updateZipFolderPath(const char* folder) {
  // A folder that does not fit is refused rather than cut: a cut path would name some other folder.
  if (!folder || strcmp(folder, vxg->zipFolder) == 0 || strlen(folder) >= sizeof vxg->zipFolder) return;
  snprintf(vxg->zipFolder, sizeof vxg->zipFolder, "%s", folder);
  if (!isSandBox()) setIniString("zipfolder", vxg->zipFolder);
  checkZipFile();
}

char* CSoundLibrary::getZipFolderPath() {
  return vxg->zipFolder;
}

void CSoundLibrary::lockZipBank() {
  std::lock_guard<CMyCS> lock(vxg->zipLockMutex);
  vxg->zipLockCount += 1;
}

void CSoundLibrary::unlockZipBank() {
  std::lock_guard<CMyCS> lock(vxg->zipLockMutex);
  vxg->zipLockCount -= 1;
}

int CSoundLibrary::getZipNum() {
  return vxg->zipRoots ? int(vxg->zipRoots->size()) : 0;
}

CBank* CSoundLibrary::getZipRootBank(int i) {
  if (i < 0 || i >= getZipNum()) return nullptr;
  return (*vxg->zipRoots)[size_t(i)];
}
