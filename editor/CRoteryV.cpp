// CRoteryV: knob (see CRoteryV.h).
#include "editor/CRoteryV.h"

#include <cmath>

#include "editor/CGUICollection.h"
#include "editor/CVolSubWin.h"
#include "windowing/drawgui.h"

// Draws in two stages: a pointerless face at twice the size plus a margin, kept for reuse, and a
// scratch copy of it that gets the pointer and is halved into the back buffer. drawMe skips the
// second stage while the value equals the one last drawn, unless the face is new to this knob.
CRoteryV::CRoteryV(HWND hWnd, int id, int x, int y, int w, int h, int max, int value, const char* caption,
                   int labelDx, int labelDy, int labelW, int labelH, unsigned back, unsigned tick,
                   unsigned knob)
    : CGuiParts(hWnd, id, x, y, w, h, caption, back, tick, back),
      m_nMax(max),
      m_nValue(value),
      m_colKnob(knob) {
  m_rectLabel = {x + labelDx, y + labelDy, x + labelDx + labelW, y + labelDy + labelH};
}

CRoteryV::~CRoteryV() {
  // Frees just the face this knob built. m_pFace may be borrowed from another knob, which has to
  // stay alive as long as the borrower draws.
  delete m_pCacheDIB;
}

tagRECT CRoteryV::bodyRect(int W, int H) {
  // The body takes 85 percent of the face, roughly centred: for W = 108, left is 8 and right is 8
  // + 91 = 99.
  int left = (int)(W * 0.15 * 0.5), top = (int)(H * 0.15 * 0.5);
  return {left, top, left + (int)(0.85 * W), top + (int)(0.85 * H)};
}

namespace {

void fillEllipse(HDC ctx, const tagRECT& e, int dx, int dy, unsigned colour) {
  ctx->setFillColor(vx::Color::fromBGR(colour));
  ctx->fillEllipseInRect(
      {(double)(e.left + dx), (double)(e.top + dy), (double)(e.right - e.left), (double)(e.bottom - e.top)});
}

void strokeLine(HDC ctx, int x0, int y0, int x1, int y1) {
  ctx->beginPath();
  ctx->moveTo(x0, y0);
  ctx->lineTo(x1, y1);
  ctx->strokePath();
}

}  // namespace

void CRoteryV::buildFace(CDIB* face) {
  HDC ctx = face->m_ctx;
  if (!ctx) return;
  int W = face->m_nWidth, H = face->m_nHeight;
  tagRECT e = bodyRect(W, H);
  ctx->saveState();
  fillBox(ctx, 0, 0, W, H, m_colBack);
  // The three offset ellipses go down first; the body then covers their middle and leaves their
  // rims as shading.
  fillEllipse(ctx, e, -1, -1, CalcColor(m_colBack, 75));
  fillEllipse(ctx, e, 2, 2, CalcColor(m_colBack, 75));
  fillEllipse(ctx, e, 1, 1, CalcColor(m_colBack, 50));
  fillEllipse(ctx, e, 0, 0, m_colKnob);
  int cx = (e.left + e.right) / 2, cy = (e.top + e.bottom) / 2;
  double r = (e.right - e.left) / 2 + 1;
  ctx->setStrokeColor(vx::Color::fromBGR(m_colText));
  ctx->setLineWidth(1);
  // Eleven ticks over 270 degrees, from lower left over the top to lower right.
  for (int k = 0; k <= 10; ++k) {
    double a = (k * 1.5 / 10 + 0.75) * M_PI;
    strokeLine(ctx, (int)(cx + cos(a) * r + 0.5), (int)(cy + sin(a) * r + 0.5),
               (int)(cx + cos(a) * 1.15 * r + 0.5), (int)(cy + sin(a) * 1.15 * r + 0.5));
  }
  ctx->restoreState();
  ctx->flush();
}

