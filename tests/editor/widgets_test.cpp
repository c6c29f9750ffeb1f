// The widgets without a display: what they draw into the back buffer, what they send, and where their
// popups open.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "editor/CLCD.h"
#include "editor/CLCDSubWin.h"
#include "editor/CLEDMatrix.h"
#include "editor/CLabel.h"
#include "editor/CRoteryV.h"
#include "editor/CSpin.h"
#include "editor/CSynthWin.h"
#include "editor/CVolSubWin.h"
#include "editor/wheelinput.h"
#include "platform/graphics/image.h"
#include "tests/editor/support/editor_support.h"
#include "tests/editor/support/panel_view.h"
#include "tests/support/test_env.h"
#include "windowing/drawgui.h"

namespace {

using edtest::blue;
using edtest::green;
using edtest::red;
using edtest::Sent;
// Drives widgets with synthetic mouse messages and checks three things: their state, the pixels of
// the panel's back buffer, and the messages logged by the recording handle. A test adds its
// widgets, calls drawAll, then presses, moves or turns the wheel at panel coordinates. Taking the
// log empties it, so each check sees just the messages since the last one. The popups are global
// objects shared by all widgets, so a test reads them only after checking that the panel has
// opened the one it expects.
constexpr int G = WM_USER_GUIPARTS;

// Builders that fix the colours and the 0..127 range, so that a test states only what it is about.
// Each adds the widget to the panel and returns it.
class Widgets : public edtest::PanelTest {
 protected:
  CRoteryV* knob(int id, int x, int y, int value, int size = 16) {
    return add(new CRoteryV(view.get(), id, x, y, size, size, 127, value, "K", 0, size + 1, size, 6, 0x505050,
                            0xFFFFFF, 0x303030));
  }
  CLCD* lcd(int id, int x, int y, int w, int h, int click, int display) {
    return add(new CLCD(view.get(), id, x, y, w, h, "", 0x505050, 0xB9D200, click, display));
  }
  // Reddest pixel of the back buffer near (x, y): the pointer is 2 pixels wide after halving.
  bool redNear(int x, int y) {
    // Looks at a 3 x 3 block, so an endpoint rounded one pixel off still hits the pointer. The
    // limits keep greys out: 0x505050 has red 80, and white fails on green and blue.
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        uint32_t p = panel.m_pBackDIB->getPixel(x + dx, y + dy);
        if (red(p) > 150 && green(p) < 90 && blue(p) < 90) return true;
      }
    return false;
  }
  // Each value is its index plus 5, so a test can tell a sent value from a list index: entry 2
  // sends 7, entry 6 sends 11.
  int values[16] = {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  char* texts[16] = {};
};

// The pointer sweeps one and a half pi, at value * 1.5 / 127 + 0.75 in units of pi. As y grows
// downwards, 0 points to the lower left, 127 to the lower right, and 63 (about 1.494) almost
// straight up.
TEST_F(Widgets, KnobPointerEndsWhereTheValueSays) {
  struct {
    int value;
    double angle;  // in units of pi
  } cases[] = {{0, 0.75}, {127, 2.25}, {63, 63 * 1.5 / 127 + 0.75}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.value);
    panel.init(view.get(), 466, 340, 0x505050, 100, nullptr);
    CRoteryV* k = knob(1010, 100, 100, c.value, 32);
    panel.drawAll();
    // The face is drawn at twice the knob's size with 8 pixels to spare: 72 for a 32-pixel knob.
    // Halved, that is 36, or 2 pixels beyond the knob on each side, hence the - 2 in onPanel.
    int W = 2 * 32 + 8;
    tagRECT e = CRoteryV::bodyRect(W, W);
    // The divisions are done in integers before the result becomes a double, so odd sums lose
    // their half. Adding 0.5 before the cast below then rounds the endpoint to the nearest pixel.
    double cx = (e.left + e.right) / 2, cy = (e.top + e.bottom) / 2, R = (e.right - e.left) / 2;
    tagPOINT end = k->pointerEnd(c.value);
    EXPECT_EQ(end.x, (int)(cx + cos(c.angle * M_PI) * 0.8 * R + 0.5));
    EXPECT_EQ(end.y, (int)(cy + sin(c.angle * M_PI) * 0.8 * R + 0.5));
    // Face pixel (x, y) lands at (left - 2 + x / 2, top - 2 + y / 2) on the panel.
    auto onPanel = [&](double fx, double fy) {
      return tagPOINT{100 - 2 + (int)(fx / 2), 100 - 2 + (int)(fy / 2)};
    };
    // Samples at 0.7 of the radius, short of the tip at 0.8, so the point lies on the pointer and
    // not on its edge.
    tagPOINT nearEnd = onPanel(cx + cos(c.angle * M_PI) * 0.7 * R, cy + sin(c.angle * M_PI) * 0.7 * R);
    EXPECT_TRUE(redNear(nearEnd.x, nearEnd.y));
    double other = c.angle + 0.5;  // a quarter turn away: the knob body, not the pointer
    tagPOINT away = onPanel(cx + cos(other * M_PI) * 0.7 * R, cy + sin(other * M_PI) * 0.7 * R);
    EXPECT_FALSE(redNear(away.x, away.y));
  }
}

