// Top-level windows over GtkWindow. The frame is kept here as set and as the X server last reported it
// (configure events carry the content's root position), so coordinate conversions never wait for a
// round trip.
#include "platform/appkit/window.h"

#include <algorithm>
#include <string>

#include "platform/appkit/appkit.h"
#include "platform/appkit/gtk_private.h"
#include "platform/appkit/screen.h"

namespace vx {

namespace {

// Wraps a GtkWindow and keeps its frame in our screen coordinates. Setters store the frame and
// push it to GTK, and configure events bring back what the server made of it. Activation,
// minimizing, moving and closing are passed to the observers through notify. Once closed, a window
// stays a valid object whose operations do nothing or return false, until the last reference goes.
const char* const kWindowKey = "vx-window";

// The borderless window last shown to be key, while it is open: it stands for the key window that it
// cannot be, so the keys typed into the application's windows are offered to it first.
Window* g_pKeyPopup = nullptr;

gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
  // Holds the window for the length of the call, as closing gives up the window's reference to
  // itself.
  Ref<Window> window(static_cast<Window*>(data));
  window->performClose();
  return TRUE;  // the window decides; GTK must not destroy it behind its back
}

// Another program destroyed the native window (GDK has already warned and let go of it).
gboolean onDestroyEvent(GtkWidget*, GdkEvent*, gpointer data) {
  Ref<Window> window(static_cast<Window*>(data));
  window->destroyedByWindowSystem();
  return TRUE;  // closed by now; GTK must not destroy the widget behind the window's back
}

std::string charactersOf(const GdkEventKey* event) {
  switch (event->keyval) {
    case GDK_KEY_Escape:
      return kKeyEscape;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      return kKeyReturn;
    default:
      break;
  }
  gchar utf8[8];
  const gunichar c = gdk_keyval_to_unicode(event->keyval);
  return c ? std::string(utf8, size_t(g_unichar_to_utf8(c, utf8))) : std::string();
}

gboolean onKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
  Ref<Window> window(static_cast<Window*>(data));
  return window->keyPressed({charactersOf(event), modifierFlagsFromGdk(GdkModifierType(event->state))});
}

gboolean onConfigure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  static_cast<Window*>(data)->frameChanged(event->x, event->y, event->width, event->height);
  return FALSE;
}

void onActiveChanged(GObject*, GParamSpec*, gpointer data) { static_cast<Window*>(data)->activeChanged(); }

gboolean onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  // The changed bit is also set when a window is restored, so the new state must have it too.
  if ((event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) && (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED))
    static_cast<Window*>(data)->iconified();
  return FALSE;
}

}  // namespace

// Null for a toplevel that no Window has adopted, and after its Window is gone.
Window* windowOfWidget(GtkWidget* toplevel) {
  return toplevel ? static_cast<Window*>(g_object_get_data(G_OBJECT(toplevel), kWindowKey)) : nullptr;
}

Ref<Window> Window::create(const Rect& contentRect, WindowStyle style) {
  if (!appKitAvailable()) return {};
  return Ref<Window>(new Window(contentRect, style));
}

Window::Window() = default;

Window::Window(const Rect& contentRect, WindowStyle style) {
  GtkWidget* gtkWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (style == WindowStyle::Borderless) {
    gtk_window_set_decorated(GTK_WINDOW(gtkWindow), FALSE);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(gtkWindow), TRUE);
    gtk_window_set_accept_focus(GTK_WINDOW(gtkWindow), FALSE);  // nor may a click give it the focus
    m_bCanBecomeKey = false;
  }
  // Positions name the content's corner, not that of the window manager's frame around it.
  gtk_window_set_gravity(GTK_WINDOW(gtkWindow), GDK_GRAVITY_STATIC);
  m_contentView = adopt(new View({0, 0, contentRect.width, contentRect.height}));
  adoptNativeWindow(gtkWindow);
  // Must follow adoptNativeWindow, which fills m_frame from GTK's sizes with the origin at 0.
  m_frame = contentRect;
  gtk_container_add(GTK_CONTAINER(m_pWidget), m_contentView->widget());
  gtk_window_set_default_size(GTK_WINDOW(m_pWidget), int(contentRect.width), int(contentRect.height));
  moveNative();
  m_contentView->setContentOf(this);
}

