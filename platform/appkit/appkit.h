// The GTK 3 window layer's entry: opens the display on first use, on the X11 backend (the window system
// needs global screen coordinates and pointer warps, which Wayland does not give clients).
#pragma once

namespace vx {

// True when a display is open; false when none can be opened, and then no view, window or control of
// this layer may be made. Call on the main thread; every call after the first is cheap.
bool appKitAvailable();

}  // namespace vx
