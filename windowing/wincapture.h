// The mouse capture, and the observer that tells the panel to close its popups.
//
// The capture is the program's own record of the one view (window handle) that receives the mouse
// events of a drag; it grabs nothing from the platform. Taking or ending it first tells the previous
// holder with WM_CAPTURECHANGED, sent (the holder is still set while it handles the message). A holder
// that leaves its window or is destroyed, by whatever path, drops the capture without a message.
//
// VexanoMouseCapture watches the window that shows its target when it is made, and posts
// WM_APP_CLOSE_POPUP to the target when that window moves, is minimised, closes or loses the keyboard
// focus. Main thread only.
#pragma once

#include "platform/appkit/window.h"
#include "windowing/windef.h"

int SetCapture(HWND hwnd);
void SetCaptureControl(HWND hwnd);
void ReleaseCapture();
void ReleaseCaptureControl();
// Writes 0 through flag when it is given; returns the holder (null when none).
HWND GetCapture(int* flag);
// Ends the capture without telling the holder, when hwnd is the holder.
void DropCaptureOf(HWND hwnd);

class VexanoMouseCapture : public vx::Object, private vx::WindowObserver {
 public:
  explicit VexanoMouseCapture(HWND target);

 protected:
  ~VexanoMouseCapture() override;

 private:
  void closePopups();
  void windowWillMove(vx::Window*) override { closePopups(); }
  void windowWillMiniaturize(vx::Window*) override { closePopups(); }
  void windowWillClose(vx::Window*) override { closePopups(); }
  void windowDidResignKey(vx::Window*) override { closePopups(); }

  HWND m_hTarget;
  vx::Ref<vx::Window> m_pWatched;  // the window it registered with, which is the one it leaves
};

VexanoMouseCapture* initCapture(HWND hwnd);
void exitCapture(VexanoMouseCapture* capture);
