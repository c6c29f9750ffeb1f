// Every caption of the synth panel as drawn in the shipped fonts at every zoom the option dialog offers
// (80 to 250 %) and at 300 %: the ink of a button's caption stays on the button's face and a label's
// inside its box, and the captions that run on beside knobs, LEDs and spins cross no other control or line
// and do not run into each other. Each caption's ink is what its part draws over the panel drawn without
// captions, so it is measured in pixels, not computed. A caption, label or read-out text that would not
// stand whole on its face is drawn whole at a smaller size; one that would is drawn as before, pixel for
// pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <iostream>
#include <string>
#include <typeinfo>
#include <vector>

#include "editor/C3DFrame.h"
#include "editor/CLCD.h"
#include "editor/CLabel.h"
#include "editor/CLine.h"
#include "editor/CPushButton.h"
#include "editor/CSynthWin.h"
#include "editor/CToggleButton.h"
#include "platform/graphics/textline.h"
#include "tests/editor/support/editor_support.h"
#include "tests/editor/support/sound_banks.h"
#include "tonekit/util/vxutil.h"
#include "windowing/drawgui.h"

namespace {

// The zooms of the option dialog's list, and a larger one a hand-edited setting may give.
const int kZooms[] = {80,  90,  100, 110, 120, 130, 140, 150, 160, 170,
                      180, 190, 200, 210, 220, 230, 240, 250, 300};

struct tagInk {
  CGuiParts* part;
  std::vector<tagPOINT> pixels;
};

class Captions : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vx::setFontConfigFile(edtest::shippedFontConfig()));
    view = vx::adopt(new edtest::Receiver);
  }
  void TearDown() override { win.m_collection.changeWindowHandle(nullptr); }

  // Builds the panel at zoom and measures the ink of every part's caption (LCD read-outs, which draw
  // into their own bitmap, are not captions): the part drawn with its caption against the part drawn
  // without it, both over the panel drawn without captions, across the rows around the part.
  std::vector<tagInk> inkAt(int zoom) {
    setIniInt("coordinatesscale", zoom);
    win.constructPanel(view.get());
    std::vector<std::pair<CGuiParts*, std::string>> captioned;
    for (CGuiParts* p : win.m_collection.m_parts)
      if (p->m_szLabel[0] && !dynamic_cast<CLCD*>(p)) {
        captioned.push_back({p, p->m_szLabel});
        p->m_szLabel[0] = '\0';
      }
    win.m_collection.drawAll();
    CDIB* back = win.m_collection.m_pBackDIB;
    CDIB bare;
    bare.create(back->m_nWidth, back->m_nHeight);
    bare.bitBlt(0, 0, back->m_nWidth, back->m_nHeight, back, 0, 0);
    std::vector<tagInk> inks;
    for (auto& [part, text] : captioned) {
      int h = std::max(part->height(), int(part->m_rectLabel.bottom - part->m_rectLabel.top));
      int top = std::max(0, int(std::min(part->m_rect.top, part->m_rectLabel.top)) - h);
      int bottom =
          std::min(back->m_nHeight, int(std::max(part->m_rect.bottom, part->m_rectLabel.bottom)) + h);
      auto drawn = [&](const char* caption) {
        back->bitBlt(0, 0, back->m_nWidth, back->m_nHeight, &bare, 0, 0);
        snprintf(part->m_szLabel, sizeof part->m_szLabel, "%s", caption);
        if (auto* t = dynamic_cast<CToggleButton*>(part)) t->m_bLastDrawn = !t->m_bOn;
        part->drawMe(back->m_ctx, back, 1);
        back->m_ctx->flush();
        std::vector<uint32_t> rows;
        for (int y = top; y < bottom; ++y)
          for (int x = 0; x < back->m_nWidth; ++x) rows.push_back(back->getPixel(x, y));
        return rows;
      };
      const std::vector<uint32_t> without = drawn(""), with = drawn(text.c_str());
      tagInk ink{part, {}};
      for (int y = top; y < bottom; ++y)
        for (int x = 0; x < back->m_nWidth; ++x) {
          size_t at = size_t(y - top) * back->m_nWidth + x;
          if (with[at] != without[at]) ink.pixels.push_back({x, y});
        }
      inks.push_back(ink);
    }
    back->bitBlt(0, 0, back->m_nWidth, back->m_nHeight, &bare, 0, 0);
    return inks;
  }

  vx::Ref<edtest::Receiver> view;
  CSynthWin win;
};

