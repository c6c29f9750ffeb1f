// A panel-like picture drawn the way the synth panel draws: the bevelled face, a section frame, a
// caption and a title at two sizes, a wave symbol from the resources, LEDs and buttons. It is written
// as a PNG, read back, and checked at points whose values follow from the drawing rules.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/graphics/image.h"
#include "platform/graphics/textline.h"
#include "tests/support/test_env.h"
#include "tests/windowing/support/gfx_support.h"
#include "windowing/drawgui.h"

namespace {

constexpr unsigned kFace = 0x87C8C8;  // red 200, green 200, blue 135
constexpr unsigned kText = 0x3C3C3C;

// Per-channel half-and-half mix of two colours: a one-pixel line through whole-pixel points covers
// each pixel beside it by half.
unsigned blend(unsigned line, unsigned under) {
  unsigned out = 0;
  for (int s = 0; s <= 16; s += 8) out |= ((((line >> s) & 0xFF) + ((under >> s) & 0xFF)) / 2) << s;
  return out;
}

unsigned shade(int percent) { return CalcColor(kFace, percent); }

void expectColour(CDIB& dib, int x, int y, unsigned colour, int tolerance, const char* what) {
  uint32_t p = dib.getPixel(x, y);
  EXPECT_EQ(p >> 24, 0xFFu) << what;
  for (int s = 0; s <= 16; s += 8)
    EXPECT_NEAR((int)((p >> s) & 0xFF), (int)((colour >> s) & 0xFF), tolerance)
        << what << " at " << x << "," << y << ": " << std::hex << p << " against " << colour;
}

// Rows holding pixels darker than the face within [x0, x1) x [y0, y1).
int inkRows(CDIB& dib, int x0, int y0, int x1, int y1) {
  int first = -1, last = -1;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if ((int)((dib.getPixel(x, y) >> 8) & 0xFF) < 0xC8 - 40) {
        if (first < 0) first = y;
        last = y;
      }
  return first < 0 ? 0 : last - first + 1;
}

class Panel : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gfxtest::pinFonts());
    vx::setResourceFolder(gfxtest::dataDir());
    g_cachedBmps.free();
  }
  void TearDown() override { vx::setResourceFolder(""); }
};

