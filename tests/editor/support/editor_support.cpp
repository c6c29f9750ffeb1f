// Shared pieces of the editor tests (see editor_support.h).
#include "tests/editor/support/editor_support.h"

#include "editor/CLCDSubWin.h"
#include "editor/CVolSubWin.h"
#include "tests/platform/support/pump.h"
#include "windowing/wincapture.h"

namespace edtest {

// Returns the widget reports in order of arrival and empties the whole log, so other messages are
// dropped too.
std::vector<Sent> takeGuiParts(std::vector<Sent>& log) {
  std::vector<Sent> out;
  for (const Sent& s : log)
    if (s.message == int(WM_USER_GUIPARTS)) out.push_back(s);
  log.clear();
  return out;
}

void PanelTest::SetUp() {
  view = vx::adopt(new Receiver);
  panel.init(view.get(), 466, 340, 0x505050, 100, nullptr);
}

void PanelTest::TearDown() {
  panel.changeWindowHandle(nullptr);
  // Ends a capture left by an unfinished drag.
  ReleaseCapture();
}

std::vector<Sent> PanelTest::takeWithPosted() {
  // Posted reports reach the log only when pumped.
  vxtest::pumpPending();
  return view->take();
}

}  // namespace edtest
