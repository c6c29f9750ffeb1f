// Device contexts of views, BitBlt, PtInRect0, GetObject and LoadBitmap.
#include <gtest/gtest.h>

#include "platform/graphics/image.h"
#include "tests/support/test_env.h"
#include "tests/windowing/support/gfx_support.h"
#include "windowing/cdib.h"
#include "windowing/wingdi.h"

namespace {

using gfxtest::TestView;

TEST(GetDC_View, NullWithoutAWindowAndReleaseOfNullDoesNothing) {
  TestView view(8, 8, false);
  EXPECT_EQ(GetDC(&view), nullptr);
  EXPECT_EQ(GetDC(nullptr), nullptr);
  // Releasing null must not reach the view: endDrawing would count it in ended.
  ReleaseDC(&view, nullptr);
  EXPECT_EQ(view.ended, 0);
  // The handle starts as a non-null dummy, so the null read back below proves that BeginPaint
  // overwrote it and did not just leave it.
  tagPAINTSTRUCT ps{reinterpret_cast<HDC>(1), {0, 0, 0, 0}};
  EXPECT_EQ(BeginPaint(&view, &ps), nullptr);
  EXPECT_EQ(ps.hdc, nullptr);
  EXPECT_EQ(EndPaint(&view, &ps), 1);
}

TEST(GetDC_View, DrawsFromTheTopLeftAndReleaseRestoresTheState) {
  TestView view(20, 20, true);
  HDC dc = GetDC0(&view);
  ASSERT_NE(dc, nullptr);
  // The translation cancels the rectangle's negative origin: -3 + 3 and -4 + 4 put the fill at (0,
  // 0) to (10, 10). So (9, 9) is the last red pixel and (10, 10) stays black. The black pixel at
  // (0, 19) shows that y runs down from the top.
  dc->translate(3, 4);
  dc->setFillColor({1, 0, 0, 1});
  dc->fillRect({-3, -4, 10, 10});
  ReleaseDC0(&view, dc);
  EXPECT_EQ(view.begun, 1);
  EXPECT_EQ(view.ended, 1);
  // The view gets its context back with the transformation it handed out.
  EXPECT_EQ(view.givenBack, view.handedOut);
  EXPECT_EQ(view.at(0, 0), 0xFF0000FFu);
  EXPECT_EQ(view.at(9, 9), 0xFF0000FFu);
  EXPECT_EQ(view.at(10, 10), 0xFF000000u);
  EXPECT_EQ(view.at(0, 19), 0xFF000000u);
}

TEST(GetDC_View, AViewLetGoWhileItsContextIsOutStaysUntilReleaseDC) {
  int ended = 0;
  TestView* view = new TestView(4, 4, true);
  // The count is kept in the test, because the view may be gone once the context is released and
  // its own ended could not be read.
  view->endedElsewhere = &ended;
  HDC dc = GetDC(view);
  ASSERT_NE(dc, nullptr);
  view->release();  // the owner's reference
  dc->fillRect({0, 0, 1, 1});
  // With null for the view, the release has to find the view through the context alone.
  ReleaseDC(nullptr, dc);
  EXPECT_EQ(ended, 1);
}

TEST(GetDC_View, BeginPaintHandsTheContextToEndPaint) {
  TestView view(4, 4, true);
  tagPAINTSTRUCT ps{};
  HDC dc = BeginPaint(&view, &ps);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(ps.hdc, dc);
  EXPECT_EQ(EndPaint(&view, &ps), 1);
  EXPECT_EQ(view.ended, 1);
  // A context that GetDC never handed out is only flushed, never given to a view.
  CDIB dib;
  ASSERT_EQ(dib.create(2, 2), 1);
  ReleaseDCControl(&view, dib.m_ctx);
  EXPECT_EQ(view.ended, 1);
  // Drawing once more shows that the release left the bitmap's context alive and usable by its
  // owner.
  dib.m_ctx->fillRect({0, 0, 1, 1});
  EXPECT_EQ(dib.getPixel(0, 0), 0xFF000000u);
}

// A 4 x 4 source whose pixel (x, y) is 0xFF000000 | (y << 4 | x): each position names itself.
void fillNamed(CDIB& src) {
  // A failed ASSERT leaves only this helper, so the calling test would carry on with a source that
  // was not filled.
  ASSERT_EQ(src.create(4, 4), 1);
  // Pixel (2, 3), for example, becomes 3 << 4 | 2, that is 0xFF000032.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) src.setPixel(x, y, 0xFF000000u | (uint32_t)(y << 4 | x));
}

TEST(BitBlt_Bitmaps, WholeSourceLandsAsItIsShown) {
  CDIB src;
  fillNamed(src);
  TestView view(6, 6, true);
  HDC dc = GetDC(&view);
  // The result is 0 although the copy takes place, so only the pixels tell whether something was
  // drawn.
  EXPECT_EQ(BitBlt(dc, 1, 2, 4, 4, src.m_ctx, 0, 0, SRCCOPY), 0);
  ReleaseDC(&view, dc);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(view.at(1 + x, 2 + y), 0xFF000000u | (uint32_t)(y << 4 | x));
  EXPECT_EQ(view.at(0, 0), 0xFF000000u);
}

TEST(BitBlt_Bitmaps, SubAreaIsCutInMemoryRowsAndOutsideDrawsNothing) {
  CDIB src;
  fillNamed(src);
  TestView view(4, 4, true);
  HDC dc = GetDC(&view);
  // Memory rows 0..1 hold bitmap rows 3 and 2; columns 2..3.
  BitBlt(dc, 0, 0, 2, 2, src.m_ctx, 2, 0, SRCCOPY);
  BitBlt(dc, 2, 2, 2, 2, src.m_ctx, 4, 4, SRCCOPY);  // wholly outside the source
  ReleaseDC(&view, dc);
  // The smaller bitmap row ends up on top: the view's row 0 shows bitmap row 2 (0x22, 0x23) and
  // its row 1 shows bitmap row 3 (0x32, 0x33).
  EXPECT_EQ(view.at(0, 0), 0xFF000022u);
  EXPECT_EQ(view.at(1, 0), 0xFF000023u);
  EXPECT_EQ(view.at(0, 1), 0xFF000032u);
  EXPECT_EQ(view.at(1, 1), 0xFF000033u);
  EXPECT_EQ(view.at(2, 2), 0xFF000000u);
  EXPECT_EQ(view.at(3, 3), 0xFF000000u);
}

TEST(BitBlt_Bitmaps, BetweenBitmapsTheBlockKeepsItsRows) {
  // The block's first memory row goes to the larger y, which in a bitmap is again the first memory row.
  CDIB src, dst;
  fillNamed(src);
  ASSERT_EQ(dst.create(4, 4), 1);
  BitBlt(dst.m_ctx, 0, 0, 4, 4, src.m_ctx, 0, 0, SRCCOPY);
  // A copy turned upside down would give 0x30 here and 0x02 at (2, 3).
  EXPECT_EQ(dst.getPixel(0, 0), 0xFF000000u | 0x00);
  EXPECT_EQ(dst.getPixel(2, 3), 0xFF000032u);
}

TEST(BitBlt_Bitmaps, NullContextsAndViewSourcesGiveZero) {
  CDIB dib;
  ASSERT_EQ(dib.create(2, 2), 1);
  TestView view(2, 2, true);
  HDC dc = GetDC(&view);
  EXPECT_EQ(BitBlt(nullptr, 0, 0, 2, 2, dib.m_ctx, 0, 0, SRCCOPY), 0);
  EXPECT_EQ(BitBlt(dib.m_ctx, 0, 0, 2, 2, nullptr, 0, 0, SRCCOPY), 0);
  // A red marker, since the view is opaque black: a copy that went through would turn this pixel
  // to 0xFF000000.
  dib.setPixel(0, 0, 0xFF0000FF);
  EXPECT_EQ(BitBlt(dib.m_ctx, 0, 0, 2, 2, dc, 0, 0, SRCCOPY), 0);  // a view is no bitmap
  ReleaseDC(&view, dc);
  EXPECT_EQ(dib.getPixel(0, 0), 0xFF0000FFu);
  EXPECT_EQ(CreateCompatibleDC(dib.m_ctx), nullptr);
  DeleteDC(nullptr);
}

TEST(PtInRect0, AllFourEdgesCountAsInside) {
  // Unlike the Win32 PtInRect, which leaves out the right and bottom edges, x and y of 20 are
  // inside here and 21 is the first value outside.
  const tagRECT r{10, 10, 20, 20};
  struct {
    tagPOINT p;
    int inside;
  } cases[] = {{{10, 10}, 1}, {{20, 20}, 1}, {{20, 10}, 1}, {{15, 15}, 1},
               {{21, 15}, 0}, {{9, 15}, 0},  {{15, 21}, 0}, {{15, 9}, 0}};
  for (const auto& c : cases) EXPECT_EQ(PtInRect0(&r, c.p), c.inside) << c.p.x << "," << c.p.y;
  EXPECT_EQ(PtInRect0(nullptr, {0, 0}), 0);
}

// The resource folder is shared by the whole process. Each test gets a new one of its own, and
// TearDown takes the setting back so that later tests do not look for pictures in it.
class LoadBitmap_Resources : public testing::Test {
 protected:
  void SetUp() override {
    m_folder = vxtest::makeTempDir("resources");
    vx::setResourceFolder(m_folder);
  }
  void TearDown() override { vx::setResourceFolder(""); }
  std::string m_folder;
};

TEST_F(LoadBitmap_Resources, FindsThePictureByIdAndDescribesIt) {
  // The file name has to be the one that id 150 stands for, as LoadBitmap is given only the
  // number.
  gfxtest::writePicture(m_folder, "W_pulse.png", 3, 2, {0, 0xFFFFFF, 0, 0xFFFFFF, 0, 0xFFFFFF});
  HBITMAP image = LoadBitmap(nullptr, 150);
  ASSERT_NE(image, nullptr);
  tagBITMAP info{};
  info.bmType = 77;
  EXPECT_EQ(GetObject(image, sizeof info, &info), (int)sizeof info);
  EXPECT_EQ(info.bmType, 77);  // never written
  EXPECT_EQ(info.bmWidth, 3);
  EXPECT_EQ(info.bmHeight, 2);
  // Three pixels of 4 bytes make 12; a row may be longer because of padding.
  EXPECT_GE(info.bmWidthBytes, 12);
  EXPECT_EQ(info.bmBitsPixel, 32);
  EXPECT_EQ(info.bmPlanes, 4);
  EXPECT_EQ(info.bmBits, nullptr);
  tagBITMAP untouched{};
  // A buffer one byte short is refused as a whole: the result is 0 and no field is filled in.
  EXPECT_EQ(GetObject(image, sizeof untouched - 1, &untouched), 0);
  EXPECT_EQ(untouched.bmWidth, 0);
  EXPECT_EQ(GetObject(nullptr, sizeof info, &info), 0);
  // LoadBitmap hands its caller a reference, which is given up here.
  image->release();
}

TEST_F(LoadBitmap_Resources, MissingPicturesPrintTheDiagnosticAndGiveNothing) {
  // Ids 148 and 9999 lead to no file name, so nothing stands between colon and comma. Id 147 has a
  // name, but the new folder holds no such file.
  struct {
    int id;
    const char* prefix;
  } cases[] = {{148, "image file not found:,"}, {9999, "image file not found:,"},
               {147, "image file not found:W_sine.png,"}};
  for (const auto& c : cases) {
    // The capture ends before the first check, so a failed ASSERT cannot leave stdout redirected.
    testing::internal::CaptureStdout();
    HBITMAP image = LoadBitmap(nullptr, c.id);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(image, nullptr) << c.id;
    // Searching backwards from position 0 can match only at the start, which makes this a test for
    // the prefix.
    EXPECT_EQ(out.rfind(c.prefix, 0), 0u) << out;
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), '\n');
    // Cuts off the prefix and the final newline. With the 22-character prefix and an output of 25
    // characters, 25 - 1 - 22 leaves 2 digits.
    std::string hex = out.substr(std::string(c.prefix).size(), out.size() - 1 - std::string(c.prefix).size());
    EXPECT_FALSE(hex.empty());
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << hex;
  }
}

