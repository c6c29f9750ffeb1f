// CDisplayArea: the value bubble (see CDisplayArea.h).
#include "editor/CDisplayArea.h"

#include <algorithm>
#include <cstring>

#include "editor/CGUICollection.h"
#include "windowing/wingeom.h"

// The text is shown invisibly from an identity matrix, so the pen's x position afterwards is the
// width.
int measureText16(HDC ctx, const char* text) {
  if (!ctx) return 0;
  ctx->saveState();
  ctx->selectFont("Helvetica", 16);
  ctx->setTextDrawingMode(vx::TextDrawingMode::Invisible);
  ctx->setTextMatrix(vx::AffineTransform::identity());
  ctx->showText(text, strlen(text));
  int w = (int)ctx->textPosition().x;
  ctx->restoreState();
  return w;
}

void drawText16(HDC ctx, const char* text, double x, double y, unsigned colour) {
  if (!ctx) return;
  ctx->saveState();
  ctx->selectFont("Helvetica", 16);
  ctx->setTextDrawingMode(vx::TextDrawingMode::Fill);
  ctx->setFillColor(vx::Color::fromBGR(colour));
  // Text space grows upward; flipping it keeps the glyphs upright where y grows downward.
  ctx->setTextMatrix({1, 0, 0, -1, x, y});
  ctx->showText(text, strlen(text));
  ctx->restoreState();
}

void CDisplayArea::invalidate(const tagRECT& r) {
  if (m_pOwner && m_pOwner->m_hWnd) InvalidateRectControl(m_pOwner->m_hWnd, &r, 1);
}

// An unchanged text returns early and keeps the old rectangle, even if the anchor has moved since.
void CDisplayArea::setText(const char* text) {
  if (strcmp(text, m_szText) == 0) return;
  snprintf(m_szText, sizeof(m_szText), "%s", text);
  int w = measureText16(m_pBackDIB ? m_pBackDIB->m_ctx : nullptr, m_szText);
  tagRECT old = m_rect;
  // Three pixels of margin go on each side: with w = 30 and an anchor at x = 100, the bubble spans
  // 82 to 118.
  int left = m_ptAnchor.x - (w + 6) / 2, top = m_ptAnchor.y + 3;
  m_rect = {left, top, left + w + 6, top + 18};
  // The union of the old and new rectangles is marked, so panel pixels left uncovered by the
  // change are restored too.
  if (m_bEnabled)
    invalidate({std::min(old.left, m_rect.left), std::min(old.top, m_rect.top),
                std::max(old.right, m_rect.right), std::max(old.bottom, m_rect.bottom)});
}

void CDisplayArea::paint(HDC ctx, tagRECT*, int dx, int dy) {
  if (!m_pBackDIB || !ctx) return;
  const tagRECT r = m_rect;
  int W = r.right - r.left, H = r.bottom - r.top;
  if (W < 1 || H < 1) return;
  CDIB bubble;
  bubble.create(W, H);
  for (int j = 0; j < H; ++j)
    for (int i = 0; i < W; ++i) {
      uint32_t p = m_pBackDIB->getPixel(r.left + i, r.top + j);
      uint32_t dark = 0xFF000000u;
      // Each colour channel is scaled to five eighths, so 200 becomes 125, while alpha stays
      // opaque.
      for (int shift = 0; shift < 24; shift += 8) dark |= ((((p >> shift) & 0xFF) * 5 / 8) << shift);
      bubble.setPixel(i, j, dark);
    }
  // The corners keep the panel's own colour, which rounds them by a pixel.
  const int corners[4][2] = {{0, 0}, {W - 1, 0}, {0, H - 1}, {W - 1, H - 1}};
  for (const auto& c : corners)
    bubble.setPixel(c[0], c[1], m_pBackDIB->getPixel(r.left + c[0], r.top + c[1]) | 0xFF000000u);
  drawText16(bubble.m_ctx, m_szText, 3, H - 2, m_colText);
  // Pending text drawing must reach the bubble's pixels before they are copied to the screen.
  if (bubble.m_ctx) bubble.m_ctx->flush();
  // A smaller bubble cannot cover the one painted before it, so the whole back buffer is copied
  // first. The painted rectangle starts empty, so the first paint skips this.
  bool shrank = W < m_rectPainted.right - m_rectPainted.left || H < m_rectPainted.bottom - m_rectPainted.top;
  if (shrank)
    BitBlt(ctx, 0, 0, m_pBackDIB->m_nWidth, m_pBackDIB->m_nHeight, m_pBackDIB->m_ctx, 0, 0, SRCCOPY);
  BitBlt(ctx, r.left + dx, r.top + dy, W, H, bubble.m_ctx, 0, 0, SRCCOPY);
  m_rectPainted = r;
}
