// CRoteryV: a knob with a 270-degree tick scale and a red pointer. Its face is drawn once at twice the
// size and halved when copied into the back buffer; knobs of one size share one face. A click starts a
// vertical drag with the value bubble, or opens the value slider when the setting "slidertype" is 1.
#pragma once

#include "editor/CGuiParts.h"

class CRoteryV : public CGuiParts {
 public:
  CRoteryV(HWND hWnd, int id, int x, int y, int w, int h, int max, int value, const char* caption,
           int labelDx, int labelDy, int labelW, int labelH, unsigned back, unsigned tick, unsigned knob);
  ~CRoteryV() override;

  int drawMe(HDC ctx, CDIB* dib, int full) override;
  void mouseDown(int x, int y) override;
  void setValue(int v) override;
  void setVol(int v) override;

  // The ellipse of the knob body inside a face of W x H pixels.
  static tagRECT bodyRect(int W, int H);
  // The pointer's far end on the face for a value, before halving.
  tagPOINT pointerEnd(int value) const;

  int m_nMax;
  int m_nValue;
  unsigned m_colKnob;
  int m_bFaceDirty = 1;
  CDIB* m_pFace = nullptr;
  int m_nLastValue = 0;

 private:
  void buildFace(CDIB* face);
  int faceWidth() const { return 2 * width() + 8; }
  int faceHeight() const { return 2 * height() + 8; }
};