TEST_F(LoadBitmap_Resources, AFileThatIsNoPngGivesNothing) {
  // The file exists under the name for id 152, so it is the decoding that fails and not the
  // search.
  vxtest::writeFile(m_folder + "/W_random.png", "not a picture");
  EXPECT_EQ(LoadBitmap(nullptr, 152), nullptr);
}

// A name that leaves the folder, an empty name and a missing file all give the same empty path, so
// a caller cannot tell them apart.
TEST(ResourcePath, NamesThatLeaveTheFolderFindNothing) {
  std::string folder = vxtest::makeTempDir("res");
  vxtest::writeFile(folder + "/a.png", "x");
  vx::setResourceFolder(folder);
  EXPECT_EQ(vx::resourcePath("a.png"), folder + "/a.png");
  EXPECT_EQ(vx::resourcePath("../a.png"), "");
  EXPECT_EQ(vx::resourcePath(".."), "");
  EXPECT_EQ(vx::resourcePath(""), "");
  EXPECT_EQ(vx::resourcePath("b.png"), "");
  // This test has no fixture to undo the setting. The file is still on disk, so the last check
  // depends on the folder setting alone.
  vx::setResourceFolder("");
  EXPECT_EQ(vx::resourcePath("a.png"), "");
}

}  // namespace
