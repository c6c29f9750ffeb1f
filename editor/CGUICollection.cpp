// CGUICollection: parts, back buffer and mouse dispatch of the synth panel (see CGUICollection.h).
#include "editor/CGUICollection.h"

#include <algorithm>
#include <cstdio>

#include "editor/CLED.h"
#include "editor/CSynthWin.h"
#include "tonekit/params/paramtable.h"
#include "tonekit/util/vxutil.h"
#include "tonekit/vexano.h"
#include "windowing/drawgui.h"
#include "windowing/wincapture.h"
#include "windowing/wingeom.h"

CGUICollection::CGUICollection() {
  startupGraphics();
  m_pBubble = new CDisplayArea(this);
}

// The bitmaps and parts go before the graphics layer is shut down, the reverse of the order in
// which they came up.
CGUICollection::~CGUICollection() {
  destroyResouce();
  shutdownGraphics();
}

// The collection owns its parts and bitmaps. Pointers are cleared as they are freed, so init and
// the destructor can both call this. The bubble is null afterwards until resetState makes a new
// one.
void CGUICollection::destroyResouce() {
  delete m_pBubble;
  m_pBubble = nullptr;
  delete m_pBackDIB;
  m_pBackDIB = nullptr;
  delete m_pScratchDIB;
  m_pScratchDIB = nullptr;
  for (CGuiParts* p : m_parts) delete p;
  m_parts.clear();
}

// Call this only after destroyResouce: it overwrites the bubble pointer without freeing it, and it
// drops the hover and drag pointers to parts that are already deleted.
void CGUICollection::resetState() {
  m_pHover = nullptr;
  m_pPopup = nullptr;
  m_pDragPart = nullptr;
  m_nSliderType = 0;
  m_pBubble = new CDisplayArea(this);
}

void CGUICollection::init(HWND hWnd, int width, int height, unsigned panelColour, int scale,
                          CVexanotron* engine) {
  // Capture is released first, because resetState forgets the drag and no later button-up would
  // then release it.
  if (m_pDragPart) ReleaseCaptureControl();
  destroyResouce();
  resetState();
  m_pEngine = engine;
  m_hWnd = hWnd;
  m_nScale = scale;
  m_pBackDIB = new CDIB;
  m_pBackDIB->create(width, height);
  m_fFontSize = 16;
  m_fZoom = scale / 100.0f;
  m_pBubble->m_pBackDIB = m_pBackDIB;
  m_pBubble->m_colText = 0xFFFFFF;
  m_pBubble->m_szText[0] = 0;
  tagRECT all{0, 0, width, height};
  DrawPanel(m_pBackDIB->m_ctx, &all, panelColour, 3);
}

// resetState zeroes this setting, so it has to be read again after each init.
void CGUICollection::changedSliderType() {
  m_nSliderType = getIniInt("slidertype", 1);
}

// Ownership passes to the collection, so a part must be added only once. List order matters:
// earlier parts are drawn first, yet win the hit test where parts overlap.
void CGUICollection::add(CGuiParts* part) {
  m_parts.push_back(part);
  part->m_pOwner = this;
  part->setCoordinatesScale(m_nScale);
}

void CGUICollection::drawAll() {
  if (!m_pBackDIB) return;
  for (CGuiParts* p : m_parts) p->drawMe(m_pBackDIB->m_ctx, m_pBackDIB, 1);
  if (m_pBackDIB->m_ctx) m_pBackDIB->m_ctx->flush();
}

namespace {

// Empty only when it has neither width nor height; touching rectangles intersect.
bool intersect(const tagRECT& a, const tagRECT& b, tagRECT* out) {
  // A rectangle with no width but some height still counts, and a shared edge yields a clip of
  // zero width or height.
  bool aEmpty = a.left == a.right && a.top == a.bottom, bEmpty = b.left == b.right && b.top == b.bottom;
  if (aEmpty || bEmpty) return false;
  if (a.left > b.right || b.left > a.right || a.top > b.bottom || b.top > a.bottom) return false;
  *out = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
  return true;
}

}  // namespace

