// Every widget kind in a real view on the display: drawn on screen, clicked and dragged with synthesized
// pointer events, reporting to the view.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "editor/C3DFrame.h"
#include "editor/CLCD.h"
#include "editor/CLCDSubWin.h"
#include "editor/CLED.h"
#include "editor/CLEDMatrix.h"
#include "editor/CLabel.h"
#include "editor/CLine.h"
#include "editor/CPushButton.h"
#include "editor/CRoteryV.h"
#include "editor/CSpin.h"
#include "editor/CSynthWin.h"
#include "editor/CToggleButton.h"
#include "editor/CVolSubWin.h"
#include "platform/appkit/screen.h"
#include "services/winemu_au.h"
#include "tests/editor/support/panel_view.h"
#include "tests/support/test_env.h"
#include "tests/windowing/win_testkit.h"
#include "windowing/drawgui.h"
#include "windowing/wingeom.h"

namespace {

using edtest::Sent;
using vx::synth::MouseAction;
// The message widgets report with. Every expected Sent in this file starts with it, followed by
// the control id and the reported value, so {G, 1058, 1} is the toggle with id 1058 switched on.
// The fixture builds one panel in a real window, the tests send pointer events to it, and the
// results are read from the view's log and from grabbed pixels.
constexpr int G = WM_USER_GUIPARTS;
constexpr int kW = 466, kH = 340;
constexpr unsigned kBack = 0x605850, kWhite = 0xFFFFFF, kGlow = 0xB9D200;

class Panel_Screen : public wintest::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // A skip in the base SetUp only returns from that function, so without this check the window
    // would still be created.
    if (IsSkipped()) return;
    g_bTransparencyWin = 0;
    window = vx::Window::create({200, 200, kW, kH}, vx::WindowStyle::Titled);
    // The list test hovers with no button held, and AppKit windows do not deliver such motion by
    // default.
    window->setAcceptsMouseMovedEvents(true);
    view = vx::adopt(new edtest::PanelView(kW, kH));
    window->contentView()->addSubview(view.get());
    window->makeKeyAndOrderFront();
    settle();
    build();
  }
  void TearDown() override {
    // The panel lets go of the view before the window closes. Both checks are needed because a
    // skipped test never created either object.
    if (view) view->panel.changeWindowHandle(nullptr);
    if (window) window->close();
    GuiTest::TearDown();
  }

  // The tests click and sample at literal positions taken from this layout, so moving a widget
  // here means changing the coordinates there.
  void build() {
    HWND h = view.get();
    CGUICollection& p = view->panel;
    p.init(h, kW, kH, kBack, 100, nullptr);
    // Type 0 makes a knob drag show the value bubble; the slider test switches to 1 to get the
    // pop-up instead.
    p.m_nSliderType = 0;
    p.add(new CLabel(h, 0, 10, 8, 120, 12, "Vexano panel", kBack, kWhite, 0));
    p.add(new CLine(h, 0, 10, 26, 200, 0, 0xA0A0A0));
    p.add(new CPushButton(h, 1300, 10, 40, 40, 16, "push", kBack, kWhite, 0x808080));
    toggle = new CToggleButton(h, 1058, 60, 40, 40, 16, 0, "tog", kBack, kWhite, 0x707070, 0x40A040);
    p.add(toggle);
    const char* names[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i)
      p.add(new CLED(h, 1201 + i, 10 * (i + 1), 10 + 30 * i, 72, 8, 8, 1, i == 0, names[i], 0, 10, 0, 12, 8,
                     kBack, kWhite));
    CPushButton* step = new CPushButton(h, 1200, 100, 70, 30, 14, "step", kBack, kWhite, 0x808080);
    p.add(step);
    // Ties the button to LEDs 1201 to 1203, whose values are 10, 20 and 30. The first starts lit,
    // so one step reports 20, under the button's id 1200 rather than the LED's.
    step->setLEDGroup(1201, 1203, 0);
    knob = new CRoteryV(h, 1052, 200, 40, 32, 32, 127, 0, "knob", 0, 34, 32, 8, kBack, kWhite, 0x303030);
    p.add(knob);
    p.add(new C3DFrame(h, 0, 260, 40, 80, 14, kBack));
    p.add(new CLCD(h, 1301, 260, 40, 80, 14, "Init", kBack, kGlow, CLCD::kClickReport, CLCD::kShowText));
    number = new CLCD(h, 1009, 260, 70, 40, 14, "", kBack, kGlow, CLCD::kClickSlider, CLCD::kShowNumber);
    p.add(number);
    number->setNumericRange(-12, 12, 0, "%d");
    CSpin* spin = new CSpin(h, 2009, 302, 70, 8, 14, "", 1, 0, 0, 0, 0, kBack, kWhite, 0x808080);
    p.add(spin);
    // With the link a click on the spin changes the LCD, and the report carries the LCD's id 1009,
    // not 2009.
    spin->setLCD(number);
    list = new CLCD(h, 1087, 260, 100, 60, 14, "", kBack, kGlow, CLCD::kClickList, CLCD::kShowTextList);
    p.add(list);
    list->setValsAndTexts(values, const_cast<char**>(texts), 6, 3);
    empty = new CLCD(h, 1302, 360, 40, 40, 14, "", kBack, kGlow, CLCD::kClickReport, CLCD::kShowText);
    p.add(empty);
    matrix = new CLEDMatrix(h, 0, 10, 300, 128, 16, 16, 2, "", kBack, kWhite);
    p.add(matrix);
    p.drawAll();
    // One colour for each of the 16 * 2 cells. Cell 17 alone differs, so the screen test can
    // recognise it.
    std::vector<int> colours(32, 0x202020);
    colours[17] = 0x00C000;
    matrix->setColors(colours.data());
    // Marks the whole view, so that repaint() has a paint to wait for.
    InvalidateRect(h, nullptr, 0);
    repaint();
  }

  // Waits until the view has painted what is marked.
  void repaint() {
    // Read before settling, so a paint that happens during settle() counts too. If nothing was
    // marked, the wait below runs out after 500 ms and the test goes on.
    int before = view->paints;
    settle();
    vxtest::pumpUntil([&] { return view->paints > before; }, std::chrono::milliseconds(500));
    settle();
  }
  // A pixel of the knob's pointer three quarters of the way out, on the panel.
  tagPOINT pointerPixel(int value) const {
    // The knob is worked out at double size with a margin: 2 * 32 + 8 = 72 units, or 36 pixels.
    // That is 2 pixels more than the knob on each side, hence the halving and the - 2 below.
    tagRECT e = CRoteryV::bodyRect(2 * 32 + 8, 2 * 32 + 8);
    double cx = (e.left + e.right) / 2, cy = (e.top + e.bottom) / 2;
    tagPOINT end = knob->pointerEnd(value);
    double fx = cx + (end.x - cx) * 0.75, fy = cy + (end.y - cy) * 0.75;
    return {knob->m_rect.left - 2 + int(fx / 2), knob->m_rect.top - 2 + int(fy / 2)};
  }
  static bool redAt(const edtest::Shot& shot, tagPOINT p) {
    uint32_t c = shot.at(p.x, p.y);
    return edtest::red(c) > 180 && edtest::green(c) < 80 && edtest::blue(c) < 80;
  }
  // Panel coordinates count down from the top, window coordinates up from the bottom. The half
  // puts the point in the middle of the pixel: (20, 47) becomes (20.5, 292.5).
  static vx::Point at(int x, int y) { return {x + 0.5, kH - y - 0.5}; }
  void click(int x, int y) {
    vx::synth::click(window.get(), at(x, y));
    settle();
  }
  // held marks a Move made with the button down, as in a drag; without it the move is a hover.
  void mouse(MouseAction a, int x, int y, bool held = false) {
    vx::synth::mouse(window.get(), a, at(x, y), vx::MouseButton::Left, 0, held);
    settle();
  }
  // The pointer in the view's client coordinates.
  POINT pointerInView() {
    vx::Point s = vx::synth::pointerLocation();
    // Screen positions count up from the bottom here, while ScreenToClient expects them from the
    // top.
    POINT p{int(s.x), int(mainScreenHeight() - s.y)};
    ScreenToClient(view.get(), &p);
    return p;
  }
  void saveShot(const edtest::Shot& shot, const char* name) {
    std::string path = vxtest::testRoot() + "/" + name;
    EXPECT_TRUE(shot.writePNG(path));
    // The extra copy goes to a folder chosen through the environment, and a failure to write it
    // does not fail the test.
    if (const char* dir = getenv("VX_EDITOR_SHOTS")) shot.writePNG(std::string(dir) + "/" + name);
  }

  vx::Ref<vx::Window> window;
  vx::Ref<edtest::PanelView> view;
  // Plain pointers to widgets that build() hands to the panel; they are null before that.
  CToggleButton* toggle = nullptr;
  CRoteryV* knob = nullptr;
  CLCD* number = nullptr;
  CLCD* list = nullptr;
  CLCD* empty = nullptr;
  CLEDMatrix* matrix = nullptr;
  // Paired with texts by index: value 20 is "tri" at index 1, and picking index 4 reports 50.
  int values[6] = {10, 20, 30, 40, 50, 60};
  const char* texts[6] = {"sine", "tri", "pulse", "saw", "rnd", "smooth"};
};

