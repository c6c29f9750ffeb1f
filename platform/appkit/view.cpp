// Views over GTK widgets. A custom view is a GtkFixed with its own GDK window: it receives the pointer
// events of its area and places its subviews at their frames, flipped once from our bottom-up frames into
// GTK's top-down positions.
#include "platform/appkit/view.h"

#include <algorithm>
#include <cmath>

#include "platform/appkit/gtk_private.h"
#include "platform/appkit/window.h"

namespace vx {

namespace {

// Ties GTK widgets to a tree of views. Signals from a custom view's widget are turned into
// bottom-up coordinates and handed to the view's virtual methods, while frame changes travel the
// other way, from the view to GTK positions and size requests. Moving a view between windows runs
// in two passes over its subtree, one before the tree changes and one after, so handlers can see
// both states. The detach handler and the count of running draw passes are shared by the whole
// process.
void (*g_detachHandler)(View*) = nullptr;
int g_nDrawPasses = 0;  // draw callbacks running now: GDK draws one frame at a time

// GTK counts y down from the view's top, so it is flipped before the ancestors' origins are added.
// In a view 100 high whose frame starts at y 20 in the content view, an event at y 30 becomes 70
// in the view and 90 in the window.
MouseEvent makeEvent(const View* view, double x, double y, MouseButton button, guint state) {
  Point inView{x, view->frame().height - y};
  return {view->convertPointToWindow(inView), button, modifierFlagsFromGdk(static_cast<GdkModifierType>(state))};
}

bool isOwnWindow(GtkWidget* widget, GdkWindow* eventWindow) {
  return eventWindow == gtk_widget_get_window(widget);
}

gboolean onDraw(GtkWidget*, cairo_t* cr, gpointer data) {
  View* view = static_cast<View*>(data);
  double x1, y1, x2, y2;
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  // Only the dirty rectangle is flipped to bottom-up; the cairo context keeps its top-left origin.
  Rect dirty{x1, flipY(y1, y2 - y1, view->frame().height), x2 - x1, y2 - y1};
  // Saved and restored around drawRect so that its clip, transform and colors do not carry over to
  // the subviews, which are drawn with the same context.
  cairo_save(cr);
  ++g_nDrawPasses;
  {
    GraphicsContext context(cr);
    view->drawRect(context, dirty);
  }
  --g_nDrawPasses;
  cairo_restore(cr);
  return FALSE;  // GtkFixed draws the subviews on top
}

// Events that reached this view from a child's own GDK window are the child's: they pass on untouched.
gboolean onButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  // GDK reports a double click as extra events on top of the plain presses; taking plain presses
  // alone keeps one mouseDown for each press.
  if (event->type != GDK_BUTTON_PRESS || !isOwnWindow(widget, event->window)) return FALSE;
  if (event->button != 1 && event->button != 3) return FALSE;
  Ref<View> view(static_cast<View*>(data));  // a handler may close the view's window
  view->mouseDown(makeEvent(view.get(), event->x, event->y,
                            event->button == 1 ? MouseButton::Left : MouseButton::Right, event->state));
  return FALSE;
}

gboolean onButtonRelease(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  if (!isOwnWindow(widget, event->window)) return FALSE;
  if (event->button != 1 && event->button != 3) return FALSE;
  Ref<View> view(static_cast<View*>(data));
  view->mouseUp(makeEvent(view.get(), event->x, event->y,
                          event->button == 1 ? MouseButton::Left : MouseButton::Right, event->state));
  return FALSE;
}

gboolean onMotion(GtkWidget* widget, GdkEventMotion* event, gpointer data) {
  if (!isOwnWindow(widget, event->window)) return FALSE;
  Ref<View> view(static_cast<View*>(data));
  // With both buttons held, the drag is reported as a left one.
  if (event->state & (GDK_BUTTON1_MASK | GDK_BUTTON3_MASK)) {
    MouseButton button = (event->state & GDK_BUTTON1_MASK) ? MouseButton::Left : MouseButton::Right;
    view->mouseDragged(makeEvent(view.get(), event->x, event->y, button, event->state));
  } else if (Window* window = view->window(); window && window->acceptsMouseMovedEvents()) {
    view->mouseMoved(makeEvent(view.get(), event->x, event->y, MouseButton::Left, event->state));
  }
  return FALSE;
}

gboolean onScroll(GtkWidget* widget, GdkEventScroll* event, gpointer data) {
  if (!isOwnWindow(widget, event->window)) return FALSE;
  double deltaY;
  switch (event->direction) {
    case GDK_SCROLL_UP: deltaY = 1; break;
    case GDK_SCROLL_DOWN: deltaY = -1; break;
    case GDK_SCROLL_SMOOTH: deltaY = -event->delta_y; break;  // GTK counts toward the user
    default: return FALSE;
  }
  // A smooth scroll event that is purely sideways arrives with delta_y 0 and ends here.
  if (deltaY == 0) return FALSE;
  Ref<View> view(static_cast<View*>(data));
  view->scrollWheel(makeEvent(view.get(), event->x, event->y, MouseButton::Left, event->state), deltaY);
  return FALSE;
}

// Carries the GDK window and frame along with the context, so that endDrawing can finish the same
// frame from the context pointer alone.
class DirectContext : public GraphicsContext {
 public:
  DirectContext(cairo_t* cr, GdkWindow* window, GdkDrawingContext* drawing)
      : GraphicsContext(cr), m_pWindow(window), m_pDrawing(drawing) {}
  GdkWindow* m_pWindow;
  GdkDrawingContext* m_pDrawing;
};

}  // namespace