void CGUICollection::paint(HDC ctx, tagRECT* rect, int srcX, int srcY) {
  if (!ctx || !rect) return;
  int w = rect->right - rect->left, h = rect->bottom - rect->top;
  if (m_pBackDIB && m_pBackDIB->m_ctx && w > 0 && h > 0) {
    // Pending drawing is flushed before the copy. With a bitmap height of 400, srcY 100 and h 50,
    // the source row is 400 - 100 - 50 = 250.
    m_pBackDIB->m_ctx->flush();
    // The snapshot's rows run from the bitmap's last memory row: bitmap row y is snapshot row H - 1 - y.
    BitBlt(ctx, rect->left, rect->top, w, h, m_pBackDIB->m_ctx, srcX, m_pBackDIB->m_nHeight - srcY - h,
           SRCCOPY);
  }
  tagRECT clip;
  // The popup is never drawn into the back buffer here but goes straight to ctx above the panel,
  // clipped to the area being repainted.
  if (m_pPopup && intersect(m_pPopup->m_rect, *rect, &clip)) {
    ctx->saveState();
    ctx->clipToRect({(double)clip.left, (double)clip.top, (double)(clip.right - clip.left),
                     (double)(clip.bottom - clip.top)});
    m_pPopup->drawMe(ctx, nullptr, 1);
    ctx->restoreState();
  }
  if (m_pBubble && m_pBubble->m_bEnabled) m_pBubble->paint(ctx, rect, srcX - rect->left, srcY - rect->top);
}

// The popup is only detached, not deleted. It must stay alive, since m_pHover may still point to
// it and receive mouseLeave.
void CGUICollection::closePopup() {
  if (!m_pPopup) return;
  tagRECT r = m_pPopup->m_rect;
  m_pPopup = nullptr;
  if (m_hWnd) InvalidateRectControl(m_hWnd, &r, 1);
}

int CGUICollection::processMouseMessage(int msg, LPARAM lParam) {
  if (m_pDragPart) return processDragInput(msg, lParam);
  int x = mouseX(lParam), y = mouseY(lParam);
  CGuiParts* target = nullptr;
  bool hitTest = true;
  // An open popup takes every message except a right press or a left press outside it. Those close
  // it and go on to the hit test, so the same click also reaches the part underneath.
  if (m_pPopup) {
    if (msg == WM_RBUTTONDOWN) {
      closePopup();
    } else if (msg == WM_LBUTTONDOWN && !m_pPopup->PtInRt(x, y)) {
      closePopup();
    } else {
      target = m_pPopup;
      hitTest = false;
    }
  }
  if (hitTest) {
    for (CGuiParts* p : m_parts)
      if (p->m_nID != 0 && p->PtInRt(x, y)) {
        target = p;
        break;
      }
  }
  if (m_pHover && m_pHover != target) m_pHover->mouseLeave();
  if (target) dispatch(target, msg, x, y, lParam);
  m_pHover = target;
  return target ? 1 : 0;
}

void CGUICollection::dispatch(CGuiParts* target, int msg, int x, int y, LPARAM lParam) {
  switch (msg) {
    case WM_MOUSEMOVE:
      target->mouseMove(x, y);
      break;
    case WM_LBUTTONDOWN:
      // While learning, a press on an end part stops the learning and goes no further. On other
      // parts the ID less 1000 is stored if assignable, so part 1012 gives parameter 12, and the
      // press still reaches mouseDown.
      if (m_pEngine && m_pEngine->m_bMidiLearning.load()) {
        if (CSynthWin::isMidiLearnEndParts(target->m_nID)) {
          m_pEngine->endMidiLearning();
          break;
        }
        if (CVexanotron::isMidiCCAssignable(target->m_nID - 1000))
          m_pEngine->m_nMidiLearnParamID.store(target->m_nID - 1000);
      }
      target->mouseDown(x, y);
      break;
    case WM_LBUTTONUP:
      target->mouseUp(x, y);
      break;
    case WM_MOUSEWHEEL:
      target->mouseWheel(lParam);
      break;
    default:
      break;
  }
}

void CGUICollection::setBubbleReadout(int id, int v) {
  char text[64];
  if (!CSynthWin::convertVal(text, id, v, m_pEngine)) snprintf(text, sizeof(text), "%d", v);
  m_pBubble->setText(text);
}

void CGUICollection::startDragInputPart(CGuiParts* part, int, int startY, int min, int max, int startValue,
                                        int showBubble) {
  m_pDragPart = part;
  m_nDragStartY = startY;
  m_nDragMin = min;
  m_nDragMax = max;
  m_nDragStartValue = startValue;
  m_bDragBubble = showBubble;
  SetCaptureControl(m_hWnd);
  if (showBubble) {
    m_pBubble->m_ptAnchor = {(part->m_rect.left + part->m_rect.right) / 2, part->m_rect.bottom + 1};
    // Emptying the text first makes the read-out count as changed, so the bubble is placed under
    // the new anchor even when the value reads the same as last time. It is enabled only
    // afterwards, followed by one explicit repaint.
    m_pBubble->setText("");
    setBubbleReadout(part->m_nID, startValue);
    m_pBubble->m_bEnabled = 1;
    m_pBubble->invalidate(m_pBubble->m_rect);
  }
}

