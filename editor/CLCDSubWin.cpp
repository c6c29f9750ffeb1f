// CLCDSubWin: the list popup (see CLCDSubWin.h).
#include "editor/CLCDSubWin.h"

#include <algorithm>
#include <cmath>

#include "editor/CDisplayArea.h"
#include "editor/CGUICollection.h"
#include "editor/CLCD.h"
#include "editor/CSynthWin.h"
#include "editor/CVolSubWin.h"
#include "windowing/drawgui.h"
#include "windowing/wingeom.h"

// One shared popup serves the list LCDs in turn. openFor copies the LCD's layout, registers the
// popup with the collection and picks a size and place; create then derives the box grid that
// drawing and hit testing share. mouseMove keeps m_nHover up to date, and mouseDown hands that
// entry's value to the LCD's setVol, which updates the read-out and informs the view. The LCD is
// held by plain pointer, so it must outlive its use here.
CLCDSubWin g_LCDSubWin;

CLCDSubWin::CLCDSubWin() : CGuiParts(nullptr, 0, 0, 0, 0, 0, nullptr, 0, 0xB9D200, 0) {}

namespace {

// Rounds up so a partly filled last column counts: 10 entries in 4 rows need 3 columns. rows must
// not be zero.
int columnsFor(int count, int rows) {
  return count / rows + (count % rows ? 1 : 0);
}

}  // namespace

void CLCDSubWin::openFor(CLCD* lcd) {
  CGUICollection* owner = lcd->m_pOwner;
  if (!owner || lcd->m_nCount < 1) return;
  CLCDSubWin& s = g_LCDSubWin;
  int rows = lcd->m_nRows, cols = columnsFor(lcd->m_nCount, rows);
  s.m_pLCD = lcd;
  s.m_pOwner = owner;
  s.m_nHover = lcd->m_nIndex;
  s.m_nRows = rows;
  s.m_nMarginX = 2;
  s.m_nMarginY = 2;
  s.m_fFontSize = 16;
  s.m_fAlpha = g_bTransparencyWin ? 0.75f : 1.0f;
  owner->openPopup(&s);
  // The square root makes the popup grow more slowly than the panel: a zoom of 4 only doubles it.
  double z = std::sqrt(owner->m_fZoom);
  int itemW, itemH;
  if (lcd->m_nDisplayMode == CLCD::kShowTextList) {
    double f = z * owner->m_fFontSize - 1;
    itemH = (int)(f + 1);
    // With zoom 1 and font size 16, f is 15, so boxes are 16 high, and a longest text of 7 makes
    // them 57 wide.
    itemW = (int)(lcd->m_nMaxTextLen * 0.5 * f * 1.1);
  } else {
    itemW = (int)(lcd->width() * z);
    itemH = (int)(lcd->height() * z);
  }
  // create takes 5 pixels off again for the margins and one edge, and the other 2 are slack. Three
  // columns of 57 give W = 178, and 173 / 3 restores 57.
  int W = cols * itemW + 7, H = rows * itemH + 7;
  int x = lcd->m_rect.right, y = (lcd->m_rect.top + lcd->m_rect.bottom) / 2 - H / 2;
  placePopup(owner->clientRect(), W, H, &x, &y);
  s.create(owner->m_hWnd, x, y, W, H);
}

void CLCDSubWin::create(HWND hWnd, int x, int y, int w, int h) {
  m_hWnd = hWnd;
  m_rect = {x, y, x + w, y + h};
  InvalidateRectControl(hWnd, &m_rect, 1);
  int count = m_pLCD ? m_pLCD->m_nCount : 0;
  // The lower bounds of 1 here and below keep getItemFromPt from dividing by zero.
  m_nCols = std::max(1, columnsFor(count, m_nRows));
  m_nItemW = std::max(1, (w - 1 - 2 * m_nMarginX) / m_nCols);
  m_nItemH = std::max(1, (h - 1 - 2 * m_nMarginY) / m_nRows);
  if (m_nHover >= 0) {
    tagRECT b = getItemRect(m_nHover);
    // Puts the pointer on the LCD's current entry, so a press without moving picks the same entry
    // again.
    warpTo((b.left + b.right) / 2, (b.top + b.bottom) / 2);
  }
}

void CLCDSubWin::warpTo(int x, int y) {
  POINT p{x, y};
  if (ClientToScreenControl(m_hWnd, &p)) SetCursorPos(p.x, p.y);
}

