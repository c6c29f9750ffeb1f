// The panel's drawing module: colour arithmetic, bevels and frames, two-tone pictures, the text renderer
// and the LED image cache. Fed by the widgets and the sound browser with the back buffer (or a scratch
// CDIB), top-left rectangles and 0x00BBGGRR colours.
#include "windowing/drawgui.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "platform/graphics/textline.h"

float SYNTHETIC_ITALIC_SKEW = 0.249328f;  // tan 14 degrees
CachedBmps g_cachedBmps;

static const char kLetterFont[] = "Lucida Grande";

// --- colour arithmetic ------------------------------------------------------------------------------

unsigned CalcColor(unsigned colour, int percent) {
  // Each of the three colour bytes is scaled alone and the top byte of the result stays 0.
  unsigned out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    int v = (int)((colour >> shift) & 0xFF) * percent;
    // The limits are tested before dividing: 25600 is the first product whose quotient passes 255,
    // and -100 the first whose quotient is negative. A channel of 128 gives 96 at 75 percent and
    // is held at 255 at 200 percent.
    int c = v > 25599 ? 255 : v < -99 ? 0 : v / 100;
    out |= (unsigned)c << shift;
  }
  return out;
}

// All three results use a 0 to 240 scale, the one HLStoRGB expects back. Each output pointer may
// be null when the caller does not need that value.
void RGBtoHLS(unsigned colour, unsigned char* hue, unsigned char* lightness, unsigned char* saturation) {
  int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
  int mx = std::max({r, g, b}), mn = std::min({r, g, b});
  // Adding 255, half the divisor, rounds to nearest. Pure red has mx + mn = 255, which gives
  // (61200 + 255) / 510 = 120, the middle lightness.
  int l = ((mx + mn) * 240 + 255) / 510, h, s;
  if (mx == mn) {
    s = 0;
    // A grey has no hue, so this is only a placeholder; HLStoRGB does not look at hue when
    // saturation is 0.
    h = 160;
  } else {
    int sum = mx + mn, diff = mx - mn;
    // The spread is measured against the largest one possible at this lightness. Neither divisor
    // can be 0 here, since unequal channels keep the sum strictly between 0 and 510.
    s = l <= 120 ? (diff * 240 + sum / 2) / sum : (diff * 240 + (510 - sum) / 2) / (510 - sum);
    // Each channel's distance below the maximum, scaled so that the full spread is 40, one sixth
    // of the hue circle.
    int dr = ((mx - r) * 40 + diff / 2) / diff;
    int dg = ((mx - g) * 40 + diff / 2) / diff;
    int db = ((mx - b) * 40 + diff / 2) / diff;
    // Red sits at 0, green at 80 and blue at 160, and the other two channels pull the hue to
    // either side. Ties go to red, then green. For r = 255, g = 0, b = 128 the distances are dg =
    // 40 and db = 20, so h = -20, which wraps to 220.
    h = r == mx ? db - dg : g == mx ? 80 + dr - db : 160 + dg - dr;
    if (h < 0) h += 240;
  }
  if (hue) *hue = (unsigned char)h;
  if (lightness) *lightness = (unsigned char)l;
  if (saturation) *saturation = (unsigned char)s;
}

// Gives one channel's level at a hue position: p is the floor, q the peak, with ramps 40 wide
// between them. Adding 20 before dividing by 40 rounds, so p = 0, q = 240 at hue 20 gives 120.
uint16_t HueToRGB(uint16_t p, uint16_t q, uint16_t hue) {
  int h = hue > 240 ? hue - 240 : hue;
  if (h < 40) return (uint16_t)(p + ((q - p) * h + 20) / 40);
  if (h < 120) return q;
  if (h < 160) return (uint16_t)(p + ((q - p) * (160 - h) + 20) / 40);
  return p;
}