tagPOINT CRoteryV::pointerEnd(int value) const {
  tagRECT e = bodyRect(faceWidth(), faceHeight());
  int cx = (e.left + e.right) / 2, cy = (e.top + e.bottom) / 2;
  int R = (e.right - e.left) / 2;
  // Follows the sweep of the ticks: 0 points to 0.75 pi, half of m_nMax straight up at 1.5 pi, and
  // m_nMax to 2.25 pi. m_nMax must not be 0, which drawMe checks before it calls this.
  double a = (value * 1.5 / m_nMax + 0.75) * M_PI;
  return {(int)(cx + cos(a) * 0.8 * R + 0.5), (int)(cy + sin(a) * 0.8 * R + 0.5)};
}

int CRoteryV::drawMe(HDC ctx, CDIB* dib, int full) {
  if (!m_pOwner) return 0;
  int W = faceWidth(), H = faceHeight();
  // Remembered because a knob at value 0 matches the initial m_nLastValue and would otherwise skip
  // its first draw.
  bool faceNew = m_bFaceDirty;
  if (m_bFaceDirty && !m_pFace) {
    // Looks for a face of the same size built by another part of the panel; only the size is
    // compared, so the colours are those of the knob that built it.
    for (CGuiParts* p : m_pOwner->m_parts)
      if (p->m_pCacheDIB && p->m_pCacheDIB->m_nWidth == W && p->m_pCacheDIB->m_nHeight == H) {
        m_pFace = p->m_pCacheDIB;
        break;
      }
    if (!m_pFace) {
      m_pCacheDIB = new CDIB;
      m_pCacheDIB->create(W, H);
      buildFace(m_pCacheDIB);
      m_pFace = m_pCacheDIB;
    }
  }
  if (full) DrawLetter(ctx, &m_rectLabel, m_szLabel, m_colBack, m_colText, 0, 0, 0);
  if (m_nValue == m_nLastValue && !faceNew) return 0;
  m_nLastValue = m_nValue;
  CDIB* scratch = m_pOwner->getTempDIB(W, H);
  // The pointer is drawn on a copy, which keeps the shared face free of it.
  scratch->bitBlt(0, 0, W, H, m_pFace, 0, 0);
  if (scratch->m_ctx && m_nMax > 0) {
    tagRECT e = bodyRect(W, H);
    tagPOINT end = pointerEnd(m_nValue);
    HDC s = scratch->m_ctx;
    s->saveState();
    s->setStrokeColor(vx::Color::fromBGR(0x0000FF));
    // Halving turns this into a line two pixels wide on the panel.
    s->setLineWidth(4);
    strokeLine(s, (e.left + e.right) / 2, (e.top + e.bottom) / 2, end.x, end.y);
    s->restoreState();
    s->flush();
  }
  // The first draw includes a margin of 2 panel pixels, where ticks may reach. Later draws start 4
  // face pixels in and refresh the inside alone: a 50-pixel knob has a 108-pixel face, copied
  // first as 54 pixels and then as 50.
  if (faceNew)
    clippedHalfBlt(dib, m_rect.left - 2, m_rect.top - 2, width() + 4, height() + 4, scratch, 0, 0);
  else
    clippedHalfBlt(dib, m_rect.left, m_rect.top, width(), height(), scratch, 4, 4);
  m_bFaceDirty = 0;
  return 1;
}

void CRoteryV::mouseDown(int x, int y) {
  if (!m_pOwner) return;
  if (m_pOwner->m_nSliderType != 1)
    m_pOwner->startDragInputPart(this, x, y, 0, m_nMax, m_nValue, 1);
  else
    CVolSubWin::openFor(this, 0, m_nMax, m_nValue);
}

void CRoteryV::setValue(int v) {
  m_nValue = v < 0 ? 0 : (v > m_nMax ? m_nMax : v);
  drawMeOwn();
}

// Unlike setValue, this reports the value to the view and stores it as given, so v must already
// lie in 0..m_nMax.
void CRoteryV::setVol(int v) {
  m_nValue = v;
  drawMeOwn();
  sendToView(v);
}
