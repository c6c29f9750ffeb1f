// CLEDMatrix: a grid of coloured cells (the voice lamps), filled row by row. Never hit.
#pragma once

#include <vector>

#include "editor/CGuiParts.h"

class CLEDMatrix : public CGuiParts {
 public:
  CLEDMatrix(HWND hWnd, int id, int x, int y, int w, int h, int columns, int rows, const char* caption,
             unsigned back, unsigned text);

  int drawMe(HDC ctx, CDIB* dib, int full) override;
  int PtInRt(int, int) override { return 0; }
  void setValue(int) override { drawMeOwn(); }

  // Takes columns x rows colours (0x00BBGGRR), row by row, and redraws the changed cells.
  void setColors(const int* colors);
  // The cell's rectangle on the panel.
  tagRECT cellRect(int k) const;

  int m_nColumns;
  int m_nRows;
  std::vector<int> m_pColors;
  std::vector<int> m_pLastColors;
};
