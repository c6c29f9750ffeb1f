// The synth panel's construction without a display: the control inventory and its ids, geometry at
// several zooms, the look settings, clicks at the scaled centres of the controls, the initial sound
// shown on the controls, and the pictures the build draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

#include "editor/CLCD.h"
#include "editor/CLCDSubWin.h"
#include "editor/CLED.h"
#include "editor/CLEDMatrix.h"
#include "editor/CPushButton.h"
#include "editor/CRoteryV.h"
#include "editor/CSynthWin.h"
#include "editor/CToggleButton.h"
#include "tests/editor/support/editor_support.h"
#include "tests/platform/support/pump.h"
#include "tonekit/patch/CSoundData.h"
#include "tonekit/util/vxutil.h"
#include "windowing/drawgui.h"
#include "windowing/wincapture.h"

namespace {

using edtest::Sent;
constexpr int G = WM_USER_GUIPARTS;

class Layout : public testing::Test {
 protected:
  void SetUp() override { view = vx::adopt(new edtest::Receiver); }
  void TearDown() override {
    win.m_collection.changeWindowHandle(nullptr);
    ReleaseCapture();
  }
  void build(int zoom, int slider = 0) {
    setIniInt("coordinatesscale", zoom);
    win.constructPanel(view.get());
    win.m_collection.drawAll();
    win.m_collection.m_nSliderType = slider;
  }
  // A press and release at the panel-unit point (x, y), scaled as the widgets are.
  std::vector<Sent> click(double x, double y) {
    int px = int(win.m_nZoom * x / 100), py = int(win.m_nZoom * y / 100);
    return clickPixel(px, py);
  }
  std::vector<Sent> clickPixel(int x, int y) {
    win.m_collection.processMouseMessage(WM_MOUSEMOVE, MakePointLParam(x, y));
    win.m_collection.processMouseMessage(WM_LBUTTONDOWN, MakePointLParam(x, y));
    win.m_collection.processMouseMessage(WM_LBUTTONUP, MakePointLParam(x, y));
    vxtest::pumpPending();
    return view->take();
  }
  int countId(int id) const {
    const auto& parts = win.m_collection.m_parts;
    return (int)std::count_if(parts.begin(), parts.end(), [id](CGuiParts* p) { return p->m_nID == id; });
  }