View::View(const Rect& frame) : View(gtk_fixed_new(), frame) {
  m_bCustom = true;
  // Must be set before the widget is realized. With a GDK window of its own the widget gets events
  // whose window isOwnWindow can tell from a child's.
  gtk_widget_set_has_window(m_pWidget, TRUE);
  gtk_widget_add_events(m_pWidget, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                       GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK);
  gtk_widget_set_size_request(m_pWidget, std::max(0, int(frame.width)), std::max(0, int(frame.height)));
  connectCustomSignals();
}

View::View(GtkWidget* widget, const Rect& frame, bool borrowed)
    : m_pWidget(widget), m_frame(frame), m_bBorrowed(borrowed) {
  // Takes over the floating reference of a new widget, or adds one to a widget that already has an
  // owner; the destructor's unref gives it back either way.
  g_object_ref_sink(m_pWidget);
  if (!borrowed) gtk_widget_show(m_pWidget);
}

void View::preferredSizeDidChange() {
  if (m_preferredSizeHandler) m_preferredSizeHandler();
}

// The detach handler runs first, while the subviews are still attached. Subviews' widgets are
// taken out before our own is destroyed, because destroying a GTK container destroys what it
// holds, and a subview with another owner lives on.
View::~View() {
  if (g_detachHandler) g_detachHandler(this);
  for (View* child : m_subviews) {
    child->m_pSuperview = nullptr;
    if (GtkWidget* parent = gtk_widget_get_parent(child->m_pWidget))
      gtk_container_remove(GTK_CONTAINER(parent), child->m_pWidget);
    child->release();
  }
  // From here on no signal can reach the view through its plain pointer, even those the teardown
  // below sets off.
  g_signal_handlers_disconnect_by_data(m_pWidget, this);
  if (!m_bBorrowed) {
    if (GtkWidget* parent = gtk_widget_get_parent(m_pWidget))
      gtk_container_remove(GTK_CONTAINER(parent), m_pWidget);
    gtk_widget_destroy(m_pWidget);
  }
  g_object_unref(m_pWidget);
}

void View::connectCustomSignals() {
  g_signal_connect(m_pWidget, "draw", G_CALLBACK(onDraw), this);
  g_signal_connect(m_pWidget, "button-press-event", G_CALLBACK(onButtonPress), this);
  g_signal_connect(m_pWidget, "button-release-event", G_CALLBACK(onButtonRelease), this);
  g_signal_connect(m_pWidget, "motion-notify-event", G_CALLBACK(onMotion), this);
  g_signal_connect(m_pWidget, "scroll-event", G_CALLBACK(onScroll), this);
}

