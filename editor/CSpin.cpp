// CSpin: up/down buttons (see CSpin.h).
#include "editor/CSpin.h"

#include <algorithm>

#include "editor/CLCD.h"
#include "windowing/drawgui.h"

// A press on the upper half means +1 and on the lower half -1. The half is kept in m_nPressedHalf
// for drawMe, and the step then goes to the linked LCD or to the spin's own number, which is
// clamped and sent. Release and leaving both end in mouseLeave, which redraws only if a half was
// down. An unlinked spin needs setRange first, since the default range 0..0 holds its number at 0.
CSpin::CSpin(HWND hWnd, int id, int x, int y, int w, int h, const char* caption, int, int labelDx,
             int labelDy, int labelW, int labelH, unsigned back, unsigned text, unsigned face)
    : CGuiParts(hWnd, id, x, y, w, h, caption, back, text, face) {
  m_rectLabel = {x + labelDx, y + labelDy, x + labelDx + labelW, y + labelDy + labelH};
}

int CSpin::drawMe(HDC ctx, CDIB*, int full) {
  int mid = (m_rect.top + m_rect.bottom) / 2;
  tagRECT upper{m_rect.left, m_rect.top, m_rect.right, mid},
      lower{m_rect.left, mid, m_rect.right, m_rect.bottom};
  DrawButtonShadow(ctx, &upper, m_colBack, m_nPressedHalf == 1);
  DrawButtonShadow(ctx, &lower, m_colBack, m_nPressedHalf == 2);
  DrawTextButton(ctx, &upper, "", m_nPressedHalf == 1, 0, m_colFace, m_colText, 0, 0);
  DrawTextButton(ctx, &lower, "", m_nPressedHalf == 2, 0, m_colFace, m_colText, 0, 0);
  if (full) DrawLetter(ctx, &m_rectLabel, m_szLabel, m_colBack, m_colText, 0, 0, 0);
  return 1;
}

void CSpin::mouseDown(int, int y) {
  int step = y < (m_rect.top + m_rect.bottom) / 2 ? 1 : -1;
  m_nPressedHalf = step > 0 ? 1 : 2;
  int before = m_nValue;
  m_nValue += step;
  drawMeOwn();
  if (m_pLCD) {
    if (step > 0)
      m_pLCD->incIndex();
    else
      m_pLCD->decIndex();
    return;
  }
  m_nValue = std::max(m_nMin, std::min(m_nValue, m_nMax));
  // At a limit the clamp brings the old number back and nothing is sent: in 0..127, a press at 127
  // gives 128, then 127.
  if (m_nValue != before) sendToView(m_nValue);
}

void CSpin::mouseUp(int, int) {
  mouseLeave();
}

void CSpin::mouseLeave() {
  if (!m_nPressedHalf) return;
  m_nPressedHalf = 0;
  drawMeOwn();
}

void CSpin::setValue(int v) {
  m_nValue = v;
  if (m_pLCD) m_pLCD->setValue(v);
}

void CSpin::setRange(int min, int max, int value) {
  m_nMin = min;
  m_nMax = max;
  m_nValue = value;
}
