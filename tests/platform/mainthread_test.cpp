// Main-thread dispatch: which thread runs queued calls, in what order, inside nested loops, and how long
// targets and arguments stay alive.
#include "platform/foundation/mainthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/platform/support/pump.h"

namespace {

// Records which calls ran, on which thread, and at what loop depth.
struct tagLog {
  std::vector<int> m_calls;
  std::vector<bool> m_onMain;
  int m_nDepth = 0;
  std::vector<int> m_depths;
};
tagLog g_log;

class CTarget : public vx::Object {
 public:
  explicit CTarget(int id, std::atomic<int>* destroyed = nullptr) : m_nId(id), m_pDestroyed(destroyed) {}
  ~CTarget() override {
    if (m_pDestroyed) m_pDestroyed->fetch_add(1);
  }
  int m_nId;
  std::atomic<int>* m_pDestroyed;
};

void record(vx::Object* target, vx::Object*) {
  g_log.m_calls.push_back(static_cast<CTarget*>(target)->m_nId);
  g_log.m_onMain.push_back(vx::isMainThread());
  g_log.m_depths.push_back(g_log.m_nDepth);
}

class MainThread : public testing::Test {
 protected:
  void SetUp() override { g_log = tagLog(); }
  void TearDown() override { vxtest::pumpPending(); }
};

TEST_F(MainThread, IsMainThread_OnlyOnTheInitialThread) {
  EXPECT_TRUE(vx::isMainThread());
  bool worker = true;
  std::thread([&] { worker = vx::isMainThread(); }).join();
  EXPECT_FALSE(worker);
}

TEST_F(MainThread, Perform_WaitingOnMainThreadRunsInsideTheCall) {
  vx::Ref<CTarget> t = vx::adopt(new CTarget(7));
  vx::performOnMainThread(t.get(), &record, nullptr, true);
  ASSERT_EQ(g_log.m_calls, std::vector<int>{7});
  EXPECT_EQ(t->retainCount(), 1);
}

TEST_F(MainThread, Perform_NotWaitingOnMainThreadRunsFromTheLoop) {
  vx::Ref<CTarget> t = vx::adopt(new CTarget(3));
  vx::performOnMainThread(t.get(), &record, nullptr, false);
  EXPECT_TRUE(g_log.m_calls.empty());
  ASSERT_TRUE(vxtest::pumpUntil([] { return g_log.m_calls.size() == 1; }));
}

// Several threads post at once; each thread's calls arrive in its own order, all on the main thread.
TEST_F(MainThread, Perform_FifoPerPostingThread) {
  constexpr int kThreads = 4, kPerThread = 500;
  std::vector<vx::Ref<CTarget>> targets;
  for (int i = 0; i < kThreads * kPerThread; ++i) targets.push_back(vx::adopt(new CTarget(i)));
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t)
    posters.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i)
        vx::performOnMainThread(targets[t * kPerThread + i].get(), &record, nullptr, false);
    });
  for (auto& p : posters) p.join();
  ASSERT_TRUE(vxtest::pumpUntil([&] { return g_log.m_calls.size() == size_t(kThreads * kPerThread); }));
  std::vector<int> last(kThreads, -1);
  for (size_t i = 0; i < g_log.m_calls.size(); ++i) {
    int id = g_log.m_calls[i];
    EXPECT_GT(id % kPerThread, last[id / kPerThread]) << "out of order at " << i;
    last[id / kPerThread] = id % kPerThread;
    EXPECT_TRUE(g_log.m_onMain[i]);
  }
}

// A worker waiting for its call returns only after the main thread has run it.
TEST_F(MainThread, Perform_WaitingFromWorkerReturnsAfterTheCall) {
  vx::Ref<CTarget> t = vx::adopt(new CTarget(11));
  std::atomic<bool> returned{false};
  size_t seenByWorker = 0;
  std::thread worker([&] {
    vx::performOnMainThread(t.get(), &record, nullptr, true);
    seenByWorker = g_log.m_calls.size();
    returned = true;
  });
  ASSERT_TRUE(vxtest::pumpUntil([&] { return returned.load(); }));
  worker.join();
  EXPECT_EQ(seenByWorker, 1u);
  EXPECT_TRUE(g_log.m_onMain[0]);
}

