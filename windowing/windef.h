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

// The system's own messages between the engine, the component and the editor.
enum : unsigned {
  WM_USER_GUIPARTS = 1801,
  WM_USER_SOUNDPARAM_CHANGED = 1824,
  WM_USER_PROGRAM_CHANGED = 1825,
  WM_USER_PROGRAM_TO_HOST = 1826,
  WM_USER_REDRAW_STATUS = 1827,
  WM_APP_LOCATE_ITEM = 32769,
  WM_APP_CLOSE_POPUP = 32770,
  WM_APP_PARAMS_DIRTY = 32771,
};
