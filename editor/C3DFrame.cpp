// C3DFrame: decorative frame (see C3DFrame.h).
#include "editor/C3DFrame.h"

#include "windowing/drawgui.h"

C3DFrame::C3DFrame(HWND hWnd, int id, int x, int y, int w, int h, unsigned colour)
    : CGuiParts(hWnd, id, x, y, w, h, nullptr, colour, 0, colour) {}

// Drawing goes through ctx alone and needs no bitmap; a partial redraw leaves the earlier lines
// untouched.
int C3DFrame::drawMe(HDC ctx, CDIB*, int full) {
  if (full) DrawFrame(ctx, &m_rect, m_colBack, 1);
  return 0;
}
