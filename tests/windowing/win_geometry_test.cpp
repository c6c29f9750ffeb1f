// Window geometry: the lParam point encoding, the flips between the platform's bottom-up coordinates and
// Win32's top-down ones, keeping a window on screen; then the same calls on real views and windows.
#include "windowing/wingeom.h"

#include <gtest/gtest.h>

#include "platform/appkit/screen.h"
#include "tests/windowing/win_testkit.h"
#include "windowing/soundselectview.h"

namespace {

struct PointCase {
  int x, y;
  LPARAM lParam;
};

TEST(Geometry_LParamPoint, KeepsYHighAndXLowWithTheirSigns) {
  const PointCase cases[] = {
      {0, 0, 0},
      {10, 20, 20 * 65536 + 10},
      {-1, 0, 0xFFFF},                                  // x keeps its low 16 bits only
      {0, -1, LPARAM(int64_t(-65536))},                  // y negative: the whole word is negative
      {-5, -7, LPARAM(int64_t(int32_t(0xFFF9FFFB)))},
      {32767, 32767, 0x7FFF7FFF},
  };
  for (const PointCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    LPARAM lp = MakePointLParam(c.x, c.y);
    EXPECT_EQ(lp, c.lParam);
    EXPECT_EQ(GET_X_LPARAM(lp), c.x);
    EXPECT_EQ(GET_Y_LPARAM(lp), c.y);
    EXPECT_EQ(int(int64_t(lp) >> 16), c.y);  // how the browser reads y
  }
}

struct FlipCase {
  vx::Rect area;
  double height;
  RECT rect;
};

TEST(Geometry_TopDownRect, FlipsAgainstTheSpaceHeightAndTruncates) {
  const FlipCase cases[] = {
      {{0, 0, 640, 480}, 480, {0, 0, 640, 480}},        // the whole view paints (0, 0, W, H)
      {{10, 240, 20, 40}, 300, {10, 20, 30, 60}},       // InvalidateRect's example, backwards
      {{5, 170, 100, 20}, 200, {5, 10, 105, 30}},       // MoveWindowMac's example, backwards
      {{0.9, 10.5, 9.9, 10.2}, 100, {0, 79, 10, 89}},   // each value truncated on its own
      {{0, 0, 1280, 1000}, 1024, {0, 24, 1280, 1024}},  // a visible area below a top panel
      {{0, 0, 0, 0}, 900, {0, 900, 0, 900}},            // no screen: (0, M, 0, M)
  };
  for (const FlipCase& c : cases) {
    RECT r = topDownRect(c.area, c.height);
    EXPECT_EQ(r.left, c.rect.left);
    EXPECT_EQ(r.top, c.rect.top);
    EXPECT_EQ(r.right, c.rect.right);
    EXPECT_EQ(r.bottom, c.rect.bottom);
  }
}

TEST(Geometry_BottomUpArea, IsTheWayBack) {
  vx::Rect marked = bottomUpArea({10, 20, 30, 60}, 300);  // InvalidateRect on a view of height 300
  EXPECT_EQ(marked.x, 10);
  EXPECT_EQ(marked.y, 240);
  EXPECT_EQ(marked.width, 20);
  EXPECT_EQ(marked.height, 40);
  vx::Rect frame = bottomUpArea({5, 10, 105, 30}, 200);  // MoveWindowMac(child, 5, 10, 100, 20)
  EXPECT_EQ(frame.x, 5);
  EXPECT_EQ(frame.y, 170);
  EXPECT_EQ(frame.width, 100);
  EXPECT_EQ(frame.height, 20);
}

struct ClampCase {
  RECT window;
  RECT area;
  POINT corner;
};

TEST(Geometry_ClampIntoArea, KeepsTheWindowInsideOrItsTopLeftOnTheArea) {
  const ClampCase cases[] = {
      {{100, 100, 300, 200}, {0, 0, 1280, 1024}, {100, 100}},     // inside: stays
      {{1200, 100, 1400, 200}, {0, 0, 1280, 1024}, {1080, 100}},  // over the right edge: right edges meet
      {{-50, -20, 150, 80}, {0, 24, 1280, 1024}, {0, 24}},        // over the top-left: pushed in
      {{10, 1000, 110, 1100}, {0, 0, 1280, 1024}, {10, 924}},     // over the bottom
      {{500, 10, 2000, 110}, {0, 0, 1280, 1024}, {0, 10}},        // wider than the area: left edge on it
      {{10, 500, 110, 1600}, {0, 24, 1280, 1024}, {10, 24}},      // taller: top edge on it
  };
  for (const ClampCase& c : cases) {
    POINT p = clampIntoArea(c.window, c.area);
    EXPECT_EQ(p.x, c.corner.x);
    EXPECT_EQ(p.y, c.corner.y);
  }
}

TEST(Geometry_NullHandle, LeavesOutputsAlone) {
  POINT p{3, 4};
  RECT r{1, 2, 3, 4};
  EXPECT_EQ(ClientToScreen(nullptr, &p), 0);
  EXPECT_EQ(ScreenToClient(nullptr, &p), 0);
  EXPECT_EQ(GetWindowRect(nullptr, &r), 0);
  EXPECT_EQ(ShowWindowMac(nullptr, 1), 0);
  EXPECT_EQ(UpdateWindowMac(nullptr), 0);
  EXPECT_EQ(p.x, 3);
  EXPECT_EQ(p.y, 4);
  EXPECT_EQ(r.left, 1);
}

class Geometry_Windows : public wintest::GuiTest {
 protected:
  // A borderless window with a child view, top-left at (x, y) on the screen.
  void open(int x, int y, int width, int height) {
    double m = vx::mainScreenFrame().height;
    m_window = vx::Window::create({double(x), m - (y + height), double(width), double(height)},
                                  vx::WindowStyle::Borderless);
    m_child = vx::adopt(new vx::View({0, 0, 10, 10}));
    m_window->contentView()->addSubview(m_child.get());
  }
  void TearDown() override {
    if (m_window) m_window->close();
    m_child = {};
    m_window = {};
    wintest::GuiTest::TearDown();
  }
  vx::Ref<vx::Window> m_window;
  vx::Ref<vx::View> m_child;
};

TEST_F(Geometry_Windows, MoveWindowMacPlacesTheChildFromTheTop) {
  open(100, 50, 400, 200);
  EXPECT_EQ(MoveWindowMac(m_child.get(), 5, 10, 100, 20, 1), 0);
  vx::Rect f = m_child->frame();
  EXPECT_EQ(f.x, 5);
  EXPECT_EQ(f.y, 170);
  EXPECT_EQ(f.width, 100);
  EXPECT_EQ(f.height, 20);
  RECT client;
  ASSERT_TRUE(GetClientRect(m_child.get(), &client));
  EXPECT_EQ(client.right, 100);
  EXPECT_EQ(client.bottom, 20);
}

TEST_F(Geometry_Windows, WindowRectIsTheViewOnTheScreenFromTheTopLeft) {
  open(100, 50, 400, 200);
  RECT r;
  ASSERT_TRUE(GetWindowRect(m_window->contentView(), &r));
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 50);
  EXPECT_EQ(r.right, 500);
  EXPECT_EQ(r.bottom, 250);
  MoveWindowMac(m_child.get(), 30, 40, 50, 60, 0);
  ASSERT_TRUE(GetWindowRect(m_child.get(), &r));
  EXPECT_EQ(r.left, 130);
  EXPECT_EQ(r.top, 90);
  EXPECT_EQ(r.right, 180);
  EXPECT_EQ(r.bottom, 150);
}

