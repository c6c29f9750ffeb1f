// Drawing helpers: colour arithmetic and HLS tables, bevel and frame pixels, text buttons, two-tone
// pictures and the rectangle helpers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/graphics/image.h"
#include "tests/support/test_env.h"
#include "tests/windowing/support/gfx_support.h"
#include "windowing/drawgui.h"

namespace {

// Each channel is multiplied by percent / 100, cut to an integer and held to 0..255; the top byte
// is dropped. At 88 %, 0x87 = 135 gives 118.8, cut to 118 = 0x76. At 256 %, 100 gives 256, held to
// 255.
TEST(CalcColor, ScalesEachChannelAndClamps) {
  struct {
    unsigned colour;
    int percent;
    unsigned expected;
  } cases[] = {
      {0x808080, 200, 0xFFFFFF}, {0x010203, 50, 0x000101},  {0xFF123456, 100, 0x123456},
      {0x808080, 150, 0xC0C0C0}, {0x87C8C8, 88, 0x76B0B0},  {0x102030, 0, 0x000000},
      {0xFFFFFF, -50, 0x000000}, {0x0A0B0C, 1000, 0x646E78}, {0x646464, 256, 0xFFFFFF},
  };
  for (const auto& c : cases) EXPECT_EQ(CalcColor(c.colour, c.percent), c.expected) << std::hex << c.colour << " " << std::dec << c.percent;
}

// All three results lie on a 0..240 scale, so they fit in bytes. Colours keep red in the low byte.
// Greys have no hue of their own and are expected to report 160. For the panel colour, lightness
// is (200 + 135) x 240 / 510 = 157.6, rounded to 158.
TEST(HLS, RgbToHlsTable) {
  struct {
    unsigned colour;
    int h, l, s;
  } cases[] = {
      {0xFF0000, 160, 120, 240},  // blue
      {0x0000FF, 0, 120, 240},    // red
      {0x00FF00, 80, 120, 240},   // green
      {0xFF00FF, 200, 120, 240},  // magenta: 0 - 40 wraps to 200
      {0x808080, 160, 120, 0},    // grey
      {0x000000, 160, 0, 0},
      {0xFFFFFF, 160, 240, 0},
      {0x87C8C8, 40, 158, 89},  // the panel colour: r 200, g 200, b 135
  };
  for (const auto& c : cases) {
    unsigned char h = 0, l = 0, s = 0;
    RGBtoHLS(c.colour, &h, &l, &s);
    EXPECT_EQ(h, c.h) << std::hex << c.colour;
    EXPECT_EQ(l, c.l) << std::hex << c.colour;
    EXPECT_EQ(s, c.s) << std::hex << c.colour;
  }
}

// With saturation 0 the hue has no effect, so hues 0 and 77 both give white. Lightness 60 at full
// saturation puts red at 127.5, which must round up to 0x80.
TEST(HLS, HlsToRgbTable) {
  struct {
    int h, l, s;
    unsigned expected;
  } cases[] = {
      {0, 120, 240, 0x0000FF},   {80, 120, 240, 0x00FF00}, {160, 120, 240, 0xFF0000},
      {0, 240, 0, 0xFFFFFF},     {77, 240, 0, 0xFFFFFF},   {200, 120, 240, 0xFF00FF},
      {40, 120, 240, 0x00FFFF},  {0, 60, 240, 0x000080},   {0, 0, 0, 0x000000},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HLStoRGB((uint16_t)c.h, (uint16_t)c.l, (uint16_t)c.s), c.expected) << c.h << "," << c.l << "," << c.s;
}

TEST(HLS, PastelOfAColourKeepsItsHue) {
  // The sound browser's pastel: lightness set to 200 on the 0..240 scale.
  unsigned char h, l, s;
  RGBtoHLS(0x0000FF, &h, &l, &s);
  unsigned pastel = HLStoRGB(h, 200, s);
  // Red is the strongest channel and stays full, while green and blue rise together to about 170.
  // Their equality is what shows that the hue has not moved.
  EXPECT_EQ(pastel & 0xFF, 0xFFu);
  EXPECT_GT((pastel >> 8) & 0xFF, 0x80u);
  EXPECT_EQ((pastel >> 8) & 0xFF, (pastel >> 16) & 0xFF);
}

// The last argument is the hue. The value climbs over 0..40, holds until 120, falls until 160 and
// then stays at the low end: hue 20 gives 240 x 20 / 40 = 120, and hue 140 gives 240 x (160 - 140)
// / 40 = 120.
TEST(HueToRGB, RampsBetweenItsEnds) {
  EXPECT_EQ(HueToRGB(0, 240, 0), 0);
  EXPECT_EQ(HueToRGB(0, 240, 20), 120);
  EXPECT_EQ(HueToRGB(0, 240, 100), 240);
  EXPECT_EQ(HueToRGB(0, 240, 140), 120);
  EXPECT_EQ(HueToRGB(0, 240, 200), 0);
  EXPECT_EQ(HueToRGB(0, 240, 260), 120);  // above 240: 240 taken off once
}

// Grey level of a pixel (all three channels must agree).
int grey(CDIB& dib, int x, int y) {
  uint32_t p = dib.getPixel(x, y);
  int r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
  // EXPECT rather than ASSERT, because ASSERT needs a function returning void. After a mismatch
  // the red level is still returned and the caller carries on.
  EXPECT_TRUE(r == g && g == b) << std::hex << p;
  return r;
}

struct Probe {
  int x, y, level;
};

// One panel drawing with the grey levels expected at chosen pixels. The rectangle's right and
// bottom are exclusive: {0, 0, 20, 20} fills pixels 0 to 19.
struct PanelCase {
  const char* name;
  int depth;
  tagRECT rect;
  std::vector<Probe> probes;
};

// Printed by its name, so test names stay the same from build to build.
void PrintTo(const PanelCase& c, std::ostream* os) { *os << c.name; }

class DrawPanel_Rings : public testing::TestWithParam<PanelCase> {};

// Grey 0x808080: shades 200 % = 255, 150 % = 192, 125 % = 160, 50 % = 64, 75 % = 96, 88 % = 112. A
// one-pixel line through whole-pixel points covers the two pixels beside it by half each, so every ring
// blends half into the pixels on both sides of its line, in stroke order.
TEST_P(DrawPanel_Rings, BlendsEachRingIntoThePixelsBesideItsLine) {
  const PanelCase& c = GetParam();
  CDIB dib;
  ASSERT_EQ(dib.create(20, 20), 1);
  DrawPanel(dib.m_ctx, &c.rect, 0x808080, c.depth);
  // Traced for three rings at column 1: the 150 % line gives (128 + 192) / 2 = 160, then the 125 %
  // line mixes 160 into 160 and leaves it. Column 2 gets just the 125 % line, (128 + 160) / 2 =
  // 144. The tolerance absorbs rounding in repeated blends.
  for (const Probe& p : c.probes) EXPECT_NEAR(grey(dib, p.x, p.y), p.level, 2) << p.x << "," << p.y;
}

// Probes sit halfway along the sides, at coordinate 10, away from the corners where light and dark
// lines meet. The final lambda supplies the test names, which must be unique within the suite.
INSTANTIATE_TEST_SUITE_P(
    Depths, DrawPanel_Rings,
    testing::Values(
        PanelCase{"FillOnly", 0, {0, 0, 20, 20}, {{0, 10, 128}, {19, 10, 128}, {10, 0, 128}, {10, 19, 128}}},
        PanelCase{"OneRing",
                  1,
                  {0, 0, 20, 20},
                  {{0, 10, 192}, {1, 10, 128}, {10, 0, 192}, {10, 1, 128},  // light 200 %
                   {19, 10, 96}, {18, 10, 96}, {17, 10, 128}, {10, 19, 96}, {10, 18, 96}, {10, 17, 128}}},
        PanelCase{"ThreeRings",
                  3,
                  {0, 0, 20, 20},
                  {{0, 10, 192}, {1, 10, 160}, {2, 10, 144}, {3, 10, 128},  // 200, 150, 125 %
                   {10, 0, 192}, {10, 1, 160}, {10, 2, 144}, {10, 3, 128},
                   {19, 10, 96}, {18, 10, 96}, {17, 10, 112}, {16, 10, 120}, {15, 10, 128},  // 50, 75, 88 %
                   {10, 19, 96}, {10, 18, 96}, {10, 17, 112}, {10, 16, 120}, {10, 15, 128}}},
        // Inside a bigger picture the outer half of each outermost line lands outside the face.
        PanelCase{"InsetFace",
                  1,
                  {4, 5, 16, 15},
                  {{3, 10, 128}, {4, 10, 192}, {5, 10, 128}, {10, 4, 128}, {10, 5, 192},  // half white on black
                   {14, 10, 96}, {15, 10, 96}, {16, 10, 0}, {10, 13, 96}, {10, 14, 96}, {10, 15, 0}}}),
    [](const testing::TestParamInfo<PanelCase>& info) { return std::string(info.param.name); });

TEST(DrawPanel, DepthAboveThreeDrawsAsThree) {
  CDIB three, five;
  ASSERT_EQ(three.create(12, 12), 1);
  ASSERT_EQ(five.create(12, 12), 1);
  // Inset by one pixel so that the outer halves of the outermost lines fall inside the picture and
  // are compared too.
  tagRECT r{1, 1, 11, 11};
  DrawPanel(three.m_ctx, &r, 0x87C8C8, 3);
  DrawPanel(five.m_ctx, &r, 0x87C8C8, 5);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) ASSERT_EQ(three.getPixel(x, y), five.getPixel(x, y)) << x << "," << y;
}