// Entries run down each column first: with 4 rows, entry 5 is in column 1, row 1.
tagRECT CLCDSubWin::getItemRect(int i) const {
  int col = i / m_nRows, row = i % m_nRows;
  int left = m_rect.left + m_nMarginX, top = m_rect.top + m_nMarginY;
  return {left + col * m_nItemW, top + row * m_nItemH, left + (col + 1) * m_nItemW,
          top + (row + 1) * m_nItemH};
}

int CLCDSubWin::getItemFromPt(int x, int y) const {
  int dx = x - m_rect.left - m_nMarginX, dy = y - m_rect.top - m_nMarginY;
  // The negative test must come before the divisions, which truncate toward zero and would count a
  // point just left of the grid as column 0.
  if (dx < 0 || dy < 0 || dx >= m_nCols * m_nItemW || dy >= m_nRows * m_nItemH) return -1;
  return (dx / m_nItemW) * m_nRows + dy / m_nItemH;
}

void CLCDSubWin::mouseMove(int x, int y) {
  int i = getItemFromPt(x, y);
  if (i == m_nHover) return;
  // The grid can have more boxes than entries, such as 12 boxes for 10, and the spare ones count
  // as no entry.
  m_nHover = m_pLCD && i < m_pLCD->m_nCount ? i : -1;
  InvalidateRectControl(m_hWnd, &m_rect, 1);
}

void CLCDSubWin::mouseDown(int x, int y) {
  if (!PtInRect0(&m_rect, {x, y}) || !m_pLCD) return;
  CLCD* lcd = m_pLCD;
  // The pick is the hovered entry, not one looked up from x and y. setVol searches by value, so
  // entries sharing a value select the first of them.
  if (m_nHover >= 0 && m_nHover < lcd->m_nCount && lcd->m_pValues) lcd->setVol(lcd->m_pValues[m_nHover]);
  warpTo((lcd->m_rect.left + lcd->m_rect.right) / 2, (lcd->m_rect.top + lcd->m_rect.bottom) / 2);
  if (m_pOwner && m_pOwner->m_pPopup == this)
    m_pOwner->closePopup();
  else
    InvalidateRectControl(m_hWnd, &m_rect, 1);
}

void CLCDSubWin::drawItemBox(HDC ctx, int i, bool hovered) {
  tagRECT b = getItemRect(i);
  int bw = b.right - b.left, bh = b.bottom - b.top;
  bool current = i == m_pLCD->m_nIndex;
  fillBox(ctx, b.left + 1, b.top + 1, bw - 1, bh - 1, hovered ? 0xC8C8C8 : 0xFFFFFF);
  ctx->setStrokeColor(vx::Color::fromBGR(0));
  ctx->setLineWidth(0.5);
  ctx->strokeRect({b.left + 0.5, b.top + 0.5, bw - 1.0, bh - 1.0});
  tagRECT c{b.left + 1, b.top + 1, b.right - 1, b.bottom - 1};
  if (m_pLCD->m_nDisplayMode == CLCD::kShowTextList) {
    drawText16(ctx, m_pLCD->entryText(i), c.left, c.bottom - 2, current ? 0xFF0000 : 0x000000);
    return;
  }
  c = {c.left + 2, c.top + 2, c.right - 2, c.bottom - 2};
  // Trims the picture area to even sides, as the LCD does for its own pictures: a width of 25
  // becomes 24.
  if ((c.right - c.left) % 2) --c.right;
  if ((c.bottom - c.top) % 2) --c.bottom;
  int w = c.right - c.left, h = c.bottom - c.top;
  if (w < 1 || h < 1 || !m_pOwner || !m_pLCD->m_pImageIds) return;
  CDIB* scratch = m_pOwner->getTempDIB(w, h);
  tagRECT area{0, 0, w, h};
  DrawTransparentBmp(scratch, &area, m_pLCD->m_pImageIds[i], hovered ? 0xC8C8C8 : 0xFFFFFF,
                     current ? 0xFF0000 : 0x000000);
  drawDIBInto(ctx, c.left, c.top, scratch, 0, 0, w, h);
}

int CLCDSubWin::drawMe(HDC ctx, CDIB*, int) {
  // drawItemBox uses m_pLCD unchecked and relies on this test.
  if (!ctx || !m_pLCD) return 1;
  ctx->saveState();
  ctx->setAlpha(m_fAlpha);
  for (int i = 0; i < m_pLCD->m_nCount; ++i) drawItemBox(ctx, i, i == m_nHover);
  ctx->restoreState();
  return 1;
}
