// CDIB: pixel buffer, bitmap context, block copies and the three scaling methods (exact 2:1 reduction,
// exact 1:2 enlargement, exact area average on the common grid of both sizes).
#include "windowing/cdib.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

CDIB::~CDIB() { release(); }

void CDIB::release() {
  if (m_ctx && m_bOwner) delete m_ctx;
  if (m_bOwner) std::free(m_pBits);
  m_ctx = nullptr;
  m_pBits = nullptr;
  m_bOwner = 0;
  m_nWidth = m_nHeight = m_nPitch = 0;
}

int CDIB::create(int width, int height) {
  release();
  if (width < 1 || height < 1) return 1;
  size_t count = (size_t)width * (size_t)height;
  if (count > std::numeric_limits<size_t>::max() / 4) return 0;
  uint32_t* bits = static_cast<uint32_t*>(std::malloc(count * 4));
  if (!bits) return 0;
  for (size_t i = 0; i < count; ++i) bits[i] = 0xFF000000u;
  vx::BitmapContext* ctx = vx::BitmapContext::create(bits, width, height);
  if (!ctx) {
    std::free(bits);
    return 0;
  }
  m_ctx = ctx;
  m_pBits = bits;
  m_bOwner = 1;
  m_nWidth = width;
  m_nHeight = height;
  m_nPitch = width * 4;
  return 1;
}

int CDIB::init(vx::GraphicsContext* ctx) {
  release();
  vx::BitmapContext* bitmap = ctx ? ctx->asBitmap() : nullptr;
  if (!bitmap) return 1;
  m_ctx = bitmap;
  m_pBits = bitmap->pixels();
  m_nWidth = bitmap->width();
  m_nHeight = bitmap->height();
  m_nPitch = m_nWidth * 4;
  return 1;
}

void CDIB::beginRead() const {
  if (m_ctx) m_ctx->flushPixels();
}

void CDIB::endWrite() {
  if (m_ctx) m_ctx->markDirty();
}

uint32_t CDIB::getPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight) return 0;
  beginRead();
  return swapRedBlue(row(y)[x]);
}

void CDIB::setPixel(int x, int y, uint32_t value) {
  if (x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight) return;
  beginRead();
  row(y)[x] = swapRedBlue(value);
  endWrite();
}

void CDIB::bitBlt(int dx, int dy, int w, int h, CDIB* src, int sx, int sy) {
  if (!src || w < 1 || h < 1) return;
  src->beginRead();
  beginRead();
  for (int r = 0; r < h; ++r) std::memmove(row(dy + r) + dx, src->row(sy + r) + sx, (size_t)w * 4);
  endWrite();
}

void CDIB::stretchBlt(int dx, int dy, int dw, int dh, CDIB* src, int sx, int sy, int sw, int sh) {
  if (dw < 1 || dh < 1) return;
  if (2 * dw == sw && 2 * dh == sh)
    halfDown(dx, dy, dw, dh, src, sx, sy, sw, sh);
  else if (dw == 2 * sw && dh == 2 * sh)
    doubleUp(dx, dy, dw, dh, src, sx, sy, sw, sh);
  else
    stretchAverage(dx, dy, dw, dh, src, sx, sy, sw, sh);
}

// Channel sums of native words; red and blue trade places between the two word forms, which a
// per-channel mean does not notice.
static inline uint32_t meanOfFour(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  uint32_t r = (((a >> 16) & 0xFF) + ((b >> 16) & 0xFF) + ((c >> 16) & 0xFF) + ((d >> 16) & 0xFF)) >> 2;
  uint32_t g = (((a >> 8) & 0xFF) + ((b >> 8) & 0xFF) + ((c >> 8) & 0xFF) + ((d >> 8) & 0xFF)) >> 2;
  uint32_t bl = ((a & 0xFF) + (b & 0xFF) + (c & 0xFF) + (d & 0xFF)) >> 2;
  return 0xFF000000u | (r << 16) | (g << 8) | bl;
}

void CDIB::halfDown(int dx, int dy, int dw, int dh, CDIB* src, int sx, int sy, int, int) {
  if (!src || dw < 1 || dh < 1) return;
  src->beginRead();
  beginRead();
  for (int i = 0; i < dh; ++i) {
    const uint32_t* top = src->row(sy + 2 * i) + sx;
    const uint32_t* next = src->row(sy + 2 * i + 1) + sx;
    uint32_t* out = row(dy + i) + dx;
    for (int j = 0; j < dw; ++j)
      out[j] = meanOfFour(top[2 * j], top[2 * j + 1], next[2 * j], next[2 * j + 1]);
  }
  endWrite();
}

void CDIB::doubleUp(int dx, int dy, int dw, int dh, CDIB* src, int sx, int sy, int sw, int sh) {
  if (!src || dw < 1 || dh < 1) return;
  src->beginRead();
  beginRead();
  for (int j = 0; j < sh; ++j) {
    const uint32_t* in = src->row(sy + j) + sx;
    uint32_t* out0 = row(dy + 2 * j) + dx;
    uint32_t* out1 = row(dy + 2 * j + 1) + dx;
    for (int k = 0; k < sw; ++k) {
      uint32_t p = in[k];
      out0[2 * k] = out0[2 * k + 1] = out1[2 * k] = out1[2 * k + 1] = p;
    }
  }
  endWrite();
}

