// The sound browser's view and popup on a real display: creation and teardown messages, posted messages
// around the teardown, mouse messages from synthesized pointer events, painting.
#include <gtest/gtest.h>

#include <thread>

#include "platform/appkit/screen.h"
#include "tests/windowing/win_testkit.h"
#include "windowing/soundselectview.h"
#include "windowing/wingdi.h"
#include "windowing/wincapture.h"
#include "windowing/wingeom.h"

namespace {

using vx::synth::MouseAction;
using wintest::Message;
using wintest::RecordingWindow;

// Creates popups on the display, triggers messages by posting, by synthesized pointer events or by
// invalidating, and checks what the window object logged. Tests that look at one action remember
// the log's size or a count first and compare only what came after. Paints come at the display's
// own time, so exact comparisons of the log leave them out. Points are written from the top-left
// and turned into the bottom-up ones that the synthesizer takes.
class View_Popup : public wintest::GuiTest {
 protected:
  // The popup window of the view (its handle's window).
  static vx::Window* windowOf(HWND hwnd) { return dynamic_cast<vx::View*>(hwnd)->window(); }
  // A point given from the view's top-left, in the window's (bottom-up) coordinates.
  static vx::Point at(const RecordingWindow& w, int x, int y) {
    // The half aims at the middle of a pixel row. In a window 150 high, row 20 lies between 129
    // and 130 from the bottom, and 150 - 20 - 0.5 = 129.5; without the half the point would sit on
    // the border of two rows.
    return {double(x), windowOf(w.hWnd)->frame().height - y - 0.5};
  }
};

TEST_F(View_Popup, CreateArrivesDuringCreationWithTheHandleSet) {
  RecordingWindow popup;
  HWND created = popup.create(nullptr, 100, 100, 320, 240, nullptr);
  ASSERT_NE(created, nullptr);
  // No pumping before this: WM_CREATE must already be in the log when create returns. The
  // assertion also guards the log[0] reads below.
  ASSERT_GE(popup.log.size(), 1u);
  EXPECT_EQ(popup.log[0].message, WM_CREATE);
  EXPECT_EQ(popup.log[0].hwnd, created);
  EXPECT_EQ(popup.log[0].hWndThen, created);  // SetWindow ran before the view went into its window
  EXPECT_EQ(popup.count(WM_CREATE), 1);
  vx::Window* window = windowOf(created);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->frame().width, 320);
  RECT r;
  GetWindowRect(created, &r);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 100);
}

TEST_F(View_Popup, DestroyClosesOnceAndDropsLaterMessages) {
  RecordingWindow popup;
  HWND view = popup.create(nullptr, 50, 50, 200, 150, nullptr);
  ASSERT_NE(view, nullptr);
  settle();
  // Posted from a worker before the teardown, delivered after it: the view has lost its window object.
  std::thread poster([view] { PostMessage(view, WM_USER_REDRAW_STATUS, 1, 2); });
  // The join only ensures that the message is queued. Since nothing pumps between here and
  // Destroy, it is still undelivered when the teardown runs.
  poster.join();
  popup.Destroy();
  popup.Destroy();  // a second call destroys nothing
  EXPECT_EQ(popup.hWnd, nullptr);
  EXPECT_EQ(popup.count(WM_CLOSE), 1);
  // Taken after Destroy, so WM_CLOSE is already counted and anything that settle adds is a message
  // that should have been dropped.
  size_t before = popup.log.size();
  settle();
  EXPECT_EQ(popup.log.size(), before);
  EXPECT_EQ(popup.count(WM_USER_REDRAW_STATUS), 0);
}