bool inside(const tagPOINT& p, const tagRECT& r) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// A part's own area: a line is its one-pixel stroke, everything else its rectangle.
tagRECT areaOf(const CGuiParts* p) {
  tagRECT r = p->m_rect;
  if (r.right == r.left) r.right += 1;
  if (r.bottom == r.top) r.bottom += 1;
  return r;
}

std::string where(const CGuiParts* p, const tagPOINT& at) {
  return std::string("\"") + p->m_szLabel + "\" (id " + std::to_string(p->m_nID) + ") inks " +
         std::to_string(at.x) + "," + std::to_string(at.y);
}

TEST_P(Captions, NoCaptionInksOutsideItsControl) {
  const int zoom = GetParam();
  std::vector<tagInk> inks = inkAt(zoom);
  size_t inked = std::count_if(inks.begin(), inks.end(), [](const tagInk& i) { return !i.pixels.empty(); });
  EXPECT_GT(inked, 90u);  // every caption but those of the buttons that are not drawn
  // The owner (index + 1) of every pixel of the captions beside their parts.
  std::vector<int> owner(size_t(win.m_nPanelWidth) * win.m_nPanelHeight, 0);
  std::vector<size_t> runOn;
  for (size_t i = 0; i < inks.size(); ++i) {
    const CGuiParts* p = inks[i].part;
    bool button = dynamic_cast<const CPushButton*>(p) || dynamic_cast<const CToggleButton*>(p);
    if (button || dynamic_cast<const CLabel*>(p)) {
      // The face inside a button's bevel; a label's own box.
      tagRECT box = p->m_rect;
      if (button) box = {box.left + 2, box.top + 2, box.right - 2, box.bottom - 2};
      for (const tagPOINT& at : inks[i].pixels)
        if (!inside(at, box)) {
          ADD_FAILURE() << where(p, at) << " outside its face";
          break;
        }
      continue;
    }
    runOn.push_back(i);
    for (const tagPOINT& at : inks[i].pixels) owner[size_t(at.y) * win.m_nPanelWidth + at.x] = int(i) + 1;
    // A caption beside its part crosses no other control and no line. (Frames enclose whole sections;
    // the boxes of labels and titles may overlap a caption's by the layout's own coordinates, as "p.b"
    // above "range" does.)
    for (const CGuiParts* other : win.m_collection.m_parts) {
      if (other == p || dynamic_cast<const C3DFrame*>(other) ||
          (other->m_nID == 0 && !dynamic_cast<const CLine*>(other)))
        continue;
      tagRECT r = areaOf(other);
      for (const tagPOINT& at : inks[i].pixels)
        if (inside(at, r)) {
          ADD_FAILURE() << where(p, at) << " over the part with id " << other->m_nID << " \""
                        << other->m_szLabel << "\"";
          break;
        }
    }
  }
  // ... and does not run into the next caption of its row: no pixel of it is another caption's or
  // beside one. (Rows of captions stacked at the layout's spacing may touch above and below.)
  for (size_t i : runOn) {
    bool reported = false;
    for (const tagPOINT& at : inks[i].pixels)
      for (int dx = -1; dx <= 1 && !reported; ++dx) {
        int x = at.x + dx, y = at.y;
        if (x < 0 || y < 0 || x >= win.m_nPanelWidth || y >= win.m_nPanelHeight) continue;
        int o = owner[size_t(y) * win.m_nPanelWidth + x];
        if (o != 0 && o != int(i) + 1) {
          ADD_FAILURE() << where(inks[i].part, at) << " touching \"" << inks[o - 1].part->m_szLabel << "\"";
          reported = true;
        }
      }
  }
}

