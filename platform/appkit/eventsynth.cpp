// Pointer and key events made here and handed to gtk_main_do_event, with GDK's pointer device, so that
// gestures and signal handlers see them as they see the server's.
#include "platform/appkit/eventsynth.h"

#include <cmath>

#include <gdk/gdkx.h>

#include "platform/appkit/gtk_private.h"

namespace vx::synth {

namespace {

// Makes pointer and key events and runs them through GTK's own handling before returning, and
// reads back what the display server holds. The pointer calls all end in dispatch, which finds the
// GDK window under the point, as a server would. A press stores its window in g_pGrabbed; later
// moves and releases go there wherever the pointer is, until a release drops it. Each press
// therefore needs its release, even when the press has closed the window.
GdkWindow* g_pGrabbed = nullptr;  // the press's window until the release

GdkDevice* pointer() { return gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())); }

// The deepest shown window under (x, y), given relative to w; the point comes back relative to it.
GdkWindow* deepestAt(GdkWindow* w, int* x, int* y) {
  for (GList* c = gdk_window_peek_children(w); c; c = c->next) {
    GdkWindow* child = GDK_WINDOW(c->data);
    if (!gdk_window_is_visible(child)) continue;
    int cx, cy;
    gdk_window_get_position(child, &cx, &cy);
    // A child at (10, 20) turns the point (15, 30) into (5, 10). The far edges are outside: in a
    // child 100 wide, x runs from 0 to 99.
    int lx = *x - cx, ly = *y - cy;
    if (lx >= 0 && ly >= 0 && lx < gdk_window_get_width(child) && ly < gdk_window_get_height(child)) {
      *x = lx;
      *y = ly;
      return deepestAt(child, x, y);
    }
  }
  return w;
}

guint buttonMask(MouseButton b) { return b == MouseButton::Left ? GDK_BUTTON1_MASK : GDK_BUTTON3_MASK; }

guint gdkModifiers(unsigned flags) {
  guint state = 0;
  if (flags & kModifierShift) state |= GDK_SHIFT_MASK;
  if (flags & kModifierControl) state |= GDK_CONTROL_MASK;
  if (flags & kModifierOption) state |= GDK_MOD1_MASK;
  // On X11 the Super key commonly sits on Mod4, and handlers may test either bit, so both are set.
  if (flags & kModifierCommand) state |= GDK_SUPER_MASK | GDK_MOD4_MASK;
  return state;
}

// (tx, ty): top-left coordinates in the toplevel's GDK window.
void dispatch(GtkWidget* toplevel, int tx, int ty, MouseAction action, MouseButton button, unsigned modifiers,
              bool held) {
  layoutNow(toplevel);
  GdkWindow* top = gtk_widget_get_window(toplevel);
  if (!top) return;
  int x = tx, y = ty;
  GdkWindow* target = deepestAt(top, &x, &y);
  if (g_pGrabbed) {  // the press's window keeps the pointer; translate the point into it
    // Goes through root coordinates, since the two windows may share no parent. If the point is at
    // root x 130 and the grabbed window starts at 120, x becomes 10; a drag past its left edge
    // gives a negative x.
    int ox, oy, gx, gy;
    gdk_window_get_root_coords(top, tx, ty, &ox, &oy);
    gdk_window_get_root_coords(g_pGrabbed, 0, 0, &gx, &gy);
    target = g_pGrabbed;
    x = ox - gx;
    y = oy - gy;
  }
  int rootX, rootY;
  gdk_window_get_root_coords(target, x, y, &rootX, &rootY);
  guint state = gdkModifiers(modifiers);
  // Generic because motion and button events are different structs with the same field names. The
  // event needs its own reference to the window, which gdk_event_free gives back.
  auto aim = [&](auto& e) {
    e.window = GDK_WINDOW(g_object_ref(target));
    e.time = GDK_CURRENT_TIME;
    e.x = x;
    e.y = y;
    e.x_root = rootX;
    e.y_root = rootY;
  };
  GdkEvent* event;
  if (action == MouseAction::Move) {
    event = gdk_event_new(GDK_MOTION_NOTIFY);
    aim(event->motion);
    event->motion.state = state | (held ? buttonMask(button) : 0);
  } else {
    bool press = action == MouseAction::Press;
    event = gdk_event_new(press ? GDK_BUTTON_PRESS : GDK_BUTTON_RELEASE);
    aim(event->button);
    event->button.button = button == MouseButton::Left ? 1 : 3;
    event->button.state = state | (press ? 0 : buttonMask(button));  // the server reports the state before
    // Set before the event is delivered, because a press handler may run a nested loop in which
    // further moves arrive. The reference keeps the pointer valid even if the handler destroys the
    // window.
    if (press) g_pGrabbed = GDK_WINDOW(g_object_ref(target));
  }
  gdk_event_set_device(event, pointer());
  gdk_event_set_source_device(event, pointer());
  gtk_main_do_event(event);
  gdk_event_free(event);
  // Dropped only after delivery, so the release itself still reaches the window that got the
  // press.
  if (action == MouseAction::Release && g_pGrabbed) {
    g_object_unref(g_pGrabbed);
    g_pGrabbed = nullptr;
  }
}

}  // namespace