// The first knob of a size owns the drawn face in m_pCacheDIB; a later knob of that size leaves
// its own cache null and points m_pFace at the first one's. The value plays no part in the
// sharing: 0 and 64 use the same face.
TEST_F(Widgets, KnobsOfOneSizeShareOneFace) {
  CRoteryV* a = knob(1010, 100, 100, 0);
  CRoteryV* b = knob(1011, 150, 100, 64);
  CRoteryV* c = knob(1012, 200, 100, 64, 20);
  panel.drawAll();
  EXPECT_NE(a->m_pCacheDIB, nullptr);
  EXPECT_EQ(b->m_pCacheDIB, nullptr);
  EXPECT_EQ(b->m_pFace, a->m_pCacheDIB);
  EXPECT_NE(c->m_pCacheDIB, nullptr);  // another size, a face of its own
  b->setValue(500);                    // clamped, no message
  EXPECT_EQ(b->m_nValue, 127);
  EXPECT_TRUE(view->take().empty());
}

TEST_F(Widgets, SliderOpensOnTheValueIgnoresTheWarpMoveAndFollowsThePointer) {
  panel.m_nSliderType = 1;
  CRoteryV* k = knob(1020, 100, 100, 64);
  panel.drawAll();
  press(105, 105);
  CVolSubWin& s = g_VolSubWin;
  ASSERT_EQ(panel.m_pPopup, &s);
  // The popup starts at the knob's right edge, 100 + 16.
  EXPECT_EQ(s.m_rect.left, 116);
  EXPECT_EQ(s.m_rect.top, 40);
  EXPECT_EQ(s.m_rect.right - s.m_rect.left, 18);
  EXPECT_EQ(s.m_rect.bottom - s.m_rect.top, 150);
  EXPECT_EQ(s.m_nID, 1020);
  EXPECT_TRUE(s.m_bSkipMove);
  move(120, 40);  // the move the warp causes: ignored
  EXPECT_TRUE(view->take().empty());
  struct {
    int y, value;
    bool sent;
  } moves[] = {
      {40 + 75, 63, true}, {40 + 75, 63, false}, {10, 127, true}, {400, 0, true}, {40 + 150, 0, false}};
  for (auto& m : moves) {
    SCOPED_TRACE(m.y);
    move(120, m.y);
    EXPECT_EQ(k->m_nValue, m.value);
    std::vector<Sent> expected;
    if (m.sent) expected.push_back({G, 1020, m.value});
    EXPECT_EQ(view->take(), expected);
  }
}

TEST_F(Widgets, WheelOnTheSliderStepsTenAndAlwaysTellsTheOwner) {
  panel.m_nSliderType = 1;
  CRoteryV* k = knob(1020, 100, 100, 64);
  panel.drawAll();
  press(105, 105);
  release(105, 105);
  struct {
    float delta;
    int value;
  } turns[] = {{1, 74}, {-2, 54}, {100, 127}, {1, 127}, {-100, 0}};
  for (auto& t : turns) {
    SCOPED_TRACE(t.delta);
    EXPECT_EQ(panel.processMouseMessage(WM_MOUSEWHEEL, WheelLParam(t.delta)), 1);
    EXPECT_EQ(k->m_nValue, t.value);
    EXPECT_EQ(view->take(), (std::vector<Sent>{{G, 1020, t.value}}));
  }
}

