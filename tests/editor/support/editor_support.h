// Shared pieces of the editor tests: a window handle that records the messages it gets, and a panel
// collection on a real back buffer driven by mouse messages, with no display needed.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "editor/CGUICollection.h"
#include "services/winemu_au.h"
#include "windowing/windef.h"

namespace edtest {

struct Sent {
  int message;
  int id;
  int64_t value;
  bool operator==(const Sent&) const = default;
};

// The WM_USER_GUIPARTS messages of a log, which is emptied.
std::vector<Sent> takeGuiParts(std::vector<Sent>& log);

// A window handle recording every message delivered to it.
class Receiver : public vx::Object, public IMessageReceiver {
 public:
  void recieveEvent(MSMessageParam* m) override {
    log.push_back({int(m->message()), int(m->wparam()), int64_t(m->lparam())});
  }
  // The WM_USER_GUIPARTS messages as (id, value) pairs, and forgets them.
  std::vector<Sent> take() { return takeGuiParts(log); }
  std::vector<Sent> log;
};

// A 466 x 340 panel at 100 % on a recording handle.
class PanelTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  template <class T>
  T* add(T* part) {
    panel.add(part);
    return part;
  }
  int press(int x, int y) { return panel.processMouseMessage(WM_LBUTTONDOWN, MakePointLParam(x, y)); }
  int release(int x, int y) { return panel.processMouseMessage(WM_LBUTTONUP, MakePointLParam(x, y)); }
  int move(int x, int y) { return panel.processMouseMessage(WM_MOUSEMOVE, MakePointLParam(x, y)); }
  int rightPress(int x, int y) { return panel.processMouseMessage(WM_RBUTTONDOWN, MakePointLParam(x, y)); }
  // Runs the main loop until the posted messages have arrived.
  std::vector<Sent> takeWithPosted();

  vx::Ref<Receiver> view;
  CGUICollection panel;
};

// Colour channels of a 0xAABBGGRR pixel.
inline int red(uint32_t p) {
  return p & 0xFF;
}
inline int green(uint32_t p) {
  return (p >> 8) & 0xFF;
}
inline int blue(uint32_t p) {
  return (p >> 16) & 0xFF;
}

}  // namespace edtest
