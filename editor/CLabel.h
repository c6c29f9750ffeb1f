// CLabel: a line of text on the panel (style 2 slanted). Labels carry id 0 and are never hit; the LCD
// read-outs derive from it for their text.
#pragma once

#include "editor/CGuiParts.h"

class CLabel : public CGuiParts {
 public:
  CLabel(HWND hWnd, int id, int x, int y, int w, int h, const char* text, unsigned back, unsigned textColour,
         int style);

  int drawMe(HDC ctx, CDIB* dib, int full) override;

  // Shows the first 49 bytes of text at most (whole characters); null keeps the text. Redraws.
  void setText(const char* text);

  int m_nStyle;
};
