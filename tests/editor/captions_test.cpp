// Every caption of the synth panel as drawn in the shipped fonts at 100, 150 and 250 %: the ink of a
// button's caption stays on the button's face and a label's inside its box, and the captions that run on
// beside knobs, LEDs and spins cross no other control or line and do not run into each other. Each caption's
// ink is what its part draws over the panel drawn without captions, so it is measured in pixels, not
// computed.
#include <gtest/gtest.h>

#include <algorithm>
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

namespace {

struct tagInk {
  CGuiParts* part;
  std::vector<tagPOINT> pixels;
};

class Captions : public testing::Test {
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

TEST_F(Captions, NoCaptionInksOutsideItsControlAtAnyZoom) {
  for (int zoom : {100, 150, 250}) {
    SCOPED_TRACE(zoom);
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
}

}  // namespace
