// CLabel: panel text (see CLabel.h).
#include "editor/CLabel.h"

#include "windowing/drawgui.h"

// Paints the background box before the text on each draw, whether or not the whole panel is
// redrawn, so that a new text from setText does not land on top of the old one.
CLabel::CLabel(HWND hWnd, int id, int x, int y, int w, int h, const char* text, unsigned back,
               unsigned textColour, int style)
    : CGuiParts(hWnd, id, x, y, w, h, text, back, textColour, back), m_nStyle(style) {}

int CLabel::drawMe(HDC ctx, CDIB*, int) {
  fillBox(ctx, m_rect.left - 1, m_rect.top, width(), height(), m_colBack);
  tagRECT r{m_rect.left, m_rect.top + 1, m_rect.right, m_rect.bottom};
  // Kept inside the label's own box: a longer text would write over its neighbours.
  DrawLetterClipped(ctx, &r, &m_rect, m_szLabel, m_colBack, m_colText, 0, 0, m_nStyle);
  return 1;
}

void CLabel::setText(const char* text) {
  if (text) copyLabelText(m_szLabel, text, 49);
  drawMeOwn();
}
