// The whole synth panel in a real view on the display at several zooms, showing the initial sound:
// what the X server shows is the back buffer, and a click on the screen reaches the control under it.
// Set VX_EDITOR_SHOTS to a folder to keep the screen grabs.
#include <gtest/gtest.h>

#include <cstdlib>

#include "editor/CSynthWin.h"
#include "platform/appkit/view.h"
#include "platform/appkit/window.h"
#include "tests/editor/support/panel_view.h"
#include "tests/support/test_env.h"
#include "tests/windowing/win_testkit.h"
#include "tonekit/patch/CSoundData.h"
#include "tonekit/util/vxutil.h"
#include "windowing/wingeom.h"

namespace {

using edtest::Sent;

// A view that paints a synth panel's collection and feeds it the pointer.
class SynthView : public vx::View, public IMessageReceiver {
 public:
  SynthView(CSynthWin* win, int w, int h) : vx::View({0, 0, double(w), double(h)}), m_pWin(win) {}
  void recieveEvent(MSMessageParam* m) override {
    log.push_back({int(m->message()), int(m->wparam()), int64_t(m->lparam())});
  }
  void drawRect(vx::GraphicsContext& ctx, const vx::Rect& dirty) override {
    RECT r = topDownRect(dirty, bounds().height);
    ctx.saveState();
    ctx.setTextMatrix(vx::AffineTransform::identity());
    m_pWin->m_collection.paint(&ctx, &r, r.left, r.top);
    ctx.restoreState();
    ++paints;
  }
  void mouseDown(const vx::MouseEvent& e) override { send(WM_LBUTTONDOWN, e); }
  void mouseUp(const vx::MouseEvent& e) override { send(WM_LBUTTONUP, e); }
  void mouseMoved(const vx::MouseEvent& e) override { send(WM_MOUSEMOVE, e); }

  std::vector<Sent> log;
  int paints = 0;

 private:
  void send(int msg, const vx::MouseEvent& e) {
    vx::Point p = convertPointFromWindow(e.locationInWindow);
    m_pWin->m_collection.processMouseMessage(msg, MakePointLParam(int(p.x), int(bounds().height - p.y)));
  }
  CSynthWin* m_pWin;
};

class Layout_Screen : public wintest::GuiTest {
 protected:
  void TearDown() override {
    win.m_collection.changeWindowHandle(nullptr);
    if (window) window->close();
    GuiTest::TearDown();
  }
  void show(int zoom) {
    setIniInt("coordinatesscale", zoom);
    int w = zoom * 466 / 100, h = zoom * 340 / 100;
    window = vx::Window::create({40, 40, double(w), double(h)}, vx::WindowStyle::Titled);
    window->setAcceptsMouseMovedEvents(true);
    view = vx::adopt(new SynthView(&win, w, h));
    window->contentView()->addSubview(view.get());
    win.constructPanel(view.get());
    win.m_collection.drawAll();
    CSoundData sound;
    fillInitialSound(&sound);
    win.drawSoundParams(&sound);
    window->makeKeyAndOrderFront();
    settle();
    vxtest::pumpUntil([&] { return view->paints > 0; }, std::chrono::milliseconds(1000));
    settle();
  }

  CSynthWin win;
  vx::Ref<vx::Window> window;
  vx::Ref<SynthView> view;
};

TEST_F(Layout_Screen, ThePanelOnScreenIsItsBackBufferAtEveryZoom) {
  for (int zoom : {100, 150, 250}) {
    SCOPED_TRACE(zoom);
    show(zoom);
    edtest::Shot shot = edtest::grabView(view.get());
    ASSERT_EQ(shot.width, win.m_nPanelWidth);
    ASSERT_EQ(shot.height, win.m_nPanelHeight);
    CDIB* back = win.m_collection.m_pBackDIB;
    int differing = 0;
    for (int y = 0; y < shot.height; ++y)
      for (int x = 0; x < shot.width; ++x) differing += shot.at(x, y) != (back->getPixel(x, y) | 0xFF000000u);
    EXPECT_EQ(differing, 0);
    std::string name = "panel_" + std::to_string(zoom) + ".png";
    EXPECT_TRUE(shot.writePNG(vxtest::testRoot() + "/" + name));
    if (const char* dir = getenv("VX_EDITOR_SHOTS")) shot.writePNG(std::string(dir) + "/" + name);
    win.m_collection.changeWindowHandle(nullptr);
    window->close();
    window = vx::Ref<vx::Window>();
    settle();
  }
}

TEST_F(Layout_Screen, AClickOnTheScreenReachesTheControlUnderIt) {
  show(150);
  // The centre of LFO 1's "tempo" button (14, 230, 28, 14): on in the initial sound, so it turns off.
  vx::Point p{150 * 28 / 100 + 0.5, win.m_nPanelHeight - 150 * 237 / 100 - 0.5};
  vx::synth::click(window.get(), p);
  settle();
  vxtest::pumpPending();
  std::vector<Sent> sent = edtest::takeGuiParts(view->log);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].id, 1067);
}

}  // namespace