  vx::Ref<edtest::Receiver> view;
  CSynthWin win;
};

TEST_F(Layout, EveryParameterHasOneControlAndNoIdRepeats) {
  build(100);
  EXPECT_EQ(win.m_collection.m_parts.size(), 227u);
  for (int id = 1000; id <= 1098; ++id) EXPECT_EQ(countId(id), 1) << id;
  for (int id : {1252, 1254, 3, 5, 15, 94, 104}) EXPECT_EQ(countId(id), 1) << id;
  std::map<int, int> seen;
  for (CGuiParts* p : win.m_collection.m_parts)
    if (p->m_nID != 0) {
      EXPECT_EQ(++seen[p->m_nID], 1) << "id " << p->m_nID << " twice";
    }
  EXPECT_EQ(seen.size(), 227u - 43u);  // 43 titles, labels, lines and the frame carry id 0
}

// Each named section builder adds its own section: run one after another on an empty collection they
// give the panel's widgets after its frame, in the same order, and each begins with its section's title.
TEST_F(Layout, EachSectionBuilderAddsItsSectionInPanelOrder) {
  using Builder = void (CSynthWin::*)(HWND, int, int, int, int, unsigned, unsigned, unsigned);
  const struct {
    Builder build;
    int x, y, led, knob;
    bool toggles;
    const char* first;  // the text of its first widget
  } sections[] = {
      {&CSynthWin::constructPanelVCO, 10, 22, 8, 16, false, " Oscillators "},
      {&CSynthWin::constructPanelLFO, 10, 167, 8, 16, true, " LFO "},
      {&CSynthWin::constructPanelWheelAsign, 10, 252, 0, 16, false, " Wheel / MIDI"},
      {&CSynthWin::constructPanelProgramArea, 14, 299, 0, 16, false, ""},
      {&CSynthWin::constructPanelVCA, 196, 22, 0, 16, false, " Amplifier "},
      {&CSynthWin::constructPanelVCF, 196, 80, 8, 16, false, " Filter "},
      {&CSynthWin::constructPanelArp, 196, 167, 8, 16, true, " Arpeggiator "},
      {&CSynthWin::constructPanelEFXS, 332, 22, 0, 0, true, " Effect "},
      {&CSynthWin::constructPanelEqPan, 332, 61, 0, 0, false, " Equalizer / Pan "},
      {&CSynthWin::constructPanelDelay, 332, 100, 0, 0, true, " Tempo Delay "},
      {&CSynthWin::constructPanelChorus, 332, 139, 0, 0, true, " Chorus / Flanger "},
      {&CSynthWin::constructPanelPlayMode, 332, 178, 8, 16, false, " Voice "},
  };
  struct Shape {
    std::string kind, text;
    int id;
    tagRECT r;
    unsigned face, colText, back;
    bool operator==(const Shape& o) const {
      return kind == o.kind && text == o.text && id == o.id && r.left == o.r.left && r.top == o.r.top &&
             r.right == o.r.right && r.bottom == o.r.bottom && face == o.face && colText == o.colText &&
             back == o.back;
    }
  };
  auto shapes = [](const std::vector<CGuiParts*>& parts, size_t from) {
    std::vector<Shape> out;
    for (size_t i = from; i < parts.size(); ++i) {
      CGuiParts* p = parts[i];
      out.push_back(
          {typeid(*p).name(), p->m_szLabel, p->m_nID, p->m_rect, p->m_colFace, p->m_colText, p->m_colBack});
    }
    return out;
  };
  build(150);
  const std::vector<Shape> panel = shapes(win.m_collection.m_parts, 4);  // after the titles, label, lamps
  win.m_collection.init(view.get(), win.m_nPanelWidth, win.m_nPanelHeight, win.m_colPalette[0], 150, nullptr);
  for (const auto& s : sections) {
    SCOPED_TRACE(s.first);
    size_t before = win.m_collection.m_parts.size();
    (win.*s.build)(view.get(), s.x, s.y, s.led, s.knob, s.toggles ? 0xC8C8C8 : 0, s.toggles ? 0x78FFFF : 0,
                   0);
    ASSERT_GT(win.m_collection.m_parts.size(), before);
    if (*s.first) {
      EXPECT_STREQ(win.m_collection.m_parts[before]->m_szLabel, s.first);
    }
  }
  EXPECT_TRUE(shapes(win.m_collection.m_parts, 0) == panel);
}

TEST_F(Layout, ControlsNeitherOverlapNorLeaveThePanel) {
  for (int zoom : {100, 150, 250}) {
    SCOPED_TRACE(zoom);
    build(zoom);
    std::vector<CGuiParts*> controls;
    for (CGuiParts* p : win.m_collection.m_parts)
      if (p->m_nID != 0 && p->width() > 0 && p->height() > 0) controls.push_back(p);
    for (CGuiParts* p : controls) {
      EXPECT_GE(p->m_rect.left, 0) << p->m_nID;
      EXPECT_GE(p->m_rect.top, 0) << p->m_nID;
      EXPECT_LE(p->m_rect.right, win.m_nPanelWidth) << p->m_nID;
      EXPECT_LE(p->m_rect.bottom, win.m_nPanelHeight) << p->m_nID;
    }
    for (size_t i = 0; i < controls.size(); ++i)
      for (size_t j = i + 1; j < controls.size(); ++j) {
        const tagRECT &a = controls[i]->m_rect, &b = controls[j]->m_rect;
        bool overlap = a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
        EXPECT_FALSE(overlap) << controls[i]->m_nID << " and " << controls[j]->m_nID;
      }
  }
}

TEST_F(Layout, GeometryScalesWithTheZoomTruncating) {
  struct {
    int zoom, width, height;
    tagRECT volume, led110;
  } cases[] = {
      {100, 466, 340, {15, 300, 31, 316}, {118, 200, 126, 208}},
      {150, 699, 510, {22, 450, 46, 474}, {177, 300, 189, 312}},
      {125, 582, 425, {18, 375, 38, 395}, {147, 250, 157, 260}},
      {250, 1165, 850, {37, 750, 77, 790}, {295, 500, 315, 520}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.zoom);
    build(c.zoom);
    EXPECT_EQ(win.m_nZoom, c.zoom);
    EXPECT_EQ(win.m_nPanelWidth, c.width);
    EXPECT_EQ(win.m_nPanelHeight, c.height);
    ASSERT_NE(win.m_collection.m_pBackDIB, nullptr);
    EXPECT_EQ(win.m_collection.m_pBackDIB->m_nWidth, c.width);
    EXPECT_EQ(win.m_collection.m_pBackDIB->m_nHeight, c.height);
    tagRECT v = win.m_collection.getGui(1254)->m_rect, l = win.m_collection.getGui(110)->m_rect;
    EXPECT_EQ(std::vector<int>({v.left, v.top, v.right, v.bottom}),
              std::vector<int>({c.volume.left, c.volume.top, c.volume.right, c.volume.bottom}));
    EXPECT_EQ(std::vector<int>({l.left, l.top, l.right, l.bottom}),
              std::vector<int>({c.led110.left, c.led110.top, c.led110.right, c.led110.bottom}));
  }
}

TEST_F(Layout, ZoomOutsideItsRangeIsMendedBeforeTheBackBufferIsMade) {
  struct {
    int stored, zoom;
  } cases[] = {{0, 150}, {-40, 150}, {1, 1}, {1000, 1000}, {1001, 1000}, {2000000000, 1000}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.stored);
    setIniInt("coordinatesscale", c.stored);
    EXPECT_EQ(CSynthWin::readPanelZoom(), c.zoom);
    win.constructPanel(view.get());
    EXPECT_EQ(win.m_nZoom, c.zoom);
    EXPECT_EQ(win.m_collection.m_pBackDIB->m_nWidth, c.zoom * 466 / 100);
  }
}

