// Graphics and bitmap contexts on cairo: coordinate conventions, state, paths, images and text lines,
// measured on the pixels of bitmap contexts.
#include <gtest/gtest.h>

#include <vector>

#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "platform/graphics/textline.h"

namespace {

// A bitmap context with its own buffer; pixels are read in the context's (x, y), y = 0 the last row.
struct Canvas {
  // Members are initialised in declaration order, so width, height and the buffer exist before
  // create() takes pixels.data(). Moving ctx above pixels would hand the context an unbuilt
  // vector.
  Canvas(int w, int h) : width(w), height(h), pixels((size_t)w * h, 0), ctx(vx::BitmapContext::create(pixels.data(), w, h)) {}
  // The destructor body runs before the members are destroyed, so the context goes while its
  // buffer still exists.
  ~Canvas() { delete ctx; }
  // Flushes first, because cairo may hold back drawing until told to write it out. In a canvas 3
  // high, y = 0 reads memory row 2 and y = 2 reads row 0; x and y are not range-checked.
  uint32_t at(int x, int y) {
    ctx->flushPixels();
    return pixels[(size_t)(height - 1 - y) * width + x];
  }
  int width, height;
  std::vector<uint32_t> pixels;
  vx::BitmapContext* ctx;
};

constexpr uint32_t kRed = 0xFFFF0000;  // cairo's native word
constexpr uint32_t kBlue = 0xFF0000FF;

TEST(GraphicsContext_Bitmap, FillsLandInBitmapCoordinatesWithRowZeroLastInMemory) {
  Canvas c(4, 3);
  c.ctx->setFillColor({1, 0, 0, 1});
  c.ctx->fillRect({0, 0, 1, 1});
  EXPECT_EQ(c.pixels[(size_t)2 * 4 + 0], kRed);  // first pixel of the last memory row
  EXPECT_EQ(c.at(0, 0), kRed);
  EXPECT_EQ(c.at(1, 0), 0u);
  EXPECT_EQ(c.at(0, 1), 0u);
}

TEST(GraphicsContext_Bitmap, RejectsEmptySizesAndNullBuffers) {
  // Four words are enough for 2 x 2, so each call below has just one thing wrong: a zero width, a
  // negative height or a null buffer.
  uint32_t px[4];
  EXPECT_EQ(vx::BitmapContext::create(px, 0, 2), nullptr);
  EXPECT_EQ(vx::BitmapContext::create(px, 2, -1), nullptr);
  EXPECT_EQ(vx::BitmapContext::create(nullptr, 2, 2), nullptr);
}

TEST(GraphicsContext_State, RestoreBringsBackTransformColoursAndAlpha) {
  Canvas c(4, 4);
  vx::AffineTransform before = c.ctx->transform();
  c.ctx->setFillColor({0, 0, 1, 1});
  c.ctx->saveState();
  c.ctx->translate(2, 2);
  c.ctx->setFillColor({1, 0, 0, 1});
  c.ctx->setAlpha(0);
  EXPECT_NE(c.ctx->transform(), before);
  c.ctx->restoreState();
  EXPECT_EQ(c.ctx->transform(), before);
  // One fill checks all three restored values: a leftover translation would paint at (2, 2), a
  // leftover colour would give red, and a leftover alpha of 0 would leave the pixel empty.
  c.ctx->fillRect({0, 0, 1, 1});
  EXPECT_EQ(c.at(0, 0), kBlue);
}

TEST(GraphicsContext_State, AlphaScalesFills) {
  Canvas c(2, 2);
  c.ctx->setAlpha(0.5);
  c.ctx->setFillColor({1, 1, 1, 1});
  c.ctx->fillRect({0, 0, 2, 2});
  uint32_t p = c.at(0, 0);
  // Half of 255 is 127.5, so the tolerance accepts rounding either way.
  EXPECT_NEAR((int)(p >> 24), 128, 1);
}

TEST(GraphicsContext_Paths, FillRectKeepsThePathBeingBuilt) {
  Canvas c(6, 2);
  c.ctx->setFillColor({1, 0, 0, 1});
  c.ctx->beginPath();
  c.ctx->addRect({4, 0, 2, 2});
  // Drawn while the path is still open: if this call consumed or replaced the path, fillPath()
  // would leave column 5 empty. Column 2 lies in neither rectangle and must stay clear.
  c.ctx->fillRect({0, 0, 1, 1});
  c.ctx->fillPath();
  EXPECT_EQ(c.at(0, 0), kRed);
  EXPECT_EQ(c.at(5, 1), kRed);
  EXPECT_EQ(c.at(2, 0), 0u);
}

TEST(GraphicsContext_Paths, EllipseFillsItsCentreNotItsCorners) {
  Canvas c(10, 10);
  c.ctx->setFillColor({1, 0, 0, 1});
  // A circle of radius 5 about (5, 5). The point of pixel (0, 0) nearest the centre is (1, 1),
  // about 5.66 away, so the corner gets no partial coverage and can be compared with exactly 0.
  c.ctx->fillEllipseInRect({0, 0, 10, 10});
  EXPECT_EQ(c.at(5, 5), kRed);
  EXPECT_EQ(c.at(0, 0), 0u);
  EXPECT_EQ(c.at(9, 9), 0u);
  c.ctx->fillEllipseInRect({0, 0, 0, 10});  // degenerate: no drawing and no error state
  // A cairo context that has entered an error state ignores later drawing, so this fill would
  // leave (0, 0) empty if the flat ellipse had caused one.
  c.ctx->fillRect({0, 0, 1, 1});
  EXPECT_EQ(c.at(0, 0), kRed);
}

TEST(GraphicsContext_Paths, ClipLimitsFillsUntilRestore) {
  Canvas c(4, 1);
  c.ctx->setFillColor({1, 0, 0, 1});
  c.ctx->saveState();
  // The clip is set after saveState(), so restoreState() removes it while the earlier red stays.
  // It lets through columns 1 and 2 of the four-column fill.
  c.ctx->clipToRect({1, 0, 2, 1});
  c.ctx->fillRect({0, 0, 4, 1});
  c.ctx->restoreState();
  EXPECT_EQ(c.at(0, 0), 0u);
  EXPECT_EQ(c.at(1, 0), kRed);
  EXPECT_EQ(c.at(3, 0), 0u);
  c.ctx->fillRect({3, 0, 1, 1});
  EXPECT_EQ(c.at(3, 0), kRed);
}

TEST(GraphicsContext_Images, SnapshotRowZeroIsFirstMemoryRowAndDrawsWithItAtTheLargerY) {
  Canvas src(2, 2);
  src.ctx->setFillColor({1, 0, 0, 1});
  src.ctx->fillRect({0, 1, 2, 1});  // y = 1: the first memory row
  vx::Ref<vx::Image> img = src.ctx->createImage();
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width(), 2);
  EXPECT_EQ(img->height(), 2);

