// The display tests' panel view and screen grab (see panel_view.h).
#include "tests/editor/support/panel_view.h"

#include <gtk/gtk.h>

#include "editor/wheelinput.h"
#include "tests/platform/support/pump.h"
#include "windowing/wingeom.h"

namespace edtest {

// The view counts y up from its bottom edge, so the dirty rectangle is flipped with the view's
// height before the panel gets it. The save and restore pair keeps the text matrix, and whatever
// the panel changes, out of later drawing.
void PanelView::drawRect(vx::GraphicsContext& ctx, const vx::Rect& dirty) {
  RECT r = topDownRect(dirty, bounds().height);
  ctx.saveState();
  ctx.setTextMatrix(vx::AffineTransform::identity());
  panel.paint(&ctx, &r, r.left, r.top);
  ctx.restoreState();
  ++paints;
}

void PanelView::scrollWheel(const vx::MouseEvent&, double deltaY) {
  panel.processMouseMessage(WM_MOUSEWHEEL, WheelLParam(float(deltaY)));
}

LPARAM PanelView::lParam(const vx::MouseEvent& e) const {
  vx::Point p = convertPointFromWindow(e.locationInWindow);
  // In a view 340 high, a point 300 above the bottom becomes y 40 from the top; fractions are cut
  // off.
  return MakePointLParam(int(p.x), int(bounds().height - p.y));
}

bool nextFrame(vx::Window* window) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window->widget());
  // A widget that has not been realized has no frame clock, so there is nothing to wait for.
  if (!clock) return false;
  bool painted = false;
  // The swapped connection passes the flag's address as the handler's first argument.
  gulong id =
      g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](bool* done) { *done = true; }), &painted);
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_FLUSH_EVENTS);
  vxtest::pumpUntil([&] { return painted; }, std::chrono::milliseconds(1000));
  // The handler points at a local variable, so it must go on the timeout path too, before this
  // function returns.
  g_signal_handler_disconnect(clock, id);
  return painted;
}

Shot grabView(vx::View* view) {
  Shot shot;
  GtkWidget* w = view->widget();
  GtkWidget* top = gtk_widget_get_toplevel(w);
  int x = 0, y = 0;
  // The grab below reads the toplevel's window, so the view's origin is needed in that window's
  // coordinates. On failure the shot stays 0 x 0, which writePNG refuses.
  if (!gtk_widget_translate_coordinates(w, top, 0, 0, &x, &y)) return shot;
  int width = gtk_widget_get_allocated_width(w), height = gtk_widget_get_allocated_height(w);
  GdkPixbuf* pb = gdk_pixbuf_get_from_window(gtk_widget_get_window(top), x, y, width, height);
  if (!pb) return shot;
  int stride = gdk_pixbuf_get_rowstride(pb), channels = gdk_pixbuf_get_n_channels(pb);
  const guchar* px = gdk_pixbuf_read_pixels(pb);
  // The size comes from the pixbuf, not the widget: at a window scale of 2 the picture is twice as
  // wide and high.
  shot.width = gdk_pixbuf_get_width(pb);
  shot.height = gdk_pixbuf_get_height(pb);
  shot.pixels.resize(size_t(shot.width) * shot.height);
  for (int j = 0; j < shot.height; ++j)
    for (int i = 0; i < shot.width; ++i) {
      const guchar* p = px + j * stride + i * channels;
      // Red goes in the low byte: bytes 10, 20, 30 hex become 0x302010. The top byte stays 0 here
      // and at() fills it in.
      shot.pixels[size_t(j) * shot.width + i] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    }
  g_object_unref(pb);
  return shot;
}

bool Shot::writePNG(const std::string& path) const {
  if (width < 1) return false;
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  // Rows can be padded, so each one starts at a multiple of the stride, not of 3 * width.
  int stride = gdk_pixbuf_get_rowstride(pb);
  guchar* px = gdk_pixbuf_get_pixels(pb);
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) {
      uint32_t v = pixels[size_t(j) * width + i];
      guchar* p = px + j * stride + i * 3;
      p[0] = v & 0xFF;
      p[1] = (v >> 8) & 0xFF;
      p[2] = (v >> 16) & 0xFF;
    }
  bool ok = gdk_pixbuf_save(pb, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(pb);
  return ok;
}

}  // namespace edtest
