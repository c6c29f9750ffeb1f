// The wheel message's lParam (see wheelinput.h).
#include "editor/wheelinput.h"

#include <algorithm>
#include <cmath>

LPARAM WheelLParam(float deltaY) {
  double scaled = std::trunc((double)deltaY * 1200);
  if (std::isnan(scaled)) scaled = 0;
  int64_t v = (int64_t)std::clamp(scaled, -32767.0, 32767.0);
  return (LPARAM)(v * 65536);
}
