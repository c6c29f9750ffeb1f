// Runs the main loop on the test's main thread until a condition holds, with a deadline so a lost
// message fails the test instead of hanging it.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "platform/foundation/mainthread.h"

namespace vxtest {

inline bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!vx::runMainLoopOnce(false)) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// Dispatches whatever is pending now, without waiting for more.
inline void pumpPending() {
  for (int i = 0; i < 100 && vx::runMainLoopOnce(false); ++i) {
  }
}

}  // namespace vxtest