unsigned HLStoRGB(uint16_t hue, uint16_t lightness, uint16_t saturation) {
  int l = lightness, s = saturation;
  unsigned r, g, b;
  if (s == 0) {
    // This path truncates where the coloured one rounds: lightness 120 becomes 127.
    r = g = b = (unsigned)(l * 255 / 240);
  } else {
    // m2 is the strongest channel's level and m1 the weakest, placed so that they add up to twice
    // the lightness. Lightness 120 with saturation 240 gives m2 = 240 and m1 = 0, the full range.
    int m2 = l <= 120 ? (l * (240 + s) + 120) / 240 : l + s - (l * s + 120) / 240;
    int m1 = 2 * l - m2;
    auto channel = [&](uint16_t h) {
      return (unsigned)((HueToRGB((uint16_t)m1, (uint16_t)m2, h) * 255 + 120) / 240);
    };
    r = channel((uint16_t)(hue + 80));
    g = channel(hue);
    // For hues below 80 the subtraction wraps to a large 16-bit number. HueToRGB still returns the
    // floor for it, which is right, because the positions -80 to -1 correspond to 160 to 239,
    // where the channel is at its floor.
    b = channel((uint16_t)(hue - 80));
  }
  return (b & 0xFF) << 16 | (g & 0xFF) << 8 | (r & 0xFF);
}

// --- strokes and fills ------------------------------------------------------------------------------

namespace {

typedef std::initializer_list<tagPOINT> Polyline;

// One stroke, width 1, of the given polylines, each begun afresh from its first point.
void strokeLines(HDC dc, unsigned colour, std::initializer_list<Polyline> lines) {
  if (!dc) return;
  // Starts from an empty path, so lines left over in the context are not stroked again in this
  // colour.
  dc->beginPath();
  for (const Polyline& line : lines) {
    bool first = true;
    for (const tagPOINT& p : line) {
      if (first)
        MoveTo0(dc, p.x, p.y);
      else
        LineTo0(dc, p.x, p.y);
      first = false;
    }
  }
  dc->setStrokeColor(vx::Color::fromBGR(colour));
  dc->setLineWidth(1);
  dc->strokePath();
}

void fillBox(HDC dc, int x, int y, int w, int h, unsigned colour) {
  if (!dc) return;
  dc->setFillColor(vx::Color::fromBGR(colour));
  dc->fillRect({(double)x, (double)y, (double)w, (double)h});
}

void outlineBox(HDC dc, int x, int y, int w, int h, unsigned colour) {
  if (!dc) return;
  dc->setStrokeColor(vx::Color::fromBGR(colour));
  dc->setLineWidth(1);
  dc->strokeRect({(double)x, (double)y, (double)w, (double)h});
}

}  // namespace

// A raised panel lit from the top left. Depth is the number of bevel rings, from 0 for a flat fill
// to 3; larger values look like 3. Each ring lies one pixel further in and its tones are closer to
// the face colour, so the edge fades inward.
void DrawPanel(HDC dc, const tagRECT* rect, unsigned colour, int depth) {
  if (!dc || !rect) return;
  int l = rect->left, t = rect->top, r = rect->right, b = rect->bottom;
  fillBox(dc, l, t, r - l, b - t, CalcColor(colour, 100));
  if (depth < 1) return;
  strokeLines(dc, CalcColor(colour, 200), {{{l, b - 1}, {l, t}, {r, t}}});
  if (depth >= 2) strokeLines(dc, CalcColor(colour, 150), {{{l + 1, b - 2}, {l + 1, t + 1}, {r - 1, t + 1}}});
  if (depth >= 3) strokeLines(dc, CalcColor(colour, 125), {{{l + 2, b - 3}, {l + 2, t + 2}, {r - 2, t + 2}}});
  // Stroked after the light edges, which start at the same bottom left point, so the dark tone
  // wins in that corner. The inner rings follow the same order.
  strokeLines(dc, CalcColor(colour, 50), {{{l, b - 1}, {r - 1, b - 1}, {r - 1, t}}});
  if (depth >= 2) strokeLines(dc, CalcColor(colour, 75), {{{l + 1, b - 2}, {r - 2, b - 2}, {r - 2, t + 1}}});
  if (depth >= 3) strokeLines(dc, CalcColor(colour, 88), {{{l + 2, b - 3}, {r - 3, b - 3}, {r - 3, t + 2}}});
}

// Everything is drawn outside the rectangle, up to two pixels past its right and bottom edges and
// one past its left and top, so the caller must leave that margin free.
void DrawButtonShadow(HDC dc, const tagRECT* rect, unsigned colour, int pressed) {
  if (!dc || !rect) return;
  int l = rect->left, t = rect->top, r = rect->right, b = rect->bottom;
  // When pressed, all three tones become the plain colour, so the same strokes paint over the
  // shadow of the released state instead of drawing one.
  unsigned a = CalcColor(colour, pressed ? 100 : 50);
  unsigned bb = CalcColor(colour, pressed ? 100 : 75);
  unsigned c = CalcColor(colour, pressed ? 100 : 88);
  strokeLines(dc, a, {{{l + 1, b}, {r, b}, {r, t}}});
  strokeLines(dc, bb,
              {{{l + 2, b + 1}, {r + 1, b + 1}, {r + 1, t + 1}}, {{l - 1, t + 1}, {l - 1, b - 2}},
               {{l + 2, t - 1}, {r - 1, t - 1}}});
  strokeLines(dc, c, {{{l + 3, b + 2}, {r + 2, b + 2}, {r + 2, t + 2}}});
}