TEST_F(Geometry_Windows, AResizedWindowKeepsItsTopLeftAndItsContentFollows) {
  open(100, 50, 982, 623);
  MoveWindowMac(m_child.get(), 5, 40, 250, 500, 0);
  m_window->makeKeyAndOrderFront();
  settle();
  for (int width : {782, 1100, 1332}) {  // narrower, then wider: the sound browser's splitter
    SCOPED_TRACE(width);
    RECT before;
    GetWindowRect(m_window->contentView(), &before);
    vx::Rect f = m_window->frame();
    m_window->setFrame({f.x, f.y + f.height - 600, double(width), 600});
    // GTK hands a growing size to the server on its next frame: wait for the server to have it.
    ASSERT_TRUE(vxtest::pumpUntil([&] { return vx::synth::frameOnServer(m_window.get()).width == width; }));
    settle();
    RECT after;
    GetWindowRect(m_window->contentView(), &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.right - after.left, width);
    EXPECT_EQ(after.bottom - after.top, 600);
    EXPECT_EQ(m_window->contentView()->frame().width, width);
    vx::Rect real = vx::synth::frameOnServer(m_window.get());
    EXPECT_EQ(real.width, width);
    EXPECT_EQ(real.height, 600);
    EXPECT_EQ(real.x, f.x);
    EXPECT_EQ(real.y + real.height, f.y + f.height);  // the top edge stayed
    MoveWindowMac(m_child.get(), 5, 40, 250, 500, 0);
    RECT child;
    GetWindowRect(m_child.get(), &child);
    EXPECT_EQ(child.top, after.top + 40);
  }
}

