// CLCD: the panel's read-outs (see CLCD.h).
#include "editor/CLCD.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "editor/CGUICollection.h"
#include "editor/CLCDSubWin.h"
#include "editor/CVolSubWin.h"
#include "windowing/drawgui.h"

// Composes a read-out by laying the current text, number or list entry over a cached glow face and
// copying the result into the back buffer. Each draw records what it showed, so a redraw with the
// same content stops early and reports nothing drawn. setValue changes the display silently, while
// incIndex, decIndex and setVol also report to the view. A click reports its position or hands
// editing to a drag, the value slider or the list popup, as the click mode says.
CLCD::CLCD(HWND hWnd, int id, int x, int y, int w, int h, const char* text, unsigned back, unsigned glow,
           int clickMode, int displayMode)
    : CLabel(hWnd, id, x, y, w, h, text, back, glow, 0),
      m_nClickMode(clickMode),
      m_nDisplayMode(displayMode) {}

// Keeps the caller's pointers and returns to entry 0 without drawing. m_nMaxTextLen becomes the
// longest entry's byte length plus one, so "Saw" and "Square" give 7.
void CLCD::setValsAndTexts(const int* values, const char* const* texts, int count, int rows) {
  m_pValues = values;
  m_ppTexts = texts;
  m_nCount = std::max(count, 0);
  m_nRows = std::max(rows, 1);
  m_nIndex = 0;
  m_nMaxTextLen = 1;
  for (int i = 0; i < m_nCount; ++i)
    if (texts && texts[i]) m_nMaxTextLen = std::max(m_nMaxTextLen, (int)strlen(texts[i]) + 1);
}

void CLCD::setValsAndBmp(const int* values, const int* imageIds, int count, int rows) {
  m_pValues = values;
  m_pImageIds = imageIds;
  m_nCount = std::max(count, 0);
  m_nRows = std::max(rows, 1);
  m_nIndex = 0;
}

// The value is stored unclamped and nothing is drawn here. drawMe passes the format to snprintf
// with a single int, so it must not ask for more than that.
void CLCD::setNumericRange(int min, int max, int value, const char* format) {
  m_nMin = min;
  m_nMax = max;
  m_nValue = value;
  copyLabelText(m_szFormat, format, 31);
}

int CLCD::currentEntryValue() const {
  return m_pValues && m_nIndex >= 0 && m_nIndex < m_nCount ? m_pValues[m_nIndex] : 0;
}

const char* CLCD::entryText(int i) const {
  return m_ppTexts && i >= 0 && i < m_nCount && m_ppTexts[i] ? m_ppTexts[i] : "";
}

// The added 100 keeps the distance at 10 or more and so flattens the peak: the centre gets 60 *
// 0.97^10, cut to 44, and a pixel 40 away gets 17.
int CLCD::glowPercent(int w, int h, int i, int j) {
  double dx = w / 2 - i, dy = h / 2 - j;
  double d = std::sqrt(dx * dx + dy * dy + 100);
  return (int)(60 * std::pow(0.97, d));
}

// The frame lies on the panel, not in the cached face, so it is drawn only when the face is
// rebuilt.
void CLCD::buildFace(CDIB* dib) {
  int w = width(), h = height();
  m_dibFace.create(w, h);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i)
      m_dibFace.setPixel(i, j, CalcColor(m_colText, glowPercent(w, h, i, j)) | 0xFF000000u);
  // The sunken frame runs round the LCD on the panel.
  if (dib) DrawFrame(dib->m_ctx, &m_rect, m_colBack, 1);
  m_bFaceDirty = 0;
}