void DrawToggleButtonShadow(HDC dc, const tagRECT* rect, unsigned colour, int pressed) {
  if (!dc || !rect) return;
  int l = rect->left, t = rect->top, r = rect->right, b = rect->bottom;
  // Repaints the three-pixel surround in the plain colour first, since the released shadow and the
  // pressed glow share that area and the previous state would otherwise show through.
  for (int k = 1; k <= 3; ++k) outlineBox(dc, l - k, t - k, r - l + 2 * k, b - t + 2 * k, colour);
  if (!pressed) {
    DrawButtonShadow(dc, rect, colour, 0);
    return;
  }
  outlineBox(dc, l - 1, t - 1, r - l + 2, b - t + 2, CalcColor(colour, 150));
  // The glow weakens outward, from 150 to 110 to 105 percent. The outer strokes stop short of the
  // corners, which makes the halo look rounded.
  strokeLines(dc, CalcColor(colour, 110),
              {{{l, t - 2}, {r, t - 2}}, {{r + 1, t}, {r + 1, b}}, {{l, b + 1}, {r, b + 1}}, {{l - 2, t}, {l - 2, b}}});
  strokeLines(dc, CalcColor(colour, 105),
              {{{l + 2, t - 3}, {r - 2, t - 3}},
               {{r + 2, t + 2}, {r + 2, b - 2}},
               {{l + 2, b + 2}, {r - 2, b + 2}},
               {{l - 3, t + 2}, {l - 3, b - 2}}});
}

void DrawTextButton(HDC dc, const tagRECT* rect, const char* text, int selected, int, unsigned face,
                    unsigned textColour, int dx, int dy) {
  if (!dc || !rect) return;
  int l = rect->left, t = rect->top, r = rect->right, b = rect->bottom;
  if (selected) {
    face = CalcColor(face, 120);
    fillBox(dc, l, t, r - l, b - t, face);
    outlineBox(dc, l, t, r - l, b - t, CalcColor(face, 50));
  } else {
    DrawPanel(dc, rect, face, 2);
  }
  int top = t + dy + 2;
  tagRECT textRect{l + dx + 2, top, r - 2, b - (b - top > 15 ? 4 : 1)};
  // A caption wider than the face is cut at the face's edge rather than drawn over the bevel and the
  // panel beside the button.
  tagRECT inner{l + 2, t + 2, r - 2, b - 2};
  DrawLetterClipped(dc, &textRect, &inner, text, face, textColour, 1, 1, 1);
}

// The lines lie just outside the rectangle on the left and top, and on its r and b edges
// otherwise. Swapping the tones turns a sunken look into a raised one.
void DrawFrame(HDC dc, const tagRECT* rect, unsigned colour, int swapped) {
  if (!dc || !rect) return;
  int l = rect->left, t = rect->top, r = rect->right, b = rect->bottom;
  unsigned light = CalcColor(colour, 125), dark = CalcColor(colour, 88);
  strokeLines(dc, swapped ? light : dark, {{{l - 1, b}, {r, b}, {r, t - 2}}});
  strokeLines(dc, swapped ? dark : light, {{{l - 1, b}, {l - 1, t - 1}, {r + 1, t - 1}}});
}

// --- pictures ---------------------------------------------------------------------------------------