TEST_F(Panel_Screen, ShowsTheBackBufferWithEveryWidget) {
  edtest::Shot shot = edtest::grabView(view.get());
  ASSERT_EQ(shot.width, kW);
  ASSERT_EQ(shot.height, kH);
  saveShot(shot, "panel.png");
  CDIB* back = view->panel.m_pBackDIB;
  const CLEDMatrix& m = *matrix;
  tagRECT cell = m.cellRect(17);
  struct {
    const char* what;
    int x, y;
  } points[] = {{"bare panel", 200, 200}, {"push face", 20, 47},
                {"toggle face", 70, 47},  {"lit LED", 14, 76},
                {"dark LED", 44, 76},     {"knob body", 216, 48},
                {"LCD centre", 380, 47},  {"matrix cell", cell.left + 3, cell.top + 3}};
  for (auto& p : points) {
    SCOPED_TRACE(p.what);
    // Back buffer pixels have an empty top byte, while grabbed ones are opaque, so the alpha is
    // added before comparing.
    EXPECT_EQ(shot.at(p.x, p.y), back->getPixel(p.x, p.y) | 0xFF000000u);
  }
  // This LCD has no text, so its centre shows the plain background shade.
  EXPECT_EQ(shot.at(380, 47), CalcColor(kGlow, 44) | 0xFF000000u);
  EXPECT_EQ(shot.at(cell.left + 3, cell.top + 3), 0xFF00C000u);
  EXPECT_NE(shot.at(14, 76), shot.at(44, 76));  // lit and dark lamps differ
  EXPECT_TRUE(redAt(shot, pointerPixel(0)));    // value 0: to the lower left
  EXPECT_FALSE(redAt(shot, pointerPixel(127)));
}

