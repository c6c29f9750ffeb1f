// The widget collection without a display: hit testing, popup routing, the drag law with its bubble,
// LED groups and MIDI-learn clicks, on a real back buffer with a recording window handle.
#include <gtest/gtest.h>

#include "editor/CLED.h"
#include "editor/CLabel.h"
#include "editor/CPushButton.h"
#include "editor/CRoteryV.h"
#include "editor/CSynthWin.h"
#include "editor/CToggleButton.h"
#include "editor/CVolSubWin.h"
#include "tests/editor/support/editor_support.h"
#include "tonekit/util/vxutil.h"
#include "tonekit/vexano.h"
#include "windowing/drawgui.h"
#include "windowing/wincapture.h"

namespace {

using edtest::Sent;
constexpr int G = WM_USER_GUIPARTS;

class Collection_Dispatch : public edtest::PanelTest {
 protected:
  CToggleButton* toggle(int id, int x, int y, int w = 20, int h = 12) {
    return add(new CToggleButton(view.get(), id, x, y, w, h, 0, "T", 0x505050, 0xFFFFFF, 0x707070, 0x90C090));
  }
  CRoteryV* knob(int id, int x, int y, int value = 0) {
    return add(new CRoteryV(view.get(), id, x, y, 16, 16, 127, value, "K", 0, 17, 16, 6, 0x505050, 0xFFFFFF,
                            0x303030));
  }
};

TEST_F(Collection_Dispatch, FirstAddedPartWinsAndLabelsAreNeverHit) {
  add(new CLabel(view.get(), 0, 0, 0, 100, 40, "over everything", 0x505050, 0xFFFFFF, 0));
  toggle(1101, 10, 10);
  toggle(1102, 15, 12);  // overlaps the first
  panel.drawAll();
  struct {
    int x, y, taken;
    std::vector<Sent> sent;
  } cases[] = {
      {17, 15, 1, {{G, 1101, 1}}},  // inside both: the first one added
      {33, 23, 1, {{G, 1102, 1}}},  // only the second
      {10, 10, 1, {{G, 1101, 0}}},  // the corner counts as inside
      {50, 30, 0, {}},              // only the label: nothing takes it
  };
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(press(c.x, c.y), c.taken);
    EXPECT_EQ(view->take(), c.sent);
    release(c.x, c.y);
  }
}

TEST_F(Collection_Dispatch, ClickOutsideOpenPopupClosesItAndIsDispatched) {
  panel.m_nSliderType = 1;
  CRoteryV* k = knob(1010, 100, 100, 64);
  toggle(1101, 300, 200);
  panel.drawAll();

  press(105, 105);
  ASSERT_EQ(panel.m_pPopup, &g_VolSubWin);
  release(105, 105);
  EXPECT_EQ(panel.m_pPopup, &g_VolSubWin);  // the release goes to the slider, which stays open

  EXPECT_EQ(rightPress(305, 205), 1);  // closes it; the toggle under the pointer is left alone
  EXPECT_EQ(panel.m_pPopup, nullptr);
  EXPECT_TRUE(view->take().empty());

  press(105, 105);
  ASSERT_EQ(panel.m_pPopup, &g_VolSubWin);
  release(105, 105);
  EXPECT_EQ(press(305, 205), 1);  // closes it and toggles at once
  EXPECT_EQ(panel.m_pPopup, nullptr);
  EXPECT_EQ(view->take(), (std::vector<Sent>{{G, 1101, 1}}));
  EXPECT_EQ(k->m_nValue, 64);
}