void View::setDetachHandler(void (*handler)(View*)) { g_detachHandler = handler; }

// Only the topmost view's m_pContentOf is consulted, so a tree not installed as a window's content
// yields null.
Window* View::window() const {
  const View* v = this;
  while (v->m_pSuperview) v = v->m_pSuperview;
  return v->m_pContentOf;
}

// A superview does the placing if there is one. A content view gets no size request, since its
// size comes from the window. Subviews are placed again after a resize because their GTK positions
// hang on our height: a child at y 10, 30 high, sits at top 160 in a view 200 high, but at 260 in
// one 300 high.
void View::setFrame(const Rect& frame) {
  bool resized = frame.width != m_frame.width || frame.height != m_frame.height;
  m_frame = frame;
  if (m_pSuperview) m_pSuperview->placeChild(this);
  else if (m_bCustom && !m_pContentOf)
    gtk_widget_set_size_request(m_pWidget, std::max(0, int(frame.width)), std::max(0, int(frame.height)));
  if (resized) placeChildren();
}

void View::setFrameSize(double width, double height) { setFrame({m_frame.x, m_frame.y, width, height}); }

void View::placeChildren() {
  for (View* child : m_subviews) placeChild(child);
}

void View::attachChild(View* child) {
  gtk_fixed_put(GTK_FIXED(m_pWidget), child->m_pWidget, 0, 0);
  placeChild(child);
}

void View::placeChild(View* child) {
  const Rect& f = child->m_frame;
  gtk_fixed_move(GTK_FIXED(m_pWidget), child->m_pWidget, int(f.x), int(flipY(f.y, f.height, m_frame.height)));
  gtk_widget_set_size_request(child->m_pWidget, std::max(0, int(f.width)), std::max(0, int(f.height)));
}

void View::addSubview(View* view) {
  Ref<View> keep(view);
  Window* newWindow = window();
  Window* oldWindow = view->window();
  // Announced before the view leaves its old place, so window() still gives the old window in
  // viewWillMoveToWindow. The matching call at the end comes once window() gives the new one.
  if (newWindow != oldWindow) view->windowWillChange(newWindow);
  view->detachFromSuperview();
  view->retain();
  m_subviews.push_back(view);
  view->m_pSuperview = this;
  attachChild(view);
  if (newWindow != oldWindow) view->windowChanged(oldWindow);
}

void View::removeFromSuperview() {
  if (!m_pSuperview) return;
  // Read before detaching, as the window is found through the superview.
  Window* oldWindow = window();
  if (oldWindow) windowWillChange(nullptr);
  detachFromSuperview();
  if (oldWindow) windowChanged(oldWindow);
  release();  // the superview's reference, last: the view may go with it
}

// Relies on a view with a superview being listed there exactly once. GTK is asked for the widget's
// actual parent, since an attachChild override may have put the widget into some inner container.
void View::detachFromSuperview() {
  if (!m_pSuperview) return;
  auto& siblings = m_pSuperview->m_subviews;
  siblings.erase(std::find(siblings.begin(), siblings.end(), this));
  if (GtkWidget* parent = gtk_widget_get_parent(m_pWidget))
    gtk_container_remove(GTK_CONTAINER(parent), m_pWidget);
  m_pSuperview = nullptr;
}

void View::setContentOf(Window* window) {
  // A content view takes the window's size; a size request would keep the window from shrinking.
  if (window) gtk_widget_set_size_request(m_pWidget, -1, -1);
  Window* oldWindow = m_pContentOf;
  windowWillChange(window);
  m_pContentOf = window;
  windowChanged(oldWindow);
}

