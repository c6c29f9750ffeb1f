// CToggleButton: a two-state button; each click flips it and sends the new state (0 or 1).
#pragma once

#include "editor/CGuiParts.h"

class CToggleButton : public CGuiParts {
 public:
  CToggleButton(HWND hWnd, int id, int x, int y, int w, int h, int initialState, const char* caption,
                unsigned back, unsigned text, unsigned offFace, unsigned onFace);

  int drawMe(HDC ctx, CDIB* dib, int full) override;
  void mouseDown(int x, int y) override;
  void setValue(int v) override;

  int m_bOn;
  int m_bLastDrawn;
  unsigned m_colFaceOn;
};