TEST(DrawFrame, LightTopLeftDarkBottomRightUnlessSwapped) {
  // Black ground, grey 0x808080: light 125 % = 160 and dark 88 % = 112, each blended half.
  struct {
    int swapped;
    int left, top, right, bottom;
  } cases[] = {{0, 80, 80, 56, 56}, {1, 56, 56, 80, 80}};
  for (const auto& c : cases) {
    CDIB dib;
    ASSERT_EQ(dib.create(20, 20), 1);
    tagRECT r{5, 5, 15, 15};
    DrawFrame(dib.m_ctx, &r, 0x808080, c.swapped);
    EXPECT_NEAR(grey(dib, 4, 10), c.left, 2);  // line x = l - 1: columns 3 and 4
    EXPECT_NEAR(grey(dib, 3, 10), c.left, 2);
    EXPECT_NEAR(grey(dib, 10, 3), c.top, 2);  // line y = t - 1: rows 3 and 4
    EXPECT_NEAR(grey(dib, 15, 10), c.right, 2);  // line x = r: columns 14 and 15
    EXPECT_NEAR(grey(dib, 10, 15), c.bottom, 2);  // line y = b: rows 14 and 15
    // The frame consists of lines alone, so the middle keeps the black ground.
    EXPECT_EQ(grey(dib, 10, 10), 0);
  }
}