int CGUICollection::processDragInput(int msg, LPARAM lParam) {
  // Releasing the button ends the drag without another setVol, so the last move's value stands.
  if (msg == WM_LBUTTONUP) {
    ReleaseCaptureControl();
    m_pDragPart = nullptr;
    m_pBubble->m_bEnabled = 0;
    m_pBubble->invalidate(m_pBubble->m_rect);
    return 0;
  }
  int y = mouseY(lParam);
  // 128 pixels of travel sweep the whole range; the value follows the distance from the start point.
  int v = (m_nDragMax - m_nDragMin) * (m_nDragStartY - y) / 128 + m_nDragStartValue;
  // For a range of 0 to 127 started at 64, moving up 64 pixels gives 127 * 64 / 128 + 64 = 127.
  // Travel beyond an end is clamped, and must be undone before the value moves again.
  v = std::max(std::min(v, m_nDragMax), m_nDragMin);
  if (m_bDragBubble) setBubbleReadout(m_pDragPart->m_nID, v);
  m_pDragPart->setVol(v);
  return 1;
}

CGuiParts* CGUICollection::getGui(int id) {
  for (CGuiParts* p : m_parts)
    if (p->m_nID == id) return p;
  return nullptr;
}

void CGUICollection::setValue(int id, int v) {
  if (CGuiParts* p = getGui(id)) p->setValue(v);
}

namespace {

// A null part gives null, as does a part of another kind, so callers need one test for both.
CLED* ledOf(CGuiParts* part) {
  return dynamic_cast<CLED*>(part);
}

}  // namespace

// Lights the next LED of the group and wraps at the end: in 10 to 13, a lit 12 passes to 13 and a
// lit 13 to 10. With none lit, the first comes on.
void CGUICollection::incrimentLEDGroup(int first, int last) {
  auto light = [&](int id) {
    if (CLED* led = ledOf(getGui(id))) {
      led->m_bOn = 1;
      led->drawMeOwn();
    }
  };
  if (first <= last) {
    for (int id = first; id <= last; ++id) {
      CLED* led = ledOf(getGui(id));
      if (!led || !led->m_bOn) continue;
      led->m_bOn = 0;
      led->drawMeOwn();
      light(id == last ? first : id + 1);
      return;
    }
  }
  light(first);
}

// A result of 0 means either that no LED is lit or that the lit one carries 0.
int CGUICollection::getOnLEDData(int first, int last) {
  for (int id = first; id <= last; ++id)
    if (CLED* led = ledOf(getGui(id)); led && led->m_bOn) return led->m_nData;
  return 0;
}

void CGUICollection::setOnLEDData(int value, int first, int last) {
  for (int id = first; id <= last; ++id)
    if (CLED* led = ledOf(getGui(id))) {
      led->m_bOn = led->m_nData == value;
      led->drawMeOwn();
    }
}

void CGUICollection::changeWindowHandle(HWND hWnd) {
  for (CGuiParts* p : m_parts)
    if (p->m_hWnd == m_hWnd) p->m_hWnd = hWnd;
  // The open popup is no part of the list but draws and invalidates on the same view.
  if (m_pPopup && m_pPopup->m_hWnd == m_hWnd) m_pPopup->m_hWnd = hWnd;
  // The old handle is replaced last, because the comparisons above need it to pick out what was on
  // that window.
  m_hWnd = hWnd;
}

// The scratch bitmap only grows: with 100 by 20 held, a request for 50 by 40 makes it 100 by 40.
// The collection keeps ownership, and a later larger request invalidates the returned pointer.
CDIB* CGUICollection::getTempDIB(int w, int h) {
  if (m_pScratchDIB && m_pScratchDIB->m_nWidth >= w && m_pScratchDIB->m_nHeight >= h) return m_pScratchDIB;
  int nw = w, nh = h;
  if (m_pScratchDIB) {
    nw = std::max(nw, m_pScratchDIB->m_nWidth);
    nh = std::max(nh, m_pScratchDIB->m_nHeight);
    delete m_pScratchDIB;
  }
  m_pScratchDIB = new CDIB;
  m_pScratchDIB->create(nw, nh);
  return m_pScratchDIB;
}

tagRECT CGUICollection::clientRect() const {
  tagRECT r{0, 0, m_pBackDIB ? m_pBackDIB->m_nWidth : 0, m_pBackDIB ? m_pBackDIB->m_nHeight : 0};
  GetClientRectControl(m_hWnd, &r);
  return r;
}