// The queue keeps its own references: the poster may drop its references at once.
TEST_F(MainThread, Perform_HoldsTargetAndArgumentUntilRun) {
  std::atomic<int> destroyed{0};
  auto* target = new CTarget(5, &destroyed);
  auto* argument = new CTarget(6, &destroyed);
  std::thread([&] {
    vx::performOnMainThread(target, &record, argument, false);
    target->release();
    argument->release();
  }).join();
  EXPECT_EQ(destroyed.load(), 0);
  ASSERT_TRUE(vxtest::pumpUntil([&] { return destroyed.load() == 2; }));
  EXPECT_EQ(g_log.m_calls, std::vector<int>{5});
}

// A call that runs a nested loop (as a modal dialog does) still receives later calls inside it, in order.
void nestedLoop(vx::Object* target, vx::Object*) {
  record(target, nullptr);
  ++g_log.m_nDepth;
  std::thread([] {
    static std::vector<vx::Ref<CTarget>> s_inner;
    s_inner.clear();
    for (int i = 0; i < 3; ++i) {
      s_inner.push_back(vx::adopt(new CTarget(100 + i)));
      vx::performOnMainThread(s_inner.back().get(), &record, nullptr, false);
    }
    vx::quitMainLoop();
  }).detach();
  vx::runMainLoop();
  --g_log.m_nDepth;
}

TEST_F(MainThread, Perform_DeliveredInsideNestedLoop) {
  vx::Ref<CTarget> outer = vx::adopt(new CTarget(1));
  vx::Ref<CTarget> after = vx::adopt(new CTarget(2));
  vx::performOnMainThread(outer.get(), &nestedLoop, nullptr, false);
  vx::performOnMainThread(after.get(), &record, nullptr, false);
  ASSERT_TRUE(vxtest::pumpUntil([] { return g_log.m_calls.size() == 5; }));
  EXPECT_EQ(g_log.m_calls, (std::vector<int>{1, 2, 100, 101, 102}));
  EXPECT_EQ(g_log.m_depths, (std::vector<int>{0, 1, 1, 1, 1}));
}

// Coalesced calls come through nested loops too (a modal dialog's), once per pair of target and selector.
void quittingNestedLoop(vx::Object* target, vx::Object*) {
  record(target, nullptr);
  ++g_log.m_nDepth;
  std::thread([] { vx::quitMainLoop(); }).detach();
  vx::runMainLoop();
  --g_log.m_nDepth;
}

void recordAgain(vx::Object* target, vx::Object* argument) {
  record(target, argument);
}

TEST_F(MainThread, PerformCoalesced_OncePerPairInsideNestedLoop) {
  vx::Ref<CTarget> outer = vx::adopt(new CTarget(1));
  vx::Ref<CTarget> inner = vx::adopt(new CTarget(2));
  EXPECT_FALSE(vx::performCoalescedOnMainThread(nullptr, &record));
  vx::performOnMainThread(outer.get(), &quittingNestedLoop, nullptr, false);
  std::thread([&] {
    for (int i = 0; i < 10; ++i) {
      EXPECT_TRUE(vx::performCoalescedOnMainThread(inner.get(), &record));
      EXPECT_TRUE(vx::performCoalescedOnMainThread(inner.get(), &recordAgain));
    }
  }).join();
  ASSERT_TRUE(vxtest::pumpUntil([] { return g_log.m_calls.size() == 3; }));
  vxtest::pumpPending();
  EXPECT_EQ(g_log.m_calls, (std::vector<int>{1, 2, 2}));
  EXPECT_EQ(g_log.m_depths, (std::vector<int>{0, 1, 1}));
  EXPECT_EQ(inner->retainCount(), 1);
}

// A quit from a worker comes after the worker's earlier posts.
TEST_F(MainThread, QuitMainLoop_FromWorkerAfterItsPosts) {
  std::vector<vx::Ref<CTarget>> targets;
  for (int i = 0; i < 20; ++i) targets.push_back(vx::adopt(new CTarget(i)));
  std::thread worker([&] {
    for (auto& t : targets) vx::performOnMainThread(t.get(), &record, nullptr, false);
    vx::quitMainLoop();
  });
  vx::runMainLoop();
  worker.join();
  EXPECT_EQ(g_log.m_calls.size(), targets.size());
}

}  // namespace