// The turn travels in the signed high word, so it is held at 32767 either way: 27 notches give
// 32400, which fits, while 28 would give 33600 and read back as negative. NaN becomes 0, and the
// low word stays empty.
TEST(Wheel_LParam, ScalesByTwelveHundredAndHoldsTheSignOfFastTurns) {
  struct {
    float delta;
    int high;
  } cases[] = {{1, 1200},   {-1, -1200},   {0.5f, 600},     {27, 32400},
               {28, 32767}, {1000, 32767}, {-1000, -32767}, {NAN, 0}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.delta);
    LPARAM lp = WheelLParam(c.delta);
    EXPECT_EQ(mouseY(lp), c.high);
    EXPECT_EQ(lp & 0xFFFF, 0u);
  }
}

TEST_F(Widgets, LCDFaceGlowsBrightestInTheMiddle) {
  CLCD* l = lcd(1009, 50, 50, 40, 14, CLCD::kClickReport, CLCD::kShowText);
  panel.drawAll();
  // The glow is 60 * 0.97^d, with d the root of dx * dx + dy * dy + 100. At the centre d is 10,
  // giving 44.2, cut to 44; at the corner d is about 23.4, giving 29.
  EXPECT_EQ(CLCD::glowPercent(40, 14, 20, 7), 44);  // d = 10 at the centre
  uint32_t centre = l->m_dibFace.getPixel(20, 7);
  EXPECT_EQ(centre, CalcColor(0xB9D200, 44) | 0xFF000000u);
  EXPECT_EQ(panel.m_pBackDIB->getPixel(70, 57), centre);  // an empty text leaves the face as it is
  uint32_t corner = l->m_dibFace.getPixel(0, 0);
  EXPECT_LT(green(corner), green(centre));
  EXPECT_EQ(CLCD::glowPercent(40, 14, 0, 0), (int)(60 * pow(0.97, sqrt(400 + 49 + 100))));
}