TEST_F(Layout, NegativeColoursGiveTheDefaultsOthersAreTakenAsStored) {
  struct {
    int panel, text;
    unsigned wantPanel, wantText;
  } cases[] = {
      {-1, -5, 0x87C8C8, 0x3C3C3C},
      {0x204060, 0x00FF00, 0x204060, 0x00FF00},
      {0, 0, 0, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.panel);
    setIniInt("panelcolor", c.panel);
    setIniInt("textcolor", c.text);
    build(100);
    EXPECT_EQ(win.m_colPalette[CSynthWin::kColPanel], c.wantPanel);
    EXPECT_EQ(win.m_colPalette[CSynthWin::kColText], c.wantText);
    CDIB* back = win.m_collection.m_pBackDIB;
    EXPECT_EQ(back->getPixel(440, 295), 0xFF000000u | c.wantPanel);  // bare panel in the voice section
    EXPECT_EQ(back->getPixel(440, 183), 0xFF000000u | c.wantText);   // the voice title's background
  }
  setIniInt("panelcolor", -1);
  setIniInt("textcolor", -1);
}

TEST_F(Layout, ClicksAtTheScaledCentresSetTheParameters) {
  build(150);
  // Oscillator 1's shape steps by LED id from saw: pulse, sine, triangle, saw, pulse.
  for (int v : {2, 0, 3, 1, 2}) EXPECT_EQ(click(15 + 7.5, 45 + 7.5), (std::vector<Sent>{{G, 1000, v}}));
  struct {
    double x, y;
    std::vector<Sent> sent;
  } cases[] = {
      {101.5, 204, {{G, 1041, 3}}},  // where LFO 1's and LFO 2's reach meet, LFO 1 wins
      {90, 204, {{G, 1041, 3}}},     // the caption's left part belongs to LFO 1
      {122, 204, {{G, 1046, 3}}},    // LFO 2's own LED 110
      {106, 224, {{G, 1046, 5}}},    // LFO 2's reach over the caption
      {164, 67, {{G, 1097, 1}}},     // "-1oct"
      {134, 67, {{G, 1097, 0}}},     // "0oct"
      {224, 234, {{G, 1031, 4}}},    // "random"
      {339, 215, {{G, 1038, 2}}},    // "legato"
      {97, 92.5, {{G, 1007, 0}}},    // "ring" is on: the button turns it off
      {312, 102.5, {{G, 1014, 0}}},  // no filter type lit yet: the first
      {344, 45, {{G, 1077, 0}}},     // the effect toggle starts on
      {130, 262, {}},                // the wheel section's frame line and no control
      {0, 0, {}},                    // where the LEDs and buttons without area stand: nothing
  };
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(click(c.x, c.y), c.sent);
  }
}

