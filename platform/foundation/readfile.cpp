// The bounded, non-blocking reader of regular files behind every reader of the program.
#include "platform/foundation/readfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace vx {

namespace {
std::atomic<FileReadObserver> g_readObserver{nullptr};
}  // namespace

void setFileReadObserver(FileReadObserver observer) {
  g_readObserver.store(observer, std::memory_order_release);
}

FileRead readRegularFile(const char* path, size_t maxBytes, std::string* bytes, struct stat* info) {
  bytes->clear();
  if (!path) {
    errno = ENOENT;
    return FileRead::Missing;
  }
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? FileRead::Missing : FileRead::Failed;
  struct stat st;
  FileRead result = FileRead::Ok;
  if (fstat(fd, &st) != 0) {
    result = FileRead::Failed;
  } else if (!S_ISREG(st.st_mode)) {
    result = FileRead::NotRegular;
  } else {
    if (FileReadObserver observer = g_readObserver.load(std::memory_order_acquire)) observer(path);
    // The size is only a first guess: a file may grow while it is read, and some report 0. One byte
    // past the bound tells a file that is too large.
    bytes->resize(std::min(size_t(st.st_size), maxBytes) + 1);
    size_t done = 0;
    for (;;) {
      if (done == bytes->size()) {
        if (done > maxBytes) break;
        bytes->resize(std::min(done * 2, maxBytes + 1));
      }
      const ssize_t n = read(fd, bytes->data() + done, bytes->size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) result = FileRead::Failed;
      if (n <= 0) break;
      done += size_t(n);
    }
    if (result == FileRead::Ok && done > maxBytes) {
      result = FileRead::TooLarge;
      done = maxBytes;
    }
    bytes->resize(result == FileRead::Failed ? 0 : done);
    if (info) *info = st;
  }
  const int err = errno;
  close(fd);
  errno = err;
  return result;
}

FILE* openRegularFileStream(const char* path, size_t maxBytes) {
  std::string bytes;
  if (readRegularFile(path, maxBytes, &bytes) != FileRead::Ok) return nullptr;
  // The stream owns a buffer of its own (one byte more: fmemopen takes no empty one).
  FILE* f = fmemopen(nullptr, bytes.size() + 1, "w+");
  if (!f) return nullptr;
  if (fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fseek(f, 0, SEEK_SET) != 0) {
    fclose(f);
    return nullptr;
  }
  return f;
}

}  // namespace vx