int CLCD::drawMe(HDC, CDIB* dib, int) {
  if (!m_pOwner || !dib) return 0;
  if (m_bFaceDirty) {
    buildFace(dib);
  } else {
    bool same = isList() ? m_nIndex == m_nLastIndex
                         : (m_nDisplayMode == kShowNumber ? m_nValue == m_nLastValue
                                                          : strcmp(m_szLabel, m_szLastText) == 0);
    if (same) return 0;
  }
  int w = width(), h = height();
  if (w < 1 || h < 1) return 0;
  // The scratch bitmap is shared through the collection, so the face is copied in first to cover
  // whatever an earlier user left there.
  CDIB* scratch = m_pOwner->getTempDIB(w, h);
  scratch->bitBlt(0, 0, w, h, &m_dibFace, 0, 0);
  tagRECT r{1, 1, w - 1, h - 1};
  // A text longer than the read-out is drawn smaller, whole, rather than cut at its edge.
  const tagRECT face{0, 0, w, h};
  switch (m_nDisplayMode) {
    case kShowText:
      DrawLetterClippedDIB(scratch, &r, &face, m_szLabel, m_colBack, m_colText, 0, 1, m_nStyle);
      snprintf(m_szLastText, sizeof(m_szLastText), "%s", m_szLabel);
      break;
    case kShowNumber: {
      char text[32];
      snprintf(text, sizeof(text), m_szFormat, m_nValue);
      DrawLetterClippedDIB(scratch, &r, &face, text, m_colBack, m_colText, 0, 1, m_nStyle);
      m_nLastValue = m_nValue;
      break;
    }
    case kShowTextList:
      DrawLetterClippedDIB(scratch, &r, &face, entryText(m_nIndex), m_colBack, m_colText, 0, 1, m_nStyle);
      m_nLastIndex = m_nIndex;
      break;
    case kShowImageList:
      r = {2, 3, w, h + 1};
      // The picture's box is trimmed to an even width and height: a 40 x 20 read-out gives right
      // 36 and bottom 17, a box of 34 x 14.
      r.right = r.right - 3 - ((r.right - 3 - r.left) % 2);
      r.bottom = r.bottom - 3 - ((r.bottom - 3 - r.top) % 2);
      if (m_pImageIds && m_nIndex >= 0 && m_nIndex < m_nCount)
        DrawTransparentBmpTrans(scratch, &r, m_pImageIds[m_nIndex], m_colText);
      m_nLastIndex = m_nIndex;
      break;
    default:
      break;
  }
  clippedBitBlt(dib, m_rect.left, m_rect.top, w, h, scratch, 0, 0);
  return 1;
}

// In a list the first entry holding v wins, and an unknown v leaves the selection alone. A number
// is clamped to its range.
void CLCD::setValue(int v) {
  if (isList()) {
    for (int i = 0; m_pValues && i < m_nCount; ++i)
      if (m_pValues[i] == v) {
        if (i != m_nIndex) {
          m_nIndex = i;
          drawMeOwn();
        }
        return;
      }
  } else if (m_nDisplayMode == kShowNumber) {
    m_nValue = std::max(m_nMin, std::min(v, m_nMax));
    drawMeOwn();
  }
}

void CLCD::sendEntry() {
  sendToView(isList() ? currentEntryValue() : m_nValue);
}

// A step that meets the range limit changes nothing and sends no message, unlike a list step,
// which wraps round.
void CLCD::stepNumber(int step) {
  int v = std::max(m_nMin, std::min(m_nValue + step, m_nMax));
  if (v == m_nValue) return;
  m_nValue = v;
  drawMeOwn();
  sendEntry();
}

void CLCD::incIndex() {
  if (isList()) {
    if (m_nCount < 1) return;
    m_nIndex = m_nIndex + 1 >= m_nCount ? 0 : m_nIndex + 1;
    drawMeOwn();
    sendEntry();
  } else if (m_nDisplayMode == kShowNumber) {
    stepNumber(1);
  }
}

void CLCD::decIndex() {
  if (isList()) {
    if (m_nCount < 1) return;
    m_nIndex = m_nIndex <= 0 ? m_nCount - 1 : m_nIndex - 1;
    drawMeOwn();
    sendEntry();
  } else if (m_nDisplayMode == kShowNumber) {
    stepNumber(-1);
  }
}

// The message carries what is now shown, not v itself: a clamped number, or the old entry's value
// when the list has no v.
void CLCD::setVol(int v) {
  setValue(v);
  if (isList() || m_nDisplayMode == kShowNumber) sendEntry();
}

void CLCD::mouseDown(int x, int y) {
  switch (m_nClickMode) {
    case kClickReport:
      // Packs y above the low 16 bits of x, as a mouse lParam does: (3, 2) is sent as 131075.
      sendToView((int)(((uint32_t)y << 16) | ((uint32_t)x & 0xFFFF)));
      break;
    case kClickSlider:
      if (m_nDisplayMode != kShowNumber || !m_pOwner) break;
      if (m_pOwner->m_nSliderType == 1)
        CVolSubWin::openFor(this, m_nMin, m_nMax, m_nValue);
      else
        m_pOwner->startDragInputPart(this, x, y, m_nMin, m_nMax, m_nValue, 0);
      break;
    case kClickList:
      CLCDSubWin::openFor(this);
      break;
    default:
      break;
  }
}
