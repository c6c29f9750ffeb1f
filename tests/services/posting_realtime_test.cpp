// Coalesced notices from a real-time thread: the post allocates nothing and goes on while the main thread
// holds the lock of the boxed queue. Allocations are counted by this program's own global operator new,
// on the posting thread only.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include "services/winemu_au.h"
#include "tests/platform/support/pump.h"

namespace {

thread_local bool t_bCounting = false;
std::atomic<int> g_nAllocations{0};

void* countedAlloc(std::size_t size) {
  if (t_bCounting) g_nAllocations.fetch_add(1);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
  return countedAlloc(size);
}
void* operator new[](std::size_t size) {
  return countedAlloc(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

class CCountingView : public vx::Object, public IMessageReceiver {
 public:
  void recieveEvent(MSMessageParam* box) override { m_messages.push_back(box->message()); }
  std::vector<unsigned> m_messages;
};

// Runs post on a fresh thread with allocation counting on; the allocations it made.
template <class F>
int allocationsOf(F post) {
  g_nAllocations = 0;
  std::thread([&] {
    t_bCounting = true;
    post();
    t_bCounting = false;
  }).join();
  return g_nAllocations.load();
}

// The boxed post does allocate: the counter sees what it must.
TEST(PostingRealtime, BoxedPost_IsCounted) {
  vx::Ref<CCountingView> view = vx::adopt(new CCountingView);
  EXPECT_GT(allocationsOf([&] { PostMessage(view.get(), WM_USER_REDRAW_STATUS, 0, 0); }), 0);
  vxtest::pumpPending();
  EXPECT_EQ(view->m_messages.size(), 1u);
}

// First posts to fresh windows, repeats that coalesce, and both kinds: none allocates, and none waits
// for the queue's lock, held by the main thread the whole time.
TEST(PostingRealtime, CoalescedPost_NoAllocationNoQueueLock) {
  constexpr int kViews = 8, kRepeats = 100;
  std::vector<vx::Ref<CCountingView>> views;
  for (int i = 0; i < kViews; ++i) views.push_back(vx::adopt(new CCountingView));
  std::atomic<bool> done{false};
  std::atomic<int> allocations{-1};
  std::thread poster;
  bool finishedUnderLock = false;
  vx::runWithMainQueueLocked([&] {
    poster = std::thread([&] {
      g_nAllocations = 0;
      t_bCounting = true;
      for (int r = 0; r < kRepeats; ++r)
        for (auto& v : views) {
          PostMessageCoalesced(v.get(), WM_USER_REDRAW_STATUS);
          PostMessageCoalesced(v.get(), WM_APP_PARAMS_DIRTY);
        }
      t_bCounting = false;
      allocations = g_nAllocations.load();
      done = true;
    });
    // A post that needed the lock would still be waiting when the deadline passes.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    finishedUnderLock = done;
  });
  poster.join();
  EXPECT_TRUE(finishedUnderLock);
  EXPECT_EQ(allocations.load(), 0);
  vxtest::pumpPending();
  for (auto& v : views)
    EXPECT_EQ(v->m_messages, (std::vector<unsigned>{WM_USER_REDRAW_STATUS, WM_APP_PARAMS_DIRTY}));
}

}  // namespace
