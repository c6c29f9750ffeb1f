// The wheel message's lParam: the vertical wheel travel, 1200 per unit, in the high word.
#pragma once

#include "windowing/windef.h"

// deltaY x 1200, truncated and held inside +-32767 so a fast turn cannot flip its sign in 16 bits,
// shifted into the high word. No position is carried.
LPARAM WheelLParam(float deltaY);