TEST(DrawButtonShadow, PressedDrawsEveryLineInTheButtonColour) {
  CDIB dib;
  ASSERT_EQ(dib.create(30, 30), 1);
  tagRECT r{5, 5, 20, 20};
  DrawButtonShadow(dib.m_ctx, &r, 0x808080, 0);
  // Shade A (50 %) on the line y = b, shade C (88 %) on y = b + 2, both over black.
  EXPECT_NEAR(grey(dib, 12, 19), 32, 2);
  EXPECT_NEAR(grey(dib, 12, 22), 56, 2);
  CDIB pressed;
  ASSERT_EQ(pressed.create(30, 30), 1);
  DrawButtonShadow(pressed.m_ctx, &r, 0x808080, 1);
  // Pressed, the line y = b + 2 has the full 128 instead of the 88 % shade 112, so half over black
  // is 64 instead of 56.
  EXPECT_NEAR(grey(pressed, 12, 22), 64, 2);
}

TEST(DrawToggleButtonShadow, OutlinesRingTheButton) {
  CDIB dib;
  ASSERT_EQ(dib.create(30, 30), 1);
  tagRECT r{8, 8, 20, 20};
  DrawToggleButtonShadow(dib.m_ctx, &r, 0x808080, 0);
  // Three outlines at l - 1, l - 2, l - 3 blend into columns 4..7 on the left.
  EXPECT_GT(grey(dib, 6, 14), 80);
  // The outermost line, x = 5, covers columns 4 and 5, so column 3 stays black. The button's
  // middle is black as well, because the shadow does not fill the face.
  EXPECT_EQ(grey(dib, 3, 14), 0);
  EXPECT_EQ(grey(dib, 14, 14), 0);
  CDIB pressed;
  ASSERT_EQ(pressed.create(30, 30), 1);
  DrawToggleButtonShadow(pressed.m_ctx, &r, 0x808080, 1);
  // The highlight lines of a pressed toggle are lighter than the colour.
  EXPECT_GT(grey(pressed, 6, 14), grey(dib, 6, 14));
}

