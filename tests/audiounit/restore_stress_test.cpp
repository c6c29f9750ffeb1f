// Two instances of the component restore their saved states at once, as a host does when it opens a
// project: each state names a slot of the same shared bank, whose name the restore looks up before it
// takes the engine lock (slot 0 with a rescan of the bank's folder). The two threads take turns through
// a relaxed counter, which orders nothing for ThreadSanitizer, so any access to the bank's cache that
// the bank does not guard is reported in every run; each restore also gives its slot's name.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "tests/audiounit/support/au_host.h"
#include "tonekit/vexano.h"

namespace {

using autest::CTestUnit;

const char* const kNames[] = {"Restored Zero", "Restored One", "Restored Two"};

std::string currentName(CVexanotron* engine) {
  std::lock_guard<CEngineLock> hold(engine->m_lock);
  return engine->getCurrentSound()->m_szName;
}

TEST(VexanoRestore_Threads, TwoInstancesRestoringSlotsOfOneBankAtOnceDoNotRace) {
  constexpr int kRounds = 200;
  CTestUnit first, second;
  VXPlistRef states[2] = {};
  for (int program = 0; program < 3; ++program) {
    {
      CVexanotron* engine = first.engine();
      std::lock_guard<CEngineLock> hold(engine->m_lock);
      tagWriteProgramInfo info{0, program, "", unsigned(-1)};
      snprintf(info.szName, sizeof info.szName, "%s", kNames[program]);
      ASSERT_EQ(engine->writeProgram(&info), 1);
    }
    if (program == 0) states[0] = autest::saveState(first.m_unit);
  }
  states[1] = autest::saveState(first.m_unit);  // slot 2, read through the bank's cache
  ASSERT_TRUE(states[0] && states[1]);

  CTestUnit* units[] = {&first, &second};
  // Taken before the threads: engine() points this image's record at the component's.
  CVexanotron* engines[] = {first.engine(), second.engine()};
  const char* want[] = {kNames[0], kNames[2]};
  std::atomic<int> turn{0};
  int wrong[2] = {0, 0};
  auto restoring = [&](int u) {
    for (int round = 0; round < kRounds; ++round) {
      while (turn.load(std::memory_order_relaxed) != 2 * round + u) std::this_thread::yield();
      // Each instance restores the other's state every other round.
      const int state = (u + round) % 2;
      if (autest::restoreState(units[u]->m_unit, states[state]) != noErr ||
          currentName(engines[u]) != want[state])
        ++wrong[u];
      turn.fetch_add(1, std::memory_order_relaxed);
    }
  };
  std::thread a(restoring, 0), b(restoring, 1);
  a.join();
  b.join();
  EXPECT_EQ(wrong[0], 0);
  EXPECT_EQ(wrong[1], 0);
  VXPlistRelease(states[0]);
  VXPlistRelease(states[1]);
}

}  // namespace