TEST_F(View_Popup, PostedMessagesArriveWithTheirValues) {
  RecordingWindow popup;
  HWND view = popup.create(nullptr, 50, 50, 200, 150, nullptr);
  // Both values have bits set in their upper 32, so a narrowing to int anywhere on the way would
  // show in the comparison.
  const WPARAM w = 0xFEDCBA9876543210ull;
  const LPARAM l = 0x0123456789ABCDEFull;
  std::thread poster([view, w, l] {
    PostMessage(view, WM_USER_SOUNDPARAM_CHANGED, w, l);
    PostMessage(view, WM_USER_PROGRAM_TO_HOST, 0, 0);
  });
  poster.join();
  // The second message serves as the end marker: both come from one thread in order, so once it is
  // here the first must have arrived too.
  ASSERT_TRUE(vxtest::pumpUntil([&] { return popup.count(WM_USER_PROGRAM_TO_HOST) == 1; }));
  auto got = popup.since(0, {WM_CREATE, WM_PAINT, WM_MOUSEMOVE});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].message, WM_USER_SOUNDPARAM_CHANGED);
  EXPECT_EQ(got[0].wParam, w);
  EXPECT_EQ(got[0].lParam, l);
  EXPECT_EQ(got[0].hwnd, view);
  EXPECT_EQ(got[1].message, WM_USER_PROGRAM_TO_HOST);
}

// A click and the exact messages it must log, in order. The leading WM_MOUSEMOVE is the pointer
// reaching the point before the press.
struct ClickCase {
  vx::MouseButton button;
  int x, y;
  std::vector<int> messages;
};

TEST_F(View_Popup, PressesAndReleasesBecomeMessagesWithTheTopLeftPoint) {
  const ClickCase cases[] = {
      {vx::MouseButton::Left, 0, 0, {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP}},
      {vx::MouseButton::Left, 10, 20, {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP}},
      {vx::MouseButton::Right, 150, 90, {WM_MOUSEMOVE, WM_RBUTTONDOWN}},  // no message for its release
  };
  RecordingWindow popup;
  popup.create(nullptr, 50, 50, 200, 150, nullptr);
  vx::Window* window = windowOf(popup.hWnd);
  settle();
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    size_t from = popup.log.size();
    vx::synth::click(window, at(popup, c.x, c.y), c.button);
    auto got = popup.since(from, {WM_PAINT});
    // Stops on a mismatch, because the loop below uses the same index for both lists.
    ASSERT_EQ(got.size(), c.messages.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].message, c.messages[i]);
      // The point is packed with y in the upper half and x in the lower 16 bits: (10, 20) gives 20
      // * 65536 + 10 = 1310730.
      EXPECT_EQ(got[i].lParam, LPARAM(c.y * 65536 + c.x));
      EXPECT_EQ(got[i].hwnd, popup.hWnd);
    }
  }
}

TEST_F(View_Popup, DragOutsideTheViewGivesNegativeCoordinates) {
  RecordingWindow popup;
  popup.create(nullptr, 300, 300, 200, 150, nullptr);
  vx::Window* window = windowOf(popup.hWnd);
  settle();
  vx::synth::mouse(window, MouseAction::Press, at(popup, 20, 30), vx::MouseButton::Left, 0);
  // Taken after the press, so that the press and the move leading to it stay out of the
  // comparison.
  size_t from = popup.log.size();
  vx::synth::mouse(window, MouseAction::Move, at(popup, -15, -25), vx::MouseButton::Left, 0, true);
  vx::synth::mouse(window, MouseAction::Release, at(popup, -15, -25), vx::MouseButton::Left, 0);
  auto got = popup.since(from, {WM_PAINT});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].message, WM_MOUSEMOVE);
  // Each half has to be read as a signed 16-bit number; taken as unsigned, -15 would come out as
  // 65521.
  EXPECT_EQ(GET_X_LPARAM(got[0].lParam), -15);
  EXPECT_EQ(GET_Y_LPARAM(got[0].lParam), -25);
  EXPECT_EQ(got[1].message, WM_LBUTTONUP);
}

