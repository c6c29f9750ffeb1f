// CSpin: a pair of small up/down buttons. Linked to an LCD it steps the LCD (the LCD reports); alone it
// keeps and reports a number of its own.
#pragma once

#include "editor/CGuiParts.h"

class CLCD;

class CSpin : public CGuiParts {
 public:
  CSpin(HWND hWnd, int id, int x, int y, int w, int h, const char* caption, int vertical, int labelDx,
        int labelDy, int labelW, int labelH, unsigned back, unsigned text, unsigned face);

  int drawMe(HDC ctx, CDIB* dib, int full) override;
  void mouseLeave() override;
  void mouseDown(int x, int y) override;
  void mouseUp(int x, int y) override;
  void setValue(int v) override;

  void setRange(int min, int max, int value);
  void setLCD(CLCD* lcd) { m_pLCD = lcd; }

  int m_nPressedHalf = 0;
  int m_nValue = 0;
  int m_nMax = 0;
  int m_nMin = 0;
  CLCD* m_pLCD = nullptr;
};
