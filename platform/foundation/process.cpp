// Monotonic clock and the sandbox test.
#include "platform/foundation/process.h"

#include <sys/stat.h>
#include <time.h>

#include <cstdlib>

namespace vx {

uint64_t monotonicNanoseconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec);
}

// Flatpak puts /.flatpak-info into every sandbox and sets FLATPAK_ID for the application it runs.
static bool probeSandbox() {
  struct stat st;
  if (stat("/.flatpak-info", &st) == 0) return true;
  const char* id = getenv("FLATPAK_ID");
  return id && *id;
}

bool isSandboxedHost() {
  static const bool s_bSandboxed = probeSandbox();
  return s_bSandboxed;
}

}  // namespace vx