// Loads the picture into a bitmap of its own size, rows upright, and recolours it: pure white (any
// alpha) becomes whiteAs, everything else inkAs. False when there is no picture.
static bool loadMask(CDIB& out, int id, uint32_t whiteAs, uint32_t inkAs) {
  HBITMAP image = LoadBitmap(nullptr, id);
  if (!image) return false;
  tagBITMAP info;
  GetObject(image, sizeof info, &info);
  // create() also reports success for an empty size but then has no context, so both are tested
  // before drawing.
  bool made = out.create(info.bmWidth, info.bmHeight) && out.m_ctx;
  if (made) {
    out.StretchBlt(0, 0, info.bmWidth, info.bmHeight, image, 0, 0, info.bmWidth, info.bmHeight);
    out.Reverse();
    // Only exact white counts as white; a near-white such as 0xFEFFFF becomes ink. The mask
    // therefore has two tones, and soft edges come only from the averaging when it is scaled
    // later.
    for (int y = 0; y < out.m_nHeight; ++y)
      for (int x = 0; x < out.m_nWidth; ++x)
        out.setPixel(x, y, (out.getPixel(x, y) & 0xFFFFFF) == 0xFFFFFF ? whiteAs : inkAs);
  }
  // The picture's reference is given back whether or not the bitmap could be made.
  image->release();
  return made;
}

void DrawTransparentBmp(CDIB* dib, const tagRECT* rect, int id, unsigned background, unsigned ink) {
  if (!dib || !rect) return;
  CDIB picture;
  // Both colours are made opaque, so the picture's white areas cover the target with the
  // background colour. DrawTransparentBmpTrans is the variant that leaves them see-through.
  if (!loadMask(picture, id, background | 0xFF000000u, ink | 0xFF000000u)) return;
  dib->stretchBlt(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, &picture, 0, 0,
                  picture.m_nWidth, picture.m_nHeight);
}

void DrawTransparentBmpTrans(CDIB* dib, const tagRECT* rect, int id, unsigned ink) {
  if (!dib || !rect) return;
  CDIB picture;
  // White becomes 0, the key skipped by the transparent copy below. Ink has its alpha byte set, so
  // even black ink differs from the key.
  if (!loadMask(picture, id, 0, ink | 0xFF000000u)) return;
  int w = picture.m_nWidth, h = picture.m_nHeight;
  int rw = rect->right - rect->left, rh = rect->bottom - rect->top;
  CDIB under;
  if (!under.create(w, h)) return;
  // The target's pixels are brought to the picture's size, the ink is laid over them, and the
  // result is scaled back, so ink edges blend with what was really underneath. A 32 x 32 picture
  // on a 16 x 16 area returns untouched colours exactly, because doubling and then averaging four
  // equal pixels changes nothing.
  under.stretchBlt(0, 0, w, h, dib, rect->left, rect->top, rw, rh);
  under.bitTransBlt(0, 0, &picture, 0, 0, w, h, 0);
  dib->stretchBlt(rect->left, rect->top, rw, rh, &under, 0, 0, w, h);
}

void MySetRect(tagRECT* rect, int x, int y, int w, int h) {
  if (rect) *rect = {x, y, x + w, y + h};
}

void RightDownRect(tagRECT* rect, int dx, int dy) {
  if (!rect) return;
  rect->left += dx;
  rect->right += dx;
  rect->top += dy;
  rect->bottom += dy;
}

int InvisibleWindow(HWND, int) { return 0; }

// --- text -------------------------------------------------------------------------------------------

void DrawLetterDIB(CDIB* target, const tagRECT* rect, const char* text, unsigned background,
                   unsigned textColour, int centred, int overBackground, int style) {
  DrawLetterClippedDIB(target, rect, nullptr, text, background, textColour, centred, overBackground, style);
}

namespace {

// The supersampled width of a line's box: its advance cut toward zero and made even.
int letterBoxWidth2(const vx::TextLine& line) {
  int w2 = (int)line.width();
  return (w2 & 1) ? w2 + 1 : w2;
}

int letterOffset(const tagRECT& rect, int w2, int centred) {
  return centred ? ((rect.right - rect.left) - w2 / 2) / 2 : 0;
}

// Whether a line stands whole inside clip: its box across, its ink (slanted by skew) across and down,
// with the baseline at target row baseline (the line is laid out at twice the target's scale). A line
// whose ink runs over the top or bottom but is not taller than clip moves by shift (target pixels, up
// positive) to stand inside.
bool letterStandsInside(const vx::TextLine& line, const tagRECT& rect, const tagRECT& clip, int centred,
                        double skew, double baseline, double* shift) {
  *shift = 0;
  const int w2 = letterBoxWidth2(line);
  const int left = rect.left + letterOffset(rect, w2, centred);
  if (left < clip.left || left + w2 / 2 > clip.right) return false;
  const vx::TextLine::Ink ink = line.ink(skew);
  if (ink.right <= ink.left) return true;
  if (left + ink.left / 2 < clip.left || left + ink.right / 2 > clip.right) return false;
  if ((ink.top - ink.bottom) / 2 > clip.bottom - clip.top) return false;
  const double top = baseline - ink.top / 2, bottom = baseline - ink.bottom / 2;
  if (bottom > clip.bottom) *shift = bottom - clip.bottom;
  if (top < clip.top) *shift = top - clip.top;
  return true;
}

}  // namespace