TEST_F(Collection_Dispatch, DragFollowsDistanceFromStartAndSendsEveryMove) {
  panel.m_nSliderType = 0;
  CRoteryV* k = knob(1052, 100, 250);
  panel.drawAll();
  const int startY = 255;
  ASSERT_EQ(press(108, startY), 1);
  EXPECT_EQ(GetCapture(nullptr), view.get());
  EXPECT_TRUE(panel.m_pBubble->m_bEnabled);
  EXPECT_STREQ(panel.m_pBubble->m_szText, "0.05 msec");
  struct {
    int up, value;
  } steps[] = {{1, 0}, {2, 1}, {128, 127}, {200, 127}, {100, 99}, {100, 99}, {-50, 0}};
  for (auto& s : steps) {
    SCOPED_TRACE(s.up);
    EXPECT_EQ(move(500, startY - s.up), 1);  // anywhere on the panel: the drag holds the pointer
    EXPECT_EQ(view->take(), (std::vector<Sent>{{G, 1052, s.value}}));
    EXPECT_EQ(k->m_nValue, s.value);
  }
  char expected[64];
  CSynthWin::convertVal(expected, 1052, 0, nullptr);
  EXPECT_STREQ(panel.m_pBubble->m_szText, expected);
  EXPECT_EQ(release(500, 0), 0);
  EXPECT_EQ(panel.m_pDragPart, nullptr);
  EXPECT_FALSE(panel.m_pBubble->m_bEnabled);
  EXPECT_EQ(GetCapture(nullptr), nullptr);
  EXPECT_EQ(move(500, 0), 0);
  EXPECT_TRUE(view->take().empty());
}

TEST_F(Collection_Dispatch, BubbleHangsCentredUnderTheKnobAndShowsPlainNumbers) {
  panel.m_nSliderType = 0;
  knob(1020, 100, 250, 7);
  panel.drawAll();
  press(108, 255);
  const CDisplayArea& b = *panel.m_pBubble;
  EXPECT_STREQ(b.m_szText, "7");
  EXPECT_EQ(b.m_ptAnchor.x, 108);
  EXPECT_EQ(b.m_ptAnchor.y, 267);
  int w = b.m_rect.right - b.m_rect.left;
  EXPECT_GT(w, 6);
  EXPECT_EQ(b.m_rect.left, 108 - w / 2);
  EXPECT_EQ(b.m_rect.top, 270);
  EXPECT_EQ(b.m_rect.bottom - b.m_rect.top, 18);
  move(108, 255 - 128);
  EXPECT_STREQ(b.m_szText, "127");
  EXPECT_GT(b.m_rect.right - b.m_rect.left, w);  // a longer text, a wider bubble
}

class Collection_LEDGroup : public edtest::PanelTest {
 protected:
  // LEDs 1201..1203 with data 10, 20, 30 and the button 1200 that steps them.
  CPushButton* group(int count, int pair, int lit = 0) {
    for (int i = 0; i < count; ++i)
      leds.push_back(add(new CLED(view.get(), 1201 + i, 10 * (i + 1), 10 + 30 * i, 100, 8, 8, 0, lit == i + 1,
                                  "led", 0, 10, 0, 20, 8, 0x505050, 0xFFFFFF)));
    CPushButton* b =
        add(new CPushButton(view.get(), 1200, 10, 150, 30, 14, "step", 0x505050, 0xFFFFFF, 0x707070));
    b->setLEDGroup(1201, 1200 + count, pair);
    panel.drawAll();
    return b;
  }
  std::vector<int> lit() const {
    std::vector<int> out;
    for (CLED* l : leds) out.push_back(l->m_bOn);
    return out;
  }
  std::vector<CLED*> leds;
};

TEST_F(Collection_LEDGroup, IncrementStepsInIdOrderAndWraps) {
  group(3, 0);
  struct {
    std::vector<int> before, after;
  } cases[] = {
      {{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}}};
  for (auto& c : cases) {
    for (size_t i = 0; i < leds.size(); ++i) leds[i]->m_bOn = c.before[i];
    panel.incrimentLEDGroup(1201, 1203);
    EXPECT_EQ(lit(), c.after);
  }
  panel.incrimentLEDGroup(1203, 1201);  // an upside-down range lights its first id
  EXPECT_EQ(leds[2]->m_bOn, 1);
  EXPECT_EQ(panel.getOnLEDData(1201, 1203), 10);  // the first lit one in id order
}

