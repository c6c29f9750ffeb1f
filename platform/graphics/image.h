// Immutable pictures: PNG files from the editor's resources and snapshots of bitmap contexts.
//
// An image is reference counted (it starts with one reference that its creator owns) and holds its
// pixels as a cairo image surface, row 0 being the picture's top row. Resources are looked up by file
// name in one resource folder, which the editor bundle sets to its own resources when it loads.
#pragma once

#include <string>

#include "platform/foundation/object.h"
#include "platform/graphics/context.h"

namespace vx {

class Image : public Object {
 public:
  // Adopts one reference to surface.
  explicit Image(cairo_surface_t* surface);

  // Null when the file is missing or is not a PNG.
  static Ref<Image> createFromPNGFile(const std::string& path);

  int width() const;
  int height() const;
  int bytesPerRow() const;
  int bitsPerPixel() const { return 32; }
  int bitsPerComponent() const { return 8; }

  // The part r of the image (in its own pixel coordinates, row 0 on top), cut to the image; null when
  // nothing of r lies inside it.
  Ref<Image> cropped(const Rect& r) const;

  // Writes the image as a PNG file, row 0 first; false on failure.
  bool writePNGFile(const std::string& path) const;

  cairo_surface_t* surface() const { return m_pSurface; }

 protected:
  ~Image() override;

 private:
  cairo_surface_t* m_pSurface;
};

// The folder where resources are looked up (empty until set).
void setResourceFolder(const std::string& folder);
const std::string& resourceFolder();
// The path of a resource file by name, or empty when the folder holds no regular file of that name.
// Names that are empty or climb out of the folder ("/" or "..") find nothing.
std::string resourcePath(const std::string& name);

}  // namespace vx
