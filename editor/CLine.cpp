// CLine: decorative line (see CLine.h).
#include "editor/CLine.h"

// Treats the base rectangle as two end points: left/top is where the line starts and right/bottom
// is where it ends.
CLine::CLine(HWND hWnd, int id, int x, int y, int dx, int dy, unsigned colour)
    : CGuiParts(hWnd, id, x, y, dx, dy, nullptr, 0, colour, 0) {}

void CLine::setCoordinatesScale(int s) {
  // Works on the current values, so repeated calls compound. Fractions are dropped: 33 at 150
  // percent gives 49.
  m_rect = {s * m_rect.left / 100, s * m_rect.top / 100, s * m_rect.right / 100, s * m_rect.bottom / 100};
}

int CLine::drawMe(HDC ctx, CDIB*, int full) {
  if (!full || !ctx) return 0;
  ctx->saveState();
  ctx->setStrokeColor(vx::Color::fromBGR(m_colText));
  ctx->setLineWidth(1);
  ctx->beginPath();
  // There and back again, stroked once.
  ctx->moveTo(m_rect.left, m_rect.top);
  ctx->lineTo(m_rect.right, m_rect.bottom);
  ctx->lineTo(m_rect.left, m_rect.top);
  ctx->strokePath();
  ctx->restoreState();
  return 0;
}