namespace {

// One destination pixel's share of the source along one axis: source index and the number of common
// grid cells it contributes.
struct tagSpan {
  int source;
  int cells;
};

// For each of n destination pixels over m source pixels: the grid is lcm(n, m) cells, c = grid / n cells
// per destination pixel, u = grid / m per source pixel; destination pixel j covers cells c*j .. c*(j+1)-1
// and cell g belongs to source pixel g / u. Runs of cells with the same source pixel become one span.
void buildSpans(int n, int m, std::vector<int>& first, std::vector<tagSpan>& spans, long& cellsPerPixel) {
  long grid = (long)m * (n / std::gcd(n, m));
  long c = grid / n, u = grid / m;
  cellsPerPixel = c;
  first.assign((size_t)n + 1, 0);
  spans.clear();
  for (int j = 0; j < n; ++j) {
    first[(size_t)j] = (int)spans.size();
    long g0 = c * j, g1 = c * (j + 1);
    for (long g = g0; g < g1;) {
      long s = g / u;
      long end = std::min(g1, (s + 1) * u);
      spans.push_back({(int)s, (int)(end - g)});
      g = end;
    }
  }
  first[(size_t)n] = (int)spans.size();
}

}  // namespace

void CDIB::stretchAverage(int dx, int dy, int dw, int dh, CDIB* src, int sx, int sy, int sw, int sh) {
  // A source block without pixels has nothing to average (and no common grid).
  if (!src || dw < 1 || dh < 1 || sw < 1 || sh < 1) return;
  std::vector<int> colFirst, rowFirst;
  std::vector<tagSpan> cols, rows;
  long cx, cy;
  buildSpans(dw, sw, colFirst, cols, cx);
  buildSpans(dh, sh, rowFirst, rows, cy);
  uint64_t cells = (uint64_t)cx * (uint64_t)cy;

  src->beginRead();
  beginRead();
  for (int i = 0; i < dh; ++i) {
    uint32_t* out = row(dy + i) + dx;
    for (int j = 0; j < dw; ++j) {
      uint64_t r = 0, g = 0, b = 0;
      for (int ri = rowFirst[(size_t)i]; ri < rowFirst[(size_t)i + 1]; ++ri) {
        const uint32_t* in = src->row(sy + rows[(size_t)ri].source) + sx;
        uint64_t wy = (uint64_t)rows[(size_t)ri].cells;
        for (int ci = colFirst[(size_t)j]; ci < colFirst[(size_t)j + 1]; ++ci) {
          uint32_t p = in[cols[(size_t)ci].source];
          uint64_t wgt = wy * (uint64_t)cols[(size_t)ci].cells;
          r += wgt * ((p >> 16) & 0xFF);
          g += wgt * ((p >> 8) & 0xFF);
          b += wgt * (p & 0xFF);
        }
      }
      out[j] = 0xFF000000u | (uint32_t)(r / cells) << 16 | (uint32_t)(g / cells) << 8 | (uint32_t)(b / cells);
    }
  }
  endWrite();
}

void CDIB::StretchBlt(int dx, int dy, int dw, int dh, vx::Image* image, int sx, int sy, int sw, int sh) {
  if (!m_ctx || !image) return;
  vx::Rect target{(double)dx, (double)dy, (double)dw, (double)dh};
  if (sx == 0 && sy == 0 && image->width() == sw && image->height() == sh) {
    m_ctx->drawImage(target, image);
    return;
  }
  vx::Ref<vx::Image> part = image->cropped({(double)sx, (double)sy, (double)sw, (double)sh});
  if (part) m_ctx->drawImage(target, part.get());
}

void CDIB::bitTransBlt(int dx, int dy, CDIB* src, int sx, int sy, int w, int h, uint32_t key) {
  if (!src || w < 1 || h < 1) return;
  uint32_t nativeKey = swapRedBlue(key);
  src->beginRead();
  beginRead();
  for (int r = 0; r < h; ++r) {
    const uint32_t* in = src->row(sy + r) + sx;
    uint32_t* out = row(dy + r) + dx;
    for (int c = 0; c < w; ++c)
      if (in[c] != nativeKey) out[c] = in[c];
  }
  endWrite();
}

void CDIB::Reverse() {
  if (!m_pBits || m_nHeight < 2) return;
  beginRead();
  std::vector<uint32_t> tmp((size_t)m_nWidth);
  size_t bytes = (size_t)m_nWidth * 4;
  for (int i = 0; i < m_nHeight / 2; ++i) {
    uint32_t* a = m_pBits + (size_t)i * m_nWidth;
    uint32_t* b = m_pBits + (size_t)(m_nHeight - 1 - i) * m_nWidth;
    std::memcpy(tmp.data(), a, bytes);
    std::memcpy(a, b, bytes);
    std::memcpy(b, tmp.data(), bytes);
  }
  endWrite();
}
