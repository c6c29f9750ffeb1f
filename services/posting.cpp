// Window-message posting: a message is boxed as an MSMessageParam and handed to the main thread, which
// gives it to the window handle's recieveEvent(). The pending delivery keeps the view and the box alive;
// a handle whose object does not answer messages gets nothing.
#include "platform/foundation/mainthread.h"
#include "services/winemu_au.h"

namespace {

void deliverMessage(vx::Object* target, vx::Object* box) {
  if (auto* receiver = dynamic_cast<IMessageReceiver*>(target))
    receiver->recieveEvent(static_cast<MSMessageParam*>(box));
}

void performMessage(HWND hwnd, unsigned message, WPARAM wparam, LPARAM lparam, bool wait) {
  if (!hwnd) return;
  vx::Ref<MSMessageParam> box = vx::adopt(new MSMessageParam(message, wparam, lparam));
  vx::performOnMainThread(hwnd, &deliverMessage, box.get(), wait);
}

}  // namespace

void PostEventMac(HWND hwnd, unsigned message, WPARAM wparam, LPARAM lparam) {
  performMessage(hwnd, message, wparam, lparam, false);
}

void SendEvent(HWND hwnd, unsigned message, WPARAM wparam, LPARAM lparam) {
  performMessage(hwnd, message, wparam, lparam, true);
}

BOOL PostMessage(HWND hwnd, int message, WPARAM wparam, LPARAM lparam) {
  PostEventMac(hwnd, message, wparam, lparam);
  return 1;
}

BOOL PostMessageControl(HWND hwnd, int message, WPARAM wparam, LPARAM lparam) {
  PostEventMac(hwnd, message, wparam, lparam);
  return 1;
}

BOOL SendMessage(HWND hwnd, int message, WPARAM wparam, LPARAM lparam) {
  SendEvent(hwnd, message, wparam, lparam);
  return 1;
}

BOOL SendMessageControl(HWND hwnd, int message, WPARAM wparam, LPARAM lparam) {
  SendEvent(hwnd, message, wparam, lparam);
  return 1;
}