TEST_F(Layout, ListPopupsPickTheirEntriesValues) {
  struct {
    int id;
    double x, y;  // the LCD's centre
    int columns, item, value;
  } cases[] = {
      {1078, 369, 45.5, 2, 5, 5},     // "comp." heads the effect list's second column
      {1042, 43, 189.5, 2, 2, 5},     // the third picture is the sine
      {1047, 158, 189.5, 2, 4, 3},    // LFO 2: random
      {1064, 360.5, 162.5, 1, 2, 4},  // chorus x4: no kind 3
      {1082, 360.5, 123.5, 1, 1, 1},  // delay X
  };
  build(150);
  for (auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(click(c.x, c.y), std::vector<Sent>{});
    CLCDSubWin& popup = g_LCDSubWin;
    ASSERT_EQ(win.m_collection.m_pPopup, &popup);
    EXPECT_EQ(popup.m_nCols, c.columns);
    tagRECT r = popup.getItemRect(c.item);
    EXPECT_EQ(clickPixel((r.left + r.right) / 2, (r.top + r.bottom) / 2),
              (std::vector<Sent>{{G, c.id, c.value}}));
    EXPECT_EQ(win.m_collection.m_pPopup, nullptr);
  }
  auto* effect = dynamic_cast<CLCD*>(win.m_collection.getGui(1078));
  ASSERT_NE(effect, nullptr);
  EXPECT_STREQ(effect->entryText(effect->m_nIndex), "comp.");
}

TEST_F(Layout, KnobsNumbersAndSpinsKeepTheirRanges) {
  build(100);
  std::map<int, int> knobMax = {{1033, 18}, {1035, 19}, {1085, 48}};
  int knobs = 0;
  for (CGuiParts* p : win.m_collection.m_parts)
    if (auto* k = dynamic_cast<CRoteryV*>(p)) {
      EXPECT_EQ(k->m_nMax, knobMax.count(p->m_nID) ? knobMax[p->m_nID] : 127) << p->m_nID;
      ++knobs;
    }
  EXPECT_EQ(knobs, 59);
  struct {
    int id, min, max, value;
  } numbers[] = {{1009, -24, 24, 0}, {1040, 0, 24, 12}, {1094, 1, 32, 32}, {1093, 2, 8, 2}};
  for (auto& n : numbers) {
    auto* l = dynamic_cast<CLCD*>(win.m_collection.getGui(n.id));
    ASSERT_NE(l, nullptr) << n.id;
    EXPECT_EQ(std::vector<int>({l->m_nMin, l->m_nMax, l->m_nValue}),
              std::vector<int>({n.min, n.max, n.value}))
        << n.id;
  }
  // Spin 93 steps the polyphony: nothing above 32, one down below.
  EXPECT_EQ(click(426, 195), std::vector<Sent>{});
  EXPECT_EQ(click(426, 209), (std::vector<Sent>{{G, 1094, 31}}));
  // The program spin keeps its own number.
  EXPECT_EQ(click(45, 314), std::vector<Sent>{});
  EXPECT_EQ(click(45, 301), (std::vector<Sent>{{G, 1252, 1}}));
}

