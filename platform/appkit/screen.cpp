// Screens from GDK's monitors. GDK speaks root coordinates (top-left of the whole X screen); ours start
// at the bottom-left of the main display, so y flips against the main display's bottom edge.
#include "platform/appkit/screen.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/appkit/appkit.h"
#include "platform/appkit/gtk_private.h"

namespace vx {

namespace {

// Lists GDK's monitors as rectangles in our coordinates and picks the one a given rectangle
// belongs to. Both conversions between root and screen coordinates rest on the main monitor's
// geometry, which is read afresh on each call. When GDK names no primary monitor, its first one
// stands in as the main monitor.
GdkMonitor* mainMonitor(GdkDisplay* display) {
  GdkMonitor* m = gdk_display_get_primary_monitor(display);
  return m ? m : gdk_display_get_monitor(display, 0);
}

struct ScreenArea {
  Rect frame;
  Rect visible;
};

// Every monitor in our screen coordinates.
std::vector<ScreenArea> screens() {
  std::vector<ScreenArea> out;
  if (!appKitAvailable()) return out;
  GdkDisplay* display = gdk_display_get_default();
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkMonitor* m = gdk_display_get_monitor(display, i);
    GdkRectangle geometry, workarea;
    gdk_monitor_get_geometry(m, &geometry);
    gdk_monitor_get_workarea(m, &workarea);
    Point g = rootToScreen(geometry.x, geometry.y, geometry.height);
    Point w = rootToScreen(workarea.x, workarea.y, workarea.height);
    out.push_back({{g.x, g.y, double(geometry.width), double(geometry.height)},
                   {w.x, w.y, double(workarea.width), double(workarea.height)}});
  }
  return out;
}

// Both sides must be positive before they are multiplied: for rectangles apart in x and in y the
// two negative lengths would otherwise give a positive area.
double overlap(const Rect& a, const Rect& b) {
  double w = std::min(maxX(a), maxX(b)) - std::max(a.x, b.x);
  double h = std::min(maxY(a), maxY(b)) - std::max(a.y, b.y);
  return w > 0 && h > 0 ? w * h : 0;
}

// Squared length of the gap between two rectangles; 0 when they touch or overlap.
double gap(const Rect& a, const Rect& b) {
  // At most one of the two differences is positive, and overlap along an axis leaves 0. Gaps of 30
  // across and 40 down give 900 + 1600 = 2500.
  double dx = std::max({0.0, b.x - maxX(a), a.x - maxX(b)});
  double dy = std::max({0.0, b.y - maxY(a), a.y - maxY(b)});
  return dx * dx + dy * dy;
}

}  // namespace

GdkRectangle mainMonitorArea() {
  GdkRectangle r{0, 0, 0, 0};
  if (appKitAvailable()) gdk_monitor_get_geometry(mainMonitor(gdk_display_get_default()), &r);
  return r;
}

// The height is needed because the named corner changes from bottom to top: on a main monitor 1000
// high at root 0, a rectangle 100 high with its bottom at 200 has its root top at 1000 - 200 - 100
// = 700.
Point screenToRoot(const Point& bottomLeft, double h) {
  GdkRectangle m = mainMonitorArea();
  return {m.x + bottomLeft.x, m.y + flipY(bottomLeft.y, h, m.height)};
}

Point rootToScreen(double rootX, double rootTop, double h) {
  GdkRectangle m = mainMonitorArea();
  return {rootX - m.x, flipY(rootTop - m.y, h, m.height)};
}

Rect mainScreenFrame() {
  GdkRectangle m = mainMonitorArea();
  return {0, 0, double(m.width), double(m.height)};
}

// On equal overlaps the first monitor wins. When nothing overlaps, visible is left as it was.
bool screenVisibleFrameForRect(const Rect& r, Rect* visible) {
  double best = 0;
  for (const ScreenArea& s : screens()) {
    double o = overlap(r, s.frame);
    if (o > best) {
      best = o;
      *visible = s.visible;
    }
  }
  return best > 0;
}

Rect nearestScreenVisibleFrame(const Rect& r) {
  Rect visible{0, 0, 0, 0};
  if (screenVisibleFrameForRect(r, &visible)) return visible;
  double best = std::numeric_limits<double>::infinity();
  for (const ScreenArea& s : screens()) {
    double d = gap(r, s.frame);
    if (d < best) {
      best = d;
      visible = s.visible;
    }
  }
  return visible;
}

}  // namespace vx
