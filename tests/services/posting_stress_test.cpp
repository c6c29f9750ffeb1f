// Coalesced notices under contention: threads post to windows while the main thread delivers and the
// windows come and go. Every window's last delivery sees the state written before the last post, the posts
// coalesce, and every window is destroyed once. Meant to run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "services/winemu_au.h"
#include "tests/platform/support/pump.h"

namespace {

// The state a poster changes before telling the window, as the engine's voice status is: an atomic the
// poster keeps writing while the main thread reads it.
class CStateView : public vx::Object, public IMessageReceiver {
 public:
  void recieveEvent(MSMessageParam* box) override {
    if (box->message() != WM_USER_REDRAW_STATUS) return;
    m_nDelivered.fetch_add(1, std::memory_order_relaxed);
    m_nLastSeen = m_nState.load(std::memory_order_relaxed);
  }
  std::atomic<int> m_nState{0};
  std::atomic<int> m_nDelivered{0};
  std::atomic<int> m_nPosts{0};
  int m_nLastSeen = -1;
};

TEST(PostingStress, Coalesced_LastPostAlwaysDelivered) {
  // Posters go on until the main thread has taken each window's slot many times, however fast either is.
  constexpr int kThreads = 3, kViews = 4, kMinPosts = 20000, kMinDeliveries = 200;
  std::vector<vx::Ref<CStateView>> views;
  for (int i = 0; i < kViews; ++i) views.push_back(vx::adopt(new CStateView));
  // Each view is written by one thread only, so its final state is that thread's post count.
  std::atomic<int> running{kThreads};
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t)
    posters.emplace_back([&, t] {
      bool more = true;
      for (int i = 1; more; ++i) {
        more = i < kMinPosts;
        for (int v = t; v < kViews; v += kThreads) {
          views[v]->m_nState.store(i, std::memory_order_relaxed);
          views[v]->m_nPosts.store(i, std::memory_order_relaxed);
          PostMessageCoalesced(views[v].get(), WM_USER_REDRAW_STATUS);
          more = more || views[v]->m_nDelivered.load(std::memory_order_relaxed) < kMinDeliveries;
        }
      }
      running.fetch_sub(1);
    });
  ASSERT_TRUE(vxtest::pumpUntil([&] { return running.load() == 0; }, std::chrono::seconds(120)));
  for (auto& p : posters) p.join();
  vxtest::pumpPending();
  for (int v = 0; v < kViews; ++v) {
    SCOPED_TRACE(v);
    const int posts = views[v]->m_nPosts.load();
    EXPECT_EQ(views[v]->m_nLastSeen, posts);
    EXPECT_GE(views[v]->m_nDelivered.load(), kMinDeliveries);
    EXPECT_LT(views[v]->m_nDelivered.load(), posts);
    EXPECT_EQ(views[v]->retainCount(), 1);
  }
}

// The editor replaces the engine's window while the render call posts to it: the window is swapped under
// the engine's lock, which the render call holds for its block, and the old one let go at once. Every
// window is destroyed exactly once, on the main thread, and the last one still sees the last post.
class CCountedStateView : public CStateView {
 public:
  explicit CCountedStateView(std::atomic<int>* gone) : m_pGone(gone) {}
  ~CCountedStateView() override {
    EXPECT_TRUE(vx::isMainThread());
    m_pGone->fetch_add(1);
  }
  std::atomic<int>* m_pGone;
};

TEST(PostingStress, Coalesced_WindowsReplacedWhilePosting) {
  constexpr int kWindows = 2000;
  std::atomic<int> gone{0};
  std::mutex engineLock;
  CCountedStateView* window = new CCountedStateView(&gone);
  std::atomic<bool> stop{false};
  std::thread render([&] {
    for (int i = 1; !stop.load(); ++i) {
      std::lock_guard<std::mutex> lock(engineLock);
      window->m_nState.store(i, std::memory_order_relaxed);
      PostMessageCoalesced(window, WM_USER_REDRAW_STATUS);
    }
  });
  for (int w = 1; w < kWindows; ++w) {
    CCountedStateView* next = new CCountedStateView(&gone);
    CCountedStateView* old;
    {
      std::lock_guard<std::mutex> lock(engineLock);
      old = window;
      window = next;
    }
    old->release();
    vx::runMainLoopOnce(false);
  }
  // The last window is posted to at least once before the render thread stops.
  while (window->m_nState.load() == 0) std::this_thread::yield();
  stop = true;
  render.join();
  vxtest::pumpPending();
  EXPECT_EQ(gone.load(), kWindows - 1);
  EXPECT_EQ(window->m_nLastSeen, window->m_nState.load());
  EXPECT_EQ(window->retainCount(), 1);
  window->release();
  EXPECT_EQ(gone.load(), kWindows);
}

}  // namespace
