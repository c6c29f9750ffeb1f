// CPushButton: plain click or LED-group stepping (see CPushButton.h).
#include "editor/CPushButton.h"

#include "editor/CGUICollection.h"
#include "editor/CLED.h"
#include "windowing/drawgui.h"

// Works in one of two modes. Without an LED group or an owner, a press posts 0. After setLEDGroup
// a press makes the owner step the lit LED and then posts that LED's data, while a click on an LED
// of the group comes in through notifyClicked. setValue lights an LED without posting anything.
CPushButton::CPushButton(HWND hWnd, int id, int x, int y, int w, int h, const char* caption, unsigned back,
                         unsigned text, unsigned face)
    : CGuiParts(hWnd, id, x, y, w, h, caption, back, text, face) {}

int CPushButton::drawMe(HDC ctx, CDIB*, int) {
  if (width() == 0) return 0;
  DrawTextButton(ctx, &m_rect, m_szLabel, m_bPressed, 0, m_colFace, m_colText, 0, 0);
  DrawButtonShadow(ctx, &m_rect, m_colBack, m_bPressed);
  return 1;
}

void CPushButton::mouseLeave() {
  if (!m_bPressed) return;
  m_bPressed = 0;
  drawMeOwn();
}

void CPushButton::mouseUp(int, int) {
  mouseLeave();
}

void CPushButton::mouseDown(int, int) {
  m_bPressed = 1;
  drawMeOwn();
  if (m_nMode == 0 || !m_pOwner) {
    postToView(0);
    return;
  }
  m_pOwner->incrimentLEDGroup(m_nLEDFirst, m_nLEDLast);
  // Read after the step, so the view gets the data of the newly lit LED.
  postToView(m_pOwner->getOnLEDData(m_nLEDFirst, m_nLEDLast));
}

void CPushButton::setValue(int v) {
  if (m_nMode == 1 && m_pOwner) m_pOwner->setOnLEDData(v, m_nLEDFirst, m_nLEDLast);
}

void CPushButton::notifyClicked(int ledId) {
  if (m_nMode != 1 || !m_pOwner) return;
  CLED* chosen = dynamic_cast<CLED*>(m_pOwner->getGui(ledId));
  if (!chosen) return;
  if (m_bPairToggle && chosen->m_bOn) {
    // A click on the lit LED of a pair picks its partner: in a group 10..11, clicking 10 while it
    // is lit chooses 11.
    chosen = dynamic_cast<CLED*>(m_pOwner->getGui(ledId == m_nLEDFirst ? m_nLEDLast : m_nLEDFirst));
    if (!chosen) return;
  }
  int v = chosen->m_nData;
  m_pOwner->setOnLEDData(v, m_nLEDFirst, m_nLEDLast);
  postToView(v);
}

void CPushButton::setLEDGroup(int first, int last, int pairToggle) {
  m_nMode = 1;
  m_nLEDFirst = first;
  m_nLEDLast = last;
  // Pair toggling is accepted for exactly two consecutive ids; a larger group ignores the flag.
  m_bPairToggle = pairToggle != 0 && last - first == 1;
  if (!m_pOwner) return;
  for (int id = first; id <= last; ++id)
    if (CLED* led = dynamic_cast<CLED*>(m_pOwner->getGui(id))) led->m_pParentButton = this;
}
