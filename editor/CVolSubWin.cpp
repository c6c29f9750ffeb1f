// CVolSubWin: the value-slider popup (see CVolSubWin.h).
#include "editor/CVolSubWin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "editor/CDisplayArea.h"
#include "editor/CGUICollection.h"
#include "editor/CSynthWin.h"
#include "windowing/wingeom.h"

// A drag on a vertical bar becomes a value for the part that opened it. openFor loads the range,
// value and opener into this one instance, then create places it and moves the pointer to the
// value's height. From there mouseMove and mouseWheel change m_nValue and pass it on through
// setVol, and drawMe paints the bar from it.
CVolSubWin g_VolSubWin;

CVolSubWin::CVolSubWin() : CGuiParts(nullptr, 0, 0, 0, 0, 0, nullptr, 0, 0xB9D200, 0) {}

void placePopup(const tagRECT& client, int w, int h, int* x, int* y) {
  if (*x < 0) *x = 0;
  if (*y < 0) *y = 0;
  // In a client 600 wide, a popup 18 wide asked for at x = 590 moves to 582.
  if (*x + w > client.right) *x = client.right - w;
  if (*y + h > client.bottom) *y = client.bottom - h;
}

void CVolSubWin::openFor(CGuiParts* opener, int min, int max, int value) {
  CGUICollection* owner = opener->m_pOwner;
  if (!owner) return;
  CVolSubWin& s = g_VolSubWin;
  s.m_nMin = min;
  s.m_nMax = max;
  s.m_nValue = value;
  // Starting at the opening value keeps the drag silent until it reaches a different one.
  s.m_nLastSent = value;
  s.m_nOwnerID = opener->m_nID;
  s.m_fAlpha = g_bTransparencyWin ? 0.75f : 1.0f;
  s.m_pOwner = owner;
  int x = opener->m_rect.right, y = opener->m_rect.top - 60;
  placePopup(owner->clientRect(), 18, 150, &x, &y);
  owner->openPopup(&s);
  // Comes last because create reads the range, the value and m_nOwnerID set above.
  s.create(owner->m_hWnd, x, y, 18, 150, opener);
}

void CVolSubWin::create(HWND hWnd, int x, int y, int w, int h, CGuiParts* owner) {
  m_hWnd = hWnd;
  m_nID = m_nOwnerID;
  m_rect = {x, y, x + w, y + h};
  InvalidateRectControl(hWnd, &m_rect, 1);
  // Set before the pointer is moved, so that mouseMove drops the move this may report instead of
  // taking it for a drag.
  m_bSkipMove = 1;
  m_pOwnerPart = owner;
  // The pointer goes onto the value's height, near the right edge: the drag continues from there.
  POINT p{m_rect.right - 2, m_rect.top + (m_nMax > m_nMin ? h * (m_nMax - m_nValue) / (m_nMax - m_nMin) : 0)};
  // With a range of 0 to 127 and the value 32, the pointer lands 150 * 95 / 127 = 112 pixels below
  // the top; mouseMove turns 112 back into 127 * 38 / 150 = 32.
  if (ClientToScreenControl(hWnd, &p)) SetCursorPos(p.x, p.y);
  m_bDragging = 1;
}

void CVolSubWin::mouseMove(int, int y) {
  if (m_bSkipMove) {
    m_bSkipMove = 0;
    return;
  }
  if (!m_bDragging || m_nMax <= m_nMin) return;
  int h = height();
  if (h < 1) return;
  int dy = (int16_t)(y - m_rect.top);
  // A pointer below the bar gives a negative product, held at m_nMin by max; one above it gives
  // more than m_nMax, cut by the next line.
  int v = m_nMin + std::max(0, (m_nMax - m_nMin) * (h - dy) / h);
  v = std::min(v, m_nMax);
  m_nValue = v;
  if (v == m_nLastSent) return;
  InvalidateRectControl(m_hWnd, &m_rect, 1);
  if (m_pOwnerPart) m_pOwnerPart->setVol(v);
  m_nLastSent = v;
}

void CVolSubWin::mouseDown(int x, int y) {
  if (!PtInRect0(&m_rect, {x, y})) return;
  m_bDragging = 1;
  mouseMove(x, y);
}

void CVolSubWin::mouseUp(int, int) {
  m_bDragging = 0;
}

void CVolSubWin::mouseWheel(LPARAM lParam) {
  // A wheel notch is 120 units and moves the value by one; smaller turns divide to 0.
  int step = mouseY(lParam) / 120;
  m_nValue = std::max(m_nMin, std::min(m_nMax, m_nValue + step));
  InvalidateRectControl(m_hWnd, &m_rect, 1);
  if (m_pOwnerPart) m_pOwnerPart->setVol(m_nValue);
}

namespace {

// Radians, just short of 270 degrees: the cosine is about 0 and the sine about -1, so the text
// matrix is close to {0, 1, 1, 0}, which advances the text down the view.
constexpr double kReadoutAngle = 4.71225;

// The read-out along the bar: reading downward, glyph tops toward the right edge.
void drawAlongBar(HDC ctx, const char* text, double x, double y, unsigned colour) {
  double c = cos(kReadoutAngle), s = sin(kReadoutAngle);
  ctx->saveState();
  ctx->selectFont("Helvetica", 16);
  ctx->setTextDrawingMode(vx::TextDrawingMode::Fill);
  ctx->setFillColor(vx::Color::fromBGR(colour));
  // The rotation in text space (y up), then flipped into the view's y-down space.
  ctx->setTextMatrix({c, -s, -s, -c, x, y});
  ctx->showText(text, strlen(text));
  ctx->restoreState();
}

}  // namespace

int CVolSubWin::drawMe(HDC ctx, CDIB*, int) {
  // Once the bar is painted the next move counts, even if moving the pointer reported none.
  m_bSkipMove = 0;
  if (!ctx) return 1;
  int w = width(), h = height();
  // Height of the light part, measured from the bottom: the value 32 of 0 to 127 fills 32 * 150 /
  // 127 = 37 of 150 pixels.
  int f = m_nMax > m_nMin ? (m_nValue - m_nMin) * h / (m_nMax - m_nMin) : 0;
  ctx->saveState();
  ctx->setAlpha(m_fAlpha);
  fillBox(ctx, m_rect.left, m_rect.bottom - f, w, f, 0xC8C8C8);
  fillBox(ctx, m_rect.left, m_rect.top, w, h - f, 0x3C3C3C);
  char text[64];
  // m_nID is the opener's id, so convertVal can choose the text by control. Where it declines, the
  // plain number is shown, centred along the bar.
  bool converted = CSynthWin::convertVal(text, m_nID, m_nValue, m_pOwner ? m_pOwner->m_pEngine : nullptr);
  if (!converted) snprintf(text, sizeof(text), "%d", m_nValue);
  double baseX = (m_rect.left + m_rect.right) / 2.0 - 6;
  double startY =
      converted ? m_rect.top + 8 : (m_rect.top + m_rect.bottom) / 2.0 - measureText16(ctx, text) / 2.0;
  // The black copy goes first, one pixel off, and serves as the shadow of the coloured one.
  drawAlongBar(ctx, text, baseX + 1, startY + 1, 0x000000);
  drawAlongBar(ctx, text, baseX, startY, 0xB9D200);
  ctx->setStrokeColor(vx::Color::fromBGR(0));
  ctx->setLineWidth(0.5);
  ctx->strokeRect({m_rect.left + 0.5, m_rect.top + 0.5, w - 1.0, h - 1.0});
  ctx->restoreState();
  return 1;
}
