// CGuiParts: base behaviour of the panel widgets (see CGuiParts.h).
#include "editor/CGuiParts.h"

#include <algorithm>
#include <cstring>

#include "editor/CGUICollection.h"
#include "windowing/wingeom.h"

CGuiParts::CGuiParts(HWND hWnd, int id, int x, int y, int w, int h, const char* label, unsigned back,
                     unsigned text, unsigned face)
    : m_hWnd(hWnd),
      m_nID(id),
      m_rect{x, y, x + w, y + h},
      m_rectLabel{0, 0, 0, 0},
      m_colFace(face),
      m_colText(text),
      m_colBack(back) {
  copyLabelText(m_szLabel, label, sizeof(m_szLabel) - 1);
}

CGuiParts::~CGuiParts() = default;

int CGuiParts::drawMe(HDC, CDIB*, int) {
  return 0;
}

int CGuiParts::PtInRt(int x, int y) {
  // A part without area is never hit: the edge-inclusive test would take the point at its corner.
  if (width() <= 0 || height() <= 0) return 0;
  return PtInRect0(&m_rect, {x, y});
}

void CGuiParts::setCoordinatesScale(int percent) {
  scaleRect(&m_rect, percent);
  scaleRect(&m_rectLabel, percent);
}

void CGuiParts::drawMeOwn() {
  if (!m_hWnd || !m_pOwner || !m_pOwner->m_pBackDIB) return;
  CDIB* back = m_pOwner->m_pBackDIB;
  if (drawMe(back->m_ctx, back, 0)) {
    if (back->m_ctx) back->m_ctx->flush();
    InvalidateRectControl(m_hWnd, &m_rect, 0);
  }
}

void CGuiParts::sendToView(int value) {
  if (m_hWnd) SendMessageControl(m_hWnd, WM_USER_GUIPARTS, (WPARAM)m_nID, (LPARAM)(int64_t)value);
}

void CGuiParts::postToView(int value) {
  if (m_hWnd) PostMessageControl(m_hWnd, WM_USER_GUIPARTS, (WPARAM)m_nID, (LPARAM)(int64_t)value);
}

void copyLabelText(char* dst, const char* text, int maxBytes) {
  if (!text) {
    dst[0] = 0;
    return;
  }
  int n = (int)strnlen(text, (size_t)maxBytes + 1);
  if (n > maxBytes) {
    n = maxBytes;
    // Back off over continuation bytes so a cut never splits a character.
    while (n > 0 && ((unsigned char)text[n] & 0xC0) == 0x80) --n;
  }
  memcpy(dst, text, (size_t)n);
  dst[n] = 0;
}

void scaleRect(tagRECT* r, int s) {
  int left = s * r->left / 100, top = s * r->top / 100;
  int right = left + s * (r->right - r->left) / 100, bottom = top + s * (r->bottom - r->top) / 100;
  *r = {left, top, right, bottom};
}

void fillBox(HDC ctx, int x, int y, int w, int h, unsigned colour) {
  if (!ctx) return;
  ctx->saveState();
  ctx->setFillColor(vx::Color::fromBGR(colour));
  ctx->fillRect({(double)x, (double)y, (double)w, (double)h});
  ctx->restoreState();
}

void drawDIBInto(HDC ctx, int x, int y, CDIB* src, int sx, int sy, int w, int h) {
  if (!ctx || !src || !src->m_ctx || w < 1 || h < 1) return;
  src->m_ctx->flush();
  // Snapshot rows count from the bitmap's first memory row, which is its largest y.
  BitBlt(ctx, x, y, w, h, src->m_ctx, sx, src->m_nHeight - sy - h, SRCCOPY);
}

namespace {

// Cuts a block of the given scale (destination pixels per source pixel: 1 or 1/2) to both bitmaps.
// Returns false when nothing is left.
bool clipBlock(CDIB* dst, int* dx, int* dy, int* w, int* h, CDIB* src, int* sx, int* sy, int srcStep) {
  if (!dst || !src) return false;
  if (*dx < 0) {
    *sx -= *dx * srcStep;
    *w += *dx;
    *dx = 0;
  }
  if (*dy < 0) {
    *sy -= *dy * srcStep;
    *h += *dy;
    *dy = 0;
  }
  if (*sx < 0 || *sy < 0) return false;
  *w = std::min({*w, dst->m_nWidth - *dx, (src->m_nWidth - *sx) / srcStep});
  *h = std::min({*h, dst->m_nHeight - *dy, (src->m_nHeight - *sy) / srcStep});
  return *w > 0 && *h > 0;
}

}  // namespace

void clippedBitBlt(CDIB* dst, int dx, int dy, int w, int h, CDIB* src, int sx, int sy) {
  if (clipBlock(dst, &dx, &dy, &w, &h, src, &sx, &sy, 1)) dst->bitBlt(dx, dy, w, h, src, sx, sy);
}

void clippedHalfBlt(CDIB* dst, int dx, int dy, int dw, int dh, CDIB* src, int sx, int sy) {
  if (clipBlock(dst, &dx, &dy, &dw, &dh, src, &sx, &sy, 2))
    dst->stretchBlt(dx, dy, dw, dh, src, sx, sy, 2 * dw, 2 * dh);
}
