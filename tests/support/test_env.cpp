/*
 * Builds and removes the throwaway folder tree a test process lives in, and offers small file
 * helpers. setUpTestRoot stores the tree's path in g_root, which makeTempDir and tearDownTestRoot
 * build on, so it has to run first. The file helpers use the paths they are given and never
 * consult g_root.
 */
#include "tests/support/test_env.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace vxtest {

namespace {
std::string g_root;
// Incremented without a lock, so makeTempDir calls must not overlap between threads.
int g_counter = 0;
}  // namespace

void setUpTestRoot() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/vxtest.XXXXXX";
  // mkdtemp overwrites the X's in place, so it needs a writable buffer.
  std::string buf = pattern;
  if (!mkdtemp(buf.data())) {
    perror("mkdtemp");
    abort();
  }
  g_root = buf;
  std::string home = g_root + "/home";
  std::string config = home + "/.config";
  std::string tmp = g_root + "/tmp";
  // mkdir creates one level only, so home must come before .config.
  mkdir(home.c_str(), 0700);
  mkdir(config.c_str(), 0700);
  mkdir(tmp.c_str(), 0700);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  // TMPDIR was read above; a second set-up would therefore nest inside the first root.
  setenv("TMPDIR", tmp.c_str(), 1);
  // The runtime folder and the documents folder follow HOME and TMPDIR in tests.
  unsetenv("XDG_RUNTIME_DIR");
  unsetenv("XDG_DOCUMENTS_DIR");
  unsetenv("FLATPAK_ID");
}

void tearDownTestRoot() {
  if (g_root.empty() || getenv("VX_KEEP_TEST_ROOT")) return;
  std::string cmd = "rm -rf '" + g_root + "'";
  if (system(cmd.c_str()) != 0) fprintf(stderr, "could not remove %s\n", g_root.c_str());
}

const std::string& testRoot() {
  return g_root;
}

std::string makeTempDir(const std::string& name) {
  // Asking twice for "a" gives a.1, then a.2.
  std::string path = g_root + "/" + name + "." + std::to_string(++g_counter);
  mkdir(path.c_str(), 0700);
  return path;
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> folderEntries(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = opendir(path.c_str());
  if (!dir) return names;
  while (dirent* entry = readdir(dir))
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
      names.emplace_back(entry->d_name);
  closedir(dir);
  // readdir promises no order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace vxtest
