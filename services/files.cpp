// Files and folders: item attributes, folder enumeration into _WIN32_FIND_DATA records, one-level folder
// creation, file deletion and the temporary path, on POSIX calls. Paths are UTF-8; a path that is not
// is treated as an item that does not exist.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/foundation/folders.h"
#include "platform/foundation/text.h"
#include "services/winemu_au.h"

namespace {

std::string withoutTrailingSlashes(const char* path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// The path without its last component: "a/b/???.vxp" -> "a/b", "a/b/" -> "a", "name" -> ".".
std::string parentOf(const char* path) {
  std::string p = withoutTrailingSlashes(path);
  size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return p.substr(0, slash);
}

bool isHiddenName(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.size() > 1 && name[0] == '.' && name != "..";
}

bool isUsablePath(const char* path) { return path && *path && vx::isValidUtf8(path); }

// Fills the record from the next entry other than "." and "..". Links are followed; a dangling link is
// reported as the link itself.
bool fetchNext(DIR* dir, _WIN32_FIND_DATA* data) {
  memset(data, 0, sizeof(*data));
  while (dirent* entry = readdir(dir)) {
    if (!strcmp(entry->d_name, ".") || !strcmp(entry->d_name, "..")) continue;
    struct stat st;
    int dirFd = dirfd(dir);
    if (fstatat(dirFd, entry->d_name, &st, 0) != 0 && fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
      memset(&st, 0, sizeof(st));
    if (S_ISDIR(st.st_mode)) {
      data->dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    } else {
      uint64_t size = uint64_t(st.st_size);
      data->nFileSizeHigh = DWORD(size >> 32);
      data->nFileSizeLow = DWORD(size);
    }
    size_t n = strnlen(entry->d_name, MAX_PATH);
    memcpy(data->cFileName, entry->d_name, n);
    data->cFileName[n] = 0;
    return true;
  }
  return false;
}

// A find handle is the open folder stream itself.
DIR* folderOf(HANDLE find) {
  if (!find || find == INVALID_HANDLE_VALUE) return nullptr;
  return static_cast<DIR*>(find);
}

}  // namespace

DWORD GetFileAttributes(const char* path) {
  if (!isUsablePath(path)) return INVALID_FILE_ATTRIBUTES;
  struct stat st;
  if (stat(path, &st) != 0) return INVALID_FILE_ATTRIBUTES;
  DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
  if (isHiddenName(withoutTrailingSlashes(path))) attributes |= FILE_ATTRIBUTE_HIDDEN;
  return attributes;
}

HANDLE FindFirstFile(const char* path, _WIN32_FIND_DATA* data) {
  memset(data, 0, sizeof(*data));
  if (!isUsablePath(path)) return INVALID_HANDLE_VALUE;
  DIR* dir = opendir(parentOf(path).c_str());
  if (!dir) return INVALID_HANDLE_VALUE;
  if (!fetchNext(dir, data)) {
    closedir(dir);
    return INVALID_HANDLE_VALUE;
  }
  return dir;
}

BOOL FindNextFile(HANDLE find, _WIN32_FIND_DATA* data) {
  memset(data, 0, sizeof(*data));
  DIR* dir = folderOf(find);
  return dir && fetchNext(dir, data) ? 1 : 0;
}

BOOL FindClose(HANDLE find) {
  DIR* dir = folderOf(find);
  if (!dir) return 0;
  closedir(dir);
  return 1;
}

int mkdir(const char* path) {
  if (!isUsablePath(path)) return -1;
  std::string p = withoutTrailingSlashes(path);
  if (p == "/") return -1;
  struct stat st;
  if (stat(parentOf(p.c_str()).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return -1;
  return ::mkdir(p.c_str(), 0777) == 0 ? 0 : -errno;
}

int DeleteFile(const char* path) {
  if (!isUsablePath(path)) return -1;
  return unlink(path);
}

// A path that does not fit is left out rather than cut: a cut path would name some other folder.
DWORD GetTempPath(int size, char* buf) {
  if (size <= 0 || !buf) return 0;
  buf[0] = 0;
  std::string path = vx::temporaryFolder();
  if (path.size() < size_t(size)) memcpy(buf, path.c_str(), path.size() + 1);
  return 0;
}