TEST_F(Geometry_Windows, ClientToScreenAndBackGiveThePoint) {
  open(200, 120, 300, 300);
  MoveWindowMac(m_child.get(), 10, 20, 100, 100, 0);
  const POINT points[] = {{0, 0}, {7, 13}, {99, 99}, {-5, 120}};
  for (POINT p : points) {
    POINT q = p;
    ASSERT_TRUE(ClientToScreen(m_child.get(), &q));
    EXPECT_EQ(q.x, 200 + 10 + p.x);
    EXPECT_EQ(q.y, 120 + 20 + p.y);
    ASSERT_TRUE(ScreenToClient(m_child.get(), &q));
    EXPECT_EQ(q.x, p.x);
    EXPECT_EQ(q.y, p.y);
  }
}

TEST_F(Geometry_Windows, AViewWithoutWindowSitsAtTheBottomLeftCorner) {
  vx::Ref<vx::View> loose = vx::adopt(new vx::View({0, 0, 50, 50}));
  POINT p{5, 5};
  ASSERT_TRUE(ClientToScreen(loose.get(), &p));
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, int(vx::mainScreenFrame().height));
  RECT r;
  getVisibleScreenRect(loose.get(), &r);
  int m = int(vx::mainScreenFrame().height);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, m);
  EXPECT_EQ(r.right, 0);
  EXPECT_EQ(r.bottom, m);
}

TEST_F(Geometry_Windows, VisibleScreenRectOfAWindowOnNoScreenIsEmpty) {
  open(5000, 5000, 100, 100);
  RECT r;
  getVisibleScreenRect(m_window->contentView(), &r);
  int m = int(vx::mainScreenFrame().height);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, m);
  EXPECT_EQ(r.right, 0);
  EXPECT_EQ(r.bottom, m);
}

struct MoveCase {
  int x, y;                 // where the popup starts, top-left
  int expectX, expectY;     // where moveIntoMonitor leaves it; -1: right or bottom edge on the screen's
};

TEST_F(Geometry_Windows, MoveIntoMonitorBringsThePopupOnScreen) {
  RECT screen = topDownRect(vx::nearestScreenVisibleFrame(vx::mainScreenFrame()), vx::mainScreenFrame().height);
  const int w = 300, h = 200;
  const MoveCase cases[] = {
      {100, 100, 100, 100},                // inside: stays
      {screen.right - 100, 50, -1, 50},    // over the right edge: moved left until the edges meet
      {5000, 5000, -1, -1},                // on no screen at all: onto the nearest one
      {-4000, 300, screen.left, 300},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    wintest::RecordingWindow popup;
    popup.create(nullptr, c.x, c.y, w, h, nullptr);
    ASSERT_NE(popup.hWnd, nullptr);
    popup.moveIntoMonitor(nullptr);
    settle();  // the server's word on where the window is now
    RECT r;
    ASSERT_TRUE(GetWindowRect(popup.hWnd, &r));
    EXPECT_EQ(r.left, c.expectX < 0 ? screen.right - w : c.expectX);
    EXPECT_EQ(r.top, c.expectY < 0 ? screen.bottom - h : c.expectY);
    EXPECT_EQ(r.right - r.left, w);
  }
}

}  // namespace