TEST_F(Collection_LEDGroup, ButtonPressStepsGroupAndPostsTheLitData) {
  CPushButton* b = group(3, 0);
  int steps[] = {10, 20, 30, 10};
  for (int expected : steps) {
    press(20, 155);
    EXPECT_TRUE(b->m_bPressed);
    EXPECT_TRUE(view->take().empty());  // posted, not sent
    EXPECT_EQ(takeWithPosted(), (std::vector<Sent>{{G, 1200, expected}}));
    release(20, 155);
    EXPECT_FALSE(b->m_bPressed);
  }
  b->setValue(99);  // no LED carries it: all go out, nothing is sent
  EXPECT_EQ(lit(), (std::vector<int>{0, 0, 0}));
  EXPECT_TRUE(takeWithPosted().empty());
}

TEST_F(Collection_LEDGroup, PairTogglesOnlyForTwoLEDs) {
  struct {
    int count, litFirst, clickLed;
    std::vector<int> after;
    int posted;
  } cases[] = {
      {2, 0, 2, {0, 1}, 20},  // the unlit one lights
      {2, 1, 1, {0, 1}, 20},  // the lit one hands over to the other
      {2, 2, 2, {1, 0}, 10},
      {3, 1, 1, {1, 0, 0}, 10},  // with three the flag does not count: a plain choice
  };
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " LEDs, lit " << c.litFirst << ", click " << c.clickLed);
    panel.init(view.get(), 466, 340, 0x505050, 100, nullptr);
    leds.clear();
    group(c.count, 1, c.litFirst);
    CLED* target = leds[c.clickLed - 1];
    press(target->m_rect.right + 12, target->m_rect.top + 2);  // on its caption
    release(target->m_rect.right + 12, target->m_rect.top + 2);
    EXPECT_EQ(lit(), c.after);
    EXPECT_EQ(takeWithPosted(), (std::vector<Sent>{{G, 1200, c.posted}}));
  }
}

TEST_F(Collection_Dispatch, MidiLearnRecordsAssignableControlsAndEndPartsEndIt) {
  CVexanotron engine;
  panel.init(view.get(), 466, 340, 0x505050, 100, &engine);
  panel.m_nSliderType = 0;
  knob(1043, 100, 100);
  toggle(1094, 200, 100);  // an end part
  toggle(1300, 400, 100);  // no parameter at all
  panel.drawAll();
  engine.m_bMidiLearning = 1;
  engine.m_nMidiLearnParamID = -1;

  press(405, 105);
  release(405, 105);
  EXPECT_EQ(engine.m_nMidiLearnParamID, -1);  // not a parameter: target unchanged, the click acts
  EXPECT_EQ(view->take(), (std::vector<Sent>{{G, 1300, 1}}));

  press(108, 105);
  EXPECT_EQ(engine.m_nMidiLearnParamID, 43);
  EXPECT_EQ(panel.m_pDragPart, panel.getGui(1043));  // and the knob turns as well
  release(108, 105);

  press(205, 105);
  EXPECT_EQ(engine.m_bMidiLearning, 0);
  EXPECT_EQ(engine.m_nMidiLearnParamID, -1);
  EXPECT_TRUE(view->take().empty());  // the click went no further
}

