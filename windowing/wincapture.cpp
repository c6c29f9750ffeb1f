// The capture holder and the popup-closing observer. Fed by the widgets and the sound browser (which take
// the capture for drags), by view teardown (which drops it) and by the panel's window notifications.
#include "windowing/wincapture.h"

namespace {

HWND g_hCapture = nullptr;

void dropOnDetach(vx::View* view) { DropCaptureOf(view); }

}  // namespace

void DropCaptureOf(HWND hwnd) {
  if (hwnd && hwnd == g_hCapture) g_hCapture = nullptr;
}

int SetCapture(HWND hwnd) {
  // Views report their teardown from the first capture on; before it there is nothing to drop.
  static const bool s_bWatching = (vx::View::setDetachHandler(&dropOnDetach), true);
  (void)s_bWatching;
  ReleaseCapture();
  g_hCapture = hwnd;
  return 0;
}

void SetCaptureControl(HWND hwnd) { SetCapture(hwnd); }

void ReleaseCapture() {
  if (!g_hCapture) return;
  SendEvent(g_hCapture, WM_CAPTURECHANGED, 0, 0);
  g_hCapture = nullptr;
}

void ReleaseCaptureControl() { ReleaseCapture(); }

HWND GetCapture(int* flag) {
  if (flag) *flag = 0;
  return g_hCapture;
}

VexanoMouseCapture::VexanoMouseCapture(HWND target) : m_hTarget(target) {
  auto* view = dynamic_cast<vx::View*>(target);
  if (vx::Window* window = view ? view->window() : nullptr) {
    m_pWatched = vx::Ref<vx::Window>(window);
    window->addObserver(this);
  }
}

VexanoMouseCapture::~VexanoMouseCapture() {
  if (m_pWatched) m_pWatched->removeObserver(this);
}

void VexanoMouseCapture::closePopups() { PostEventMac(m_hTarget, WM_APP_CLOSE_POPUP, 0, 0); }

VexanoMouseCapture* initCapture(HWND hwnd) { return new VexanoMouseCapture(hwnd); }

void exitCapture(VexanoMouseCapture* capture) {
  if (capture) capture->release();
}
