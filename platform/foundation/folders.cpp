// Special folders on the XDG base and user directories.
#include "platform/foundation/folders.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace vx {

namespace {

std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// A real directory (lstat: a link does not count), owned by us, writable by nobody else.
bool isPrivateFolder(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The folder holding ours: whoever may rename entries in it could swap our folder for a link between the
// check and the use. It must belong to us or root and, when other users may write to it, be sticky.
bool isSafeParent(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (st.st_uid != geteuid() && st.st_uid != 0) return false;
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0;
}

const char* absoluteEnv(const char* name) {
  const char* value = getenv(name);
  return value && value[0] == '/' ? value : nullptr;
}

}  // namespace

std::string documentsFolder() {
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS))
    return withoutTrailingSlashes(dir);
  return withoutTrailingSlashes(g_get_home_dir()) + "/Documents";
}

std::string temporaryFolder() {
  if (const char* runtime = absoluteEnv("XDG_RUNTIME_DIR")) {
    std::string path = withoutTrailingSlashes(runtime);
    return isPrivateFolder(path) ? path : std::string();
  }
  const char* base = absoluteEnv("TMPDIR");
  const std::string parent = withoutTrailingSlashes(base ? base : "/tmp");
  if (!isSafeParent(parent)) return std::string();
  std::string path = parent == "/" ? parent : parent + '/';
  path += "vexano-" + std::to_string(geteuid());
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
  return isPrivateFolder(path) ? path : std::string();
}

}  // namespace vx
