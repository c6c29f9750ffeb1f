// Images on cairo image surfaces, PNG decoding and the resource folder they are looked up in.
#include "platform/graphics/image.h"

#include <cairo.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vx {

// Wraps one owned cairo surface per image, released with the image. Loading and cropping each
// build a new surface, check its status and hand it to a new Image through adopt, so a crop shares
// no pixels with its source. Separately, one process-wide folder string serves resource lookups
// and must be set before resourcePath can find anything.
Image::Image(cairo_surface_t* surface) : m_pSurface(surface) {}

Image::~Image() { cairo_surface_destroy(m_pSurface); }

Ref<Image> Image::createFromPNGFile(const std::string& path) {
  cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
  // A failed load still yields a surface object, in an error state, so the status is tested.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return Ref<Image>();
  }
  return adopt(new Image(surface));
}

int Image::width() const { return cairo_image_surface_get_width(m_pSurface); }
int Image::height() const { return cairo_image_surface_get_height(m_pSurface); }
int Image::bytesPerRow() const { return cairo_image_surface_get_stride(m_pSurface); }

Ref<Image> Image::cropped(const Rect& r) const {
  // Whole pixels covering r, cut to the picture.
  double x0 = std::max(0.0, std::floor(r.x)), y0 = std::max(0.0, std::floor(r.y));
  double x1 = std::min((double)width(), std::ceil(r.x + r.width));
  double y1 = std::min((double)height(), std::ceil(r.y + r.height));
  // On a 10 x 10 image, r at (1.5, 2) sized 3 x 2 spans x 1 to 5 and y 2 to 4, giving 4 x 2
  // pixels. An r wholly outside ends up with an end at or before its start.
  if (!(x1 > x0 && y1 > y0)) return Ref<Image>();
  int cx = (int)x0, cy = (int)y0, cw = (int)(x1 - x0), ch = (int)(y1 - y0);

  cairo_format_t format = cairo_image_surface_get_format(m_pSurface);
  cairo_surface_t* part = cairo_image_surface_create(format, cw, ch);
  if (cairo_surface_status(part) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(part);
    return Ref<Image>();
  }
  // cairo requires a flush before the pixel memory is accessed directly, and mark_dirty after it
  // is changed.
  cairo_surface_flush(m_pSurface);
  cairo_surface_flush(part);
  const unsigned char* src = cairo_image_surface_get_data(m_pSurface);
  unsigned char* dst = cairo_image_surface_get_data(part);
  int srcStride = bytesPerRow(), dstStride = cairo_image_surface_get_stride(part);
  for (int row = 0; row < ch; ++row)
    std::memcpy(dst + (size_t)row * dstStride, src + (size_t)(cy + row) * srcStride + (size_t)cx * 4,
                (size_t)cw * 4);
  cairo_surface_mark_dirty(part);
  return adopt(new Image(part));
}

bool Image::writePNGFile(const std::string& path) const {
  return cairo_surface_write_to_png(m_pSurface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

// A function-local static is built on first use, so the setting also works during static
// initialisation elsewhere.
static std::string& folderSetting() {
  static std::string folder;
  return folder;
}

void setResourceFolder(const std::string& folder) { folderSetting() = folder; }

const std::string& resourceFolder() { return folderSetting(); }

std::string resourcePath(const std::string& name) {
  const std::string& folder = folderSetting();
  if (folder.empty() || name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return std::string();
  std::string path = folder + "/" + name;
  struct stat st;
  // A directory or other special file counts as not found; a symbolic link is judged by its
  // target.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::string();
  return path;
}

}  // namespace vx
