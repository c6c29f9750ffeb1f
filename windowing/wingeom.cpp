// Win32-style geometry on the platform's views and windows. The platform's coordinates start at the
// bottom-left (views, windows and screens alike); here every y is turned to count from the top: H - y
// inside a view of height H, M - y on the screen, M being the main display's height.
#include "windowing/wingeom.h"

#include <algorithm>

#include "platform/appkit/screen.h"
#include "platform/appkit/window.h"

namespace {

// The cast gives null both for a null handle and for a handle that is no view, so the callers need
// only one test for the two.
vx::View* viewOf(HWND hwnd) { return dynamic_cast<vx::View*>(hwnd); }

// A view point (platform coordinates) on the screen; a view without a window gives (0, 0).
vx::Point viewPointOnScreen(const vx::View* view, const vx::Point& p) {
  vx::Window* window = view->window();
  if (!window) return {0, 0};
  vx::Point w = view->convertPointToWindow(p);
  // Window coordinates count from the frame's bottom-left corner, so adding the frame's origin
  // gives the screen point, with y still growing upward.
  return {w.x + window->frame().x, w.y + window->frame().y};
}

}  // namespace

double mainScreenHeight() { return vx::mainScreenFrame().height; }

// In a space 200 high, the area (10, 20, 100, 30) becomes left 10, top 150, right 110, bottom 180.
// Each edge is truncated by itself, so a fractional area can come out wider than its truncated
// width: x 0.5 with width 1.5 gives 0 to 2.
RECT topDownRect(const vx::Rect& area, double spaceHeight) {
  return {int(area.x), int(spaceHeight - (area.y + area.height)), int(area.x + area.width),
          int(spaceHeight - area.y)};
}

vx::Rect bottomUpArea(const RECT& r, double spaceHeight) {
  return {double(r.left), spaceHeight - r.bottom, double(r.right - r.left), double(r.bottom - r.top)};
}

POINT clampIntoArea(const RECT& window, const RECT& area) {
  int w = window.right - window.left;
  int h = window.bottom - window.top;
  // The lower bound is applied last, so it wins when the window does not fit. In an area from 0 to
  // 1000, a window from 900 to 1100 moves to 800; one 1200 wide first gets at most -200, then 0.
  int x = std::max(std::min(window.left, area.right - w), area.left);
  int y = std::max(std::min(window.top, area.bottom - h), area.top);
  return {x, y};
}

BOOL ScreenToClient(HWND hwnd, POINT* p) {
  vx::View* view = viewOf(hwnd);
  vx::Window* window = view ? view->window() : nullptr;
  if (!window || !p) return 0;
  // The y is flipped on the screen first, because the window's frame is in bottom-up screen
  // coordinates; a second flip, by the view's height, follows the conversion into the view.
  vx::Point onScreen{double(p->x), mainScreenHeight() - p->y};
  vx::Point inView = view->convertPointFromWindow({onScreen.x - window->frame().x, onScreen.y - window->frame().y});
  p->x = int(inView.x);
  p->y = int(view->bounds().height - inView.y);
  return 1;
}

BOOL ClientToScreen(HWND hwnd, POINT* p) {
  vx::View* view = viewOf(hwnd);
  if (!view || !p) return 0;
  // A view without a window still succeeds here and turns p into (0, M), whereas ScreenToClient
  // returns 0 for it and leaves p alone.
  vx::Point s = viewPointOnScreen(view, {double(p->x), view->bounds().height - p->y});
  p->x = int(s.x);
  p->y = int(mainScreenHeight() - s.y);
  return 1;
}

BOOL ClientToScreenControl(HWND hwnd, POINT* p) { return ClientToScreen(hwnd, p); }

