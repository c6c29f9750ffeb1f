// CDIB: pixel words and row order, block copies, the three scaling methods against hand-computed
// pixels, colour-key copies, Reverse, pictures drawn through the context, and failures.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/test_env.h"
#include "tests/windowing/support/gfx_support.h"
#include "windowing/cdib.h"
#include "windowing/wingdi.h"

namespace {

// Fills a bitmap from a table of 0xAABBGGRR words given top row (y = 0) first.
void fill(CDIB& dib, int w, int h, const std::vector<uint32_t>& words) {
  ASSERT_EQ(dib.create(w, h), 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) dib.setPixel(x, y, words[(size_t)y * w + x]);
}

TEST(CDIB_Create, IsOpaqueBlackInsideAndZeroOutside) {
  CDIB dib;
  ASSERT_EQ(dib.create(3, 2), 1);
  EXPECT_EQ(dib.m_nPitch, 12);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(dib.getPixel(x, y), 0xFF000000u) << x << "," << y;
  EXPECT_EQ(dib.getPixel(3, 0), 0u);
  EXPECT_EQ(dib.getPixel(0, 2), 0u);
  EXPECT_EQ(dib.getPixel(-1, 0), 0u);
  dib.setPixel(3, 0, 0x12345678);  // dropped
  dib.setPixel(-1, -1, 0x12345678);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(dib.m_pBits[i], 0xFF000000u);
}

TEST(CDIB_Create, EmptyAndUnmakeableSizesLeaveAnEmptyBitmap) {
  CDIB dib;
  EXPECT_EQ(dib.create(0, 5), 1);
  EXPECT_EQ(dib.m_ctx, nullptr);
  EXPECT_EQ(dib.getPixel(0, 0), 0u);
  // Too wide for the graphics layer: reported, and nothing is left half made.
  EXPECT_EQ(dib.create(40000, 1), 0);
  EXPECT_EQ(dib.m_nWidth, 0);
  EXPECT_EQ(dib.m_nHeight, 0);
  EXPECT_EQ(dib.m_pBits, nullptr);
  EXPECT_EQ(dib.m_ctx, nullptr);
  dib.setPixel(0, 0, 1);
  EXPECT_EQ(dib.getPixel(0, 0), 0u);
  // Made again at a good size, it works.
  EXPECT_EQ(dib.create(2, 2), 1);
  EXPECT_EQ(dib.getPixel(1, 1), 0xFF000000u);
}

TEST(CDIB_Pixels, RedIsTheLowByteAndRowZeroIsTheLastMemoryRow) {
  CDIB dib;
  ASSERT_EQ(dib.create(2, 3), 1);
  dib.setPixel(0, 0, 0x000000FF);  // red, alpha 0: written unchanged
  EXPECT_EQ(dib.getPixel(0, 0), 0x000000FFu);
  // The word sits at the start of the last memory row, in the graphics layer's own order (red high).
  EXPECT_EQ(dib.m_pBits[2 * 2 + 0], 0x00FF0000u);
  // Drawing with red through the context reads back as red in the low byte.
  dib.m_ctx->setFillColor({1, 0, 0, 1});
  dib.m_ctx->fillRect({1, 2, 1, 1});
  EXPECT_EQ(dib.getPixel(1, 2), 0xFF0000FFu);
  EXPECT_EQ(dib.m_pBits[1], 0xFFFF0000u);  // y = 2 is the first memory row
}

TEST(CDIB_Pixels, SnapshotShownInAViewPutsPixelZeroTopLeftInRed) {
  CDIB dib;
  ASSERT_EQ(dib.create(4, 4), 1);
  dib.setPixel(0, 0, 0xFF0000FF);
  dib.setPixel(3, 3, 0xFFFF0000);  // blue, bottom right
  gfxtest::TestView view(4, 4, true);
  HDC dc = GetDC(&view);
  ASSERT_NE(dc, nullptr);
  BitBlt(dc, 0, 0, 4, 4, dib.m_ctx, 0, 0, SRCCOPY);
  ReleaseDC(&view, dc);
  EXPECT_EQ(view.at(0, 0), 0xFF0000FFu);
  EXPECT_EQ(view.at(3, 3), 0xFFFF0000u);
  EXPECT_EQ(view.at(1, 0), 0xFF000000u);
}

TEST(CDIB_BitBlt, CopiesBlocksRowByRowAndNothingBelowOnePixel) {
  CDIB src, dst;
  fill(src, 3, 2, {1, 2, 3, 4, 5, 6});
  ASSERT_EQ(dst.create(3, 3), 1);
  dst.bitBlt(1, 1, 2, 2, &src, 1, 0);
  EXPECT_EQ(dst.getPixel(1, 1), 2u);
  EXPECT_EQ(dst.getPixel(2, 1), 3u);
  EXPECT_EQ(dst.getPixel(1, 2), 5u);
  EXPECT_EQ(dst.getPixel(2, 2), 6u);
  EXPECT_EQ(dst.getPixel(0, 1), 0xFF000000u);
  dst.bitBlt(0, 0, 0, 2, &src, 0, 0);
  dst.bitBlt(0, 0, 2, -1, &src, 0, 0);
  EXPECT_EQ(dst.getPixel(0, 0), 0xFF000000u);
}

TEST(CDIB_Scaling, HalfDownAveragesTwoByTwoRoundingDownAndMakesOpaque) {
  CDIB src, dst;
  // Red bytes 0..3 in each 2 x 2 block, green 10, 20, 30, 41, blue 255 x 4; alpha 0 everywhere.
  fill(src, 4, 4,
       {0x00FF0A00, 0x00FF1401, 0x00FF0A00, 0x00FF1401,  //
        0x00FF1E02, 0x00FF2903, 0x00FF1E02, 0x00FF2903,  //
        0x00000000, 0x00000000, 0x00FFFFFF, 0x00FFFFFF,  //
        0x00000000, 0x00000003, 0x00FFFFFF, 0x00FFFFFE});
  ASSERT_EQ(dst.create(2, 2), 1);
  dst.stretchBlt(0, 0, 2, 2, &src, 0, 0, 4, 4);
  EXPECT_EQ(dst.getPixel(0, 0), 0xFFFF1901u);  // red (0+1+2+3)/4 = 1, green (10+20+30+41)/4 = 25
  EXPECT_EQ(dst.getPixel(1, 0), 0xFFFF1901u);
  EXPECT_EQ(dst.getPixel(0, 1), 0xFF000000u);  // 3 / 4 = 0
  EXPECT_EQ(dst.getPixel(1, 1), 0xFFFFFFFEu);  // red (255 x 3 + 254) / 4 = 254
}

TEST(CDIB_Scaling, DoubleUpCopiesEachPixelToFourWithItsAlpha) {
  CDIB src, dst;
  fill(src, 2, 1, {0x11223344, 0x55667788});
  ASSERT_EQ(dst.create(4, 2), 1);
  dst.stretchBlt(0, 0, 4, 2, &src, 0, 0, 2, 1);
  const uint32_t expected[2][4] = {{0x11223344, 0x11223344, 0x55667788, 0x55667788},
                                   {0x11223344, 0x11223344, 0x55667788, 0x55667788}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.getPixel(x, y), expected[y][x]) << x << "," << y;
}

struct AverageCase {
  const char* name;
  int sw, sh;
  std::vector<uint32_t> source;
  int dw, dh;
  std::vector<uint32_t> expected;
};

// Printed by its name, so test names stay the same from build to build.
void PrintTo(const AverageCase& c, std::ostream* os) { *os << c.name; }

class CDIB_Average : public testing::TestWithParam<AverageCase> {};

TEST_P(CDIB_Average, MatchesTheAreaMeanOnTheCommonGrid) {
  const AverageCase& c = GetParam();
  CDIB src, dst;
  fill(src, c.sw, c.sh, c.source);
  ASSERT_EQ(dst.create(c.dw + 2, c.dh + 2), 1);
  dst.stretchBlt(1, 1, c.dw, c.dh, &src, 0, 0, c.sw, c.sh);
  for (int y = 0; y < c.dh; ++y)
    for (int x = 0; x < c.dw; ++x)
      EXPECT_EQ(dst.getPixel(x + 1, y + 1), c.expected[(size_t)y * c.dw + x]) << x << "," << y;
  // The frame around the block is untouched.
  EXPECT_EQ(dst.getPixel(0, 0), 0xFF000000u);
  EXPECT_EQ(dst.getPixel(c.dw + 1, c.dh + 1), 0xFF000000u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CDIB_Average,
    testing::Values(
        // a = 30, b = 60, c = 91 in every channel: (2a + b) / 3 = 40, (b + 2c) / 3 = 80.66 -> 80.
        AverageCase{"ThreeToTwo", 3, 1, {0x001E1E1E, 0x003C3C3C, 0x005B5B5B}, 2, 1, {0xFF282828, 0xFF505050}},
        // Equal sizes copy with the alpha set.
        AverageCase{"SameSize", 2, 1, {0x00010203, 0x7F040506}, 2, 1, {0xFF010203, 0xFF040506}},
        // 2 x 1 onto 3 x 2: columns 2a/2, (a + b)/2, 2b/2 on a 6-column grid; rows repeat.
        AverageCase{"TwoToThree", 2, 1, {0x000000FF, 0x00000000}, 3, 2,
                    {0xFF0000FF, 0xFF00007F, 0xFF000000, 0xFF0000FF, 0xFF00007F, 0xFF000000}},
        // 3 x 3 onto 1 x 1: the mean of nine (0 x 8 + 255) / 9 = 28.
        AverageCase{"NineToOne", 3, 3, {0, 0, 0, 0, 0x00FF0000, 0, 0, 0, 0}, 1, 1, {0xFF1C0000}}),
    [](const testing::TestParamInfo<AverageCase>& info) { return std::string(info.param.name); });

TEST(CDIB_Scaling, EmptySourceOrDestinationDoesNothing) {
  CDIB src, dst;
  fill(src, 2, 2, {1, 2, 3, 4});
  ASSERT_EQ(dst.create(2, 2), 1);
  dst.setPixel(0, 0, 0x12345678);
  dst.stretchBlt(0, 0, 2, 2, &src, 0, 0, 0, 2);  // would never end finding a common grid
  dst.stretchBlt(0, 0, 2, 2, &src, 0, 0, 2, 0);
  dst.stretchAverage(0, 0, 2, 2, &src, 0, 0, -1, 2);
  dst.stretchBlt(0, 0, 0, 2, &src, 0, 0, 2, 2);
  dst.doubleUp(0, 0, 0, 0, &src, 0, 0, 1, 1);
  EXPECT_EQ(dst.getPixel(0, 0), 0x12345678u);
  EXPECT_EQ(dst.getPixel(1, 1), 0xFF000000u);
}

TEST(CDIB_BitTransBlt, SkipsOnlyPixelsEqualToTheKeyInAll32Bits) {
  CDIB src, dst;
  fill(src, 4, 1, {0x00000000, 0xFF000000, 0x00FF00FF, 0x01000000});
  ASSERT_EQ(dst.create(4, 1), 1);
  for (int x = 0; x < 4; ++x) dst.setPixel(x, 0, 0xFF123456);
  dst.bitTransBlt(0, 0, &src, 0, 0, 4, 1, 0);
  EXPECT_EQ(dst.getPixel(0, 0), 0xFF123456u);
  EXPECT_EQ(dst.getPixel(1, 0), 0xFF000000u);
  EXPECT_EQ(dst.getPixel(2, 0), 0x00FF00FFu);
  EXPECT_EQ(dst.getPixel(3, 0), 0x01000000u);
  // A colour key is compared in the system's word order.
  for (int x = 0; x < 4; ++x) dst.setPixel(x, 0, 0xFF123456);
  dst.bitTransBlt(0, 0, &src, 0, 0, 4, 1, 0x00FF00FF);
  EXPECT_EQ(dst.getPixel(0, 0), 0u);
  EXPECT_EQ(dst.getPixel(2, 0), 0xFF123456u);
}

TEST(CDIB_Reverse, SwapsRowsAroundTheMiddle) {
  CDIB dib;
  fill(dib, 2, 3, {1, 2, 3, 4, 5, 6});
  dib.Reverse();
  const uint32_t expected[] = {5, 6, 3, 4, 1, 2};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(dib.getPixel(i % 2, i / 2), expected[i]) << i;
  CDIB one;
  fill(one, 2, 1, {7, 8});
  one.Reverse();
  EXPECT_EQ(one.getPixel(0, 0), 7u);
}

TEST(CDIB_StretchBlt, PicturesLandUpsideDownUntilReversed) {
  std::string folder = vxtest::makeTempDir("pictures");
  // 2 x 2: top row red, bottom row blue.
  gfxtest::writePicture(folder, "rows.png", 2, 2, {0x0000FF, 0x0000FF, 0xFF0000, 0xFF0000});
  vx::Ref<vx::Image> picture = vx::Image::createFromPNGFile(folder + "/rows.png");
  ASSERT_TRUE(picture);
  CDIB dib;
  ASSERT_EQ(dib.create(2, 2), 1);
  dib.StretchBlt(0, 0, 2, 2, picture.get(), 0, 0, 2, 2);
  EXPECT_EQ(dib.getPixel(0, 0), 0xFFFF0000u);  // blue on top: upside down
  EXPECT_EQ(dib.getPixel(1, 1), 0xFF0000FFu);
  dib.Reverse();
  EXPECT_EQ(dib.getPixel(0, 0), 0xFF0000FFu);
  EXPECT_EQ(dib.getPixel(1, 1), 0xFFFF0000u);

  // A part of the picture (its top row, row 0 counted from the top) scaled into the whole bitmap.
  CDIB part;
  ASSERT_EQ(part.create(2, 2), 1);
  part.StretchBlt(0, 0, 2, 2, picture.get(), 0, 0, 2, 1);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(part.getPixel(x, y), 0xFF0000FFu);
  // A part wholly outside draws nothing.
  CDIB none;
  ASSERT_EQ(none.create(2, 2), 1);
  none.StretchBlt(0, 0, 2, 2, picture.get(), 5, 5, 2, 2);
  EXPECT_EQ(none.getPixel(0, 0), 0xFF000000u);
}

TEST(CDIB_Init, WrapsAContextItDoesNotOwn) {
  CDIB owner;
  ASSERT_EQ(owner.create(3, 2), 1);
  owner.setPixel(2, 1, 0xFF00FF00);
  {
    CDIB wrapped;
    EXPECT_EQ(wrapped.init(owner.m_ctx), 1);
    EXPECT_EQ(wrapped.m_bOwner, 0);
    EXPECT_EQ(wrapped.m_nWidth, 3);
    EXPECT_EQ(wrapped.m_nHeight, 2);
    EXPECT_EQ(wrapped.m_nPitch, 12);
    EXPECT_EQ(wrapped.getPixel(2, 1), 0xFF00FF00u);
    wrapped.setPixel(0, 0, 0xFF0000FF);
  }
  // The owner's context and pixels survive the wrapper.
  EXPECT_EQ(owner.getPixel(0, 0), 0xFF0000FFu);
  owner.m_ctx->setFillColor({0, 0, 1, 1});
  owner.m_ctx->fillRect({0, 0, 1, 1});
  EXPECT_EQ(owner.getPixel(0, 0), 0xFFFF0000u);
}

}  // namespace