class DrawTextButton_Text : public testing::Test {
 protected:
  // Text is compared pixel by pixel, so the fonts are fixed first. A failed ASSERT in SetUp keeps
  // the test body from running.
  void SetUp() override { ASSERT_TRUE(gfxtest::pinFonts()); }
};

// Builds the expected button from the simpler helpers and compares whole pictures. The heights
// bracket the switch: 16 and 17 cut one pixel from the bottom, 18 and 20 cut four, and selection
// makes no difference.
TEST_F(DrawTextButton_Text, TextRectangleShrinksByFourOrOneAtTheBottom) {
  struct {
    int height;
    int selected;
    int cut;
  } cases[] = {{20, 0, 4}, {16, 0, 1}, {20, 1, 4}, {18, 0, 4}, {17, 0, 1}};
  for (const auto& c : cases) {
    CDIB drawn, expected;
    ASSERT_EQ(drawn.create(60, 30), 1);
    ASSERT_EQ(expected.create(60, 30), 1);
    tagRECT r{4, 3, 54, 3 + c.height};
    DrawTextButton(drawn.m_ctx, &r, "Mono", c.selected, 0, 0x87C8C8, 0x3C3C3C, 0, 0);
    unsigned face = 0x87C8C8;
    if (c.selected) {
      // face itself is replaced, so the outline's 50 % and the letter's background both derive
      // from the brightened colour: 200 becomes 240, and the outline 120.
      face = CalcColor(face, 120);
      expected.m_ctx->setFillColor(vx::Color::fromBGR(face));
      expected.m_ctx->fillRect({4, 3, 50, (double)c.height});
      expected.m_ctx->setStrokeColor(vx::Color::fromBGR(CalcColor(face, 50)));
      expected.m_ctx->strokeRect({4, 3, 50, (double)c.height});
    } else {
      DrawPanel(expected.m_ctx, &r, face, 2);
    }
    // Two pixels in from the left, top and right. For height 20 the bottom is 23 - 4 = 19.
    tagRECT text{6, 5, 52, r.bottom - c.cut};
    DrawLetter(expected.m_ctx, &text, "Mono", face, 0x3C3C3C, 1, 1, 1);
    int differing = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 60; ++x) differing += drawn.getPixel(x, y) != expected.getPixel(x, y);
    EXPECT_EQ(differing, 0) << "height " << c.height;
  }
}

// Pictures: a 4 x 4 symbol with ink in its top-left quarter, white elsewhere.
class Pictures : public testing::Test {
 protected:
  void SetUp() override {
    m_folder = vxtest::makeTempDir("pictures");
    vx::setResourceFolder(m_folder);
    std::vector<uint32_t> px(16, 0xFFFFFF);
    // Row by row with four pixels to a row, indices 0, 1, 4 and 5 are columns 0 and 1 of rows 0
    // and 1.
    px[0] = px[1] = px[4] = px[5] = 0x000000;
    gfxtest::writePicture(m_folder, "W_sine.png", 4, 4, px);
    gfxtest::writePicture(m_folder, "W_triangle.png", 3, 3, std::vector<uint32_t>(9, 0xFFFFFF));
  }
  void TearDown() override { vx::setResourceFolder(""); }
  std::string m_folder;
};

