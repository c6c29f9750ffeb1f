// Window geometry in Win32 terms: integer pixels with the origin at the top-left and y growing downward,
// inside a view (client coordinates) and on the screen (screen coordinates, from the top-left corner of
// the main display). The platform's views and screens start at the bottom-left; every step from its
// floating-point values to these integers truncates toward zero. The handles are views; a null handle,
// or one that is no view, leaves the outputs alone and returns 0.
//
// The "Control" forms are the names the widgets use; they behave like the plain forms.
#pragma once

#include "platform/appkit/geometry.h"
#include "windowing/windef.h"

BOOL ScreenToClient(HWND hwnd, POINT* p);
BOOL ClientToScreen(HWND hwnd, POINT* p);
BOOL ClientToScreenControl(HWND hwnd, POINT* p);
// The view's rectangle in screen coordinates.
BOOL GetWindowRect(HWND hwnd, RECT* r);
BOOL GetWindowRectControl(HWND hwnd, RECT* r);
// Normally (0, 0, width, height).
BOOL GetClientRect(HWND hwnd, RECT* r);
BOOL GetClientRectControl(HWND hwnd, RECT* r);
// Marks the area (the whole view for null) for the next draw pass, which delivers WM_PAINT.
BOOL InvalidateRect(HWND hwnd, const RECT* r, BOOL erase);
BOOL InvalidateRectControl(HWND hwnd, const RECT* r, BOOL erase);
// A non-zero flag brings the view's window to the front without giving it the keyboard focus; 0 for a
// null handle, else 1. A zero flag hides nothing.
int ShowWindowMac(HWND hwnd, int show);
// Draws nothing (the platform draws marked areas itself): 1 for a handle, 0 for null.
int UpdateWindowMac(HWND hwnd);
// Places a child view inside its parent at (x, y) from the parent's top-left; returns 0.
int MoveWindowMac(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
int MoveWindowControl(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
void SizeView(HWND hwnd, int width, int height);
// Tells whoever made the view that it would now be made at another size; the view keeps its own.
void PreferredSizeChanged(HWND hwnd);
void SetFocusControl(HWND hwnd);
// Moves the view's window so that its bottom-left corner is (x, y) in the platform's screen coordinates.
void setWindowPos(HWND hwnd, int x, int y);
// The usable area of the screen that shows the view's window; (0, M, 0, M) when it is on no screen, M
// being the main display's height.
void getVisibleScreenRect(HWND hwnd, RECT* r);

// The same area, but of the nearest screen when the window is on none, so a window can be brought back.
RECT nearestVisibleScreenRect(HWND hwnd);
double mainScreenHeight();

// The arithmetic of the calls above, on plain values.

// An area (x, y, w, h) in the bottom-up platform coordinates of a space of height H (a view, or the
// main display) as a top-down rectangle: (x, H - (y + h), x + w, H - y), each truncated. This gives
// the paint rectangle of a dirty area, a tree row's rectangle and a screen's visible rectangle.
RECT topDownRect(const vx::Rect& area, double spaceHeight);
// The way back: origin (left, H - bottom), size (right - left, bottom - top). This gives the area that
// InvalidateRect marks and the frame that MoveWindowMac sets.
vx::Rect bottomUpArea(const RECT& r, double spaceHeight);
// The top-left corner that keeps a window rectangle inside an area; one too wide (too tall) keeps its
// left (top) edge on the area's.
POINT clampIntoArea(const RECT& window, const RECT& area);
