// Window-message posting: boxes reach the view's recieveEvent() on the main thread with all 64 bits of
// wParam and lParam, in posting order; sending on the main thread is a direct call. Coalesced notices
// arrive once per window and kind for the posts made before the main thread took them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <thread>
#include <vector>

#include "services/winemu_au.h"
#include "tests/platform/support/pump.h"

namespace {

struct tagReceived {
  unsigned m_message;
  uint64_t m_wparam;
  uint64_t m_lparam;
  bool m_bOnMain;
};

class CTestView : public vx::Object, public IMessageReceiver {
 public:
  void recieveEvent(MSMessageParam* box) override {
    m_received.push_back({box->message(), box->wparam(), box->lparam(), vx::isMainThread()});
  }
  std::vector<tagReceived> m_received;
};

// An object that is not a view: messages to it are dropped.
class CPlainObject : public vx::Object {};

TEST(Posting, NullHandle_ReturnsOneAndDeliversNothing) {
  EXPECT_EQ(PostMessage(nullptr, WM_USER_REDRAW_STATUS, 1, 2), 1);
  EXPECT_EQ(PostMessageControl(nullptr, WM_USER_REDRAW_STATUS, 1, 2), 1);
  EXPECT_EQ(SendMessage(nullptr, WM_USER_REDRAW_STATUS, 1, 2), 1);
  EXPECT_EQ(SendMessageControl(nullptr, WM_USER_REDRAW_STATUS, 1, 2), 1);
  PostEventMac(nullptr, 1, 0, 0);
  SendEvent(nullptr, 1, 0, 0);
  EXPECT_FALSE(vx::runMainLoopOnce(false));
}

// The worker's posts return before any delivery (the main thread is not running its loop yet), then
// arrive in order with every bit of wParam and lParam.
TEST(Posting, FromWorker_FullWidthValuesInOrderOnMainThread) {
  vx::Ref<CTestView> view = vx::adopt(new CTestView);
  const std::vector<tagReceived> sent = {
      {WM_USER_SOUNDPARAM_CHANGED, 0xFFFFFFFFFFFFFFFFull, 0x8000000000000001ull, true},
      {WM_USER_PROGRAM_CHANGED, 0, 0x00007F1234567890ull, true},
      {WM_APP_PARAMS_DIRTY, 0x123456789ABCDEF0ull, 0xFFFFFFFF00000000ull, true},
      {WM_USER_REDRAW_STATUS, 0x100000000ull, 0, true},
  };
  size_t seenWhilePosting = 1;
  std::thread worker([&] {
    for (size_t i = 0; i < sent.size(); ++i) {
      const auto& m = sent[i];
      BOOL rc = i % 2 ? PostMessageControl(view.get(), m.m_message, m.m_wparam, m.m_lparam)
                      : PostMessage(view.get(), m.m_message, m.m_wparam, m.m_lparam);
      EXPECT_EQ(rc, 1);
    }
    seenWhilePosting = view->m_received.size();
  });
  worker.join();
  EXPECT_EQ(seenWhilePosting, 0u);
  ASSERT_TRUE(vxtest::pumpUntil([&] { return view->m_received.size() == sent.size(); }));
  for (size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(view->m_received[i].m_message, sent[i].m_message);
    EXPECT_EQ(view->m_received[i].m_wparam, sent[i].m_wparam);
    EXPECT_EQ(view->m_received[i].m_lparam, sent[i].m_lparam);
    EXPECT_TRUE(view->m_received[i].m_bOnMain);
  }
}

TEST(Posting, SendOnMainThread_HandledBeforeReturn) {
  vx::Ref<CTestView> view = vx::adopt(new CTestView);
  EXPECT_EQ(SendMessage(view.get(), WM_USER_GUIPARTS, 1005, 64), 1);
  ASSERT_EQ(view->m_received.size(), 1u);
  EXPECT_EQ(view->m_received[0].m_wparam, 1005u);
  SendEvent(view.get(), WM_APP_CLOSE_POPUP, 0, 0);
  EXPECT_EQ(view->m_received.size(), 2u);
  EXPECT_EQ(SendMessageControl(view.get(), WM_USER_GUIPARTS, 1252, 3), 1);
  EXPECT_EQ(view->m_received.size(), 3u);
  EXPECT_EQ(view->retainCount(), 1);
}

// A post and a send from the main thread keep their order: the send runs at once, the post later.
TEST(Posting, PostThenSendOnMainThread_SendRunsFirst) {
  vx::Ref<CTestView> view = vx::adopt(new CTestView);
  PostMessage(view.get(), WM_USER_PROGRAM_TO_HOST, 1, 0);
  SendMessage(view.get(), WM_USER_GUIPARTS, 2, 0);
  ASSERT_TRUE(vxtest::pumpUntil([&] { return view->m_received.size() == 2; }));
  EXPECT_EQ(view->m_received[0].m_wparam, 2u);
  EXPECT_EQ(view->m_received[1].m_wparam, 1u);
}

// The view may be released by its owner while a message to it is still queued.
class CCountedView : public CTestView {
 public:
  explicit CCountedView(std::atomic<int>* gone) : m_pGone(gone) {}
  ~CCountedView() override { m_pGone->fetch_add(1); }
  std::atomic<int>* m_pGone;
};

TEST(Posting, QueuedMessage_KeepsViewAliveAndNonViewsDropIt) {
  std::atomic<int> gone{0};
  auto* view = new CCountedView(&gone);
  auto* plain = new CPlainObject;
  PostMessage(view, WM_USER_REDRAW_STATUS, 0, 0);
  PostMessage(plain, WM_USER_REDRAW_STATUS, 0, 0);
  view->release();
  plain->release();
  EXPECT_EQ(gone.load(), 0);
  ASSERT_TRUE(vxtest::pumpUntil([&] { return gone.load() == 1; }));
}

// Counts what each message id brought to a view.
std::map<unsigned, int> countByMessage(const CTestView& view) {
  std::map<unsigned, int> counts;
  for (const auto& r : view.m_received) ++counts[r.m_message];
  return counts;
}

// A worker posts while the main thread runs no loop: each notice coalesces per window and kind, arrives
// on the main thread with wParam and lParam 0, and other messages stay boxed, one delivery per post.
TEST(Posting, Coalesced_OncePerWindowAndKindFromWorker) {
  struct tagPost {
    int m_nView;
    unsigned m_message;
    int m_nTimes;
  };
  struct {
    const char* name;
    std::vector<tagPost> posts;
    std::vector<std::map<unsigned, int>> want;  // per view
  } const cases[] = {
      {"one notice once", {{0, WM_USER_REDRAW_STATUS, 1}}, {{{WM_USER_REDRAW_STATUS, 1}}, {}}},
      {"one notice many times", {{0, WM_USER_REDRAW_STATUS, 500}}, {{{WM_USER_REDRAW_STATUS, 1}}, {}}},
      {"two kinds, one window",
       {{0, WM_USER_REDRAW_STATUS, 3}, {0, WM_APP_PARAMS_DIRTY, 4}, {0, WM_USER_REDRAW_STATUS, 2}},
       {{{WM_USER_REDRAW_STATUS, 1}, {WM_APP_PARAMS_DIRTY, 1}}, {}}},
      {"one kind, two windows",
       {{0, WM_USER_REDRAW_STATUS, 3}, {1, WM_USER_REDRAW_STATUS, 3}},
       {{{WM_USER_REDRAW_STATUS, 1}}, {{WM_USER_REDRAW_STATUS, 1}}}},
      {"a message with values stays boxed",
       {{1, WM_USER_SOUNDPARAM_CHANGED, 3}, {1, WM_APP_PARAMS_DIRTY, 3}},
       {{}, {{WM_USER_SOUNDPARAM_CHANGED, 3}, {WM_APP_PARAMS_DIRTY, 1}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vx::Ref<CTestView> views[2] = {vx::adopt(new CTestView), vx::adopt(new CTestView)};
    std::thread worker([&] {
      for (const tagPost& p : c.posts)
        for (int i = 0; i < p.m_nTimes; ++i)
          EXPECT_EQ(PostMessageCoalesced(views[p.m_nView].get(), p.m_message), 1);
      EXPECT_EQ(PostMessageCoalesced(nullptr, WM_USER_REDRAW_STATUS), 1);
    });
    worker.join();
    EXPECT_TRUE(views[0]->m_received.empty());
    vxtest::pumpPending();
    for (int v = 0; v < 2; ++v) {
      SCOPED_TRACE(v);
      EXPECT_EQ(countByMessage(*views[v].get()), c.want[v]);
      for (const auto& r : views[v]->m_received) {
        EXPECT_TRUE(r.m_bOnMain);
        if (r.m_message != WM_USER_SOUNDPARAM_CHANGED) {
          EXPECT_EQ(r.m_wparam, 0u);
          EXPECT_EQ(r.m_lparam, 0u);
        }
      }
      // The pending notice's reference is dropped once delivered.
      EXPECT_EQ(views[v]->retainCount(), 1);
    }
  }
}

// A notice posted after the main thread took the last one arrives again, also from inside the handler.
class CRepostingView : public CTestView {
 public:
  void recieveEvent(MSMessageParam* box) override {
    CTestView::recieveEvent(box);
    if (m_received.size() < 3) PostMessageCoalesced(this, WM_USER_REDRAW_STATUS);
  }
};

TEST(Posting, Coalesced_PostAfterDeliveryArrivesAgain) {
  vx::Ref<CRepostingView> view = vx::adopt(new CRepostingView);
  std::thread([&] { PostMessageCoalesced(view.get(), WM_USER_REDRAW_STATUS); }).join();
  ASSERT_TRUE(vxtest::pumpUntil([&] { return view->m_received.size() == 3; }));
  vxtest::pumpPending();
  EXPECT_EQ(view->m_received.size(), 3u);
  EXPECT_EQ(view->retainCount(), 1);
}

// A window whose owners all let it go before delivery is destroyed once and its handler never runs; one
// still held receives the notice.
TEST(Posting, Coalesced_WindowGoneBeforeDeliveryGetsNothing) {
  struct {
    const char* name;
    bool keep;
    int wantDelivered;
  } const cases[] = {{"released", false, 0}, {"kept", true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> gone{0};
    int delivered = 0;
    class CWatchedView : public vx::Object, public IMessageReceiver {
     public:
      CWatchedView(std::atomic<int>* gone, int* delivered) : m_pGone(gone), m_pDelivered(delivered) {}
      ~CWatchedView() override { m_pGone->fetch_add(1); }
      void recieveEvent(MSMessageParam*) override { ++*m_pDelivered; }
      std::atomic<int>* m_pGone;
      int* m_pDelivered;
    };
    auto* view = new CWatchedView(&gone, &delivered);
    std::thread([&] {
      PostMessageCoalesced(view, WM_USER_REDRAW_STATUS);
      PostMessageCoalesced(view, WM_APP_PARAMS_DIRTY);
    }).join();
    if (!c.keep) view->release();
    vxtest::pumpPending();
    EXPECT_EQ(delivered, c.wantDelivered * 2);
    EXPECT_EQ(gone.load(), c.keep ? 0 : 1);
    if (c.keep) {
      EXPECT_EQ(view->retainCount(), 1);
      view->release();
    }
    EXPECT_EQ(gone.load(), 1);
  }
}

// The main loop sleeps until something wakes it: a coalesced post must, or the handler that ends the loop
// never runs and only the watchdog's quit does.
class CQuittingView : public CTestView {
 public:
  void recieveEvent(MSMessageParam* box) override {
    CTestView::recieveEvent(box);
    vx::quitMainLoop();
  }
};

TEST(Posting, Coalesced_WakesASleepingLoop) {
  vx::Ref<CQuittingView> view = vx::adopt(new CQuittingView);
  vxtest::pumpPending();
  std::atomic<bool> returned{false}, timedOut{false};
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // lets the loop go to sleep first
    PostMessageCoalesced(view.get(), WM_USER_REDRAW_STATUS);
    for (int i = 0; i < 500 && !returned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!returned) {
      timedOut = true;
      vx::quitMainLoop();
    }
  });
  vx::runMainLoop();
  returned = true;
  poster.join();
  EXPECT_FALSE(timedOut);
  EXPECT_EQ(view->m_received.size(), 1u);
}

// More windows with pending notices than the preallocated slots: the rest go boxed, none is lost.
TEST(Posting, Coalesced_FullTableFallsBackToBoxes) {
  constexpr int kViews = 200;
  std::vector<vx::Ref<CTestView>> views;
  for (int i = 0; i < kViews; ++i) views.push_back(vx::adopt(new CTestView));
  std::thread([&] {
    for (auto& v : views) PostMessageCoalesced(v.get(), WM_USER_REDRAW_STATUS);
  }).join();
  vxtest::pumpPending();
  for (int i = 0; i < kViews; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(views[i]->m_received.size(), 1u);
    EXPECT_EQ(views[i]->m_received[0].m_message, WM_USER_REDRAW_STATUS);
    EXPECT_EQ(views[i]->retainCount(), 1);
  }
}

}  // namespace
