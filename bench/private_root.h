// A private test root for a benchmark program that reads preferences or looks under the home folder:
// made at the first call (not before main: the root's own state is another file's static) and removed
// at exit, so no file of the user's is read or written.
#pragma once

#include <cstdlib>
#include <string>

#include "tests/support/test_env.h"

namespace vxbench {

inline const std::string& privateRoot() {
  static const bool s_bMade = [] {
    vxtest::setUpTestRoot();
    atexit(vxtest::tearDownTestRoot);
    return true;
  }();
  (void)s_bMade;
  return vxtest::testRoot();
}

}  // namespace vxbench
