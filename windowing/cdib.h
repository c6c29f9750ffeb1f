// CDIB: the editor's 32-bit off-screen bitmap, addressed pixel by pixel and drawn into through its
// bitmap context. The panel's back buffer is one; widgets, the drawing helpers and the text renderer
// make temporary ones for scaling, recolouring and supersampling.
//
// Conventions every caller relies on:
//   - Pixels read and written through the accessors are 0xAABBGGRR words (the system colour 0x00BBGGRR
//     with alpha on top). The buffer itself holds the graphics layer's native 0xAARRGGBB words; every
//     accessor converts, and the block operations work on the native words directly (they only copy,
//     compare against a converted key, or average each channel alike).
//   - Rows address bottom-up: pixel (x, y) is memory row height - 1 - y, so row y = 0 is the last row
//     in memory. The bitmap context's drawing space is the same (x, y), so fills with top-left tagRECT
//     coordinates land where they are meant to appear once the bitmap is shown; pictures drawn through
//     the context come out upside down and are turned round with Reverse.
//   - A new bitmap is opaque black. Block operations do not clip: their blocks must lie inside both
//     bitmaps (the callers' task); getPixel and setPixel ignore positions outside.
#pragma once

#include <cstdint>

#include "platform/graphics/context.h"
#include "platform/graphics/image.h"

class CDIB {
 public:
  CDIB() = default;
  ~CDIB();
  CDIB(const CDIB&) = delete;
  CDIB& operator=(const CDIB&) = delete;

  // An owned, opaque black w x h bitmap. Sizes below 1 give an empty bitmap without a context (1); a
  // failed allocation leaves an empty bitmap too and gives 0.
  int create(int width, int height);
  // Wraps a bitmap context that somebody else owns: its size and its pixels, never released here.
  int init(vx::GraphicsContext* ctx);

  uint32_t getPixel(int x, int y) const;
  void setPixel(int x, int y, uint32_t value);

  void bitBlt(int dx, int dy, int w, int h, CDIB* src, int sx, int sy);
  void stretchBlt(int dx, int dy, int dw, int dh, CDIB* src, int sx, int sy, int sw, int sh);
  void halfDown(int dx, int dy, int dw, int dh, CDIB* src, int sx, int sy, int sw, int sh);
  void doubleUp(int dx, int dy, int dw, int dh, CDIB* src, int sx, int sy, int sw, int sh);
  void stretchAverage(int dx, int dy, int dw, int dh, CDIB* src, int sx, int sy, int sw, int sh);
  // Draws a picture (or its part sx, sy, sw, sh, row 0 on top) scaled into (dx, dy, dw, dh) through the
  // context; the picture's top row lands at the larger y, upside down as displayed.
  void StretchBlt(int dx, int dy, int dw, int dh, vx::Image* image, int sx, int sy, int sw, int sh);
  void bitTransBlt(int dx, int dy, CDIB* src, int sx, int sy, int w, int h, uint32_t key);
  void Reverse();

  vx::BitmapContext* m_ctx = nullptr;
  int m_nWidth = 0;
  int m_nHeight = 0;
  uint32_t* m_pBits = nullptr;  // native words; owned only when m_bOwner is set
  int m_bOwner = 0;
  int m_nPitch = 0;

 private:
  void release();
  uint32_t* row(int y) const { return m_pBits + (size_t)(m_nHeight - 1 - y) * m_nWidth; }
  // Direct access brackets: pending drawing done before reading, the graphics layer told after writing.
  void beginRead() const;
  void endWrite();
};

// Converts between 0xAABBGGRR and the graphics layer's 0xAARRGGBB (the same swap both ways).
inline uint32_t swapRedBlue(uint32_t p) { return (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16); }