TEST_F(Panel_Screen, ClicksAndDragsReachTheWidgets) {
  click(20, 47);  // plain push button: posted
  // This button posts its report, so it arrives only once messages are pumped. The toggle below
  // has already reported when click() returns.
  ASSERT_TRUE(vxtest::pumpUntil([&] { return !view->log.empty(); }));
  EXPECT_EQ(view->take(), (std::vector<Sent>{{G, 1300, 0}}));
  click(70, 47);
  EXPECT_EQ(view->take(), (std::vector<Sent>{{G, 1058, 1}}));
  EXPECT_EQ(toggle->m_bOn, 1);
  click(110, 76);  // steps the LED group
  ASSERT_TRUE(vxtest::pumpUntil([&] { return !view->log.empty(); }));
  EXPECT_EQ(view->take(), (std::vector<Sent>{{G, 1200, 20}}));
  click(82, 75);  // the caption of the third LED
  ASSERT_TRUE(vxtest::pumpUntil([&] { return !view->log.empty(); }));
  EXPECT_EQ(view->take(), (std::vector<Sent>{{G, 1200, 30}}));
  click(270, 45);
  // The value packs the click position, y in the high word and x in the low word.
  EXPECT_EQ(view->take(), (std::vector<Sent>{{G, 1301, 45 * 65536 + 270}}));
  click(305, 72);  // spin up: the LCD steps
  EXPECT_EQ(view->take(), (std::vector<Sent>{{G, 1009, 1}}));

  mouse(MouseAction::Press, 216, 56);
  // Dragging 64 pixels up takes the knob from 0 to 63, which reads as 14.60 msec.
  mouse(MouseAction::Move, 216, 56 - 64, true);
  repaint();
  const CDisplayArea& bubble = *view->panel.m_pBubble;
  ASSERT_TRUE(bubble.m_bEnabled);
  EXPECT_STREQ(bubble.m_szText, "14.60 msec");
  edtest::Shot during = edtest::grabView(view.get());
  saveShot(during, "panel_bubble.png");
  // The bubble is painted on the screen only, so the back buffer still has the colour beneath it.
  // Each channel is scaled to 5/8: over the bare panel, red 80 becomes 50.
  uint32_t under = view->panel.m_pBackDIB->getPixel(bubble.m_rect.left + 1, bubble.m_rect.top + 1);
  uint32_t darkened = 0xFF000000u | (edtest::red(under) * 5 / 8) | (edtest::green(under) * 5 / 8) << 8 |
                      (edtest::blue(under) * 5 / 8) << 16;
  EXPECT_EQ(during.at(bubble.m_rect.left + 1, bubble.m_rect.top + 1), darkened);
  EXPECT_EQ(during.at(bubble.m_rect.left, bubble.m_rect.top), under | 0xFF000000u);  // a rounded corner
  mouse(MouseAction::Move, 216, 56 - 300, true);  // beyond the view: the drag still follows
  mouse(MouseAction::Release, 216, 56 - 300);
  // Two moves give two reports. The second stops at 127 however far the pointer goes, and the
  // release adds none.
  EXPECT_EQ(view->take(), (std::vector<Sent>{{G, 1052, 63}, {G, 1052, 127}}));
  EXPECT_EQ(knob->m_nValue, 127);
  repaint();
  edtest::Shot shot = edtest::grabView(view.get());
  EXPECT_TRUE(redAt(shot, pointerPixel(127)));  // now to the lower right
  EXPECT_FALSE(redAt(shot, pointerPixel(0)));
  saveShot(shot, "panel_after_clicks.png");
}

