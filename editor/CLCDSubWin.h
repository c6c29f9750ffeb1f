// CLCDSubWin: the list popup of an LCD, its entries in columns of m_nRows boxes. It opens on a press,
// highlights the entry under the pointer, and a second press picks it. One instance, g_LCDSubWin,
// drawn straight onto the screen over the panel, translucent when "transparencywin" is set.
#pragma once

#include "editor/CGuiParts.h"

class CLCD;

class CLCDSubWin : public CGuiParts {
 public:
  CLCDSubWin();

  int drawMe(HDC ctx, CDIB* dib, int full) override;
  void mouseLeave() override {}
  void mouseMove(int x, int y) override;
  void mouseDown(int x, int y) override;
  void mouseUp(int, int) override {}

  void create(HWND hWnd, int x, int y, int w, int h);
  // Opens the popup beside lcd as its collection's popup; nothing for an empty list.
  static void openFor(CLCD* lcd);

  tagRECT getItemRect(int i) const;
  // The entry box under the point (column-major), or -1 outside the boxes.
  int getItemFromPt(int x, int y) const;

  CLCD* m_pLCD = nullptr;
  int m_nHover = -1;
  int m_nRows = 1;
  int m_nCols = 1;
  int m_nMarginX = 2;
  int m_nMarginY = 2;
  int m_nItemW = 1;
  int m_nItemH = 1;
  float m_fFontSize = 16;
  float m_fAlpha = 1;

 private:
  void drawItemBox(HDC ctx, int i, bool hovered);
  void warpTo(int x, int y);
};

extern CLCDSubWin g_LCDSubWin;
