// COutputFile: a file the host writes (a WAV file, a saved state, a panel snapshot), made whole before it
// takes its name. The destination is checked before any work: it may not be a folder, nor the same file
// as one of the inputs, nor a file the user may not write; a symlink is written through to its target,
// which keeps the link. The new file is made unnamed in the destination's folder (O_TMPFILE), so a kill
// leaves nothing behind; where the filesystem refuses that, it is a named temporary beside it. On commit
// it is flushed and linked over the destination, whose mode it keeps (a new file takes the umask's).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class COutputFile {
 public:
  COutputFile() = default;
  ~COutputFile();  // discards an uncommitted file
  COutputFile(const COutputFile&) = delete;
  COutputFile& operator=(const COutputFile&) = delete;

  // False with the one-line reason when path may not be written, or is the same file as an input.
  static bool check(const std::string& path, const std::vector<std::string>& inputs, std::string* error);

  // Checks path as above, then opens the new file for writing.
  bool create(const std::string& path, const std::vector<std::string>& inputs, std::string* error);
  int fd() const { return m_nFd; }
  // A name of the open file for writers that take a path and open it themselves.
  std::string openPath() const;
  bool writeAll(const void* bytes, size_t length, std::string* error);
  // Flushes and closes the file and gives it the destination's name.
  bool commit(std::string* error);
  void discard();

  // "cannot write PATH: REASON", the form of every write failure.
  std::string failure(const std::string& reason) const;

 private:
  std::string m_szPath;    // as the user named it, for messages
  std::string m_szTarget;  // the file it replaces: the path with its symlinks followed
  std::string m_szTemp;    // the named temporary, when the filesystem gives no unnamed file
  int m_nFd = -1;
};
