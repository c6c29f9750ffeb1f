// Screens in our screen coordinates: points with the origin at the bottom-left corner of the main
// display and y growing upward. The visible area of a screen leaves out panels and docks.
#pragma once

#include "platform/appkit/geometry.h"

namespace vx {

// {0, 0, width, height} of the main display; all zero without a display.
Rect mainScreenFrame();

// The visible area of the screen holding the largest part of r; false when r overlaps no screen.
bool screenVisibleFrameForRect(const Rect& r, Rect* visible);

// The visible area of the screen nearest to r: the one holding most of it, else the closest one.
Rect nearestScreenVisibleFrame(const Rect& r);

}  // namespace vx