tagLetterFit FitLetter(const tagRECT* rect, const tagRECT* clip, const char* text, int centred, int style) {
  if (!rect) return {0, 0};
  const int h = rect->bottom - rect->top;
  const float size = (float)(0.9 * 2 * h);
  if (!clip || !text || !*text || h < 1) return {size, 0};
  const double skew = (style & 2) ? SYNTHETIC_ITALIC_SKEW : 0.0;
  // The rows drawn are those of the text box inside clip.
  const tagRECT inside{clip->left, std::max(rect->top, clip->top), clip->right,
                       std::min(rect->bottom, clip->bottom)};
  const double baseline = rect->bottom - 0.125 * size;
  auto fit = [&](double s, tagLetterFit* out) {
    vx::TextLine line(text, kLetterFont, s, vx::Color::fromBGR(0));
    out->size = s;
    return letterStandsInside(line, *rect, inside, centred, skew, baseline, &out->shift);
  };
  tagLetterFit best{size, 0};
  if (fit(size, &best)) return best;
  // The largest size that fits, to a small fraction of a point.
  tagLetterFit tried{};
  double lo = 0, hi = size;
  for (int step = 0; step < 16; ++step) {
    const double mid = (lo + hi) / 2;
    if (fit(mid, &tried)) {
      lo = mid;
      best = tried;
    } else {
      hi = mid;
    }
  }
  // Where no size fits, the text is drawn at its own and clipped.
  return lo > 0 ? best : tagLetterFit{size, 0};
}

void DrawLetterClippedDIB(CDIB* target, const tagRECT* rect, const tagRECT* clip, const char* text,
                          unsigned background, unsigned textColour, int centred, int overBackground,
                          int style) {
  if (!target || !target->m_pBits || !rect || !text || !*text) return;
  int h = rect->bottom - rect->top;
  if (h < 1) return;
  int h2 = 2 * h;
  float fontSize = (float)(0.9 * h2);

  // Measured from the very string that is drawn, at the largest size that stands whole inside clip.
  const tagLetterFit fitted = FitLetter(rect, clip, text, centred, style);
  vx::TextLine line(text, kLetterFont, fitted.size, vx::Color::fromBGR(textColour));
  int w2 = letterBoxWidth2(line);
  w2 = std::min(w2, 2 * (target->m_nWidth - rect->left));
  if (w2 < 1) return;
  int offset = letterOffset(*rect, w2, centred);

  // The text box in the target, cut to the target; the supersampled bitmap covers only what is left.
  int bx = rect->left + offset, by = rect->top;
  int x0 = std::max(bx, 0), y0 = std::max(by, 0);
  int x1 = std::min(bx + w2 / 2, target->m_nWidth), y1 = std::min(by + h, target->m_nHeight);
  if (clip) {
    x0 = std::max(x0, (int)clip->left);
    y0 = std::max(y0, (int)clip->top);
    x1 = std::min(x1, (int)clip->right);
    y1 = std::min(y1, (int)clip->bottom);
  }
  if (x1 <= x0 || y1 <= y0) return;
  int vw = x1 - x0, vh = y1 - y0;

  CDIB big;
  if (!big.create(2 * vw, 2 * vh) || !big.m_ctx) return;
  if (overBackground)
    big.stretchBlt(0, 0, 2 * vw, 2 * vh, target, x0, y0, vw, vh);
  else
    fillBox(big.m_ctx, 0, 0, 2 * vw, 2 * vh, background);

  vx::GraphicsContext* ctx = big.m_ctx;
  ctx->saveState();
  // y = 0 at the bitmap's bottom edge as displayed, growing upward, where glyphs stand upright.
  ctx->scale(1, -1);
  ctx->translate(0, -2 * vh);
  if (style & 2) ctx->setTextMatrix({1, 0, SYNTHETIC_ITALIC_SKEW, 1, 0, 0});
  ctx->setTextDrawingMode(vx::TextDrawingMode::Fill);
  // Baseline 0.25 x size above the whole box's bottom edge; the box may start left of or above the
  // part kept, which shifts the text by the part cut away.
  double baseline = 0.25 * fontSize + 2.0 * fitted.shift - (2.0 * (by + h) - 2.0 * y1);
  ctx->setTextPosition(-2.0 * (x0 - bx), baseline);
  line.draw(*ctx);
  ctx->restoreState();

  target->stretchBlt(x0, y0, vw, vh, &big, 0, 0, 2 * vw, 2 * vh);
}

