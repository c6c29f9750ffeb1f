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
#include <set>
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

// Bounds on one archive, so that a crafted one cannot fill the disk or the memory while an instance is
// constructed. A real bank is at most 128 patch files of a few KB and a readme, so a real archive stays far
// below each: an archive over any of them is taken for a damaged one.
constexpr uLong kMaxEntries = 16384;           // entries of every kind, written or not (127 full banks)
constexpr size_t kMaxFolders = 1024;           // folders; each one is a bank of about 14 KB in memory
constexpr uLong kMaxEntryBytes = 1u << 20;     // one patch file or readme (the browser shows 64 KB of it)
constexpr uLong kMaxArchiveBytes = 16u << 20;  // all files written from one archive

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

enum class EntryKind { kSkipped, kFolder, kFile };

// What unpacking makes of an entry: a folder (a bank), a file a bank reads (a patch file or the readme),
// or nothing, for every other file and for names that were cut, would leave the folder or do not fit.
// parts: the entry's path components.
EntryKind entryKind(const unz_file_info& info, const char* name, const char* folder,
                    std::vector<std::string>* parts) {
  // A name that fills the buffer was cut (and is not terminated): it is not the entry's name.
  if (info.size_filename >= kEntryNameSize || !isSafeEntryName(name, info.size_filename) ||
      strlen(folder) + 1 + strlen(name) >= VX_PATH_SIZE)
    return EntryKind::kSkipped;
  *parts = pathComponents(name);
  if (parts->empty()) return EntryKind::kSkipped;
  if (name[strlen(name) - 1] == '/') return EntryKind::kFolder;
  const std::string& leaf = parts->back();
  return CBank::slotOfFileName(leaf.c_str()) >= 0 || leaf == vxpatch::kReadmeName ? EntryKind::kFile
                                                                                  : EntryKind::kSkipped;
}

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

// Copies the open entry into fd; more than limit bytes fail, whatever the entry declared.
bool copyEntry(unzFile zf, int fd, uLong limit) {
  char buf[kCopyChunk];
  for (uLong total = 0;;) {
    int n = unzReadCurrentFile(zf, buf, sizeof buf);
    if (n < 0) return false;
    if (n == 0) return true;
    total += uLong(n);
    if (total > limit) return false;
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
EntryResult extractEntry(unzFile zf, const char* folder, const std::vector<std::string>& parts, bool isFolder,
                         uLong limit) {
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
  bool ok = copyEntry(zf, fd, limit);
  ok = close(fd) == 0 && ok;
  // A CRC mismatch shows only here, after the whole entry was read.
  ok = unzCloseCurrentFile(zf) == UNZ_OK && ok;
  return ok ? EntryResult::kWritten : EntryResult::kFailed;
}

// Joins a bank's inner path with a child folder's name; false when it does not fit.
bool joinInnerPath(char* out, size_t size, const char* parent, const char* name) {
  return snprintf(out, size, "%s/%s", parent, name) < int(size);
}

// Calls visit(info, name) for every entry in archive order; false when the archive cannot be read, holds
// more than kMaxEntries entries, or visit says false.
template <class Visit>
bool forEachEntry(unzFile zf, Visit visit) {
  unz_file_info info;
  char name[kEntryNameSize];
  int rc = unzGoToFirstFile(zf);
  for (uLong count = 1; rc == UNZ_OK; ++count) {
    if (count > kMaxEntries ||
        unzGetCurrentFileInfo(zf, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
        !visit(info, name))
      return false;
    rc = unzGoToNextFile(zf);
  }
  return rc == UNZ_END_OF_LIST_OF_FILE;
}

// Whether what the archive would write stays within the bounds: the sizes its directory declares (which
// the copy holds each entry to) and the folders its names make.
bool withinBounds(unzFile zf, const char* folder) {
  std::set<std::string> folders;
  uLong bytes = 0;
  std::vector<std::string> parts;
  return forEachEntry(zf, [&](const unz_file_info& info, const char* name) {
    const EntryKind kind = entryKind(info, name, folder, &parts);
    if (kind == EntryKind::kSkipped) return true;
    if (kind == EntryKind::kFile) {
      if (info.uncompressed_size > kMaxEntryBytes) return false;
      bytes += info.uncompressed_size;
      parts.pop_back();
    }
    std::string path;
    for (const std::string& part : parts) folders.insert(path += "/" + part);
    return bytes <= kMaxArchiveBytes && folders.size() <= kMaxFolders;
  });
}

// Whether an unpacked folder stays within the bounds, counted without following links and stopping at
// the first one exceeded: a folder unpacked before the bounds held may be too big to list.
bool folderWithinBounds(const char* folder, size_t* folders, size_t* files) {
  DIR* dir = opendir(folder);
  if (!dir) return true;
  bool ok = true;
  while (dirent* entry = ok ? readdir(dir) : nullptr) {
    if (!strcmp(entry->d_name, ".") || !strcmp(entry->d_name, "..")) continue;
    struct stat st;
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) {
      ok = ++*files <= kMaxEntries + 1;  // and the marker
      continue;
    }
    // Not a buffer on the stack: the recursion goes as deep as the folders do.
    const std::string path = std::string(folder) + "/" + entry->d_name;
    ok = ++*folders <= kMaxFolders &&
         (path.size() >= VX_PATH_SIZE || folderWithinBounds(path.c_str(), folders, files));
  }
  closedir(dir);
  return ok;
}

}  // namespace

int unzip(const char* zipFile, const char* folder) {
  unzFile zf = unzOpen(zipFile);
  // Nothing is written from an archive over the bounds.
  bool ok = zf && withinBounds(zf, folder);
  uLong budget = kMaxArchiveBytes;
  std::vector<std::string> parts;
  ok = ok && forEachEntry(zf, [&](const unz_file_info& info, const char* name) {
         const EntryKind kind = entryKind(info, name, folder, &parts);
         if (kind == EntryKind::kSkipped) return true;
         const uLong limit = std::min(budget, kMaxEntryBytes);
         if (extractEntry(zf, folder, parts, kind == EntryKind::kFolder, limit) == EntryResult::kFailed)
           return false;
         budget -= kind == EntryKind::kFile ? std::min(budget, info.uncompressed_size) : 0;
         return true;
       });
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
  size_t folders = 0, files = 0;
  if (!folderWithinBounds(folder, &folders, &files)) {
    char marker[VX_PATH_SIZE] = "";
    connectPath(marker, folder, kMarkerName);
    if (marker[0]) unlink(marker);
    showExtractError(zipFile, folder);
    return 0;
  }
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
