// COutputFile: the checks a shell's ">" makes, and the unnamed file linked into place.
#include "host/COutputFile.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// As many links as the kernel follows in one lookup.
constexpr int kMaxLinks = 40;
// Tries at a free name for linking the unnamed file into place.
constexpr int kLinkTries = 100;

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The path with every symlink at its end followed; a dangling link gives the file it would create.
bool followLinks(const std::string& path, std::string* target, int* err) {
  std::string at = path;
  for (int n = 0; n <= kMaxLinks; ++n) {
    struct stat st;
    if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *target = at;
      return true;
    }
    char link[PATH_MAX];
    const ssize_t length = readlink(at.c_str(), link, sizeof link - 1);
    if (length < 0) {
      *err = errno;
      return false;
    }
    link[length] = '\0';
    at = link[0] == '/' ? std::string(link) : folderOf(at) + "/" + link;
  }
  *err = ELOOP;
  return false;
}

std::string nameWithSuffix(const std::string& path, unsigned n) {
  char suffix[16];
  snprintf(suffix, sizeof suffix, ".%06x", n & 0xFFFFFF);
  return path + suffix;
}

}  // namespace

COutputFile::~COutputFile() {
  discard();
}

std::string COutputFile::failure(const std::string& reason) const {
  return "cannot write " + m_szPath + ": " + reason;
}

bool COutputFile::check(const std::string& path, const std::vector<std::string>& inputs, std::string* error) {
  auto refuse = [&](const std::string& why) {
    *error = "cannot write " + path + ": " + why;
    return false;
  };
  std::string target;
  int err = 0;
  if (!followLinks(path, &target, &err)) return refuse(strerror(err));
  struct stat st;
  if (stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      *error = path + " is a folder";
      return false;
    }
    // Replacing a device or a pipe would put a file in its place instead of writing to it.
    if (!S_ISREG(st.st_mode)) return refuse("not a regular file");
    for (const std::string& input : inputs) {
      struct stat in;
      if (stat(input.c_str(), &in) == 0 && in.st_dev == st.st_dev && in.st_ino == st.st_ino) {
        *error = path + " is the input " + input + "; the output must be another file";
        return false;
      }
    }
    // What the shell's ">" would refuse for the user running this (root writes a read-only file).
    if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return refuse(strerror(errno));
  } else if (errno != ENOENT) {
    return refuse(strerror(errno));
  }
  const std::string folder = folderOf(target);
  if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return refuse(strerror(errno));
  return true;
}

bool COutputFile::create(const std::string& path, const std::vector<std::string>& inputs,
                         std::string* error) {
  discard();
  m_szPath = path;
  if (!check(path, inputs, error)) return false;
  int err = 0;
  if (!followLinks(path, &m_szTarget, &err)) {
    *error = failure(strerror(err));
    return false;
  }
  // The mode of the file it replaces, else what the umask gives a new file.
  struct stat st;
  const bool replaces = stat(m_szTarget.c_str(), &st) == 0;
  const mode_t mode = replaces ? (st.st_mode & 07777) : 0666;
  m_nFd = open(folderOf(m_szTarget).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (m_nFd < 0) {
    // Filesystems without unnamed files: a named temporary beside the destination.
    m_szTemp = m_szTarget + ".XXXXXX";
    m_nFd = mkostemp(m_szTemp.data(), O_CLOEXEC);
    if (m_nFd < 0) {
      *error = failure(strerror(errno));
      m_szTemp.clear();
      return false;
    }
    if (!replaces) {
      const mode_t mask = umask(0);
      umask(mask);
      fchmod(m_nFd, 0666 & ~mask);
    }
  }
  if (replaces) fchmod(m_nFd, mode);
  return true;
}

std::string COutputFile::openPath() const {
  return "/proc/self/fd/" + std::to_string(m_nFd);
}

bool COutputFile::writeAll(const void* bytes, size_t length, std::string* error) {
  const char* at = static_cast<const char*>(bytes);
  for (size_t done = 0; done < length;) {
    const ssize_t n = write(m_nFd, at + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = failure(strerror(errno));
      return false;
    }
    done += size_t(n);
  }
  return true;
}

bool COutputFile::commit(std::string* error) {
  if (fsync(m_nFd) != 0) {
    *error = failure(strerror(errno));
    discard();
    return false;
  }
  // The unnamed file takes a free name beside the destination only for the moment before the rename,
  // which replaces the destination in one step.
  const unsigned seed = unsigned(getpid()) * 2654435761u;
  for (int tries = 0; m_szTemp.empty(); ++tries) {
    const std::string name = nameWithSuffix(m_szTarget, seed + unsigned(tries));
    if (linkat(AT_FDCWD, openPath().c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      m_szTemp = name;
    } else if (errno != EEXIST || tries >= kLinkTries) {
      *error = failure(strerror(errno));
      discard();
      return false;
    }
  }
  const int closed = close(m_nFd);
  m_nFd = -1;
  if (closed != 0 || rename(m_szTemp.c_str(), m_szTarget.c_str()) != 0) {
    *error = failure(strerror(errno));
    discard();
    return false;
  }
  m_szTemp.clear();
  return true;
}

void COutputFile::discard() {
  if (m_nFd >= 0) close(m_nFd);
  m_nFd = -1;
  if (!m_szTemp.empty()) unlink(m_szTemp.c_str());
  m_szTemp.clear();
}
