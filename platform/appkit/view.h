// A view: one rectangle of a window, over a GTK widget.
//
// Frames are in the superview's coordinates (origin bottom-left, y up; see geometry.h); a view holds its
// subviews (one reference each) and knows its window through its topmost ancestor, the window's content
// view. A plain View is a custom view: it takes mouse events in its own area and draws through
// drawRect, handed a graphics context whose origin is the view's top-left corner with y growing
// downward. Controls (buttons, text, outline) are Views over their own GTK widgets and track themselves.
// Main thread only.
#pragma once

#include <functional>
#include <vector>

#include "platform/appkit/geometry.h"
#include "platform/foundation/object.h"
#include "platform/graphics/drawable.h"

typedef struct _GtkWidget GtkWidget;

namespace vx {

class Window;

// Modifier flags of a mouse event, in the bit positions the window system tests.
enum : unsigned {
  kModifierShift = 1u << 17,
  kModifierControl = 1u << 18,
  kModifierOption = 1u << 19,  // Alt
  kModifierCommand = 1u << 20, // Super
};

enum class MouseButton { Left, Right };

struct MouseEvent {
  Point locationInWindow;  // in the window's content coordinates
  MouseButton button;
  unsigned modifierFlags;
};

class View : public Object, public Drawable {
 public:
  explicit View(const Rect& frame);

  Rect frame() const { return m_frame; }
  Rect bounds() const { return {0, 0, m_frame.width, m_frame.height}; }
  void setFrame(const Rect& frame);
  void setFrameSize(double width, double height);

  View* superview() const { return m_pSuperview; }
  const std::vector<View*>& subviews() const { return m_subviews; }
  Window* window() const;

  // Takes a reference to the view (moving it from its old superview, if any).
  void addSubview(View* view);
  // Drops the superview's reference; the view may be gone when this returns.
  virtual void removeFromSuperview();

  void setHidden(bool hidden);
  bool isHidden() const { return m_bHidden; }

  Point convertPointFromWindow(const Point& p) const;
  Point convertPointToWindow(const Point& p) const;

  // Marks the area for the next draw pass.
  void setNeedsDisplay();
  void setNeedsDisplayInRect(const Rect& r);

  virtual bool acceptsFirstResponder() const { return false; }
  // Gives the view the keyboard focus of its window; false when it takes none or has no window.
  bool makeFirstResponder();

  // Draws straight onto the screen outside a draw pass (instant feedback such as a hover highlight).
  // The context has the same origin as drawRect's; null when the view is not on screen or a draw pass is
  // running. Hand it back with endDrawing, which shows what was drawn.
  GraphicsContext* beginDrawing() override;
  void endDrawing(GraphicsContext* context) override;

  // Before and after the view or one of its ancestors is put into a window or taken out of one
  // (newWindow null); only when the window changes.
  virtual void viewWillMoveToWindow(Window* /*newWindow*/) {}
  virtual void viewDidMoveToWindow() {}
  // dirty is in the view's own coordinates.
  virtual void drawRect(GraphicsContext& /*context*/, const Rect& /*dirty*/) {}
  virtual void mouseDown(const MouseEvent& /*event*/) {}
  virtual void mouseUp(const MouseEvent& /*event*/) {}
  virtual void mouseDragged(const MouseEvent& /*event*/) {}
  // Only while the window accepts mouse-moved events.
  virtual void mouseMoved(const MouseEvent& /*event*/) {}
  // deltaY > 0 for the wheel turned away from the user (scrolling up); sideways turns are not passed on.
  virtual void scrollWheel(const MouseEvent& /*event*/, double /*deltaY*/) {}

  // The view would now be made at another size (its content was laid out anew); it keeps its own frame.
  // Whoever made it (a host) hears of it through the handler it set and may ask for a new view.
  void preferredSizeDidChange();
  void setPreferredSizeHandler(std::function<void()> handler) { m_preferredSizeHandler = std::move(handler); }

  // One process-wide handler, called for every view that leaves its window (its own removal, an
  // ancestor's, its window closing) and for every view that is destroyed.
  static void setDetachHandler(void (*handler)(View*));

  // For platform/appkit only.
  GtkWidget* widget() const { return m_pWidget; }
  virtual GtkWidget* focusWidget() const { return m_pWidget; }
  void setContentOf(Window* window);
  void windowWillChange(Window* newWindow);
  void windowChanged(Window* oldWindow);

 protected:
  // A view over a control's own widget; takes a reference to it. A borrowed widget belongs to a layout
  // loaded from a file: the view neither shows, moves nor destroys it.
  View(GtkWidget* widget, const Rect& frame, bool borrowed = false);
  ~View() override;

  // Put a new subview's widget into ours, and move it to its frame.
  virtual void attachChild(View* child);
  virtual void placeChild(View* child);

 private:
  void connectCustomSignals();
  void placeChildren();
  void detachFromSuperview();  // without a reference dropped or a window told

  GtkWidget* m_pWidget;
  Rect m_frame;
  View* m_pSuperview = nullptr;
  Window* m_pContentOf = nullptr;
  std::vector<View*> m_subviews;
  std::function<void()> m_preferredSizeHandler;
  bool m_bHidden = false;
  bool m_bCustom = false;
  bool m_bBorrowed;
};

// The modifier flags of the event being handled now (0 outside event handling).
unsigned currentEventModifierFlags();

}  // namespace vx