// The view's top-left corner is its client point (0, 0) (bounds always start at 0).
BOOL GetWindowRect(HWND hwnd, RECT* r) {
  POINT topLeft{0, 0};
  if (!r || !ClientToScreen(hwnd, &topLeft)) return 0;
  // The view needs no null test here: ClientToScreen has already returned 0 for a handle that is
  // no view.
  vx::Rect b = viewOf(hwnd)->bounds();
  *r = {topLeft.x, topLeft.y, topLeft.x + int(b.width), topLeft.y + int(b.height)};
  return 1;
}

BOOL GetWindowRectControl(HWND hwnd, RECT* r) { return GetWindowRect(hwnd, r); }

BOOL GetClientRect(HWND hwnd, RECT* r) {
  vx::View* view = viewOf(hwnd);
  if (!view || !r) return 0;
  vx::Rect b = view->bounds();
  *r = {int(b.x), int(b.y), int(b.x + b.width), int(b.y + b.height)};
  return 1;
}

BOOL GetClientRectControl(HWND hwnd, RECT* r) { return GetClientRect(hwnd, r); }

BOOL InvalidateRect(HWND hwnd, const RECT* r, BOOL) {
  vx::View* view = viewOf(hwnd);
  if (!view) return 0;
  if (r) view->setNeedsDisplayInRect(bottomUpArea(*r, view->bounds().height));
  else view->setNeedsDisplay();
  return 1;
}

BOOL InvalidateRectControl(HWND hwnd, const RECT* r, BOOL erase) { return InvalidateRect(hwnd, r, erase); }

int ShowWindowMac(HWND hwnd, int show) {
  if (!hwnd) return 0;
  vx::View* view = viewOf(hwnd);
  if (show && view && view->window()) view->window()->orderFrontRegardless();
  return 1;
}

int UpdateWindowMac(HWND hwnd) { return hwnd ? 1 : 0; }

int MoveWindowMac(HWND hwnd, int x, int y, int width, int height, BOOL) {
  vx::View* view = viewOf(hwnd);
  if (!view) return 0;
  // The frame is in the parent's coordinates, so the parent's height does the flip: y 20 and
  // height 50 in a parent 300 high give a frame y of 230. With no parent the height counts as 0
  // and the same call gives -70, so attach the view before placing it.
  double parentHeight = view->superview() ? view->superview()->bounds().height : 0;
  view->setFrame(bottomUpArea({x, y, x + width, y + height}, parentHeight));
  return 0;
}

int MoveWindowControl(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return MoveWindowMac(hwnd, x, y, width, height, repaint);
}

void SizeView(HWND hwnd, int width, int height) {
  if (vx::View* view = viewOf(hwnd)) view->setFrameSize(width, height);
}

void PreferredSizeChanged(HWND hwnd) {
  if (vx::View* view = viewOf(hwnd)) view->preferredSizeDidChange();
}

void SetFocusControl(HWND hwnd) {
  if (vx::View* view = viewOf(hwnd)) view->makeFirstResponder();
}

void setWindowPos(HWND hwnd, int x, int y) {
  vx::View* view = viewOf(hwnd);
  // No flip happens here, so a caller holding a top-down rectangle has to pass M - bottom as y.
  if (vx::Window* window = view ? view->window() : nullptr) window->setFrameOrigin({double(x), double(y)});
}

void getVisibleScreenRect(HWND hwnd, RECT* r) {
  vx::View* view = viewOf(hwnd);
  if (!view || !r) return;
  vx::Rect area{0, 0, 0, 0};
  if (vx::Window* window = view->window()) window->screenVisibleFrame(&area);
  *r = topDownRect(area, mainScreenHeight());
}

RECT nearestVisibleScreenRect(HWND hwnd) {
  vx::View* view = viewOf(hwnd);
  vx::Window* window = view ? view->window() : nullptr;
  vx::Rect area{0, 0, 0, 0};
  // The nearest screen is looked up only for a window that is on no screen. A handle without a
  // window keeps the zero area, which becomes the empty rectangle (0, M, 0, M).
  if (window && !window->screenVisibleFrame(&area)) area = vx::nearestScreenVisibleFrame(window->frame());
  return topDownRect(area, mainScreenHeight());
}
