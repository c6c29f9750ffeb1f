// CPushButton: a button that posts its click, or steps the lit LED of a group and posts the lit LED's
// data. It is drawn pressed while held.
#pragma once

#include "editor/CGuiParts.h"

class CPushButton : public CGuiParts {
 public:
  CPushButton(HWND hWnd, int id, int x, int y, int w, int h, const char* caption, unsigned back,
              unsigned text, unsigned face);

  int drawMe(HDC ctx, CDIB* dib, int full) override;
  void mouseLeave() override;
  void mouseDown(int x, int y) override;
  void mouseUp(int x, int y) override;
  void setValue(int v) override;
  void notifyClicked(int ledId) override;

  // Makes the button step the LEDs first..last (already added); a two-LED group with pairToggle set
  // toggles between them when the lit one is clicked.
  void setLEDGroup(int first, int last, int pairToggle);

  int m_bPressed = 0;
  int m_nMode = 0;
  int m_nLEDFirst = 0;
  int m_nLEDLast = 0;
  int m_bPairToggle = 0;
};