// Points are rounded down, not cut toward zero: x = -0.5 is pixel -1, outside the window, where a
// cast would make it pixel 0. A closed window gets no event.
void mouse(Window* window, MouseAction action, const Point& point, MouseButton button, unsigned modifiers,
           bool held) {
  if (!window || window->isClosed()) {
    if (action == MouseAction::Release && g_pGrabbed) {  // the press closed its window: the grab ends
      g_object_unref(g_pGrabbed);
      g_pGrabbed = nullptr;
    }
    return;
  }
  // The pixel that holds the point.
  int tx = int(std::floor(point.x)), ty = int(std::floor(flipY(point.y, 0, window->frame().height)));
  dispatch(window->widget(), tx, ty, action, button, modifiers, held);
}

// The press may close the window, and the release then only ends the grab. The caller has to keep
// the Window object alive across both calls, since the second one looks at it again.
void click(Window* window, const Point& point, MouseButton button, unsigned modifiers) {
  mouse(window, MouseAction::Press, point, button, modifiers);
  mouse(window, MouseAction::Release, point, button, modifiers);
}

// Takes a GDK key name such as "Return" or "Escape" and sends its press and release to the
// toplevel, from where GTK finds the focused widget. The events carry no modifiers.
void key(Window* window, const char* name) {
  GdkWindow* target = window && !window->isClosed() ? gtk_widget_get_window(window->widget()) : nullptr;
  if (!target) return;
  GdkDisplay* display = gdk_display_get_default();
  GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
  const guint keyval = gdk_keyval_from_name(name);
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  // Several keys can produce one symbol; the first one found supplies the hardware code, or 0 when
  // the keymap has none. The array is freed at the end.
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count);
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(target));
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    event->key.hardware_keycode = count > 0 ? guint16(keys[0].keycode) : 0;
    gdk_event_set_device(event, keyboard);
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  g_free(keys);
}

// Clicks the middle of the control: for one of 100 by 30 that is its point (50, 15), moved into
// the toplevel's coordinates. The event goes to whatever window lies there.
void clickControl(View* control) {
  GtkWidget* w = control->widget();
  GtkWidget* toplevel = gtk_widget_get_toplevel(w);
  // For a widget outside any window, GTK returns its topmost ancestor, which is not a toplevel and
  // cannot take events.
  if (!gtk_widget_is_toplevel(toplevel)) return;
  layoutNow(toplevel);
  int tx, ty;
  if (!gtk_widget_translate_coordinates(w, toplevel, gtk_widget_get_allocated_width(w) / 2,
                                        gtk_widget_get_allocated_height(w) / 2, &tx, &ty))
    return;
  dispatch(toplevel, tx, ty, MouseAction::Press, MouseButton::Left, 0, false);
  dispatch(toplevel, tx, ty, MouseAction::Release, MouseButton::Left, 0, false);
}

Point pointerLocation() {
  int x = 0, y = 0;
  gdk_device_get_position(pointer(), nullptr, &x, &y);
  return rootToScreen(x, y, 0);
}

// An alert that blocks its caller can only be answered from inside its nested loop, for example by
// a posted message. When no message dialog is showing it returns false and leaves both strings
// alone.
bool answerAlert(std::string* caption, std::string* text) {
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* alert = nullptr;
  for (GList* w = windows; w && !alert; w = w->next)
    if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) alert = GTK_WIDGET(w->data);
  g_list_free(windows);
  if (!alert) return false;
  gchar* bold = nullptr;
  gchar* below = nullptr;
  // Both strings are copies, read before the response lets the alert's caller go on and destroy
  // it.
  g_object_get(alert, "text", &bold, "secondary-text", &below, nullptr);
  *caption = bold ? bold : "";
  *text = below ? below : "";
  g_free(bold);
  g_free(below);
  gtk_dialog_response(GTK_DIALOG(alert), GTK_RESPONSE_OK);
  return true;
}

// Moves the GDK window directly instead of asking the Window object to move itself.
void moveByWindowManager(Window* window, const Point& origin) {
  if (!window || window->isClosed()) return;
  Point root = screenToRoot(origin, window->frame().height);
  gdk_window_move(gtk_widget_get_window(window->widget()), int(root.x), int(root.y));
}

// Asks the X server instead of using the sizes GDK remembers. A window that has no GDK window yet
// gives an empty rectangle.
Rect frameOnServer(Window* window) {
  GdkWindow* gdkWindow = gtk_widget_get_window(window->widget());
  if (!gdkWindow) return {0, 0, 0, 0};
  ::Window root, child;
  int x, y, rootX, rootY;
  unsigned width, height, border, depth;
  Display* display = gdk_x11_display_get_xdisplay(gdk_window_get_display(gdkWindow));
  XGetGeometry(display, gdk_x11_window_get_xid(gdkWindow), &root, &x, &y, &width, &height, &border, &depth);
  // XGetGeometry reports a position relative to the parent, which may be the window manager's
  // frame, so the window's own corner (0, 0) is translated to the root instead.
  XTranslateCoordinates(display, gdk_x11_window_get_xid(gdkWindow), root, 0, 0, &rootX, &rootY, &child);
  Point origin = rootToScreen(rootX, rootY, height);
  return {origin.x, origin.y, double(width), double(height)};
}

// Waits until the server has handled all requests sent so far. Events it sent back still need the
// main loop to be delivered.
void syncWithServer() { gdk_display_sync(gdk_display_get_default()); }

}  // namespace vx::synth
