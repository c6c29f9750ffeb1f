// Graphics and bitmap contexts on cairo: the state cairo does not keep (fill and stroke colours, global
// alpha, font, text mode and matrix) lives beside the cairo_t and is saved and restored with it.
#include "platform/graphics/context.h"

#include <cairo.h>
#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/graphics/image.h"
#include "platform/graphics/textline.h"

namespace vx {

// Turns drawing calls into cairo operations on one cairo_t. Path calls build cairo's current path,
// and fillPath or strokePath loads the matching stored colour as the source just before consuming
// that path. The rectangle and ellipse shortcuts, clipping and images run inside withPathKept, so
// a path under construction survives them. saveState and restoreState move cairo's state and
// m_state in step, leaving the text matrix out. A bitmap context adds a surface over the caller's
// pixels and a flipped starting transformation.
Color Color::fromBGR(uint32_t colour) {
  return {(colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, ((colour >> 16) & 0xFF) / 255.0, 1.0};
}

GraphicsContext::GraphicsContext(cairo_t* cr) : m_pCairo(cairo_reference(cr)) {
  // A borrowed context is handed back as it came; defaults are those the drawing code expects.
  cairo_save(m_pCairo);
  cairo_set_line_width(m_pCairo, 1.0);
  cairo_set_antialias(m_pCairo, CAIRO_ANTIALIAS_DEFAULT);
  cairo_new_path(m_pCairo);
}

// Saves left open are unwound first, so the final cairo_restore pairs with the constructor's
// cairo_save and gives the borrowed cairo_t its original state back.
GraphicsContext::~GraphicsContext() {
  while (!m_stack.empty()) restoreState();
  cairo_restore(m_pCairo);
  cairo_destroy(m_pCairo);
}

void GraphicsContext::saveState() {
  cairo_save(m_pCairo);
  m_stack.push_back(m_state);
}

void GraphicsContext::restoreState() {
  // A surplus restore is ignored. Passing it on would pop the constructor's own save and leave the
  // destructor's restore without a partner, which cairo treats as an error.
  if (m_stack.empty()) return;
  cairo_restore(m_pCairo);
  m_state = m_stack.back();
  m_stack.pop_back();
}

void GraphicsContext::translate(double dx, double dy) { cairo_translate(m_pCairo, dx, dy); }

void GraphicsContext::scale(double sx, double sy) {
  // A singular matrix would put cairo into its error state for good; such a scale draws nothing anyway.
  if (sx == 0 || sy == 0) return;
  cairo_scale(m_pCairo, sx, sy);
}

void GraphicsContext::concat(const AffineTransform& t) {
  // The determinant is zero for a singular matrix, which is skipped for the same reason as in
  // scale(): a=2, b=4, c=1, d=2 gives 2*2 - 4*1 = 0.
  if (t.a * t.d - t.b * t.c == 0) return;
  cairo_matrix_t m;
  cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
  // The new matrix applies to points before the existing transformation does, so later drawing is
  // in t's coordinates.
  cairo_transform(m_pCairo, &m);
}

AffineTransform GraphicsContext::transform() const {
  cairo_matrix_t m;
  cairo_get_matrix(m_pCairo, &m);
  return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

void GraphicsContext::setFillColor(const Color& c) { m_state.fill = c; }
void GraphicsContext::setStrokeColor(const Color& c) { m_state.stroke = c; }
void GraphicsContext::setLineWidth(double width) { cairo_set_line_width(m_pCairo, width); }
void GraphicsContext::setAlpha(double alpha) { m_state.alpha = std::clamp(alpha, 0.0, 1.0); }

void GraphicsContext::setShouldAntialias(bool on) {
  cairo_set_antialias(m_pCairo, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

// The global alpha is multiplied in at drawing time, so setAlpha also affects colours chosen
// earlier: colour alpha 0.5 under global alpha 0.5 paints at 0.25.
void GraphicsContext::setSource(const Color& c) const {
  cairo_set_source_rgba(m_pCairo, c.red, c.green, c.blue, c.alpha * m_state.alpha);
}

void GraphicsContext::beginPath() { cairo_new_path(m_pCairo); }
void GraphicsContext::moveTo(double x, double y) { cairo_move_to(m_pCairo, x, y); }

void GraphicsContext::lineTo(double x, double y) {
  // Without a current point a line starts where it is going, as in the drawing code's old framework.
  if (cairo_has_current_point(m_pCairo))
    cairo_line_to(m_pCairo, x, y);
  else
    cairo_move_to(m_pCairo, x, y);
}

void GraphicsContext::addRect(const Rect& r) { cairo_rectangle(m_pCairo, r.x, r.y, r.width, r.height); }

void GraphicsContext::addEllipseInRect(const Rect& r) {
  double rx = std::fabs(r.width) / 2, ry = std::fabs(r.height) / 2;
  // A zero radius would make the scale below singular, so a flat ellipse adds nothing to the path.
  if (rx == 0 || ry == 0) return;
  double cx = r.x + r.width / 2, cy = r.y + r.height / 2;
  cairo_matrix_t saved;
  cairo_get_matrix(m_pCairo, &saved);
  // Without a new subpath, cairo_arc would draw a line from the current point to the start of the
  // arc.
  cairo_new_sub_path(m_pCairo);
  cairo_translate(m_pCairo, cx, cy);
  cairo_scale(m_pCairo, rx, ry);
  // A unit circle under the temporary matrix becomes the ellipse: a rectangle at (10, 20) sized 40
  // x 20 gives centre (30, 30) and radii 20 and 10.
  cairo_arc(m_pCairo, 0, 0, 1, 0, 2 * M_PI);
  cairo_close_path(m_pCairo);
  // The points are already transformed, so the shape stays. Putting the matrix back before
  // stroking keeps the pen from being stretched with the ellipse.
  cairo_set_matrix(m_pCairo, &saved);
}

void GraphicsContext::closePath() {
  if (cairo_has_current_point(m_pCairo)) cairo_close_path(m_pCairo);
}

void GraphicsContext::fillPath() {
  setSource(m_state.fill);
  cairo_fill(m_pCairo);
}

void GraphicsContext::strokePath() {
  setSource(m_state.stroke);
  cairo_stroke(m_pCairo);
}

bool GraphicsContext::hasCurrentPoint() const { return cairo_has_current_point(m_pCairo); }

Point GraphicsContext::currentPoint() const {
  Point p{0, 0};
  if (cairo_has_current_point(m_pCairo)) cairo_get_current_point(m_pCairo, &p.x, &p.y);
  return p;
}

// Runs draw with an empty path, then puts the caller's path back. The copy is in user coordinates
// and is appended through the current matrix, so draw must leave the transformation as it found
// it.
template <class Draw>
void GraphicsContext::withPathKept(Draw draw) {
  cairo_path_t* kept = cairo_copy_path(m_pCairo);
  cairo_new_path(m_pCairo);
  draw();
  cairo_new_path(m_pCairo);
  // Appending a failed copy would put the cairo_t itself into an error state, so the path is then
  // left empty.
  if (kept->status == CAIRO_STATUS_SUCCESS) cairo_append_path(m_pCairo, kept);
  cairo_path_destroy(kept);
}

void GraphicsContext::fillRect(const Rect& r) {
  withPathKept([&] {
    addRect(r);
    fillPath();
  });
}

void GraphicsContext::strokeRect(const Rect& r) {
  withPathKept([&] {
    addRect(r);
    strokePath();
  });
}

void GraphicsContext::fillEllipseInRect(const Rect& r) {
  withPathKept([&] {
    addEllipseInRect(r);
    fillPath();
  });
}

void GraphicsContext::strokeEllipseInRect(const Rect& r) {
  withPathKept([&] {
    addEllipseInRect(r);
    strokePath();
  });
}

// The clip is intersected with the one in force, so it can only shrink; restoring a state saved
// earlier widens it again.
void GraphicsContext::clipToRect(const Rect& r) {
  withPathKept([&] {
    addRect(r);
    cairo_clip(m_pCairo);
  });
}

void GraphicsContext::drawImage(const Rect& r, const Image* image) {
  if (!image || r.width == 0 || r.height == 0) return;
  int iw = image->width(), ih = image->height();
  if (iw < 1 || ih < 1) return;
  withPathKept([&] {
    cairo_save(m_pCairo);
    // The picture's first row goes to the rectangle's larger y.
    cairo_translate(m_pCairo, r.x, r.y + r.height);
    // A 100 x 50 image drawn into (10, 20) sized 200 x 100 has its origin at (10, 120) and scale
    // (2, -2), so row 0 starts at y 120 and the last row ends at y 20.
    cairo_scale(m_pCairo, r.width / iw, -r.height / ih);
    cairo_rectangle(m_pCairo, 0, 0, iw, ih);
    // The paint below covers the whole clip, and the padded pattern has no end, so this clip is
    // what confines the picture to r.
    cairo_clip(m_pCairo);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image->surface());
    // Edge pixels repeat outward instead of fading into transparency when the picture is scaled.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_set_source(m_pCairo, pattern);
    cairo_paint_with_alpha(m_pCairo, m_state.alpha);
    cairo_pattern_destroy(pattern);
    cairo_restore(m_pCairo);
  });
}

void GraphicsContext::selectFont(const char* family, double size) {
  // The family name is cut to 63 bytes plus the terminator.
  g_strlcpy(m_state.fontFamily, family ? family : "", sizeof m_state.fontFamily);
  m_state.fontSize = size;
}

void GraphicsContext::setTextDrawingMode(TextDrawingMode mode) { m_state.textMode = mode; }
void GraphicsContext::setTextMatrix(const AffineTransform& t) { m_textMatrix = t; }

void GraphicsContext::setTextPosition(double x, double y) {
  m_textMatrix.tx = x;
  m_textMatrix.ty = y;
}

void GraphicsContext::showText(const char* bytes, size_t length) {
  if (!bytes || length == 0) return;
  gchar* utf8 = g_convert(bytes, (gssize)length, "UTF-8", "MACINTOSH", nullptr, nullptr, nullptr);
  // When the conversion fails, nothing is drawn and the text position stays put.
  if (!utf8) return;
  TextLine line(utf8, m_state.fontFamily, m_state.fontSize, m_state.fill);
  // draw() also moves the text position, even in invisible mode, so successive calls continue on
  // the same line.
  line.draw(*this);
  g_free(utf8);
}

void GraphicsContext::flush() { cairo_surface_flush(cairo_get_target(m_pCairo)); }

BitmapContext* BitmapContext::create(uint32_t* pixels, int width, int height) {
  if (!pixels || width < 1 || height < 1) return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(pixels), CAIRO_FORMAT_ARGB32, width, height, width * 4);
  // cairo reports failure through an error surface, not null, so the status is what must be
  // tested.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_t* cr = cairo_create(surface);
  BitmapContext* ctx = new BitmapContext(cr, surface, pixels, width, height);
  // The context took its own reference to cr, so this one is dropped; the surface reference passes
  // to the context.
  cairo_destroy(cr);
  return ctx;
}

BitmapContext::BitmapContext(cairo_t* cr, cairo_surface_t* surface, uint32_t* pixels, int width, int height)
    : GraphicsContext(cr), m_pSurface(surface), m_pPixels(pixels), m_nWidth(width), m_nHeight(height) {
  // Origin at the start of the last memory row, y growing toward the first.
  translate(0, height);
  // With height 100, user y 0 to 1 covers memory row 99. This is set outside saveState, so
  // restoreState cannot undo it.
  scale(1, -1);
}

// The base destructor runs after this and still uses the cairo_t, which holds its own reference to
// the surface.
BitmapContext::~BitmapContext() {
  cairo_surface_flush(m_pSurface);
  cairo_surface_destroy(m_pSurface);
}

void BitmapContext::flushPixels() { cairo_surface_flush(m_pSurface); }
void BitmapContext::markDirty() { cairo_surface_mark_dirty(m_pSurface); }

Ref<Image> BitmapContext::createImage() {
  flushPixels();
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, m_nWidth, m_nHeight);
  if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(copy);
    return Ref<Image>();
  }
  cairo_surface_flush(copy);
  unsigned char* dst = cairo_image_surface_get_data(copy);
  int stride = cairo_image_surface_get_stride(copy);
  const unsigned char* src = reinterpret_cast<const unsigned char*>(m_pPixels);
  // Rows are copied one at a time because cairo chooses the copy's stride, while the source rows
  // have no gaps.
  for (int row = 0; row < m_nHeight; ++row)
    std::memcpy(dst + (size_t)row * stride, src + (size_t)row * bytesPerRow(), (size_t)bytesPerRow());
  cairo_surface_mark_dirty(copy);
  return adopt(new Image(copy));
}

}  // namespace vx
