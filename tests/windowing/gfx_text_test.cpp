// Text rendering: font size from the rectangle's height, the box and its centring, the baseline, the
// slant, drawing over the background, and the box kept inside the target whatever the rectangle.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/graphics/textline.h"
#include "tests/windowing/support/gfx_support.h"
#include "windowing/drawgui.h"

namespace {

constexpr uint32_t kGround = 0xFF204060;  // the target before drawing
constexpr unsigned kBack = 0xFFFFFF;      // the text box's fill
constexpr unsigned kInk = 0x000000;

class Text : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(gfxtest::pinFonts()); }

  static void ground(CDIB& dib, int w, int h) {
    ASSERT_EQ(dib.create(w, h), 1);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) dib.setPixel(x, y, kGround);
  }

  // The box width the renderer must use: the measured width at 0.9 x twice the height, cut to an
  // integer, made even, halved.
  static int boxWidth(const char* text, int h) {
    vx::TextLine line(text, "Lucida Grande", (float)(0.9 * 2 * h), {0, 0, 0, 1});
    int w = (int)line.width();
    return (w + (w & 1)) / 2;
  }

  // The bounding box of pixels that differ from the ground: {left, top, right, bottom}, empty when none.
  static tagRECT changed(const CDIB& dib) {
    tagRECT r{dib.m_nWidth, dib.m_nHeight, 0, 0};
    for (int y = 0; y < dib.m_nHeight; ++y)
      for (int x = 0; x < dib.m_nWidth; ++x)
        if (dib.getPixel(x, y) != kGround) {
          r.left = std::min(r.left, x);
          r.top = std::min(r.top, y);
          r.right = std::max(r.right, x + 1);
          r.bottom = std::max(r.bottom, y + 1);
        }
    return r;
  }

  // Darkness 0..255 of a pixel drawn black on white.
  static int ink(const CDIB& dib, int x, int y) { return 255 - (int)(dib.getPixel(x, y) & 0xFF); }
};

TEST_F(Text, BoxIsMeasuredWidthOverTwoByRectangleHeightFromItsLeftEdge) {
  struct {
    const char* text;
    int height;
  } cases[] = {{"Cutoff", 10}, {"Cutoff", 13}, {"Resonance", 20}, {"i", 7}, {"Gr\xC3\xBC\xC3\x9F" "e", 12}};
  for (const auto& c : cases) {
    CDIB dib;
    ground(dib, 200, 40);
    tagRECT r{7, 5, 190, 5 + c.height};
    DrawLetterDIB(&dib, &r, c.text, kBack, kInk, 0, 0, 0);
    tagRECT box = changed(dib);
    EXPECT_EQ(box.left, 7) << c.text;
    EXPECT_EQ(box.top, 5) << c.text;
    EXPECT_EQ(box.right, 7 + boxWidth(c.text, c.height)) << c.text << " at " << c.height;
    EXPECT_EQ(box.bottom, 5 + c.height) << c.text;
  }
}

TEST_F(Text, MeasuredFromTheSameUtf8AsIsDrawn) {
  // Taken byte by byte, the two-byte letters would measure as four characters and widen the box.
  const char* text = "\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC";  // four u-umlauts
  CDIB dib;
  ground(dib, 200, 30);
  tagRECT r{0, 0, 200, 20};
  DrawLetterDIB(&dib, &r, text, kBack, kInk, 0, 0, 0);
  tagRECT box = changed(dib);
  EXPECT_EQ(box.right, boxWidth("\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC", 20));
  // The last letter's ink reaches into the last quarter of the box.
  int lastInk = -1;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < box.right; ++x)
      if (ink(dib, x, y) > 128) lastInk = std::max(lastInk, x);
  EXPECT_GT(lastInk, box.right * 3 / 4);
}