TEST_F(Pictures, TransparentBmpPaintsBackgroundAndInkUprightScaled) {
  CDIB dib;
  ASSERT_EQ(dib.create(10, 10), 1);
  // The 4 x 4 symbol doubles into 8 x 8, so its two inked columns and rows become pixels 1 to 4.
  // The exact comparison also demands hard edges, with no mixed colours between ink and
  // background.
  tagRECT r{1, 1, 9, 9};
  DrawTransparentBmp(&dib, &r, 147, 0x00FF00, 0x0000FF);
  for (int y = 1; y < 9; ++y)
    for (int x = 1; x < 9; ++x) {
      bool ink = x < 5 && y < 5;
      EXPECT_EQ(dib.getPixel(x, y), ink ? 0xFF0000FFu : 0xFF00FF00u) << x << "," << y;
    }
  EXPECT_EQ(dib.getPixel(0, 0), 0xFF000000u);
  EXPECT_EQ(dib.getPixel(9, 9), 0xFF000000u);
}

TEST_F(Pictures, PureWhiteGivesBackgroundOrLeavesTheTargetAlone) {
  CDIB dib;
  ASSERT_EQ(dib.create(3, 3), 1);
  // Nine different greys, so a pixel that was overwritten or moved would show against the copy,
  // which has to be taken before the drawing call.
  for (int i = 0; i < 9; ++i) dib.setPixel(i % 3, i / 3, 0xFF000000u | (uint32_t)(i * 0x111111));
  CDIB copy;
  ASSERT_EQ(copy.create(3, 3), 1);
  copy.bitBlt(0, 0, 3, 3, &dib, 0, 0);
  tagRECT r{0, 0, 3, 3};
  DrawTransparentBmpTrans(&dib, &r, 149, 0x0000FF);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(dib.getPixel(i % 3, i / 3), copy.getPixel(i % 3, i / 3)) << i;
  // The same white picture through the other function: white counts as background here, so the
  // whole rectangle takes the background colour and the ink colour appears nowhere.
  DrawTransparentBmp(&dib, &r, 149, 0x123456, 0x0000FF);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(dib.getPixel(i % 3, i / 3), 0xFF123456u) << i;
}

TEST_F(Pictures, TransInksOverWhatIsThere) {
  CDIB dib;
  ASSERT_EQ(dib.create(4, 4), 1);
  for (int i = 0; i < 16; ++i) dib.setPixel(i % 4, i / 4, 0xFF0000FF);
  tagRECT r{0, 0, 4, 4};
  DrawTransparentBmpTrans(&dib, &r, 147, 0x00FF00);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(dib.getPixel(x, y), x < 2 && y < 2 ? 0xFF00FF00u : 0xFF0000FFu) << x << "," << y;
}

TEST_F(Pictures, MissingPictureDrawsNothing) {
  CDIB dib;
  ASSERT_EQ(dib.create(4, 4), 1);
  tagRECT r{0, 0, 4, 4};
  testing::internal::CaptureStdout();
  DrawTransparentBmp(&dib, &r, 151, 0xFFFFFF, 0xFFFFFF);
  DrawTransparentBmpTrans(&dib, &r, 148, 0xFFFFFF);
  std::string out = testing::internal::GetCapturedStdout();
  // Both pictures are absent from the folder, but just the first one's message is checked.
  // Capturing also keeps the messages out of the test's own output.
  EXPECT_NE(out.find("image file not found:W_downsaw.png,"), std::string::npos);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(dib.getPixel(i % 4, i / 4), 0xFF000000u);
}

TEST(Rectangles, SetAndMove) {
  tagRECT r;
  // The last two arguments are a width and a height, not a corner: 3 + 10 = 13 and 4 + 20 = 24.
  MySetRect(&r, 3, 4, 10, 20);
  EXPECT_EQ(r.left, 3);
  EXPECT_EQ(r.top, 4);
  EXPECT_EQ(r.right, 13);
  EXPECT_EQ(r.bottom, 24);
  // Adds the offsets to both edges of each axis, so the size stays 10 x 20; a negative offset
  // moves left.
  RightDownRect(&r, -2, 5);
  EXPECT_EQ(r.left, 1);
  EXPECT_EQ(r.top, 9);
  EXPECT_EQ(r.right, 11);
  EXPECT_EQ(r.bottom, 29);
  EXPECT_EQ(InvisibleWindow(nullptr, 1), 0);
}

}  // namespace
