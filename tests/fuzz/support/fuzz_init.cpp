// Set-up shared by the fuzz targets: a private test root before the first input, and the seed writer.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fuzz/support/fuzz_target.h"
#include "tests/support/test_env.h"

namespace {

// The private test root on a memory file system where there is one: the settings store syncs every
// file it writes, and on a disk that parallel builds share each sync waits far longer than the input
// takes. An explicit TMPDIR is kept.
void preferMemoryFolder() {
  struct stat st;
  const char* tmp = getenv("TMPDIR");
  if ((!tmp || !*tmp) && stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) &&
      access("/dev/shm", W_OK | X_OK) == 0)
    setenv("TMPDIR", "/dev/shm", 1);
}

int writeSeeds(const std::string& folder) {
  mkdir(folder.c_str(), 0755);
  const std::vector<std::string> all = vxfuzz::seeds();
  for (size_t i = 0; i < all.size(); ++i) {
    char name[32];
    snprintf(name, sizeof name, "/seed-%02zu", i);
    vxtest::writeFile(folder + name, all[i]);
    if (vxtest::readFile(folder + name) != all[i]) {
      fprintf(stderr, "cannot write %s%s\n", folder.c_str(), name);
      return 1;
    }
  }
  printf("%zu seeds in %s\n", all.size(), folder.c_str());
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  preferMemoryFolder();
  vxtest::setUpTestRoot();
  atexit(vxtest::tearDownTestRoot);
  if (const char* folder = getenv("VX_FUZZ_WRITE_SEEDS")) exit(writeSeeds(folder));
  return 0;
}