TEST_F(View_Popup, MovesAreDroppedWhileAnotherViewHoldsTheCapture) {
  RecordingWindow popup;
  popup.create(nullptr, 50, 50, 200, 150, nullptr);
  RecordingWindow other;
  other.create(nullptr, 400, 50, 100, 100, nullptr);
  vx::Window* window = windowOf(popup.hWnd);
  settle();
  auto moves = [&] { return popup.count(WM_MOUSEMOVE); };

  // A baseline rather than zero, since creating the windows may already have logged moves.
  int before = moves();
  vx::synth::mouse(window, MouseAction::Move, at(popup, 40, 40), vx::MouseButton::Left, 0);
  EXPECT_EQ(moves(), before + 1);

  SetCapture(other.hWnd);
  // Every step goes to a new point, so a missing message is due to the capture and not to a
  // pointer that stayed in place.
  vx::synth::mouse(window, MouseAction::Move, at(popup, 41, 41), vx::MouseButton::Left, 0);
  EXPECT_EQ(moves(), before + 1);  // dropped
  vx::synth::mouse(window, MouseAction::Move, at(popup, 42, 42), vx::MouseButton::Left, 0, true);
  EXPECT_EQ(moves(), before + 2);  // a drag goes through whoever holds the capture
  ReleaseCapture();
  vx::synth::mouse(window, MouseAction::Move, at(popup, 43, 43), vx::MouseButton::Left, 0);
  EXPECT_EQ(moves(), before + 3);
  // The window that held the capture is told once that it lost it.
  EXPECT_EQ(other.count(WM_CAPTURECHANGED), 1);
}

TEST_F(View_Popup, PaintCoversTheWholeViewFromTheTopLeft) {
  RecordingWindow popup;
  RECT painted{-1, -1, -1, -1};
  bool hadContext = false;
  // For WM_PAINT, wParam carries a pointer to the area and lParam the drawing context. The
  // rectangle is copied while the message is handled, so the checks never follow that pointer
  // later.
  popup.onMessage = [&](int message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_PAINT) return;
    painted = *reinterpret_cast<RECT*>(wParam);
    hadContext = reinterpret_cast<vx::GraphicsContext*>(lParam) != nullptr;
  };
  // The handler is set before this call so that the first paint cannot be missed.
  popup.create(nullptr, 60, 60, 240, 180, nullptr);
  ASSERT_TRUE(vxtest::pumpUntil([&] { return popup.count(WM_PAINT) > 0; }));
  EXPECT_TRUE(hadContext);
  EXPECT_EQ(painted.left, 0);
  EXPECT_EQ(painted.top, 0);
  EXPECT_EQ(painted.right, 240);
  EXPECT_EQ(painted.bottom, 180);

  // painted still holds the full area of an earlier paint, so the checks below mean something only
  // after the count has risen.
  int paints = popup.count(WM_PAINT);
  RECT part{10, 20, 30, 60};
  InvalidateRect(popup.hWnd, &part, 1);
  ASSERT_TRUE(vxtest::pumpUntil([&] { return popup.count(WM_PAINT) > paints; }));
  EXPECT_LE(painted.left, 10);  // the platform may widen the area, never narrow it
  EXPECT_LE(painted.top, 20);
  EXPECT_GE(painted.right, 30);
  EXPECT_GE(painted.bottom, 60);
  // A repaint of the whole view would satisfy the four checks above; this one requires the height
  // to be less than the full 180.
  EXPECT_LT(painted.bottom - painted.top, 180);
}

TEST_F(View_Popup, DeviceContextsDrawStraightOntoTheViewOutsideAPaint) {
  RecordingWindow popup;
  // Starts as true, the failing value, so the check passes only if the handler ran and GetDC0 gave
  // null.
  bool contextDuringPaint = true;
  popup.onMessage = [&](int message, WPARAM, LPARAM) {
    if (message == WM_PAINT) contextDuringPaint = GetDC0(popup.hWnd) != nullptr;  // a pass is drawing now
  };
  popup.create(nullptr, 60, 60, 100, 100, nullptr);
  ASSERT_TRUE(vxtest::pumpUntil([&] { return popup.count(WM_PAINT) > 0; }));
  EXPECT_FALSE(contextDuringPaint);
  HDC dc = GetDC0(popup.hWnd);
  ASSERT_NE(dc, nullptr);
  // No pixels are read back; the drawing has to go through without a GTK complaint, which the
  // fixture reports at teardown.
  dc->setFillColor({1, 0, 0, 1});
  dc->fillRect({0, 0, 10, 10});
  ReleaseDC0(popup.hWnd, dc);
  // This view was never put into a window, so there is nothing to draw on and null is expected.
  vx::Ref<vx::View> loose = vx::adopt(new vx::View({0, 0, 10, 10}));
  EXPECT_EQ(GetDC0(loose.get()), nullptr);  // not on screen
}

}  // namespace
