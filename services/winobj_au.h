// Window handles and boxed window messages.
//
// A window handle names a reference-counted platform object (a view) that answers recieveEvent():
// posting a message boxes it as an MSMessageParam and asks the main thread to hand the box to the
// handle's recieveEvent(). The pending delivery holds a reference to the target and to the box. A
// coalesced notice is boxed on the main thread instead, when it is delivered.
#pragma once

#include <cstdint>

#include "platform/foundation/object.h"

class MSMessageParam : public vx::Object {
 public:
  MSMessageParam(uint32_t message, uint64_t wparam, uint64_t lparam)
      : m_message(message), m_wparam(wparam), m_lparam(lparam) {}

  uint32_t message() const { return m_message; }
  uint64_t wparam() const { return m_wparam; }
  uint64_t lparam() const { return m_lparam; }

 private:
  uint32_t m_message;
  uint64_t m_wparam;
  uint64_t m_lparam;
};

// What a window handle's object answers. Views of the window system and the editor's host view
// implement it next to their vx::Object base.
class IMessageReceiver {
 public:
  virtual void recieveEvent(MSMessageParam* message) = 0;

 protected:
  ~IMessageReceiver() = default;
};

typedef vx::Object* HWND;

// The system's own messages between the engine, the component and the editor.
enum : unsigned {
  WM_USER_GUIPARTS = 1801,
  WM_USER_SOUNDPARAM_CHANGED = 1824,
  WM_USER_PROGRAM_CHANGED = 1825,
  WM_USER_PROGRAM_TO_HOST = 1826,
  WM_USER_REDRAW_STATUS = 1827,
  WM_APP_LOCATE_ITEM = 32769,
  WM_APP_CLOSE_POPUP = 32770,
  WM_APP_PARAMS_DIRTY = 32771,
};
