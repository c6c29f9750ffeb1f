// Where the benchmark programs find the component: the bundle of the build tree they were built in.
#pragma once

#include <unistd.h>

#include <climits>
#include <string>

namespace vxbench {

// build/bench/<program> -> build/VexanoAudioUnit.component; the bare bundle name when the program's own
// path cannot be read.
inline std::string builtComponentPath() {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "VexanoAudioUnit.component";
  self[n] = '\0';
  std::string path(self);
  for (int up = 0; up < 2; ++up) path.resize(path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
  return path + "/VexanoAudioUnit.component";
}

}  // namespace vxbench