TEST_F(Panel, DrawnPanelMatchesTheDrawingRulesAndSurvivesAsPng) {
  CDIB dib;
  ASSERT_EQ(dib.create(240, 120), 1);
  HDC dc = dib.m_ctx;
  const tagRECT whole{0, 0, 240, 120}, section{10, 10, 110, 70}, caption{14, 14, 106, 24},
      symbol{14, 30, 46, 54}, ledRed{60, 32, 73, 45}, ledGreen{80, 32, 93, 45}, push{130, 14, 190, 34},
      selected{130, 44, 190, 64}, toggle{130, 80, 190, 100}, title{10, 86, 110, 102};
  DrawPanel(dc, &whole, kFace, 3);
  DrawFrame(dc, &section, kFace, 0);
  DrawLetterDIB(&dib, &caption, "OSC 1", kFace, kText, 1, 0, 0);
  DrawTransparentBmp(&dib, &symbol, 150, kFace, kText);
  DrawLED2(dc, &ledRed, 0, 1, kFace, 0);
  DrawLED2(dc, &ledGreen, 1, 0, kFace, 0);
  DrawTextButton(dc, &push, "Sync", 0, 0, kFace, kText, 0, 0);
  DrawTextButton(dc, &selected, "Ring", 1, 0, kFace, kText, 0, 0);
  DrawPanel(dc, &toggle, kFace, 2);
  DrawToggleButtonShadow(dc, &toggle, kFace, 1);
  DrawLetterDIB(&dib, &title, "Vexano", kFace, kText, 0, 1, 2);

  std::string png = vxtest::makeTempDir("panel") + "/panel.png";
  ASSERT_TRUE(gfxtest::writeDibPNG(dib, png));
  vx::Ref<vx::Image> back = vx::Image::createFromPNGFile(png);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->width(), 240);
  ASSERT_EQ(back->height(), 120);
  CDIB read;
  ASSERT_EQ(read.create(240, 120), 1);
  read.StretchBlt(0, 0, 240, 120, back.get(), 0, 0, 240, 120);
  read.Reverse();
  int differing = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 240; ++x) differing += read.getPixel(x, y) != dib.getPixel(x, y);
  EXPECT_EQ(differing, 0);

  // The face, and its three light and three dark rings (200, 150, 125 % and 50, 75, 88 %).
  expectColour(read, 200, 110, kFace, 0, "face");
  expectColour(read, 0, 60, blend(shade(150), blend(shade(200), kFace)), 2, "outer light ring");
  expectColour(read, 1, 60, blend(shade(125), blend(shade(150), kFace)), 2, "middle light ring");
  expectColour(read, 2, 60, blend(shade(125), kFace), 2, "inner light ring");
  expectColour(read, 120, 0, blend(shade(150), blend(shade(200), kFace)), 2, "top ring");
  expectColour(read, 239, 60, blend(shade(50), kFace), 2, "outer dark ring");
  expectColour(read, 238, 60, blend(shade(75), blend(shade(50), kFace)), 2, "middle dark ring");
  expectColour(read, 237, 60, blend(shade(88), blend(shade(75), kFace)), 2, "inner dark ring");
  expectColour(read, 236, 60, blend(shade(88), kFace), 2, "last dark ring");
  expectColour(read, 120, 119, blend(shade(50), kFace), 2, "bottom ring");

  // The section frame: light at the left (x = l - 1), dark at the right (x = r).
  expectColour(read, 8, 40, blend(shade(125), kFace), 2, "frame left");
  expectColour(read, 110, 40, blend(shade(88), kFace), 2, "frame right");
  expectColour(read, 60, 70, blend(shade(88), kFace), 2, "frame bottom");

  // The pulse symbol, 16 x 12 doubled into 32 x 24, upright: its top edge at picture row 1.
  expectColour(read, 20, 32, kText, 0, "symbol top edge");
  expectColour(read, 15, 50, kText, 0, "symbol bottom left");
  expectColour(read, 40, 51, kText, 0, "symbol bottom right");
  expectColour(read, 38, 32, kFace, 0, "symbol background top right");
  expectColour(read, 24, 40, kFace, 0, "symbol inside the pulse");

  // LEDs: lit red, dark green, background in the corners.
  expectColour(read, 65, 37, 0x0000FF, 0, "red LED");
  expectColour(read, 86, 38, 0x005900, 0, "dark green LED");
  expectColour(read, 60, 32, kFace, 0, "LED corner");

  // Buttons: the raised face, and the selected face at 120 %.
  expectColour(read, 133, 30, kFace, 0, "push button face");
  expectColour(read, 133, 61, CalcColor(kFace, 120), 0, "selected face");
  expectColour(read, 126, 90, blend(CalcColor(kFace, 105), kFace), 2, "pressed toggle outer highlight");
  expectColour(read, 129, 90, blend(shade(150), blend(kFace, blend(shade(200), kFace))), 3, "pressed toggle ring");

  // The caption is centred in its rectangle on a fill of the face; the title is larger.
  vx::TextLine measured("OSC 1", "Lucida Grande", 18, {0, 0, 0, 1});
  int w = (int)measured.width();
  int box = (w + (w & 1)) / 2;
  int left = 14 + (92 - box) / 2;
  EXPECT_EQ(inkRows(read, 14, 14, left, 24), 0);
  EXPECT_EQ(inkRows(read, left + box, 14, 106, 24), 0);
  int captionRows = inkRows(read, left, 14, left + box, 24);
  int titleRows = inkRows(read, 10, 86, 110, 102);
  EXPECT_GE(captionRows, 6);
  EXPECT_LE(captionRows, 8);
  EXPECT_NEAR((double)titleRows / captionRows, 1.6, 0.3);
  EXPECT_EQ(inkRows(read, 0, 84, 120, 86), 0);
  EXPECT_EQ(inkRows(read, 0, 102, 120, 112), 0);
}

}  // namespace
