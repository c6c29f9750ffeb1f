// C3DFrame: a sunken one-pixel two-tone frame just outside its rectangle, drawn only with the whole panel.
#pragma once

#include "editor/CGuiParts.h"

class C3DFrame : public CGuiParts {
 public:
  C3DFrame(HWND hWnd, int id, int x, int y, int w, int h, unsigned colour);

  int drawMe(HDC ctx, CDIB* dib, int full) override;
};
