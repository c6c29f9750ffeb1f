// A real panel view for the editor's display tests: a view in a window that owns a widget collection,
// paints it, turns its mouse and wheel events into the panel's mouse messages, and records the messages
// the widgets send it. Plus a grab of what the X server shows.
#pragma once

#include <string>
#include <vector>

#include "editor/CGUICollection.h"
#include "platform/appkit/view.h"
#include "platform/appkit/window.h"
#include "tests/editor/support/editor_support.h"

namespace edtest {

class PanelView : public vx::View, public IMessageReceiver {
 public:
  PanelView(int w, int h) : vx::View({0, 0, double(w), double(h)}) {}

  void recieveEvent(MSMessageParam* m) override {
    log.push_back({int(m->message()), int(m->wparam()), int64_t(m->lparam())});
  }
  void drawRect(vx::GraphicsContext& ctx, const vx::Rect& dirty) override;
  void mouseDown(const vx::MouseEvent& e) override { panel.processMouseMessage(WM_LBUTTONDOWN, lParam(e)); }
  void mouseUp(const vx::MouseEvent& e) override { panel.processMouseMessage(WM_LBUTTONUP, lParam(e)); }
  void mouseDragged(const vx::MouseEvent& e) override { panel.processMouseMessage(WM_MOUSEMOVE, lParam(e)); }
  void mouseMoved(const vx::MouseEvent& e) override { panel.processMouseMessage(WM_MOUSEMOVE, lParam(e)); }
  void scrollWheel(const vx::MouseEvent&, double deltaY) override;

  // The WM_USER_GUIPARTS messages so far, forgotten once taken.
  std::vector<Sent> take() { return takeGuiParts(log); }

  CGUICollection panel;
  std::vector<Sent> log;
  int paints = 0;

 private:
  LPARAM lParam(const vx::MouseEvent& e) const;
};

// The two ways a host lets an editor go: it closes the editor's window, or it takes the view out of a
// window that stays.
struct EditorEnding {
  const char* how;
  bool closeWindow;
};
inline constexpr EditorEnding kEditorEndings[] = {{"window closed", true}, {"view removed", false}};

inline void endEditor(const EditorEnding& ending, vx::Window* window, vx::View* view) {
  if (ending.closeWindow)
    window->close();
  else
    view->removeFromSuperview();
}

// Waits (up to a second) until the window has painted one frame; false when it did not.
bool nextFrame(vx::Window* window);

// A w x h picture of the screen, 0xAABBGGRR words from the top row down.
struct Shot {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x] | 0xFF000000u; }
  bool writePNG(const std::string& path) const;
};

// What the X server shows of the view now.
Shot grabView(vx::View* view);

}  // namespace edtest
