// CLEDMatrix: voice lamps (see CLEDMatrix.h).
#include "editor/CLEDMatrix.h"

#include <algorithm>

#include "windowing/drawgui.h"

// Keeps the wanted colour of each cell beside the one last painted, so that a redraw fills just
// the cells whose two values differ. The painted values start at -1, which no 0x00BBGGRR colour
// equals, so the first draw fills the whole grid. setColors replaces the wanted colours and asks
// for a redraw.
CLEDMatrix::CLEDMatrix(HWND hWnd, int id, int x, int y, int w, int h, int columns, int rows,
                       const char* caption, unsigned back, unsigned text)
    : CGuiParts(hWnd, id, x, y, w, h, caption, back, text, back),
      m_nColumns(std::max(columns, 1)),
      m_nRows(std::max(rows, 1)),
      m_pColors((size_t)m_nColumns * m_nRows, 0),
      m_pLastColors((size_t)m_nColumns * m_nRows, -1) {}

tagRECT CLEDMatrix::cellRect(int k) const {
  int col = k % m_nColumns, row = k / m_nColumns;
  int cw = width() / m_nColumns, ch = height() / m_nRows;
  // Multiplying before dividing spreads the remainder over the grid: 10 pixels in 4 columns start
  // cells at 0, 2, 5 and 7, each 2 wide.
  int x = m_rect.left + width() * col / m_nColumns, y = m_rect.top + row * height() / m_nRows;
  return {x, y, x + cw, y + ch};
}

int CLEDMatrix::drawMe(HDC ctx, CDIB*, int full) {
  int cells = (int)m_pColors.size();
  for (int k = 0; k < cells; ++k) {
    tagRECT cell = cellRect(k);
    if (full) DrawFrame(ctx, &cell, m_colBack, 1);
    if (m_pColors[k] == m_pLastColors[k]) continue;
    fillBox(ctx, cell.left + 1, cell.top + 1, cell.right - cell.left - 2, cell.bottom - cell.top - 2,
            (unsigned)m_pColors[k]);
    m_pLastColors[k] = m_pColors[k];
  }
  return 1;
}

void CLEDMatrix::setColors(const int* colors) {
  // Reads one int per cell, so the caller's array must hold columns x rows of them.
  std::copy(colors, colors + m_pColors.size(), m_pColors.begin());
  drawMeOwn();
}