// A text as its part lays it out: the rectangle that sizes it, the face it must stand on, and how.
struct tagLaidText {
  std::string text;
  tagRECT rect, face;
  int centred, style;
};

// The pixels of the block around a part's face, as drawn by draw over the panel drawn without captions.
std::vector<uint32_t> blockAround(CDIB* back, CDIB& bare, const tagRECT& block,
                                  const std::function<void()>& draw) {
  back->bitBlt(0, 0, back->m_nWidth, back->m_nHeight, &bare, 0, 0);
  draw();
  back->m_ctx->flush();
  std::vector<uint32_t> pixels;
  for (int y = block.top; y < block.bottom; ++y)
    for (int x = block.left; x < block.right; ++x) pixels.push_back(back->getPixel(x, y));
  return pixels;
}

// Each button's caption, label and read-out text at each zoom: a text whose box and ink, drawn as its size
// gives, lie on its face is drawn exactly so, pixel for pixel; any other is drawn at a size at which its
// laid-out width fits the face, its ink lies on the face and spans the whole text (nothing is cut).
TEST_P(Captions, EveryTextIsDrawnWholeOnItsFaceAndAsBeforeWhereItFits) {
  const int zoom = GetParam();
  setIniInt("coordinatesscale", zoom);
  win.constructPanel(view.get());
  win.m_collection.drawAll();
  CDIB* back = win.m_collection.m_pBackDIB;
  CDIB bare;
  bare.create(back->m_nWidth, back->m_nHeight);
  bare.bitBlt(0, 0, back->m_nWidth, back->m_nHeight, back, 0, 0);
  std::string fitted;
  int checked = 0;
  for (CGuiParts* p : win.m_collection.m_parts) {
    const tagRECT r = p->m_rect;
    std::vector<tagLaidText> texts;
    const bool button = dynamic_cast<CPushButton*>(p) || dynamic_cast<CToggleButton*>(p);
    auto* lcd = dynamic_cast<CLCD*>(p);
    if (button && p->width() > 0 && p->m_szLabel[0]) {
      const int top = r.top + 2;
      texts.push_back({p->m_szLabel,
                       {r.left + 2, top, r.right - 2, r.bottom - (r.bottom - top > 15 ? 4 : 1)},
                       {r.left + 2, r.top + 2, r.right - 2, r.bottom - 2},
                       1,
                       1});
    } else if (lcd && p->width() > 2) {
      // A read-out draws into a bitmap of its own size, from (1, 1).
      const tagRECT rect{1, 1, p->width() - 1, p->height() - 1}, face{0, 0, p->width(), p->height()};
      if (lcd->m_nDisplayMode == CLCD::kShowText) texts.push_back({p->m_szLabel, rect, face, 0, 0});
      if (lcd->m_nDisplayMode == CLCD::kShowTextList)
        for (int k = 0; k < lcd->m_nCount; ++k) texts.push_back({lcd->entryText(k), rect, face, 0, 0});
      if (lcd->m_nDisplayMode == CLCD::kShowNumber)
        for (int v = lcd->m_nMin; v <= lcd->m_nMax; ++v) {
          char number[32];
          snprintf(number, sizeof number, lcd->m_szFormat, v);
          texts.push_back({number, rect, face, 0, 0});
        }
    } else if (dynamic_cast<CLabel*>(p) && !lcd && p->m_szLabel[0]) {
      texts.push_back(
          {p->m_szLabel, {r.left, r.top + 1, r.right, r.bottom}, r, 0, static_cast<CLabel*>(p)->m_nStyle});
    }
    for (const tagLaidText& t : texts) {
      SCOPED_TRACE(testing::Message() << "\"" << t.text << "\" (id " << p->m_nID << ")");
      ++checked;
      const float own = float(0.9 * 2 * (t.rect.bottom - t.rect.top));
      const tagLetterFit fit = FitLetter(&t.rect, &t.face, t.text.c_str(), t.centred, t.style);
      const int faceWidth = t.face.right - t.face.left;
      // The text box's width in the target: the supersampled advance cut to an integer and made even.
      auto boxWidth = [&](double size) {
        const int w2 = int(vx::TextLine(t.text.c_str(), "Lucida Grande", size, {}).width());
        return (w2 + (w2 & 1)) / 2;
      };
      EXPECT_LE(boxWidth(fit.size), faceWidth);
      if (lcd) {
        // Drawn into the read-out's own bitmap: the ink at the size used lies inside it.
        const vx::TextLine::Ink ink = vx::TextLine(t.text.c_str(), "Lucida Grande", fit.size, {}).ink();
        EXPECT_LE(1 + ink.right / 2, faceWidth);
        if (fit.size != own || fit.shift != 0) fitted += " \"" + t.text + "\"";
        continue;
      }
      // The caption as drawn, and as the plain renderer draws it without any regard for the face.
      const int h = p->height();
      const tagRECT block{std::max(0, int(r.left) - 2 * h), std::max(0, int(r.top) - h),
                          std::min(back->m_nWidth, int(r.right) + 2 * h),
                          std::min(back->m_nHeight, int(r.bottom) + h)};
      const std::string caption = p->m_szLabel;
      auto drawPart = [&](const char* text) {
        snprintf(p->m_szLabel, sizeof p->m_szLabel, "%s", text);
        if (auto* toggle = dynamic_cast<CToggleButton*>(p)) toggle->m_bLastDrawn = !toggle->m_bOn;
        p->drawMe(back->m_ctx, back, 1);
      };
      const auto bareBlock = blockAround(back, bare, block, [&] { drawPart(""); });
      const auto drawn = blockAround(back, bare, block, [&] { drawPart(caption.c_str()); });
      const auto plain = blockAround(back, bare, block, [&] {
        drawPart("");
        snprintf(p->m_szLabel, sizeof p->m_szLabel, "%s", caption.c_str());
        DrawLetter(back->m_ctx, &t.rect, p->m_szLabel, button ? p->m_colFace : p->m_colBack, p->m_colText,
                   t.centred, button, t.style);
      });
      auto inkOf = [&](const std::vector<uint32_t>& pixels) {
        tagRECT ink{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
        bool outside = false;
        for (int y = block.top; y < block.bottom; ++y)
          for (int x = block.left; x < block.right; ++x) {
            const size_t at = size_t(y - block.top) * (block.right - block.left) + (x - block.left);
            if (pixels[at] == bareBlock[at]) continue;
            ink = {std::min(int(ink.left), x), std::min(int(ink.top), y), std::max(int(ink.right), x + 1),
                   std::max(int(ink.bottom), y + 1)};
            outside = outside || !inside({x, y}, t.face);
          }
        return std::make_pair(ink, outside);
      };
      const auto [plainInk, plainOutside] = inkOf(plain);
      const auto [drawnInk, drawnOutside] = inkOf(drawn);
      EXPECT_FALSE(drawnOutside);
      if (!plainOutside && boxWidth(own) <= faceWidth) {
        EXPECT_EQ(fit.size, own);
        EXPECT_EQ(fit.shift, 0);
        EXPECT_TRUE(drawn == plain) << "a text that fits is drawn otherwise than before";
        continue;
      }
      // Whole: the ink spans the glyphs' own extent at the size used.
      const vx::TextLine::Ink ink = vx::TextLine(t.text.c_str(), "Lucida Grande", fit.size, {})
                                        .ink(t.style & 2 ? SYNTHETIC_ITALIC_SKEW : 0);
      EXPECT_GE(drawnInk.right - drawnInk.left, (ink.right - ink.left) / 2 - 1);
      EXPECT_GE(drawnInk.bottom - drawnInk.top, (ink.top - ink.bottom) / 2 - 1);
      EXPECT_LE(fit.size, own);
      fitted += " \"" + t.text + "\" " + std::to_string(int(100 * fit.size / own + 0.5)) + "%";
    }
  }
  EXPECT_GT(checked, 100);
  std::cout << zoom << " %:" << (fitted.empty() ? " none" : fitted) << "\n";
}

// One test a zoom, so that they run side by side.
INSTANTIATE_TEST_SUITE_P(Zooms, Captions, testing::ValuesIn(kZooms),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

}  // namespace
