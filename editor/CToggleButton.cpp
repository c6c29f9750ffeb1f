// CToggleButton: on/off button (see CToggleButton.h).
#include "editor/CToggleButton.h"

#include "windowing/drawgui.h"

// Repainting happens just when m_bOn differs from m_bLastDrawn, so the constructor starts the two
// opposite to make the first drawMe paint.
CToggleButton::CToggleButton(HWND hWnd, int id, int x, int y, int w, int h, int initialState,
                             const char* caption, unsigned back, unsigned text, unsigned offFace,
                             unsigned onFace)
    : CGuiParts(hWnd, id, x, y, w, h, caption, back, text, offFace),
      m_bOn(initialState),
      m_bLastDrawn(!initialState),
      m_colFaceOn(onFace) {}

int CToggleButton::drawMe(HDC ctx, CDIB*, int) {
  if (m_bOn == m_bLastDrawn) return 0;
  DrawTextButton(ctx, &m_rect, m_szLabel, m_bOn, 0, m_bOn ? m_colFaceOn : m_colFace, m_colText, 0, 0);
  DrawToggleButtonShadow(ctx, &m_rect, m_colBack, m_bOn);
  m_bLastDrawn = m_bOn;
  return 1;
}

void CToggleButton::mouseDown(int, int) {
  m_bOn = !m_bOn;
  drawMeOwn();
  sendToView(m_bOn);
}

// Redraws without calling sendToView, so a value set from outside is not reported back as a click.
void CToggleButton::setValue(int v) {
  m_bOn = v != 0;
  drawMeOwn();
}
