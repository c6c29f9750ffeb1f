// Points and rectangles of the window layer. Frames and event locations follow the framework shape the
// window system was written against: a view's coordinates start at its bottom-left corner with y growing
// upward, and screen coordinates start at the bottom-left corner of the main display. GTK's top-left
// coordinates stay inside platform/appkit.
#pragma once

#include "platform/graphics/context.h"

namespace vx {

// The y of a rectangle of height h whose top edge is `top` below the top of a space of height
// `spaceHeight`; the same formula turns our y back into GTK's top. The one flip between the two.
inline double flipY(double top, double h, double spaceHeight) { return spaceHeight - (top + h); }

inline double maxX(const Rect& r) { return r.x + r.width; }
inline double maxY(const Rect& r) { return r.y + r.height; }

}  // namespace vx