void DrawLetter(HDC dc, const tagRECT* rect, const char* text, unsigned background, unsigned textColour,
                int centred, int overBackground, int style) {
  DrawLetterClipped(dc, rect, nullptr, text, background, textColour, centred, overBackground, style);
}

void DrawLetterClipped(HDC dc, const tagRECT* rect, const tagRECT* clip, const char* text,
                       unsigned background, unsigned textColour, int centred, int overBackground, int style) {
  CDIB wrapped;
  wrapped.init(dc);
  DrawLetterClippedDIB(&wrapped, rect, clip, text, background, textColour, centred, overBackground, style);
}

// --- LED images -------------------------------------------------------------------------------------

vx::Image* CachedBmps::get(const char* key) {
  // A requested clearing is carried out here, at the next lookup, which then counts as a miss so
  // the caller builds its image anew. The pointer returned otherwise is borrowed and lasts only
  // until the cache is cleared.
  if (m_bFreeRequested) {
    m_bFreeRequested = 0;
    free();
    return nullptr;
  }
  auto it = m_images.find(key ? key : "");
  return it == m_images.end() ? nullptr : it->second.get();
}

void CachedBmps::add(const char* key, vx::Ref<vx::Image> image) {
  if (!key || !image) return;
  // An image already stored under the key stays, and the new one is dropped.
  m_images.emplace(key, std::move(image));
}

void CachedBmps::free() { m_images.clear(); }

// Only leaves a request; the images stay in memory until the next get().
void freeBitmapCache() { g_cachedBmps.m_bFreeRequested = 1; }

void DrawLED2(HDC dc, const tagRECT* rect, int colour, int on, unsigned background, int mode) {
  if (!dc || !rect) return;
  int w = rect->right - rect->left, h = rect->bottom - rect->top;
  // Room for six full ints, so distinct looks never share a key.
  char key[80];
  // Any new input that changes the lamp's look must join this key, or a stale image would be
  // shown. Six ints of up to 11 characters, five colons and the terminator need 72 bytes.
  std::snprintf(key, sizeof key, "%d:%d:%d:%d:%d:%d", w, h, colour, on, (int)background, mode);
  vx::Image* image = g_cachedBmps.get(key);
  if (!image) {
    if (w < 1 || h < 1) return;
    CDIB lamp;
    if (!lamp.create(w, h) || !lamp.m_ctx) return;
    vx::BitmapContext* ctx = lamp.m_ctx;
    ctx->setShouldAntialias(true);
    fillBox(ctx, 0, 0, w, h, background);
    // The margin comes from the width alone and serves both axes. For w = 12 it is 1.2, so the
    // oval starts at 0.1 and is 10.8 wide.
    float inset = 0.1f * (float)w;
    // Colour 0 is red and 1 is green; other values give a black lamp.
    unsigned red = colour == 0 ? 0xFF : 0, green = colour == 1 ? 0xFF : 0;
    if (!on) {
      // An unlit lamp keeps its hue at about a third of the brightness: 255 becomes 89.
      red = (unsigned)((float)red * 0.35f);
      green = (unsigned)((float)green * 0.35f);
    }
    vx::Rect oval{inset / 2 - 0.5f, inset / 2 - 0.5f, w - inset, h - inset};
    ctx->setFillColor(vx::Color::fromBGR(green << 8 | red));
    ctx->fillEllipseInRect(oval);
    ctx->setStrokeColor({0, 0, 0, 1});
    ctx->setLineWidth(1);
    ctx->strokeEllipseInRect(oval);
    vx::Ref<vx::Image> made = ctx->createImage();
    if (!made) return;
    // The plain pointer stays valid after the move because the cache now holds the reference; the
    // lookup above just missed this key, so add() does store it.
    image = made.get();
    g_cachedBmps.add(key, std::move(made));
  }
  dc->drawImage({(double)rect->left, (double)rect->top, (double)w, (double)h}, image);
}

void startupGraphics() {}
void shutdownGraphics() {}
