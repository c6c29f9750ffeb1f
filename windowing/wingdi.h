// Win32-style device contexts and GDI calls of the editor, on the platform's graphics contexts.
//
// A device context (HDC) is a graphics context: either a view's, with (0, 0) at its top-left corner and
// y growing downward, or a CDIB's bitmap context, whose (x, y) is the bitmap's own (cdib.h). GDI
// coordinates are whole pixels with a top-left origin; colours are 0x00BBGGRR. Pictures (HBITMAP) are
// reference-counted images: LoadBitmap hands out one reference, which the caller gives back with
// release(). Everything here runs on the main thread and accepts null handles and contexts.
#pragma once

#include <cstdint>

#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "windowing/windef.h"

typedef vx::GraphicsContext* HDC;
typedef vx::Image* HBITMAP;
typedef void* HINSTANCE;

#define SRCCOPY 0x00CC0020u

// BeginPaint fills only hdc; the panel keeps its own paint rectangle beside it.
struct tagPAINTSTRUCT {
  HDC hdc;
  tagRECT rcPaint;
};
typedef tagPAINTSTRUCT PAINTSTRUCT;

// Picture description filled by GetObject; bmPlanes carries the components per pixel.
struct tagBITMAP {
  int32_t bmType;
  int32_t bmWidth;
  int32_t bmHeight;
  int32_t bmWidthBytes;
  uint16_t bmPlanes;
  uint16_t bmBitsPixel;
  void* bmBits;
};
typedef tagBITMAP BITMAP;

// A view's context for drawing outside a paint message (the view must be a vx::Drawable); null when the
// view is not in a window. Give it back with ReleaseDC, which restores the state GetDC saved, shows the
// drawing and frees the context.
HDC GetDC(HWND hwnd);
HDC GetDC0(HWND hwnd);
HDC GetDCControl(HWND hwnd);
void ReleaseDC(HWND hwnd, HDC dc);
void ReleaseDC0(HWND hwnd, HDC dc);
void ReleaseDCControl(HWND hwnd, HDC dc);
HDC BeginPaint(HWND hwnd, tagPAINTSTRUCT* ps);
int EndPaint(HWND hwnd, tagPAINTSTRUCT* ps);

// Copies (sx, sy, w, h) of the source bitmap context, row 0 being its first memory row, into (x, y, w,
// h) of dst; the block's first row lands at the larger y. Returns 0.
int BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, unsigned rop);
// Build the current path; the drawing helpers stroke it.
void MoveTo0(HDC dc, int x, int y);
void LineTo0(HDC dc, int x, int y);
void SetTextColor(HDC dc, unsigned colour);
// Kept for the Win32 call pattern: gives no context, and deleting it does nothing.
HDC CreateCompatibleDC(HDC dc);
void DeleteDC(HDC dc);

// All four edges count as inside.
int PtInRect0(const tagRECT* rect, tagPOINT pt);
// Fills *out from the picture when size is sizeof(tagBITMAP) and returns that size; else 0.
int GetObject(HBITMAP image, int size, tagBITMAP* out);
// The picture with the resource id, from the resource folder (vx::setResourceFolder), or from the
// pictures the build drew while no folder is set; null after printing "image file not found:<name>,<hex>" to standard output.
HBITMAP LoadBitmap(HINSTANCE instance, int id);

// The pictures the widgets load.
struct tagResourceEntry {
  int id;
  const char* fileName;
};
extern const tagResourceEntry resource_table[];
extern const int resource_table_count;
