// CLED: a round lamp with a caption or picture beside it. Alone it is an indicator; inside a push
// button's LED group it is also a clickable choice whose data value the button reports.
#pragma once

#include "editor/CGuiParts.h"

class CLED : public CGuiParts {
 public:
  CLED(HWND hWnd, int id, int data, int x, int y, int w, int h, int lampColour, int initialState,
       const char* caption, int imageId, int labelDx, int labelDy, int labelW, int labelH, unsigned back,
       unsigned text);
  // The hit area reaches nChars characters of caption beyond the lamp.
  CLED(HWND hWnd, int id, int data, int x, int y, int w, int h, int lampColour, int initialState,
       const char* caption, int imageId, int labelDx, int labelDy, int labelW, int labelH, unsigned back,
       unsigned text, int nChars);

  int drawMe(HDC ctx, CDIB* dib, int full) override;
  int PtInRt(int x, int y) override;
  void mouseDown(int x, int y) override;
  void setCoordinatesScale(int percent) override;

  void setState(int on);

  int m_bOn;
  int m_bLastDrawn;
  int m_nLampColour;
  int m_nData;
  int m_nImageId;
  int m_nExtraHit = 0;
  CGuiParts* m_pParentButton = nullptr;
};
