// The shared record: its banks and counters as a new record has them, its critical sections and its
// one-time build flags under several threads.
#include "tonekit/vxg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>


TEST(SharedRecord_Layout, BanksEmptyAndCountersZero) {
  vxg = &vxgArea;
  EXPECT_EQ(vxg->libraryCount, 0);
  EXPECT_EQ(vxg->zipLockCount, 0);
  for (int b = 0; b < VXG::kBankCount; ++b) {
    CBank& bank = vxg->banks[b];
    ASSERT_EQ(bank.m_szPath[0], '\0') << b;
    ASSERT_EQ(bank.m_nPatchNum, 0) << b;
    ASSERT_EQ(bank.getChildNum(), 0) << b;
    // Every slot belongs to its own bank and knows its number.
    ASSERT_EQ(bank.m_patches[0].m_pBank, &bank) << b;
    ASSERT_EQ(bank.m_patches[127].m_nProgNo, 127) << b;
  }
}

TEST(SharedRecord_CriticalSection, ExcludesOtherThreads) {
  constexpr int kThreads = 4, kRounds = 20000;
  CMyCS& cs = vxgArea.fileMutex;
  long counter = 0;  // deliberately plain: only the lock keeps the increments whole
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        std::lock_guard<CMyCS> hold(cs);
        counter = counter + 1;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, long(kThreads) * kRounds);

  // The three sections are distinct: holding one does not block another.
  std::lock_guard<CMyCS> outer(vxgArea.initMutex);
  EXPECT_TRUE(vxgArea.fileMutex.try_lock());
  vxgArea.fileMutex.unlock();
  EXPECT_TRUE(vxgArea.zipLockMutex.try_lock());
  vxgArea.zipLockMutex.unlock();
}

// Instances set up on several threads at once run each one-time build once, and every one of them
// returns only after the build is complete.
TEST(SharedRecord_OnceFlags, BuildOnceAcrossThreads) {
  constexpr int kThreads = 8;
  VXG* record = new VXG;
  std::atomic<int> builds{0}, ready{0};
  int table[64] = {};
  std::vector<int> seen(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      std::call_once(record->cutoffTableOnce, [&] {
        builds.fetch_add(1);
        for (int i = 0; i < 64; ++i) table[i] = i * i;
      });
      seen[t] = table[63];
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(builds.load(), 1);
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(seen[t], 63 * 63) << t;
  delete record;
}