TEST_F(Panel_Screen, SliderAndListPopupsOpenUnderThePointer) {
  view->panel.m_nSliderType = 1;
  knob->setValue(64);
  mouse(MouseAction::Press, 216, 56);
  ASSERT_EQ(view->panel.m_pPopup, &g_VolSubWin);
  const tagRECT s = g_VolSubWin.m_rect;
  // The knob's right edge, 200 + 32.
  EXPECT_EQ(s.left, 232);
  EXPECT_EQ(s.top, 0);  // 40 - 60 starts at the top
  POINT p = pointerInView();
  EXPECT_NEAR(p.x, s.right - 2, 1);
  // The pointer is moved to the current level. Value 64 lies 63 steps below the top of a 150-pixel
  // slider: 150 * 63 / 127 = 74.
  EXPECT_NEAR(p.y, s.top + 150 * 63 / 127, 1);
  // The warp's own motion is queued by now (the pointer query was a round trip): let it arrive before the
  // drag, or a late one would move the slider back after it.
  repaint();
  mouse(MouseAction::Move, 240, s.top + 50, true);
  mouse(MouseAction::Move, 240, s.top + 75, true);
  mouse(MouseAction::Release, 240, s.top + 75);
  std::vector<Sent> sent = view->take();
  ASSERT_FALSE(sent.empty());
  // Only the last report is fixed, as each move may send one. Halfway down gives 127 * 75 / 150 =
  // 63 in whole numbers.
  EXPECT_EQ(sent.back(), (Sent{G, 1052, 127 * 75 / 150}));
  repaint();
  edtest::Shot shot = edtest::grabView(view.get());
  saveShot(shot, "panel_slider.png");
  EXPECT_EQ(shot.at(s.left + 2, s.top + 10), 0xFF3C3C3Cu);    // above the level
  EXPECT_EQ(shot.at(s.left + 2, s.bottom - 5), 0xFFC8C8C8u);  // below it
  mouse(MouseAction::Press, 400, 200);                        // outside: closes it
  mouse(MouseAction::Release, 400, 200);
  EXPECT_EQ(view->panel.m_pPopup, nullptr);

  list->setValue(20);
  click(270, 106);
  ASSERT_EQ(view->panel.m_pPopup, &g_LCDSubWin);
  repaint();  // the pointer warp's own motion arrives first, over the current entry
  CLCDSubWin& l = g_LCDSubWin;
  tagRECT current = l.getItemRect(1);
  // Opening the list moves the pointer to the middle of the entry for the current value, here
  // index 1.
  p = pointerInView();
  EXPECT_NEAR(p.x, (current.left + current.right) / 2, 1);
  EXPECT_NEAR(p.y, (current.top + current.bottom) / 2, 1);
  tagRECT pick = l.getItemRect(4);
  // The real pointer goes there too, so no motion from where the warp left it can follow.
  POINT target{pick.left + 3, pick.top + 3};
  ClientToScreen(view.get(), &target);
  SetCursorPos(target.x, target.y);
  repaint();
  mouse(MouseAction::Move, pick.left + 3, pick.top + 3);
  EXPECT_EQ(l.m_nHover, 4);
  repaint();
  shot = edtest::grabView(view.get());
  saveShot(shot, "panel_list.png");
  EXPECT_EQ(shot.at(pick.left + 2, pick.top + 2), 0xFFC8C8C8u);  // the hovered box
  tagRECT other = l.getItemRect(0);
  EXPECT_EQ(shot.at(other.left + 2, other.top + 2), 0xFFFFFFFFu);
  click(pick.left + 3, pick.top + 3);
  EXPECT_EQ(view->take(), (std::vector<Sent>{{G, 1087, 50}}));
  EXPECT_EQ(view->panel.m_pPopup, nullptr);
}

}  // namespace
