// Graphics contexts over cairo, in the shape the editor's drawing code was written against.
//
// A GraphicsContext wraps a cairo_t (a view's draw callback hands one over; bitmaps make their own) and
// keeps the state cairo lacks: separate fill and stroke colours, a global alpha, the selected font, the
// text drawing mode and the text matrix. Geometry follows cairo: points go through the current
// transformation into device space. Two rules keep the old drawing code's expectations:
//   - drawImage puts the picture's first row at the rectangle's larger y, and text is upright when user
//     y grows upward. In a y-down view context both therefore come out flipped, and in a bitmap context
//     (y up, see BitmapContext) they come out upright on the bitmap's pixels.
//   - A BitmapContext starts with its origin at the start of its last memory row and y growing toward
//     the first row: user pixel (x, y) is memory row height - 1 - y.
// Code above platform/ sees only these classes; cairo types are named here as incomplete structs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/foundation/object.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace vx {

struct Point {
  double x;
  double y;
};

struct Rect {
  double x;
  double y;
  double width;
  double height;
};

// x' = a x + c y + tx, y' = b x + d y + ty.
struct AffineTransform {
  double a;
  double b;
  double c;
  double d;
  double tx;
  double ty;

  static AffineTransform identity() { return {1, 0, 0, 1, 0, 0}; }
  bool operator==(const AffineTransform&) const = default;
};

// Components 0..1, not premultiplied.
struct Color {
  double red;
  double green;
  double blue;
  double alpha;

  // From the system's 0x00BBGGRR colour value, alpha 1.
  static Color fromBGR(uint32_t colour);
};

enum class TextDrawingMode { Fill, Invisible };

class Image;

class GraphicsContext {
 public:
  // Takes its own reference to cr; the caller keeps its own.
  explicit GraphicsContext(cairo_t* cr);
  virtual ~GraphicsContext();
  GraphicsContext(const GraphicsContext&) = delete;
  GraphicsContext& operator=(const GraphicsContext&) = delete;

  cairo_t* cairo() const { return m_pCairo; }

  // Graphics state: transformation, clip, line width, colours, alpha, antialiasing, font, text mode.
  void saveState();
  void restoreState();

  void translate(double dx, double dy);
  void scale(double sx, double sy);
  void concat(const AffineTransform& t);
  AffineTransform transform() const;

  void setFillColor(const Color& c);
  void setStrokeColor(const Color& c);
  void setLineWidth(double width);
  void setAlpha(double alpha);
  void setShouldAntialias(bool on);

  // The current path is not part of the graphics state; filling or stroking it consumes it.
  void beginPath();
  void moveTo(double x, double y);
  void lineTo(double x, double y);
  void addRect(const Rect& r);
  void addEllipseInRect(const Rect& r);
  void closePath();
  void fillPath();
  void strokePath();
  bool hasCurrentPoint() const;
  Point currentPoint() const;

  // These leave the current path alone.
  void fillRect(const Rect& r);
  void strokeRect(const Rect& r);
  void fillEllipseInRect(const Rect& r);
  void strokeEllipseInRect(const Rect& r);

  void clipToRect(const Rect& r);

  // Scales the image to r; its first row lands at r's larger y. Composited over, with the global alpha.
  void drawImage(const Rect& r, const Image* image);

  // Text in the old single-byte form: bytes are Mac Roman characters. The font is looked up by family
  // name through the project's font configuration; size is in user units.
  void selectFont(const char* family, double size);
  void setTextDrawingMode(TextDrawingMode mode);
  // The text matrix maps text space (y up, baseline at 0) into user space; its tx, ty is the text
  // position. It is not part of the graphics state.
  void setTextMatrix(const AffineTransform& t);
  AffineTransform textMatrix() const { return m_textMatrix; }
  void setTextPosition(double x, double y);
  Point textPosition() const { return {m_textMatrix.tx, m_textMatrix.ty}; }
  // Draws (unless invisible) at the text position and advances it by the text's width.
  void showText(const char* bytes, size_t length);

  // Finishes pending drawing so that the pixels underneath are up to date.
  void flush();

  // The bitmap context behind this one, or null for a view's context.
  virtual class BitmapContext* asBitmap() { return nullptr; }

  // For the text line: the fill-mode decision and global alpha at the time of drawing.
  TextDrawingMode textDrawingMode() const { return m_state.textMode; }
  double alpha() const { return m_state.alpha; }

 private:
  struct State {
    Color fill{0, 0, 0, 1};
    Color stroke{0, 0, 0, 1};
    double alpha = 1;
    TextDrawingMode textMode = TextDrawingMode::Fill;
    char fontFamily[64] = "Helvetica";
    double fontSize = 12;
  };
  void setSource(const Color& c) const;
  template <class Draw>
  void withPathKept(Draw draw);

  cairo_t* m_pCairo;
  State m_state;
  std::vector<State> m_stack;
  AffineTransform m_textMatrix = AffineTransform::identity();
};

// A context drawing into a caller's pixel buffer: width x height words of cairo's native format
// (0xAARRGGBB, premultiplied alpha), rows of 4 x width bytes without gaps, first row first in memory.
// The buffer must outlive the context.
class BitmapContext : public GraphicsContext {
 public:
  // Null when width or height is below 1 or the buffer is null.
  static BitmapContext* create(uint32_t* pixels, int width, int height);
  ~BitmapContext() override;

  BitmapContext* asBitmap() override { return this; }

  int width() const { return m_nWidth; }
  int height() const { return m_nHeight; }
  int bytesPerRow() const { return m_nWidth * 4; }
  uint32_t* pixels() const { return m_pPixels; }

  // Direct pixel access: flush before reading the buffer, markDirty after writing it.
  void flushPixels();
  void markDirty();

  // A copy of the pixels as they are now (row 0 = first memory row), or null.
  Ref<Image> createImage();

 private:
  BitmapContext(cairo_t* cr, cairo_surface_t* surface, uint32_t* pixels, int width, int height);

  cairo_surface_t* m_pSurface;
  uint32_t* m_pPixels;
  int m_nWidth;
  int m_nHeight;
};

}  // namespace vx
