// Win32-style types and message numbers of the editor's window system. Rectangles and points are signed
// 32-bit pixels with a top-left origin; every conversion from platform coordinates truncates toward zero.
#pragma once

#include <cstdint>

#include "services/winemu_au.h"

struct tagRECT {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};
typedef tagRECT RECT;

struct tagPOINT {
  int32_t x;
  int32_t y;
};
typedef tagPOINT POINT;