TEST_F(Widgets, ListPopupIsPushedBackInsideTheView) {
  for (int i = 0; i < 16; ++i) texts[i] = const_cast<char*>("abc");
  struct {
    int x, y, rows;
    int left, top;  // expected; -1: beside the LCD
  } cases[] = {
      {100, 150, 5, 140, -1},
      {430, 150, 5, -1, -1},
      {100, 2, 16, 140, 0},
      {100, 330, 16, 140, -1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    panel.init(view.get(), 466, 340, 0x505050, 100, nullptr);
    CLCD* l = lcd(1087, c.x, c.y, 40, 8, CLCD::kClickList, CLCD::kShowTextList);
    l->setValsAndTexts(values, texts, 16, c.rows);
    panel.drawAll();
    press(c.x + 2, c.y + 2);
    ASSERT_EQ(panel.m_pPopup, &g_LCDSubWin);
    const tagRECT& r = g_LCDSubWin.m_rect;
    int W = r.right - r.left, H = r.bottom - r.top;
    // Each column holds the three letters plus one spare character, 33 pixels in all. Sixteen
    // entries in 5 rows need 4 columns, so W is 4 * 33 + 7 = 139; in 16 rows one column is enough
    // and W is 40.
    EXPECT_EQ(W, g_LCDSubWin.m_nCols * (int)(4 * 0.5 * 15 * 1.1) + 7);
    EXPECT_EQ(H, c.rows * 16 + 7);
    // From x = 430 the popup would start at 470, outside the view, so its right edge is set to 466
    // instead.
    EXPECT_EQ(r.left, c.left >= 0 ? c.left : 466 - W);
    // Centred on the LCD, which is 8 high. At y = 330 with 16 rows H is 263, so the centred top of
    // 203 gives way to 340 - 263 = 77; at y = 2 the top would be negative and becomes 0.
    int top = std::max(0, c.y + 4 - H / 2);
    EXPECT_EQ(r.top, c.top >= 0 ? c.top : std::min(top, 340 - H));
    EXPECT_LE(r.right, 466);
    EXPECT_LE(r.bottom, 340);
    rightPress(0, 0);
  }
}

TEST_F(Widgets, ListPopupIsColumnMajorAndAPressPicks) {
  for (int i = 0; i < 16; ++i) texts[i] = const_cast<char*>("entry");
  CLCD* l = lcd(1087, 100, 150, 40, 8, CLCD::kClickList, CLCD::kShowTextList);
  l->setValsAndTexts(values, texts, 16, 5);
  // Takes a value, not an index: 7 is entry 2, which is why the popup opens with entry 2 hovered.
  l->setValue(7);
  panel.drawAll();
  press(102, 152);
  CLCDSubWin& s = g_LCDSubWin;
  ASSERT_EQ(panel.m_pPopup, &s);
  EXPECT_EQ(s.m_nCols, 4);
  EXPECT_EQ(s.m_nHover, 2);
  // Entries run down a column first. With 5 rows, entry 6 is column 1, row 1: one item width and
  // one item height in from the 2-pixel margin.
  tagRECT six = s.getItemRect(6);
  EXPECT_EQ(six.left, s.m_rect.left + 2 + s.m_nItemW);
  EXPECT_EQ(six.top, s.m_rect.top + 2 + s.m_nItemH);
  EXPECT_EQ(s.getItemFromPt(six.left, six.top), 6);
  EXPECT_EQ(s.getItemFromPt(s.m_rect.left + 1, six.top), -1);
  release(102, 152);  // the release does nothing: the list stays open
  EXPECT_EQ(panel.m_pPopup, &s);
  move(six.left + 1, six.top + 1);
  EXPECT_EQ(s.m_nHover, 6);
  // Four columns of 5 give 20 boxes for 16 entries, so boxes 16 to 19 are empty and must not be
  // hovered or picked.
  tagRECT last = s.getItemRect(19);  // a box past the end of the list
  move(last.left + 1, last.top + 1);
  EXPECT_EQ(s.m_nHover, -1);
  press(last.left + 1, last.top + 1);  // beside the entries: closes without a pick
  EXPECT_EQ(panel.m_pPopup, nullptr);
  EXPECT_TRUE(view->take().empty());

  press(102, 152);
  tagRECT two = s.getItemRect(2);
  press(two.left + 1, two.top + 1);  // the current entry again: still sent
  EXPECT_EQ(view->take(), (std::vector<Sent>{{G, 1087, 7}}));
  press(102, 152);
  // The rectangle from the first opening still fits, because the same LCD opens its list at the
  // same place.
  move(six.left + 1, six.top + 1);
  press(six.left + 1, six.top + 1);
  EXPECT_EQ(view->take(), (std::vector<Sent>{{G, 1087, 11}}));
  EXPECT_EQ(l->m_nIndex, 6);
  EXPECT_EQ(panel.m_pPopup, nullptr);
}

// Stepping by incIndex or decIndex reports the new value, while setValue changes the widget
// silently. The list holds just 5, 6 and 7, so a step up from 7 comes round to 5 and a step down
// returns to 7.
TEST_F(Widgets, IncIndexWrapsListsAndStopsNumbersAtTheirEnds) {
  CLCD* list = lcd(1033, 10, 10, 40, 8, CLCD::kClickList, CLCD::kShowTextList);
  list->setValsAndTexts(values, texts, 3, 3);
  CLCD* number = lcd(1009, 10, 30, 40, 8, CLCD::kClickSlider, CLCD::kShowNumber);
  // Starts at 11, one below the maximum, so the first step reaches 12 and the second has nowhere
  // to go. The single message expected covers both steps.
  number->setNumericRange(-12, 12, 11, "%.2d");
  panel.drawAll();
  list->setValue(7);
  list->incIndex();
  EXPECT_EQ(view->take(), (std::vector<Sent>{{G, 1033, 5}}));  // wrapped to entry 0
  list->decIndex();
  EXPECT_EQ(view->take(), (std::vector<Sent>{{G, 1033, 7}}));
  list->setValue(99);  // not in the list: unchanged
  EXPECT_EQ(list->m_nIndex, 2);
  number->incIndex();
  number->incIndex();  // at the maximum: nothing
  EXPECT_EQ(view->take(), (std::vector<Sent>{{G, 1009, 12}}));
  number->setVol(12);  // a user edit sends even when unchanged
  EXPECT_EQ(view->take(), (std::vector<Sent>{{G, 1009, 12}}));
}

// A spin linked to an LCD passes its steps on, and the message carries the LCD's id 1033, not the
// spin's 2033. An unlinked spin counts within its own range and reports under its own id.
TEST_F(Widgets, SpinStepsItsLCDOrItsOwnClampedNumber) {
  CLCD* l = lcd(1033, 10, 10, 40, 8, CLCD::kClickList, CLCD::kShowTextList);
  l->setValsAndTexts(values, texts, 3, 3);
  CSpin* linked =
      add(new CSpin(view.get(), 2033, 60, 10, 8, 12, "", 1, 0, 0, 0, 0, 0x505050, 0xFFFFFF, 0x707070));
  linked->setLCD(l);
  CSpin* own =
      add(new CSpin(view.get(), 2040, 80, 10, 8, 12, "", 1, 0, 0, 0, 0, 0x505050, 0xFFFFFF, 0x707070));
  own->setRange(0, 3, 3);
  panel.drawAll();
  struct {
    int x, y;
    std::vector<Sent> sent;
    int pressedHalf;
  } presses[] = {
      {62, 11, {{G, 1033, 6}}, 1},  // upper half: the LCD steps and reports
      {62, 21, {{G, 1033, 5}}, 2},
      {62, 21, {{G, 1033, 7}}, 2},  // wraps backwards
      {82, 11, {}, 1},              // at its maximum: drawn pressed, nothing sent
      {82, 21, {{G, 2040, 2}}, 2},
  };
  for (auto& p : presses) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    press(p.x, p.y);
    EXPECT_EQ(view->take(), p.sent);
    CSpin* s = p.x < 70 ? linked : own;
    EXPECT_EQ(s->m_nPressedHalf, p.pressedHalf);
    release(p.x, p.y);
    EXPECT_EQ(s->m_nPressedHalf, 0);
  }
}

