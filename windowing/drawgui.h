// The panel's drawing module: colour arithmetic (percent shading, HLS on the 0..240 scale), bevels,
// frames and button faces made of one-pixel strokes, two-tone pictures, the supersampled text renderer
// and the LED images with their process-wide cache.
//
// Helpers take a device context (normally the back buffer's bitmap context) or a CDIB, rectangles in
// top-left pixel coordinates and colours in 0x00BBGGRR form. Lines are drawn through whole-pixel points
// with width 1 and the context's antialiasing, which gives the panel its soft bevels. Main thread only.
#pragma once

#include <map>
#include <string>

#include "platform/graphics/image.h"
#include "windowing/cdib.h"
#include "windowing/wingdi.h"

// Colour arithmetic.
unsigned CalcColor(unsigned colour, int percent);
void RGBtoHLS(unsigned colour, unsigned char* hue, unsigned char* lightness, unsigned char* saturation);
unsigned HLStoRGB(uint16_t hue, uint16_t lightness, uint16_t saturation);
uint16_t HueToRGB(uint16_t p, uint16_t q, uint16_t hue);

// Faces, bevels and frames.
void DrawPanel(HDC dc, const tagRECT* rect, unsigned colour, int depth);
void DrawButtonShadow(HDC dc, const tagRECT* rect, unsigned colour, int pressed);
void DrawToggleButtonShadow(HDC dc, const tagRECT* rect, unsigned colour, int pressed);
void DrawTextButton(HDC dc, const tagRECT* rect, const char* text, int selected, int unused, unsigned face,
                    unsigned textColour, int dx, int dy);
void DrawFrame(HDC dc, const tagRECT* rect, unsigned colour, int swapped);

// Pictures as two-tone masks (pure white is background, anything else ink), scaled into rect.
void DrawTransparentBmp(CDIB* dib, const tagRECT* rect, int id, unsigned background, unsigned ink);
void DrawTransparentBmpTrans(CDIB* dib, const tagRECT* rect, int id, unsigned ink);

void MySetRect(tagRECT* rect, int x, int y, int w, int h);
void RightDownRect(tagRECT* rect, int dx, int dy);
int InvisibleWindow(HWND hwnd, int flag);

// Text: sized from the rectangle's height (0.9 h), drawn at twice the size and averaged down 2:1.
// centred: centred across the rectangle, else from its left edge; overBackground: over the pixels there,
// else on a fill of the background colour; style & 2: slanted. The text box is kept inside the target.
extern float SYNTHETIC_ITALIC_SKEW;
void DrawLetterDIB(CDIB* target, const tagRECT* rect, const char* text, unsigned background,
                   unsigned textColour, int centred, int overBackground, int style);
// Same, for the holder of a bitmap context.
void DrawLetter(HDC dc, const tagRECT* rect, const char* text, unsigned background, unsigned textColour,
                int centred, int overBackground, int style);
// Both, inside clip (target pixels; null for no clip): a text that does not stand whole inside clip at
// the size rect gives, box and ink, is drawn at the largest size at which it does, centred as before,
// on the same baseline unless its ink would run over clip's top or bottom; nothing is drawn outside clip.
void DrawLetterClippedDIB(CDIB* target, const tagRECT* rect, const tagRECT* clip, const char* text,
                          unsigned background, unsigned textColour, int centred, int overBackground,
                          int style);
void DrawLetterClipped(HDC dc, const tagRECT* rect, const tagRECT* clip, const char* text,
                       unsigned background, unsigned textColour, int centred, int overBackground, int style);
// How those draw text in rect inside clip: the font size (in the supersampled bitmap's units) and how
// far the baseline moves up (target pixels) so that the ink stands inside.
struct tagLetterFit {
  double size;
  double shift;
};
tagLetterFit FitLetter(const tagRECT* rect, const tagRECT* clip, const char* text, int centred, int style);

// LED images by look, built once and then only copied.
class CachedBmps {
 public:
  // The image for the key (owned by the cache), or null; a pending free empties the cache first.
  vx::Image* get(const char* key);
  // Keeps image under key unless the key is already there.
  void add(const char* key, vx::Ref<vx::Image> image);
  void free();

  std::map<std::string, vx::Ref<vx::Image>> m_images;
  int m_bFreeRequested = 0;
};
extern CachedBmps g_cachedBmps;

void freeBitmapCache();
// colour 0 red, 1 green, anything else black; mode is always 0 (the drawn lamp). Nothing is drawn or
// kept for a rectangle without area.
void DrawLED2(HDC dc, const tagRECT* rect, int colour, int on, unsigned background, int mode);
void startupGraphics();
void shutdownGraphics();
