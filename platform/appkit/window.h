// A top-level window over a GtkWindow, with a content view that fills it.
//
// Frames are content rectangles in screen coordinates (origin bottom-left of the main display, y up;
// see geometry.h). While open, a window holds a reference to itself, as the list of windows on screen
// would; close() drops it, so a window lives until it is closed and its last holder lets go. Observers
// hear of moves, minimising, closing and the loss of keyboard focus ("key" status). A borderless window
// never takes the keyboard focus, as in the framework the window system was written against: a popup
// opened over a window leaves that window key; the keys typed meanwhile are offered to the popup first.
// A native window destroyed by another program closes the window as its close button would. Main
// thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/appkit/view.h"

typedef struct _GtkWidget GtkWidget;

namespace vx {

class Window;

class WindowObserver {
 public:
  virtual void windowWillMove(Window* /*window*/) {}
  virtual void windowWillMiniaturize(Window* /*window*/) {}
  virtual void windowWillClose(Window* /*window*/) {}
  virtual void windowDidResignKey(Window* /*window*/) {}

 protected:
  ~WindowObserver() = default;
};

enum class WindowStyle { Titled, Borderless };

// A key press: what it types (kKeyEscape for Escape, kKeyReturn for Return and Enter) and the modifier
// flags of view.h.
struct KeyEvent {
  std::string characters;
  unsigned modifierFlags;
};
inline constexpr const char* kKeyEscape = "\x1b";
inline constexpr const char* kKeyReturn = "\r";

class Window : public Object {
 public:
  // Null when there is no display (appKitAvailable()).
  static Ref<Window> create(const Rect& contentRect, WindowStyle style);

  Rect frame() const { return m_frame; }
  void setFrameOrigin(const Point& origin);
  void setFrame(const Rect& frame);
  void center();  // on the main screen's visible area

  // Null for a window whose content comes from a layout file.
  View* contentView() const { return m_contentView.get(); }

  // The title bar's text (without one, the window system shows the program's name).
  void setTitle(const std::string& title);
  std::string title() const;
  void setFloating(bool floating);  // kept above ordinary windows
  void setAlphaValue(double alpha);
  double alphaValue() const { return m_fAlpha; }
  void setAcceptsMouseMovedEvents(bool accepts) { m_bAcceptsMouseMoved = accepts; }
  bool acceptsMouseMovedEvents() const { return m_bAcceptsMouseMoved; }

  // Shows the window in front and gives it the keyboard focus when it can take it.
  void makeKeyAndOrderFront();
  // Shows the window in front without taking the keyboard focus.
  void orderFrontRegardless();
  bool isKeyWindow() const;
  bool isVisible() const;
  bool makeFirstResponder(View* view);

  // The visible area of the screen that shows most of the window; false when it is on no screen.
  bool screenVisibleFrame(Rect* visible) const;

  // Observers are not retained; remove them before they go.
  void addObserver(WindowObserver* observer);
  void removeObserver(WindowObserver* observer);

  // Tells the observers, takes the content view out (its views leave the window) and destroys the
  // native window. A second call does nothing.
  void close();
  bool isClosed() const { return m_bClosed; }
  // The window manager's close button.
  virtual void performClose() { close(); }
  // A key pressed while the window has the keyboard focus, or while it is the popup shown in front of the
  // window that has it; true when it took the key, else the window's controls get it.
  virtual bool keyDown(const KeyEvent& /*event*/) { return false; }

  // For platform/appkit only.
  GtkWidget* widget() const { return m_pWidget; }
  void frameChanged(int rootX, int rootY, int width, int height);
  void activeChanged();
  void iconified();
  bool keyPressed(const KeyEvent& event);
  void destroyedByWindowSystem();

 protected:
  // For subclasses, after appKitAvailable() said yes. The fresh reference is the open window's hold on
  // itself; holders take their own.
  Window(const Rect& contentRect, WindowStyle style);
  // A window to be given its native window later by adoptNativeWindow (dialogs from layout files).
  Window();
  ~Window() override;
  void adoptNativeWindow(GtkWidget* gtkWindow);

 private:
  void connectSignals();
  void moveNative();
  template <class Call>
  void notify(Call call);

  GtkWidget* m_pWidget = nullptr;
  Ref<View> m_contentView;
  Rect m_frame{0, 0, 0, 0};
  double m_fAlpha = 1.0;
  bool m_bAcceptsMouseMoved = false;
  bool m_bClosed = false;
  bool m_bWasActive = false;
  bool m_bCanBecomeKey = true;
  std::vector<WindowObserver*> m_observers;
};

}  // namespace vx