// Takes a reference of its own, so the pointer stays valid after GTK destroys the widget. An unset
// default size reads as -1, so the larger value falls back on the natural size: -1 against 300
// gives 300.
void Window::adoptNativeWindow(GtkWidget* gtkWindow) {
  m_pWidget = gtkWindow;
  g_object_ref(m_pWidget);
  g_object_set_data(G_OBJECT(m_pWidget), kWindowKey, this);
  GtkRequisition natural;
  gtk_widget_get_preferred_size(m_pWidget, nullptr, &natural);
  int width, height;
  gtk_window_get_default_size(GTK_WINDOW(m_pWidget), &width, &height);
  m_frame = {0, 0, double(std::max(width, natural.width)), double(std::max(height, natural.height))};
  connectSignals();
}

Window::~Window() {
  if (g_pKeyPopup == this) g_pKeyPopup = nullptr;
  if (m_pWidget) {
    g_signal_handlers_disconnect_by_data(m_pWidget, this);
    g_object_set_data(G_OBJECT(m_pWidget), kWindowKey, nullptr);
    if (!m_bClosed) gtk_widget_destroy(m_pWidget);
    g_object_unref(m_pWidget);
  }
}

void Window::connectSignals() {
  gtk_widget_add_events(m_pWidget, GDK_STRUCTURE_MASK | GDK_KEY_PRESS_MASK);
  g_signal_connect(m_pWidget, "delete-event", G_CALLBACK(onDelete), this);
  g_signal_connect(m_pWidget, "destroy-event", G_CALLBACK(onDestroyEvent), this);
  g_signal_connect(m_pWidget, "key-press-event", G_CALLBACK(onKeyPress), this);
  g_signal_connect(m_pWidget, "configure-event", G_CALLBACK(onConfigure), this);
  g_signal_connect(m_pWidget, "notify::is-active", G_CALLBACK(onActiveChanged), this);
  g_signal_connect(m_pWidget, "window-state-event", G_CALLBACK(onWindowState), this);
}

template <class Call>
void Window::notify(Call call) {
  // An observer may drop the last outside reference to the window or change the list. The copy
  // keeps the loop valid, and the lookup skips observers removed by an earlier call; those added
  // meanwhile wait for the next notice.
  Ref<Window> keep(this);
  std::vector<WindowObserver*> observers = m_observers;
  for (WindowObserver* o : observers)
    if (std::find(m_observers.begin(), m_observers.end(), o) != m_observers.end()) call(o);
}

void Window::moveNative() {
  Point root = screenToRoot({m_frame.x, m_frame.y}, m_frame.height);
  gtk_window_move(GTK_WINDOW(m_pWidget), int(root.x), int(root.y));
  layoutNow(m_pWidget);  // asks the server now, as a frame set is a frame had
}

void Window::setFrameOrigin(const Point& origin) {
  if (m_bClosed) return;
  m_frame.x = origin.x;
  m_frame.y = origin.y;
  moveNative();
}

// GTK accepts no size below 1, hence the clamp. The frame is stored before GTK hears of it, so a
// configure event that reports the same whole numbers back counts as neither a move nor a resize.
void Window::setFrame(const Rect& frame) {
  if (m_bClosed) return;
  m_frame = frame;
  gtk_window_resize(GTK_WINDOW(m_pWidget), std::max(1, int(frame.width)), std::max(1, int(frame.height)));
  moveNative();
  if (m_contentView) m_contentView->setFrameSize(frame.width, frame.height);
}

// Halves are cut to whole units: a window 801 wide in a visible area of 1920 starts 559 from its
// left edge, not 559.5.
void Window::center() {
  Rect visible = nearestScreenVisibleFrame(mainScreenFrame());
  setFrameOrigin({visible.x + int((visible.width - m_frame.width) / 2),
                  visible.y + int((visible.height - m_frame.height) / 2)});
}

void Window::frameChanged(int rootX, int rootY, int width, int height) {
  Point origin = rootToScreen(rootX, rootY, height);
  bool moved = origin.x != m_frame.x || origin.y != m_frame.y;
  bool resized = width != m_frame.width || height != m_frame.height;
  // Sent before m_frame is updated, so observers still read the old frame. As the origin is the
  // bottom-left corner, a window that grows downward also counts as moved: on a main monitor 1000
  // high, a top of 100 and a height going from 300 to 400 take y from 600 to 500.
  if (moved) notify([this](WindowObserver* o) { o->windowWillMove(this); });
  m_frame = {origin.x, origin.y, double(width), double(height)};
  if (resized && m_contentView) m_contentView->setFrameSize(width, height);
}