  Canvas dst(2, 2);
  dst.ctx->drawImage({0, 0, 2, 2}, img.get());
  // Image row 0 goes to the larger y, which in a bitmap context is again the first memory row.
  EXPECT_EQ(dst.at(0, 1), kRed);
  EXPECT_EQ(dst.at(1, 1), kRed);
  EXPECT_EQ(dst.at(0, 0), 0u);
}

TEST(GraphicsContext_Images, CropCutsToTheImageAndRefusesEmptyParts) {
  Canvas src(3, 2);
  src.ctx->setFillColor({0, 0, 1, 1});
  src.ctx->fillRect({2, 1, 1, 1});  // memory row 0, column 2
  vx::Ref<vx::Image> img = src.ctx->createImage();
  // The request spans columns 2 to 6 and rows 0 to 4. Cut to the 3 x 2 image, that leaves one
  // column and two rows.
  vx::Ref<vx::Image> part = img->cropped({2, 0, 5, 5});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->width(), 1);
  EXPECT_EQ(part->height(), 2);
  // Column 3 is just past the last one, and the next rectangle ends at -1, so neither overlaps the
  // image and the result is an empty reference.
  EXPECT_FALSE(img->cropped({3, 0, 1, 1}));
  EXPECT_FALSE(img->cropped({-2, -2, 1, 1}));
}

TEST(TextLine_Draw, InkStaysUprightAboveTheBaselineInABitmapContext) {
  Canvas c(60, 30);
  vx::TextLine line("HH", "Helvetica", 20, {1, 1, 1, 1});
  EXPECT_GT(line.width(), 10);
  c.ctx->setTextPosition(2, 5);
  line.draw(*c.ctx);
  EXPECT_NEAR(c.ctx->textPosition().x, 2 + line.width(), 1e-9);
  int inkAbove = 0, inkBelow = 0;
  // Any pixel with alpha counts as ink. H has no descender, so upright text leaves the rows under
  // y = 5 empty, while a flipped line would hang into them.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x)
      if (c.at(x, y) >> 24) (y >= 5 ? inkAbove : inkBelow)++;
  EXPECT_GT(inkAbove, 20);
  EXPECT_EQ(inkBelow, 0);
}

TEST(TextLine_Draw, InvisibleModeOnlyAdvances) {
  Canvas c(60, 30);
  c.ctx->selectFont("Helvetica", 16);
  c.ctx->setTextDrawingMode(vx::TextDrawingMode::Invisible);
  c.ctx->setTextPosition(0, 5);
  c.ctx->showText("abc", 3);
  EXPECT_GT(c.ctx->textPosition().x, 10);
  for (uint32_t p : c.pixels) ASSERT_EQ(p, 0u);
}

}  // namespace