TEST_F(Text, CentringOffsetsAreHalfTheSpareWidthEvenWhenNegative) {
  struct {
    const char* text;
    int rectWidth;
  } cases[] = {{"Env", 40}, {"Env", 41}, {"Modulation Depth", 40}, {"LFO", 100}};
  for (const auto& c : cases) {
    CDIB dib;
    ground(dib, 240, 30);
    tagRECT r{100, 10, 100 + c.rectWidth, 22};
    DrawLetterDIB(&dib, &r, c.text, kBack, kInk, 1, 0, 0);
    int w = boxWidth(c.text, 12);
    int offset = (c.rectWidth - w) / 2;  // toward zero, as integer division does
    tagRECT box = changed(dib);
    EXPECT_EQ(box.left, 100 + offset) << c.text << " in " << c.rectWidth;
    EXPECT_EQ(box.right, 100 + offset + w) << c.text;
  }
}

TEST_F(Text, BaselineSitsQuarterOfTheDoubledSizeAboveTheBottom) {
  // At height 20 the baseline is 4.5 pixels above the bottom edge: a flat-bottomed letter fills the
  // row above it, half of the row it cuts, and nothing below.
  CDIB dib;
  ground(dib, 60, 30);
  tagRECT r{2, 3, 58, 23};
  DrawLetterDIB(&dib, &r, "H", kBack, kInk, 0, 0, 0);
  int stem = -1, best = 0;
  for (int x = 2; x < 20; ++x)
    if (ink(dib, x, 12) > best) best = ink(dib, x, 12), stem = x;
  ASSERT_GE(stem, 0);
  EXPECT_GT(ink(dib, stem, 3 + 14), 200);
  EXPECT_NEAR(ink(dib, stem, 3 + 15), best / 2, 20);
  EXPECT_EQ(ink(dib, stem, 3 + 16), 0);
}

TEST_F(Text, StyleTwoSlantsTheInkRightwardWithHeight) {
  auto centres = [](int style, double& top, double& bottom) {
    top = bottom = -1;
    CDIB dib;
    ASSERT_EQ(dib.create(60, 40), 1);
    dib.m_ctx->setFillColor({1, 1, 1, 1});
    dib.m_ctx->fillRect({0, 0, 60, 40});
    // Trailing spaces widen the box so the slanted stem stays inside it.
    tagRECT r{10, 5, 50, 35};
    DrawLetterDIB(&dib, &r, "l    ", kBack, kInk, 0, 0, style);
    auto centre = [&](int y) {
      double sum = 0, weight = 0;
      for (int x = 0; x < 60; ++x) sum += x * (double)ink(dib, x, y), weight += ink(dib, x, y);
      return weight > 0 ? sum / weight : -1.0;
    };
    top = centre(9);
    bottom = centre(27);
  };
  double top0, bottom0, top1, bottom1, top2, bottom2;
  centres(0, top0, bottom0);
  centres(1, top1, bottom1);
  centres(2, top2, bottom2);
  ASSERT_GT(top0, 0);
  ASSERT_GT(bottom2, 0);
  EXPECT_NEAR(top0, bottom0, 0.3);
  EXPECT_DOUBLE_EQ(top1, top0);  // style 1 is no slant
  EXPECT_DOUBLE_EQ(bottom1, bottom0);
  // 18 rows apart: 18 x tan 14 degrees = 4.5 pixels.
  EXPECT_NEAR(top2 - bottom2, 18 * 0.249328, 0.5);
}

TEST_F(Text, OverTheBackgroundKeepsTheTargetWhereThereIsNoInk) {
  CDIB plain, over;
  ASSERT_EQ(plain.create(80, 20), 1);
  ASSERT_EQ(over.create(80, 20), 1);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 80; ++x) {
      uint32_t p = ((x + y) & 1) ? 0xFF3080C0 : 0xFF102030;  // a pattern that averaging would blur
      plain.setPixel(x, y, 0xFF000000);
      over.setPixel(x, y, p);
    }
  tagRECT r{4, 4, 76, 16};
  DrawLetterDIB(&plain, &r, "Osc 1", 0xFFFFFF, 0x000000, 0, 0, 0);
  DrawLetterDIB(&over, &r, "Osc 1", 0xFFFFFF, 0x000000, 0, 1, 0);
  int kept = 0, inked = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 80; ++x) {
      uint32_t expected = ((x + y) & 1) ? 0xFF3080C0 : 0xFF102030;
      uint32_t shown = plain.getPixel(x, y);
      if (shown == 0xFF000000u || shown == 0xFFFFFFFFu) {  // outside the box, or box without ink
        EXPECT_EQ(over.getPixel(x, y), expected) << x << "," << y;
        ++kept;
      } else {
        ++inked;
      }
    }
  EXPECT_GT(inked, 20);
  EXPECT_GT(kept, 1000);
}