TEST_F(Layout, TheInitialSoundIsShownOnItsControls) {
  build(150);
  CSoundData sound;
  fillInitialSound(&sound);
  ASSERT_GT(sound.getParamsNum(), 90);
  win.drawSoundParams(&sound);
  EXPECT_EQ(view->take(), std::vector<Sent>{});  // showing sends nothing
  // Every kind of control shows the value as it understands it.
  int knobs = 0, groups = 0;
  for (int i = 0; i < sound.getParamsNum(); ++i) {
    int id, v;
    sound.enumParam(i, &id, &v);
    SCOPED_TRACE(testing::Message() << "parameter " << id << " = " << v);
    CGuiParts* p = win.m_collection.getGui(1000 + id);
    ASSERT_NE(p, nullptr);
    if (auto* k = dynamic_cast<CRoteryV*>(p)) {
      EXPECT_EQ(k->m_nValue, std::clamp(v, 0, k->m_nMax));  // shown clamped, stored as set
      ++knobs;
    } else if (auto* t = dynamic_cast<CToggleButton*>(p)) {
      EXPECT_EQ(t->m_bOn, v != 0);
    } else if (auto* b = dynamic_cast<CPushButton*>(p); b && b->m_nMode == 1) {
      EXPECT_EQ(win.m_collection.getOnLEDData(b->m_nLEDFirst, b->m_nLEDLast), v);
      ++groups;
    } else if (auto* l = dynamic_cast<CLCD*>(p); l && l->isList() && l->m_nCount > 0) {
      EXPECT_EQ(l->currentEntryValue(), v);
    } else if (l && l->m_nDisplayMode == CLCD::kShowNumber) {
      EXPECT_EQ(l->m_nValue, std::clamp(v, l->m_nMin, l->m_nMax));
    }
  }
  EXPECT_EQ(knobs, 58);   // every knob but the master volume
  EXPECT_EQ(groups, 22);  // every LED group
}

TEST(Pictures, TheBuildDrawsOpaqueTwoTonePicturesThatSurviveReduction) {
  vx::setResourceFolder("");
  for (int id : {147, 149, 150, 151, 152, 153}) {
    SCOPED_TRACE(id);
    HBITMAP image = LoadBitmap(nullptr, id);
    ASSERT_NE(image, nullptr);
    int w = image->width(), h = image->height();
    CDIB full;
    ASSERT_EQ(full.create(w, h), 1);
    full.StretchBlt(0, 0, w, h, image, 0, 0, w, h);
    image->release();
    int ink = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint32_t p = full.getPixel(x, y);
        EXPECT_TRUE(p == 0xFFFFFFFFu || p == 0xFF000000u) << std::hex << p << " at " << x << "," << y;
        ink += p == 0xFF000000u;
      }
    EXPECT_GT(ink, 0);
    EXPECT_LT(ink, w * h / 2);
    // Drawn into an 8 x 8 LED caption (averaged down) the stroke still shows dark in every column.
    CDIB small;
    ASSERT_EQ(small.create(8, 8), 1);
    tagRECT r{0, 0, 8, 8};
    DrawTransparentBmp(&small, &r, id, 0xFFFFFF, 0x000000);
    for (int x = 1; x < 7; ++x) {
      int column = 0;
      for (int y = 0; y < 8; ++y) column += (small.getPixel(x, y) & 0xFF) < 0xA0;
      EXPECT_GT(column, 0) << "column " << x;
    }
  }
  testing::internal::CaptureStdout();
  EXPECT_EQ(LoadBitmap(nullptr, 148), nullptr);
  testing::internal::GetCapturedStdout();
}

}  // namespace
