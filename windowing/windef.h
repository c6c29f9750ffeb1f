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

// Standard Win32 messages the window system delivers, with their Win32 numbers.
enum : unsigned {
  WM_CREATE = 1,
  WM_PAINT = 15,
  WM_CLOSE = 16,
  WM_NOTIFY = 78,
  WM_KEYDOWN = 256,
  WM_COMMAND = 273,
  WM_MOUSEMOVE = 512,
  WM_LBUTTONDOWN = 513,
  WM_LBUTTONUP = 514,
  WM_RBUTTONDOWN = 516,
  WM_MOUSEWHEEL = 522,
  WM_CAPTURECHANGED = 533,
};

// The virtual-key code of WM_KEYDOWN's wParam for the one key the window system passes on.
enum : unsigned { VK_ESCAPE = 0x1B };

// A mouse position in a message's lParam: y in the high 16 bits, x in the low 16, packed in 32 bits and
// widened with its sign, so a point above or left of the view still reads back negative.
inline LPARAM MakePointLParam(int x, int y) {
  uint32_t packed = (static_cast<uint32_t>(y) << 16) | (static_cast<uint32_t>(x) & 0xFFFFu);
  return static_cast<LPARAM>(static_cast<int64_t>(static_cast<int32_t>(packed)));
}
inline int GET_X_LPARAM(LPARAM lp) { return static_cast<int16_t>(lp & 0xFFFF); }
inline int GET_Y_LPARAM(LPARAM lp) { return static_cast<int16_t>((lp >> 16) & 0xFFFF); }
inline unsigned LOWORD(uint64_t v) { return static_cast<unsigned>(v & 0xFFFF); }