TEST_F(Widgets, ClickReportingLCDSendsTheClickPoint) {
  lcd(1300, 5, 295, 40, 14, CLCD::kClickReport, CLCD::kShowText);
  panel.drawAll();
  press(10, 300);
  // The value packs the point as y * 65536 + x in panel coordinates; measured from the LCD's own
  // corner it would be (5, 5).
  EXPECT_EQ(view->take(), (std::vector<Sent>{{G, 1300, 300 * 65536 + 10}}));
}

TEST_F(Widgets, LabelTextIsCutAtFortyNineBytesOnACharacterBoundary) {
  CLabel* l = add(new CLabel(view.get(), 0, 10, 10, 100, 10, "x", 0x505050, 0xFFFFFF, 0));
  std::string ascii(60, 'a');
  std::string accents = std::string(48, 'a') + "\xC3\xA9" + "tail";  // the e-acute spans bytes 49 and 50
  std::string wide = std::string(47, 'a') + "\xE2\x82\xAC" + "z";    // the euro sign spans bytes 48..50
  struct {
    // A character that would cross the 49-byte limit is dropped whole, so the label never ends in
    // half a UTF-8 sequence: 48 letters plus a two-byte character keep 48 bytes, and 47 plus a
    // three-byte one keep 47.
    std::string in, out;
  } cases[] = {{ascii, std::string(49, 'a')},
               {accents, std::string(48, 'a')},
               {wide, std::string(47, 'a')},
               {"short", "short"}};
  for (auto& c : cases) {
    l->setText(c.in.c_str());
    EXPECT_EQ(std::string(l->m_szLabel), c.out);
  }
  // Null leaves the label as it was.
  l->setText(nullptr);
  EXPECT_STREQ(l->m_szLabel, "short");
}

