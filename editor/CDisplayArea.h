// CDisplayArea: the value bubble that hangs under a knob while it is dragged. It shows the read-out in
// white on a darkened copy of the panel behind it, and is painted straight onto the screen after the
// back buffer.
#pragma once

#include "windowing/cdib.h"
#include "windowing/wingdi.h"

class CGUICollection;

class CDisplayArea {
 public:
  explicit CDisplayArea(CGUICollection* owner) : m_pOwner(owner) {}

  // A changed text is measured and gives the bubble its new rectangle under the anchor.
  void setText(const char* text);
  void paint(HDC ctx, tagRECT* rect, int dx, int dy);
  // Marks the bubble's area for repainting.
  void invalidate(const tagRECT& r);

  CGUICollection* m_pOwner;
  CDIB* m_pBackDIB = nullptr;
  unsigned m_colText = 0xFFFFFF;
  tagPOINT m_ptAnchor{0, 0};
  tagRECT m_rectPainted{0, 0, 0, 0};
  int m_bEnabled = 0;
  char m_szText[256] = "";
  tagRECT m_rect{0, 0, 0, 0};
};

// Width of text in "Helvetica" 16 on ctx, truncated; 0 without a context.
int measureText16(HDC ctx, const char* text);
// Draws text in "Helvetica" 16 upright in a y-down space with its baseline start at (x, y).
void drawText16(HDC ctx, const char* text, double x, double y, unsigned colour);