TEST_F(Collection_Dispatch, ScratchOnlyGrowsAndChangedHandleReachesEveryPart) {
  CDIB* a = panel.getTempDIB(10, 40);
  EXPECT_EQ(panel.getTempDIB(5, 5), a);
  CDIB* b = panel.getTempDIB(30, 20);
  EXPECT_EQ(b->m_nWidth, 30);
  EXPECT_EQ(b->m_nHeight, 40);

  CToggleButton* t = toggle(1101, 10, 10);
  panel.m_nSliderType = 1;
  knob(1010, 100, 100);
  press(105, 105);
  ASSERT_EQ(panel.m_pPopup, &g_VolSubWin);
  panel.changeWindowHandle(nullptr);
  EXPECT_EQ(t->m_hWnd, nullptr);
  EXPECT_EQ(g_VolSubWin.m_hWnd, nullptr);  // the open popup no longer points at the old view
  rightPress(0, 0);
  press(15, 15);  // the value still changes, nothing is sent or drawn
  EXPECT_EQ(t->m_bOn, 1);
  EXPECT_TRUE(view->take().empty());
}

TEST_F(Collection_Dispatch, SliderTypeComesFromTheSettingAndInitForgetsIt) {
  panel.changedSliderType();
  EXPECT_EQ(panel.m_nSliderType, 1);  // the default: knobs open the value slider
  setIniInt("slidertype", 0);
  panel.changedSliderType();
  EXPECT_EQ(panel.m_nSliderType, 0);
  setIniInt("slidertype", 1);
  panel.changedSliderType();
  panel.init(view.get(), 466, 340, 0x505050, 100, nullptr);
  EXPECT_EQ(panel.m_nSliderType, 0);  // until the panel asks again
  EXPECT_TRUE(panel.m_parts.empty());
}

TEST_F(Collection_Dispatch, ShrinkingBubbleRepaintsThePanelUnderItsOldArea) {
  panel.m_nSliderType = 0;
  knob(1020, 100, 250, 100);
  panel.drawAll();
  CDIB screen;
  screen.create(466, 340);
  auto paintDirty = [&](tagRECT dirty) {
    fillBox(screen.m_ctx, 0, 0, 466, 340, 0xFF00FF);  // a colour the panel never has
    panel.paint(screen.m_ctx, &dirty, dirty.left, dirty.top);
    screen.m_ctx->flush();
  };
  press(108, 255);
  move(108, 255 - 128 * 27 / 127);  // 127: a three-digit text
  tagRECT wide = panel.m_pBubble->m_rect;
  paintDirty(wide);
  EXPECT_NE(screen.getPixel(wide.left + 1, wide.top + 1), 0xFFFF00FFu);
  move(108, 255 + 128 * 96 / 127);  // 4: a one-digit text, a narrower bubble
  tagRECT narrow = panel.m_pBubble->m_rect;
  ASSERT_LT(narrow.right - narrow.left, wide.right - wide.left);
  paintDirty(narrow);
  // Outside the dirty area, where the wide bubble was: the panel itself, not the old bubble or nothing.
  EXPECT_EQ(screen.getPixel(wide.left + 1, wide.top + 1),
            panel.m_pBackDIB->getPixel(wide.left + 1, wide.top + 1));
  EXPECT_EQ(screen.getPixel(5, 5), panel.m_pBackDIB->getPixel(5, 5));
  release(108, 0);
}

TEST_F(Collection_Dispatch, PressedButtonPopsUpWhenThePointerLeavesIt) {
  CPushButton* b = add(new CPushButton(view.get(), 1300, 10, 10, 30, 14, "p", 0x505050, 0xFFFFFF, 0x707070));
  CToggleButton* t = toggle(1101, 100, 10);
  panel.drawAll();
  EXPECT_EQ(t->drawMe(panel.m_pBackDIB->m_ctx, panel.m_pBackDIB, 1),
            0);  // unchanged: a full pass draws nothing
  press(15, 15);
  EXPECT_TRUE(b->m_bPressed);
  move(105, 15);  // onto the toggle, button still down
  EXPECT_FALSE(b->m_bPressed);
  EXPECT_EQ(t->m_bOn, 0);
  EXPECT_EQ(takeWithPosted(), (std::vector<Sent>{{G, 1300, 0}}));  // the click went out at the press
}

}  // namespace
