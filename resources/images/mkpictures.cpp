// Draws the panel's wave symbols and the component's icon into PNG files at build time. The panel uses
// the symbols as two-tone masks (pure white is paper, anything else is ink) and scales them to each
// rectangle by picking pixels, so every picture is opaque, drawn without anti-aliasing, and its strokes
// are thick enough to survive a reduction to 8 x 8 pixels.
//
// Usage: mkpictures <output folder>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/graphics/context.h"
#include "platform/graphics/image.h"

namespace {

constexpr uint32_t kPaper = 0xFFFFFFFFu;  // native 0xAARRGGBB
constexpr uint32_t kInk = 0xFF000000u;

struct tagPoint {
  int x, y;
};

class CPicture {
 public:
  CPicture(int w, int h) : m_nWidth(w), m_nHeight(h), m_pixels(size_t(w) * h, kPaper) {}

  // A square pen of side pen centred on (x, y).
  void dot(int x, int y, int pen) {
    for (int j = -(pen / 2); j < pen - pen / 2; ++j)
      for (int i = -(pen / 2); i < pen - pen / 2; ++i) {
        int px = x + i, py = y + j;
        if (px >= 0 && py >= 0 && px < m_nWidth && py < m_nHeight)
          m_pixels[size_t(py) * m_nWidth + px] = kInk;
      }
  }
  // Bresenham's line, every step stamped with the pen.
  void line(tagPoint a, tagPoint b, int pen) {
    int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
    int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1, err = dx + dy;
    for (;;) {
      dot(a.x, a.y, pen);
      if (a.x == b.x && a.y == b.y) return;
      int e2 = 2 * err;
      if (e2 >= dy) err += dy, a.x += sx;
      if (e2 <= dx) err += dx, a.y += sy;
    }
  }
  void polyline(const std::vector<tagPoint>& pts, int pen) {
    for (size_t i = 1; i < pts.size(); ++i) line(pts[i - 1], pts[i], pen);
  }
  bool write(const std::string& path) {
    vx::BitmapContext* ctx = vx::BitmapContext::create(m_pixels.data(), m_nWidth, m_nHeight);
    if (!ctx) return false;
    ctx->markDirty();
    vx::Ref<vx::Image> image = ctx->createImage();
    bool ok = image && image->writePNGFile(path);
    delete ctx;
    return ok;
  }

 private:
  int m_nWidth, m_nHeight;
  std::vector<uint32_t> m_pixels;
};

// The symbols are 24 x 24: one period across x 2..21, the swing between y 4 and 19.
constexpr int kSide = 24, kPen = 3, kLeft = 2, kRight = 21, kTop = 4, kBottom = 19;

std::vector<tagPoint> sampled(double (*f)(double)) {
  std::vector<tagPoint> pts;
  for (int x = kLeft; x <= kRight; ++x) {
    double t = double(x - kLeft) / (kRight - kLeft), mid = (kTop + kBottom) / 2.0;
    pts.push_back({x, (int)std::lround(mid - f(t) * (kBottom - kTop) / 2.0)});
  }
  return pts;
}

double sine(double t) {
  return std::sin(2 * M_PI * t);
}

// Smooth random: a cosine blend between held levels.
double smoothRandom(double t) {
  static const double levels[] = {0.1, 0.9, -0.5, 0.4, -0.9, 0.2};
  double pos = t * 5;
  int i = std::min(4, (int)pos);
  double f = (1 - std::cos(M_PI * (pos - i))) / 2;
  return levels[i] * (1 - f) + levels[i + 1] * f;
}

struct tagSymbol {
  const char* file;
  std::vector<tagPoint> points;
};

std::vector<tagSymbol> symbols() {
  constexpr int mid = (kTop + kBottom) / 2, third = (kRight - kLeft) / 3;
  return {
      {"W_sine.png", sampled(sine)},
      {"W_triangle.png", {{kLeft, mid}, {7, kTop}, {16, kBottom}, {kRight, mid}}},
      {"W_pulse.png",
       {{kLeft, kBottom}, {kLeft, kTop}, {11, kTop}, {11, kBottom}, {kRight, kBottom}, {kRight, kTop}}},
      {"W_downsaw.png", {{kLeft, kBottom}, {kLeft, kTop}, {11, kBottom}, {11, kTop}, {kRight, kBottom}}},
      {"W_random.png",
       {{kLeft, 9},
        {kLeft + third, 9},
        {kLeft + third, kBottom},
        {kLeft + 2 * third, kBottom},
        {kLeft + 2 * third, kTop},
        {kRight, kTop},
        {kRight, 14}}},
      {"W_randomsmooth.png", sampled(smoothRandom)},
  };
}

// The component's icon: a framed saw over a sine, 64 x 64.
bool writeIcon(const std::string& path) {
  CPicture icon(64, 64);
  icon.polyline({{3, 3}, {60, 3}, {60, 60}, {3, 60}, {3, 3}}, 4);
  icon.polyline({{12, 30}, {12, 10}, {32, 30}, {32, 10}, {52, 30}}, 4);
  std::vector<tagPoint> wave;
  for (int x = 12; x <= 52; ++x)
    wave.push_back({x, (int)std::lround(44 - 8 * std::sin(2 * M_PI * (x - 12) / 40.0))});
  icon.polyline(wave, 4);
  return icon.write(path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  std::string folder = argv[1];
  for (const tagSymbol& s : symbols()) {
    CPicture p(kSide, kSide);
    p.polyline(s.points, kPen);
    if (!p.write(folder + "/" + s.file)) {
      std::fprintf(stderr, "mkpictures: cannot write %s/%s\n", folder.c_str(), s.file);
      return 1;
    }
  }
  if (!writeIcon(folder + "/vx_07.png")) {
    std::fprintf(stderr, "mkpictures: cannot write %s/vx_07.png\n", folder.c_str());
    return 1;
  }
  return 0;
}