TEST_F(Widgets, LEDMatrixCellsFillRowByRow) {
  CLEDMatrix* m = add(new CLEDMatrix(view.get(), 0, 100, 200, 128, 16, 16, 2, "", 0x505050, 0xFFFFFF));
  panel.drawAll();
  // With 16 cells of 8 pixels to a row, cell 17 is row 1, column 1: 100 + 8 across and 200 + 8
  // down.
  tagRECT c17 = m->cellRect(17);
  EXPECT_EQ(c17.left, 108);
  EXPECT_EQ(c17.top, 208);
  EXPECT_EQ(c17.right - c17.left, 8);
  // setColors gets no length, so the array needs an entry for each of the 16 * 2 cells.
  std::vector<int> colours(32, 0);
  colours[17] = 0x0000FF;
  // The new colours reach the back buffer at once, with no further drawAll. Red is the low byte,
  // so 0x0000FF shows as red.
  m->setColors(colours.data());
  EXPECT_EQ(panel.m_pBackDIB->getPixel(111, 211), 0xFF0000FFu);
  EXPECT_EQ(panel.m_pBackDIB->getPixel(103, 211), 0xFF000000u);  // cell 16 stays black
  // The point lies inside the matrix, yet the hit test says no: the matrix takes no mouse input.
  EXPECT_FALSE(m->PtInRt(111, 211));
}

TEST_F(Widgets, ImageListShowsThePictureInkInGlowAndInItsPopup) {
  std::string folder = vxtest::makeTempDir("pictures");
  edtest::Shot ink, paper;
  ink.width = paper.width = ink.height = paper.height = 8;
  // The alpha byte is left at 0, as writePNG stores only the three colours.
  ink.pixels.assign(64, 0x000000);
  paper.pixels.assign(64, 0xFFFFFF);
  ASSERT_TRUE(ink.writePNG(folder + "/W_downsaw.png"));
  ASSERT_TRUE(paper.writePNG(folder + "/W_triangle.png"));
  vx::setResourceFolder(folder);
  int ids[2] = {151, 149}, vals[2] = {0, 1};
  CLCD* l = lcd(1047, 50, 50, 20, 10, CLCD::kClickList, CLCD::kShowImageList);
  l->setValsAndBmp(vals, ids, 2, 2);
  panel.drawAll();
  // The picture fills {2, 3} to {16, 7} of the face: an even width and height.
  EXPECT_EQ(panel.m_pBackDIB->getPixel(50 + 5, 50 + 4), 0xB9D200u | 0xFF000000u);
  // Column 17 is just right of the picture, so the bare face must show there.
  EXPECT_EQ(panel.m_pBackDIB->getPixel(50 + 17, 50 + 4), l->m_dibFace.getPixel(17, 4));
  l->setValue(1);  // the all-white picture: only the face
  EXPECT_EQ(panel.m_pBackDIB->getPixel(50 + 5, 50 + 4), l->m_dibFace.getPixel(5, 4));

  // The flag is global: it is 0 only while the press opens the popup, and is set back at once so
  // that later tests find it at 1.
  g_bTransparencyWin = 0;
  press(55, 55);
  g_bTransparencyWin = 1;
  ASSERT_EQ(panel.m_pPopup, &g_LCDSubWin);
  CDIB screen;
  screen.create(466, 340);
  tagRECT all{0, 0, 466, 340};
  // Paints the panel with its open popup into a separate image, through the same call a real view
  // uses to draw itself.
  panel.paint(screen.m_ctx, &all, 0, 0);
  tagRECT first = g_LCDSubWin.getItemRect(0), current = g_LCDSubWin.getItemRect(1);
  EXPECT_EQ(first.right - first.left, 22);  // sized 20 + 7 with the margins, then split into one column
  EXPECT_EQ(screen.getPixel(first.left + 4, first.top + 4), 0xFF000000u);      // ink of another entry: black
  EXPECT_EQ(screen.getPixel(current.left + 4, current.top + 4), 0xFFC8C8C8u);  // hovered, all paper
  vx::setResourceFolder("");
}

}  // namespace
