// Instances built and torn down from eight threads at once through the plug-in interface, as a host
// that loads a project on several threads does: every call succeeds and every instance renders.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "tests/audiounit/support/au_host.h"

namespace {

TEST(VexanoValidation_Threads, EightThreadsOpenRenderAndCloseAtOnce) {
  AudioComponent component = autest::loadComponent();
  ASSERT_NE(component, nullptr);
  constexpr int kThreads = 8, kPerThread = 6, kFrames = 256;
  std::atomic<int> ready{0}, failures{0}, sounded{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int i = 0; i < kPerThread; ++i) {
        autest::CTestUnit unit(44100.0, component);
        std::vector<float> left(kFrames), right(kFrames);
        bool ok = unit.m_unit && unit.midi(0x90, 48 + t, 100, 0) == noErr &&
                  unit.renderInto(kFrames, left.data(), right.data()) == noErr;
        float peak = 0;
        for (int k = 0; k < kFrames; ++k) {
          if (!std::isfinite(left[k]) || !std::isfinite(right[k])) ok = false;
          peak = std::max(peak, std::fabs(left[k]));
        }
        if (peak > 0) ++sounded;
        // Half are closed while still initialised.
        if (i % 2) ok = ok && AudioUnitUninitialize(unit.m_unit) == noErr;
        if (!ok) ++failures;
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(sounded.load(), kThreads * kPerThread);
}

}  // namespace