void View::windowWillChange(Window* newWindow) {
  viewWillMoveToWindow(newWindow);
  // Counted copies, so that a handler which rearranges or drops subviews cannot upset the walk; a
  // child no longer ours is skipped.
  std::vector<Ref<View>> children(m_subviews.begin(), m_subviews.end());
  for (auto& child : children)
    if (child->m_pSuperview == this) child->windowWillChange(newWindow);
}

void View::windowChanged(Window* oldWindow) {
  // Called before the view's own viewDidMoveToWindow, and through the recursion below for each
  // view of the subtree.
  if (oldWindow && !window() && g_detachHandler) g_detachHandler(this);
  viewDidMoveToWindow();
  // A handler may rearrange the subviews: walk a counted copy.
  std::vector<Ref<View>> children(m_subviews.begin(), m_subviews.end());
  for (auto& child : children)
    if (child->m_pSuperview == this) child->windowChanged(oldWindow);
}

void View::setHidden(bool hidden) {
  m_bHidden = hidden;
  gtk_widget_set_visible(m_pWidget, !hidden);
}

// The topmost view's origin is left out, since window coordinates are the content view's own. For
// a view at (10, 5) in a parent at (20, 10) in the content view, (50, 40) becomes (20, 25).
Point View::convertPointFromWindow(const Point& p) const {
  Point q = p;
  for (const View* v = this; v->m_pSuperview; v = v->m_pSuperview) {
    q.x -= v->m_frame.x;
    q.y -= v->m_frame.y;
  }
  return q;
}

Point View::convertPointToWindow(const Point& p) const {
  Point q = p;
  for (const View* v = this; v->m_pSuperview; v = v->m_pSuperview) {
    q.x += v->m_frame.x;
    q.y += v->m_frame.y;
  }
  return q;
}

void View::setNeedsDisplay() { gtk_widget_queue_draw(m_pWidget); }

// Rounds outward so that partly covered pixels are redrawn too. In a view 100 high, y 10.5 with
// height 5 spans 84.5 to 89.5 from the top and marks 84 to 90. An empty area queues nothing.
void View::setNeedsDisplayInRect(const Rect& r) {
  int left = int(std::floor(r.x));
  int top = int(std::floor(flipY(r.y, r.height, m_frame.height)));
  int right = int(std::ceil(r.x + r.width));
  int bottom = int(std::ceil(flipY(r.y, 0, m_frame.height)));
  if (right > left && bottom > top) gtk_widget_queue_draw_area(m_pWidget, left, top, right - left, bottom - top);
}

bool View::makeFirstResponder() {
  Window* w = window();
  return w && w->makeFirstResponder(this);
}

// Null is an ordinary result that callers must expect. A context that is returned leaves a GDK
// frame open until endDrawing gets it.
GraphicsContext* View::beginDrawing() {
  GdkWindow* gdkWindow = gtk_widget_get_window(m_pWidget);
  if (!m_bCustom || !gdkWindow || !gtk_widget_is_drawable(m_pWidget) || g_nDrawPasses) return nullptr;
  cairo_rectangle_int_t area{0, 0, int(m_frame.width), int(m_frame.height)};
  cairo_region_t* region = cairo_region_create_rectangle(&area);
  GdkDrawingContext* drawing = gdk_window_begin_draw_frame(gdkWindow, region);
  cairo_region_destroy(region);
  if (!drawing) return nullptr;
  return new DirectContext(gdk_drawing_context_get_cairo_context(drawing), gdkWindow, drawing);
}

void View::endDrawing(GraphicsContext* context) {
  // The cast is unchecked: the context must come from beginDrawing. Null is accepted.
  auto* direct = static_cast<DirectContext*>(context);
  if (!direct) return;
  GdkWindow* gdkWindow = direct->m_pWindow;
  GdkDrawingContext* drawing = direct->m_pDrawing;
  delete direct;  // drops its hold on the frame's cairo context first
  gdk_window_end_draw_frame(gdkWindow, drawing);
}

unsigned currentEventModifierFlags() {
  GdkModifierType state;
  return gtk_get_current_event_state(&state) ? modifierFlagsFromGdk(state) : 0;
}

}  // namespace vx
