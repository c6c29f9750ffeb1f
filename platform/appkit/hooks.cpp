// The window system's side of the platform hooks (platform/foundation/windowsystem.h): alerts over
// GtkMessageDialog, the modifier keys from the pointer device's state and pointer warps. Installed when
// this library is loaded.
//
// GTK runs on the main thread only. An alert asked for on another thread is queued for the main thread
// and the asking thread goes on at once (it counts as OK): the audio thread must never wait for a person.
// Key state and pointer moves from another thread wait for the main thread, which answers at once.
#include <cstdio>
#include <functional>
#include <string>

#include "platform/appkit/appkit.h"
#include "platform/appkit/gtk_private.h"
#include "platform/foundation/mainthread.h"
#include "platform/foundation/windowsystem.h"

namespace vx {

namespace {

int showAlert(const char* caption, const char* text) {
  if (!appKitAvailable()) {
    fprintf(stderr, "%s\n%s\n", caption, text);
    return 0;
  }
  // Text from outside (file names, patch names) is shown as it stands: plain text, invalid bytes replaced.
  gchar* bold = g_utf8_make_valid(caption, -1);
  gchar* below = g_utf8_make_valid(text, -1);
  GtkWidget* alert = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s", bold);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(alert), "%s", below);
  gtk_window_set_position(GTK_WINDOW(alert), GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(GTK_WINDOW(alert), TRUE);
  int response = runGtkDialog(GTK_DIALOG(alert), GTK_RESPONSE_DELETE_EVENT);
  gtk_widget_destroy(alert);
  g_free(bold);
  g_free(below);
  return response == GTK_RESPONSE_OK ? 0 : 1;
}

class AlertRequest : public Object {
 public:
  AlertRequest(const char* caption, const char* text) : m_caption(caption), m_text(text) {}
  static void show(Object*, Object* request) {
    auto* r = static_cast<AlertRequest*>(request);
    showAlert(r->m_caption.c_str(), r->m_text.c_str());
  }

 private:
  std::string m_caption;
  std::string m_text;
};

int alertHook(const char* caption, const char* text) {
  if (isMainThread()) return showAlert(caption, text);
  Ref<AlertRequest> request = adopt(new AlertRequest(caption, text));
  performOnMainThread(nullptr, &AlertRequest::show, request.get(), false);
  return 0;
}

bool keyDownNow(ModifierKey key) {
  if (!appKitAvailable()) return false;
  GdkDisplay* display = gdk_display_get_default();
  GdkModifierType state = GdkModifierType(0);
  gdk_device_get_state(gdk_seat_get_pointer(gdk_display_get_default_seat(display)),
                       gdk_screen_get_root_window(gdk_display_get_default_screen(display)), nullptr, &state);
  gdk_keymap_add_virtual_modifiers(gdk_keymap_get_for_display(display), &state);
  switch (key) {
    case ModifierKey::Shift: return state & GDK_SHIFT_MASK;
    case ModifierKey::Control: return state & GDK_CONTROL_MASK;
    case ModifierKey::Command: return state & GDK_SUPER_MASK;
    case ModifierKey::Option: return state & GDK_MOD1_MASK;
  }
  return false;
}

int warpNow(int x, int y) {
  if (!appKitAvailable()) return kNoWindowSystem;
  GdkDisplay* display = gdk_display_get_default();
  GdkRectangle main = mainMonitorArea();
  gdk_device_warp(gdk_seat_get_pointer(gdk_display_get_default_seat(display)), gdk_display_get_default_screen(display),
                  main.x + x, main.y + y);
  gdk_display_flush(display);
  return 0;
}

// A call that another thread hands to the main thread and waits for.
class MainThreadCall : public Object {
 public:
  explicit MainThreadCall(std::function<int()> call) : m_call(std::move(call)) {}
  static void run(Object*, Object* call) {
    auto* c = static_cast<MainThreadCall*>(call);
    c->m_nResult = c->m_call();
  }
  int result() const { return m_nResult; }

 private:
  std::function<int()> m_call;
  int m_nResult = 0;
};

int onMainThread(std::function<int()> call) {
  if (isMainThread()) return call();
  Ref<MainThreadCall> c = adopt(new MainThreadCall(std::move(call)));
  performOnMainThread(nullptr, &MainThreadCall::run, c.get(), true);
  return c->result();
}

bool modifierKeyHook(ModifierKey key) {
  return onMainThread([key] { return keyDownNow(key) ? 1 : 0; }) != 0;
}

int pointerMoveHook(int x, int y) {
  return onMainThread([x, y] { return warpNow(x, y); });
}

const bool g_bInstalled = [] {
  setAlertHandler(&alertHook);
  setModifierKeyHandler(&modifierKeyHook);
  setPointerMoveHandler(&pointerMoveHook);
  return true;
}();

}  // namespace

}  // namespace vx
