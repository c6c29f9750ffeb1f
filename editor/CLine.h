// CLine: a one-pixel decorative line between two points, drawn only with the whole panel.
#pragma once

#include "editor/CGuiParts.h"

class CLine : public CGuiParts {
 public:
  CLine(HWND hWnd, int id, int x, int y, int dx, int dy, unsigned colour);

  int drawMe(HDC ctx, CDIB* dib, int full) override;
  // The end points scale as points, not as a position and a size.
  void setCoordinatesScale(int percent) override;
};
