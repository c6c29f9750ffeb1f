// Shared main of every test program: a private test root first, then the tests.
#include <gtest/gtest.h>

#include "tests/support/test_env.h"

int main(int argc, char** argv) {
  vxtest::setUpTestRoot();
  testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  vxtest::tearDownTestRoot();
  return rc;
}
