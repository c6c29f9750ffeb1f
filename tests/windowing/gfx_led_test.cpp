// LED images and their cache: keys, hits and misses, the deferred free, colours, the lamp's position,
// and rectangles without area.
#include <gtest/gtest.h>

#include <cstdlib>

#include "windowing/drawgui.h"

namespace {

class LED : public testing::Test {
 protected:
  void SetUp() override {
    g_cachedBmps.free();
    g_cachedBmps.m_bFreeRequested = 0;
    ASSERT_EQ(m_panel.create(40, 40), 1);
  }
  CDIB m_panel;
};

TEST_F(LED, SameLookIsBuiltOnceAndAnotherStateIsAnotherImage) {
  tagRECT r{10, 10, 23, 23};
  DrawLED2(m_panel.m_ctx, &r, 1, 0, 0x87C8C8, 0);
  vx::Image* first = g_cachedBmps.get("13:13:1:0:8898760:0");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(g_cachedBmps.m_images.size(), 1u);
  DrawLED2(m_panel.m_ctx, &r, 1, 0, 0x87C8C8, 0);
  EXPECT_EQ(g_cachedBmps.m_images.size(), 1u);
  EXPECT_EQ(g_cachedBmps.get("13:13:1:0:8898760:0"), first);
  DrawLED2(m_panel.m_ctx, &r, 1, 1, 0x87C8C8, 0);
  EXPECT_EQ(g_cachedBmps.m_images.size(), 2u);
  vx::Image* lit = g_cachedBmps.get("13:13:1:1:8898760:0");
  ASSERT_NE(lit, nullptr);
  EXPECT_NE(lit, first);
  // Moving the LED keeps its look.
  tagRECT moved{20, 5, 33, 18};
  DrawLED2(m_panel.m_ctx, &moved, 1, 1, 0x87C8C8, 0);
  EXPECT_EQ(g_cachedBmps.m_images.size(), 2u);
  // A background with the top bit set is keyed as a signed int.
  DrawLED2(m_panel.m_ctx, &r, 0, 1, 0xFFFFFFFF, 0);
  EXPECT_NE(g_cachedBmps.get("13:13:0:1:-1:0"), nullptr);
}

TEST_F(LED, FreeRequestEmptiesTheCacheAtTheNextLookup) {
  tagRECT r{0, 0, 9, 9};
  DrawLED2(m_panel.m_ctx, &r, 0, 1, 0x000000, 0);
  ASSERT_NE(g_cachedBmps.get("9:9:0:1:0:0"), nullptr);
  freeBitmapCache();
  EXPECT_EQ(g_cachedBmps.m_images.size(), 1u);  // nothing happens until the next lookup
  EXPECT_EQ(g_cachedBmps.get("9:9:0:1:0:0"), nullptr);
  EXPECT_TRUE(g_cachedBmps.m_images.empty());
  EXPECT_EQ(g_cachedBmps.m_bFreeRequested, 0);
  DrawLED2(m_panel.m_ctx, &r, 1, 1, 0x000000, 0);
  EXPECT_EQ(g_cachedBmps.m_images.size(), 1u);
  EXPECT_NE(g_cachedBmps.get("9:9:1:1:0:0"), nullptr);
  EXPECT_EQ(g_cachedBmps.get("9:9:0:1:0:0"), nullptr);
}

TEST_F(LED, AddKeepsTheFirstImageForAKey) {
  CDIB a, b;
  ASSERT_EQ(a.create(2, 2), 1);
  ASSERT_EQ(b.create(3, 3), 1);
  g_cachedBmps.add("k", a.m_ctx->createImage());
  g_cachedBmps.add("k", b.m_ctx->createImage());
  ASSERT_NE(g_cachedBmps.get("k"), nullptr);
  EXPECT_EQ(g_cachedBmps.get("k")->width(), 2);
  EXPECT_EQ(g_cachedBmps.get("absent"), nullptr);
}

TEST_F(LED, ColoursLitAndDark) {
  struct {
    int colour, on;
    uint32_t centre;
  } cases[] = {
      {0, 1, 0xFF0000FF}, {0, 0, 0xFF000059}, {1, 1, 0xFF00FF00},
      {1, 0, 0xFF005900}, {2, 1, 0xFF000000}, {2, 0, 0xFF000000},
  };
  for (const auto& c : cases) {
    CDIB panel;
    ASSERT_EQ(panel.create(20, 20), 1);
    tagRECT r{3, 4, 16, 17};
    DrawLED2(panel.m_ctx, &r, c.colour, c.on, 0x87C8C8, 0);
    EXPECT_EQ(panel.getPixel(3 + 5, 4 + 5), c.centre) << c.colour << "/" << c.on;
    EXPECT_EQ(panel.getPixel(3 + 6, 4 + 6), c.centre) << c.colour << "/" << c.on;
    // Corners show the background, the rim is darkened by the black outline.
    EXPECT_EQ(panel.getPixel(3, 4), 0xFF87C8C8u);
    EXPECT_EQ(panel.getPixel(15, 16), 0xFF87C8C8u);
    uint32_t rim = panel.getPixel(3, 4 + 6);
    EXPECT_LT(rim & 0xFF, 0x87u) << std::hex << rim;
    EXPECT_LT((rim >> 16) & 0xFF, 0xC8u) << std::hex << rim;
    // Nothing outside the rectangle.
    EXPECT_EQ(panel.getPixel(2, 10), 0xFF000000u);
    EXPECT_EQ(panel.getPixel(16, 10), 0xFF000000u);
    EXPECT_EQ(panel.getPixel(10, 17), 0xFF000000u);
  }
}

TEST_F(LED, LampSitsHalfAPixelLeftOfAndAboveTheCentre) {
  // In a 13 x 13 rectangle the lamp is symmetric about 6.0 (between pixels 5 and 6) both ways, so
  // column k mirrors column 11 - k and row j mirrors row 11 - j (to the rasteriser's few levels of
  // unevenness); column and row 12 see only its rim.
  tagRECT r{10, 10, 23, 23};
  DrawLED2(m_panel.m_ctx, &r, 0, 1, 0xFFFFFF, 0);
  auto level = [&](int x, int y) { return (int)((m_panel.getPixel(10 + x, 10 + y) >> 8) & 0xFF); };
  for (int j = 0; j < 12; ++j)
    for (int k = 0; k < 12; ++k) {
      EXPECT_NEAR(level(k, j), level(11 - k, j), 4) << k << "," << j;
      EXPECT_NEAR(level(k, j), level(k, 11 - j), 4) << k << "," << j;
    }
  EXPECT_GT(level(12, 6), level(0, 6));  // the right rim pixel holds less of the outline
  EXPECT_GT(level(6, 12), level(6, 0));
}

TEST_F(LED, NoAreaDrawsAndKeepsNothing) {
  struct {
    tagRECT rect;
    const char* key;
  } cases[] = {{{5, 5, 5, 15}, "0:10:0:1:0:0"}, {{5, 5, 15, 5}, "10:0:0:1:0:0"}, {{9, 9, 4, 20}, "-5:11:0:1:0:0"}};
  for (const auto& c : cases) {
    DrawLED2(m_panel.m_ctx, &c.rect, 0, 1, 0, 0);
    EXPECT_EQ(g_cachedBmps.get(c.key), nullptr) << c.key;
  }
  EXPECT_TRUE(g_cachedBmps.m_images.empty());
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(m_panel.getPixel(x, y), 0xFF000000u);
  DrawLED2(nullptr, &cases[0].rect, 0, 1, 0, 0);
  startupGraphics();
  shutdownGraphics();
}

}  // namespace
