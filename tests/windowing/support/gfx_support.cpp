// Helpers of the drawing tests.
#include "tests/windowing/support/gfx_support.h"

#include <filesystem>

#include "platform/graphics/image.h"
#include "platform/graphics/textline.h"

namespace gfxtest {

static std::filesystem::path sourceRoot() {
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path();
}

bool pinFonts() {
  static const bool pinned =
      vx::setFontConfigFile((sourceRoot() / "resources" / "fonts" / "vexano-fonts.conf").string());
  return pinned;
}

std::string dataDir() { return (sourceRoot() / "tests" / "windowing" / "data" / "gfx").string(); }

bool writeDibPNG(CDIB& dib, const std::string& path) {
  CDIB shown;
  if (!shown.create(dib.m_nWidth, dib.m_nHeight) || !shown.m_ctx) return false;
  shown.bitBlt(0, 0, dib.m_nWidth, dib.m_nHeight, &dib, 0, 0);
  shown.Reverse();  // memory row 0 now holds (x, y) row 0
  vx::Ref<vx::Image> image = shown.m_ctx->createImage();
  return image && image->writePNGFile(path);
}

void writePicture(const std::string& folder, const std::string& name, int w, int h,
                  const std::vector<uint32_t>& topDownColours) {
  CDIB picture;
  picture.create(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) picture.setPixel(x, y, topDownColours[(size_t)y * w + x] | 0xFF000000u);
  writeDibPNG(picture, folder + "/" + name);
}

TestView::TestView(int w, int h, bool window)
    : width(w), height(h), inWindow(window), pixels((size_t)w * h, 0xFF000000u) {}

namespace {

// A window's context: draws into the view's pixels but, like a screen, is no bitmap to copy from.
class WindowContext : public vx::GraphicsContext {
 public:
  explicit WindowContext(vx::BitmapContext* surface) : GraphicsContext(surface->cairo()) {}
  vx::BitmapContext* asBitmap() override { return nullptr; }
};

}  // namespace

vx::GraphicsContext* TestView::beginDrawing() {
  if (!inWindow) return nullptr;
  ++begun;
  m_pSurface = vx::BitmapContext::create(pixels.data(), width, height);
  vx::GraphicsContext* ctx = new WindowContext(m_pSurface);
  // Undo the bitmap's upward y: the first memory row is the top, as on screen.
  ctx->translate(0, height);
  ctx->scale(1, -1);
  handedOut = ctx->transform();
  return ctx;
}

void TestView::endDrawing(vx::GraphicsContext* ctx) {
  ++ended;
  if (endedElsewhere) ++*endedElsewhere;
  givenBack = ctx->transform();
  delete ctx;
  m_pSurface->flushPixels();
  delete m_pSurface;
  m_pSurface = nullptr;
}

uint32_t TestView::at(int x, int y) const { return swapRedBlue(pixels[(size_t)y * width + x]); }

}  // namespace gfxtest
