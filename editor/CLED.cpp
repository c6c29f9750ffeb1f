// CLED: lamp, label and group choice (see CLED.h).
#include "editor/CLED.h"

#include <cstring>

#include "windowing/drawgui.h"

// A lamp with a caption that repaints only when its state differs from the last drawn one;
// m_bLastDrawn starts as the opposite, so the first draw paints it. A click changes nothing here
// but goes to m_pParentButton with the control id, and the lamp changes through setState.
CLED::CLED(HWND hWnd, int id, int data, int x, int y, int w, int h, int lampColour, int initialState,
           const char* caption, int imageId, int labelDx, int labelDy, int labelW, int labelH, unsigned back,
           unsigned text)
    : CGuiParts(hWnd, id, x, y, w, h, caption, back, text, back),
      m_bOn(initialState),
      m_bLastDrawn(!initialState),
      m_nLampColour(lampColour),
      m_nData(data),
      m_nImageId(imageId) {
  // Label offsets count from the lamp's top left corner. With x = 10, w = 10, labelDx = 14, labelH
  // = 10 and a 3-character caption, m_nExtraHit below is 24 + 18 - 20 = 22.
  m_rectLabel = {x + labelDx, y + labelDy, x + labelDx + labelW, y + labelDy + labelH};
  // The caption's end estimated at 3/5 of the label height per character, from the lamp's right edge.
  if (w > 0 && caption)
    m_nExtraHit = m_rectLabel.left + ((int)strlen(caption) * labelH * 3) / 5 - m_rect.right;
}

CLED::CLED(HWND hWnd, int id, int data, int x, int y, int w, int h, int lampColour, int initialState,
           const char* caption, int imageId, int labelDx, int labelDy, int labelW, int labelH, unsigned back,
           unsigned text, int nChars)
    : CLED(hWnd, id, data, x, y, w, h, lampColour, initialState, caption, imageId, labelDx, labelDy, labelW,
           labelH, back, text) {
  // Replaces the caption estimate with a given character count: 4 characters at height 10 add 24
  // pixels. A negative count extends the area to the left.
  m_nExtraHit = w > 0 ? (labelH * nChars * 3) / 5 : 0;
}

int CLED::drawMe(HDC ctx, CDIB* dib, int full) {
  int drawn = 0;
  if (m_bOn != m_bLastDrawn) {
    if (width() > 0) DrawLED2(ctx, &m_rect, m_nLampColour, m_bOn, m_colBack, 0);
    m_bLastDrawn = m_bOn;
    drawn = 1;
  }
  if (full) {
    if (m_nImageId)
      DrawTransparentBmp(dib, &m_rectLabel, m_nImageId, m_colBack, m_colText);
    else
      DrawLetter(ctx, &m_rectLabel, m_szLabel, m_colBack, m_colText, 0, 0, 0);
  }
  // Reports lamp changes only, so a full draw that repaints just the caption returns 0.
  return drawn;
}

int CLED::PtInRt(int x, int y) {
  // The invisible member of a pair toggle stands at (0, 0) without area: never hit.
  if (width() <= 0 || height() <= 0) return 0;
  tagRECT hit{m_rect.left, m_rect.top, m_rect.right, m_rectLabel.bottom};
  // The sign picks the side: a positive reach moves the right edge outward, a negative one the
  // left edge.
  if (m_nExtraHit > 0)
    hit.right += m_nExtraHit;
  else
    hit.left += m_nExtraHit;
  return PtInRect0(&hit, {x, y});
}

void CLED::mouseDown(int, int) {
  if (m_pParentButton) m_pParentButton->notifyClicked(m_nID);
}

void CLED::setCoordinatesScale(int percent) {
  CGuiParts::setCoordinatesScale(percent);
  // The reach is a length in panel units and must scale with the rectangles, so 22 at 150 percent
  // becomes 33.
  m_nExtraHit = percent * m_nExtraHit / 100;
}

void CLED::setState(int on) {
  m_bOn = on;
  drawMeOwn();
}
