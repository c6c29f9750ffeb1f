// Helpers of the drawing tests: the project's pinned fonts, pictures written as PNG files, and a view
// stand-in that device contexts can be taken from.
#pragma once

#include <string>
#include <vector>

#include "platform/foundation/object.h"
#include "platform/graphics/drawable.h"
#include "windowing/cdib.h"

namespace gfxtest {

// Loads the project's font configuration (once per process); true when it is in use.
bool pinFonts();
// The folder of the drawing tests' own data files.
std::string dataDir();

// Writes the bitmap as a PNG file as it is displayed: (x, y) row 0 on top.
bool writeDibPNG(CDIB& dib, const std::string& path);
// A PNG of w x h pixels (0x00BBGGRR colours, opaque) in rows from the top, written to folder/name.
void writePicture(const std::string& folder, const std::string& name, int w, int h,
                  const std::vector<uint32_t>& topDownColours);

// A view stand-in: a pixel buffer that shows top row first, with a window or without one.
class TestView : public vx::Object, public vx::Drawable {
 public:
  TestView(int w, int h, bool inWindow);
  vx::GraphicsContext* beginDrawing() override;
  void endDrawing(vx::GraphicsContext* ctx) override;
  // Pixel (x, y) counted from the top-left, as 0xAABBGGRR.
  uint32_t at(int x, int y) const;

  int width, height;
  bool inWindow;
  int begun = 0, ended = 0;
  int* endedElsewhere = nullptr;  // also counts here, for views that are gone by the time one looks
  vx::AffineTransform handedOut{}, givenBack{};
  std::vector<uint32_t> pixels;  // native words, first row on top

 private:
  vx::BitmapContext* m_pSurface = nullptr;
};

}  // namespace gfxtest
