// CVolSubWin: the vertical value slider that pops up beside a knob or a numeric LCD. It follows the
// pointer while the button is held, steps with the wheel, and hands every new value to the part that
// opened it. One instance, g_VolSubWin, serves every opening; it paints straight onto the screen.
#pragma once

#include "editor/CGuiParts.h"

class CVolSubWin : public CGuiParts {
 public:
  CVolSubWin();

  int drawMe(HDC ctx, CDIB* dib, int full) override;
  void mouseLeave() override {}
  void mouseMove(int x, int y) override;
  void mouseDown(int x, int y) override;
  void mouseUp(int x, int y) override;
  void mouseWheel(LPARAM lParam) override;

  void create(HWND hWnd, int x, int y, int w, int h, CGuiParts* owner);
  // Opens the slider beside opener (18 x 150 pixels, kept inside the view) as the collection's popup.
  static void openFor(CGuiParts* opener, int min, int max, int value);

  int m_nMax = 0;
  int m_nMin = 0;
  int m_nValue = 0;
  int m_nLastSent = 0;
  int m_nOwnerID = 0;
  int m_bDragging = 0;
  CGuiParts* m_pOwnerPart = nullptr;
  int m_bSkipMove = 0;
  float m_fAlpha = 1;
};

extern CVolSubWin g_VolSubWin;

// Places a popup of w x h at (x, y) inside the client rectangle: a right or bottom overhang is pushed
// back, negative positions start at 0.
void placePopup(const tagRECT& client, int w, int h, int* x, int* y);