TEST_F(Text, BoxIsKeptInsideTheTargetAndWhatShowsIsUnchanged) {
  // Each rectangle pokes out of a 40 x 20 target; drawn into a bigger target at an offset of (50, 50) it
  // lies inside but for the right edge, which stays where it was (it limits the measured width). The
  // small target must show exactly the bigger one's pixels there.
  struct {
    const char* name;
    tagRECT rect;
    int centred;
  } cases[] = {
      {"WiderThanTarget", {2, 2, 38, 14}, 0},
      {"RunsPastRight", {30, 4, 60, 14}, 0},
      {"CentredPastRight", {20, 4, 50, 14}, 1},
      {"StartsLeft", {-15, 3, 25, 15}, 0},
      {"NegativeCentring", {5, 3, 10, 15}, 1},
      {"AboveTop", {3, -6, 37, 8}, 0},
      {"BelowBottom", {3, 12, 37, 26}, 1},
      {"TallerThanTarget", {0, -10, 40, 30}, 1},
  };
  const char* text = "Filter Envelope Amount";
  for (const auto& c : cases) {
    CDIB small, big;
    ground(small, 40, 20);
    ground(big, 90, 120);
    DrawLetterDIB(&small, &c.rect, text, kBack, kInk, c.centred, 0, 0);
    tagRECT shifted{c.rect.left + 50, c.rect.top + 50, c.rect.right + 50, c.rect.bottom + 50};
    DrawLetterDIB(&big, &shifted, text, kBack, kInk, c.centred, 0, 0);
    int drawn = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 40; ++x) {
        ASSERT_EQ(small.getPixel(x, y), big.getPixel(x + 50, y + 50)) << c.name << " " << x << "," << y;
        drawn += small.getPixel(x, y) != kGround;
      }
    EXPECT_GT(drawn, 0) << c.name;
  }
}

TEST_F(Text, NothingForEmptyTextFlatRectanglesOrBoxesPastTheRightEdge) {
  struct {
    const char* text;
    tagRECT rect;
  } cases[] = {{nullptr, {0, 0, 30, 10}}, {"", {0, 0, 30, 10}},   {"A", {0, 5, 30, 5}},
               {"A", {0, 9, 30, 4}},      {"A", {40, 0, 60, 10}}, {"A", {45, 0, 60, 10}},
               {"A", {0, 30, 30, 40}}};
  for (const auto& c : cases) {
    CDIB dib;
    ground(dib, 40, 20);
    DrawLetterDIB(&dib, &c.rect, c.text, kBack, kInk, 0, 0, 0);
    tagRECT box = changed(dib);
    EXPECT_EQ(box.right, 0) << (c.text ? c.text : "null") << " at " << c.rect.left << "," << c.rect.top;
  }
  DrawLetterDIB(nullptr, &cases[2].rect, "A", kBack, kInk, 0, 0, 0);
}

TEST_F(Text, DrawLetterDrawsIntoTheBitmapBehindAContext) {
  CDIB viaContext, direct;
  ground(viaContext, 60, 20);
  ground(direct, 60, 20);
  tagRECT r{3, 3, 57, 17};
  DrawLetter(viaContext.m_ctx, &r, "Delay", kBack, kInk, 1, 0, 2);
  DrawLetterDIB(&direct, &r, "Delay", kBack, kInk, 1, 0, 2);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 60; ++x) ASSERT_EQ(viaContext.getPixel(x, y), direct.getPixel(x, y)) << x << "," << y;
  DrawLetter(nullptr, &r, "Delay", kBack, kInk, 1, 0, 2);
}

}  // namespace
