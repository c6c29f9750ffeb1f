// Window-message posting: a message is boxed as an MSMessageParam and handed to the main thread, which
// gives it to the window handle's recieveEvent(). The pending delivery keeps the view and the box alive;
// a handle whose object does not answer messages gets nothing. Value-less notices may instead take the
// coalesced path, which boxes them on the main thread, so the poster neither allocates nor locks.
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

template <unsigned kMessage>
void deliverNotice(vx::Object* target, vx::Object*) {
  vx::Ref<MSMessageParam> box = vx::adopt(new MSMessageParam(kMessage, 0, 0));
  deliverMessage(target, box.get());
}

// The notices that may be coalesced: each says "look again" and carries no values, so one delivery
// after the last post tells all that the posts did. One selector per message keeps one slot per kind.
struct tagNoticeKind {
  unsigned m_message;
  vx::MainThreadSelector m_pDeliver;
};
constexpr tagNoticeKind kNoticeKinds[] = {
    {WM_USER_REDRAW_STATUS, &deliverNotice<WM_USER_REDRAW_STATUS>},
    {WM_APP_PARAMS_DIRTY, &deliverNotice<WM_APP_PARAMS_DIRTY>},
};

}  // namespace

BOOL PostMessageCoalesced(HWND hwnd, int message) {
  if (!hwnd) return 1;
  for (const tagNoticeKind& kind : kNoticeKinds) {
    if (kind.m_message == static_cast<unsigned>(message) &&
        vx::performCoalescedOnMainThread(hwnd, kind.m_pDeliver))
      return 1;
  }
  PostEventMac(hwnd, message, 0, 0);
  return 1;
}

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