void Window::activeChanged() {
  bool active = isKeyWindow();
  // Only the change from active to inactive is news; a repeated notification with the same state
  // passes silently.
  if (m_bWasActive && !active) notify([this](WindowObserver* o) { o->windowDidResignKey(this); });
  m_bWasActive = active;
}

void Window::iconified() {
  notify([this](WindowObserver* o) { o->windowWillMiniaturize(this); });
}

bool Window::keyPressed(const KeyEvent& event) {
  if (g_pKeyPopup && g_pKeyPopup != this && g_pKeyPopup->isVisible()) {
    Ref<Window> popup(g_pKeyPopup);
    if (popup->keyDown(event)) return true;
  }
  return keyDown(event);
}

void Window::destroyedByWindowSystem() {
  performClose();
  if (!m_bClosed) close();  // the native window is gone whatever a subclass decided
}

void Window::setTitle(const std::string& title) {
  if (!m_bClosed) gtk_window_set_title(GTK_WINDOW(m_pWidget), title.c_str());
}

std::string Window::title() const {
  const char* text = m_bClosed ? nullptr : gtk_window_get_title(GTK_WINDOW(m_pWidget));
  return text ? text : "";
}

void Window::setFloating(bool floating) {
  if (!m_bClosed) gtk_window_set_keep_above(GTK_WINDOW(m_pWidget), floating);
}

void Window::setAlphaValue(double alpha) {
  m_fAlpha = alpha;
  if (!m_bClosed) gtk_widget_set_opacity(m_pWidget, alpha);
}

void Window::makeKeyAndOrderFront() {
  if (m_bClosed) return;
  if (!m_bCanBecomeKey) {
    g_pKeyPopup = this;
    return orderFrontRegardless();
  }
  gtk_widget_show(m_pWidget);
  gtk_window_present(GTK_WINDOW(m_pWidget));
}

void Window::orderFrontRegardless() {
  if (m_bClosed) return;
  // Set before showing, since it is the mapping of the window that would bring it the focus.
  // Showing a toplevel also realizes it, so the GDK window raised below exists.
  gtk_window_set_focus_on_map(GTK_WINDOW(m_pWidget), FALSE);
  gtk_widget_show(m_pWidget);
  gdk_window_raise(gtk_widget_get_window(m_pWidget));
}

bool Window::isKeyWindow() const { return !m_bClosed && gtk_window_is_active(GTK_WINDOW(m_pWidget)); }

bool Window::isVisible() const { return !m_bClosed && gtk_widget_get_visible(m_pWidget); }

bool Window::makeFirstResponder(View* view) {
  if (m_bClosed || !view || view->window() != this || !view->acceptsFirstResponder()) return false;
  GtkWidget* target = view->focusWidget();
  // Plain containers such as GtkFixed cannot take the focus by default, and grabbing it would then
  // do nothing.
  gtk_widget_set_can_focus(target, TRUE);
  gtk_widget_grab_focus(target);
  return true;
}

bool Window::screenVisibleFrame(Rect* visible) const {
  return !m_bClosed && screenVisibleFrameForRect(m_frame, visible);
}

// Observers are held as plain pointers and must be removed before they die. One added twice is
// called twice, and a single removal drops both entries.
void Window::addObserver(WindowObserver* observer) { m_observers.push_back(observer); }

void Window::removeObserver(WindowObserver* observer) {
  m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

void Window::close() {
  if (m_bClosed || !m_pWidget) return;
  Ref<Window> keep(this);
  notify([this](WindowObserver* o) { o->windowWillClose(this); });
  m_bClosed = true;
  if (g_pKeyPopup == this) g_pKeyPopup = nullptr;
  if (m_contentView) {
    gtk_container_remove(GTK_CONTAINER(m_pWidget), m_contentView->widget());
    m_contentView->setContentOf(nullptr);
  }
  g_signal_handlers_disconnect_by_data(m_pWidget, this);
  gtk_widget_destroy(m_pWidget);
  release();  // the open window's hold on itself
}

}  // namespace vx
