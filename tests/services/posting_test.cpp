// Window-message posting: boxes reach the view's recieveEvent() on the main thread with all 64 bits of
// wParam and lParam, in posting order; sending on the main thread is a direct call.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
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

}  // namespace
