// The window system's own view and popup window, which carry the sound browser.
//
// SoundSelectView turns the platform's view events into Win32-style messages for its window object
// (a CCWindow) and hands it the messages posted or sent to the view:
//   placed in a window      WM_CREATE
//   removed from superview  WM_CLOSE, then the link to the window object is cleared: later messages drop
//   draw                    WM_PAINT, wParam the tagRECT to draw, lParam the vx::GraphicsContext (origin
//                           at the view's top-left, y down)
//   left / right press      WM_MOUSEMOVE, then WM_LBUTTONDOWN / WM_RBUTTONDOWN
//   left release            WM_LBUTTONUP
//   drag                    WM_MOUSEMOVE
//   move                    WM_MOUSEMOVE, only while no view holds the mouse capture
//   Escape typed            WM_KEYDOWN, wParam VK_ESCAPE (the popup gets the keys typed while it is in
//                           front, though it never takes the keyboard focus)
// Mouse messages carry the point from the view's top-left in lParam (MakePointLParam). The view also
// owns the invisible root of its tree view's items and is that outline's data source and delegate,
// and the target of its push buttons.
#pragma once

#include "platform/appkit/controls.h"
#include "platform/appkit/outlineview.h"
#include "platform/appkit/window.h"
#include "windowing/ccwindow.h"
#include "windowing/treeitem.h"

class SoundSelectView : public vx::View,
                        public IMessageReceiver,
                        public vx::OutlineDataSource,
                        public vx::OutlineDelegate {
 public:
  // Ties the window object to the view (its hWnd is the view from here on).
  SoundSelectView(CCWindow* window, const vx::Rect& frame);

  void setOutlineView(vx::OutlineView* outline);
  NSTreeItem* root() const { return m_root.get(); }
  void addItem(NSTreeItem* item) { m_root->add(item); }
  CCWindow* windowObject() const { return m_synthWin; }

  // A push button of this view was clicked: WM_COMMAND with the button's tag.
  void pushButton(vx::Button* sender);

  void recieveEvent(MSMessageParam* message) override;

  void viewDidMoveToWindow() override;
  void removeFromSuperview() override;
  void drawRect(vx::GraphicsContext& context, const vx::Rect& dirty) override;
  void mouseDown(const vx::MouseEvent& event) override;
  void mouseUp(const vx::MouseEvent& event) override;
  void mouseDragged(const vx::MouseEvent& event) override;
  void mouseMoved(const vx::MouseEvent& event) override;
  bool acceptsFirstResponder() const override { return true; }
  // True when the key went to the window object.
  bool keyDown(const vx::KeyEvent& event);

 protected:
  ~SoundSelectView() override;

 private:
  LPARAM pointOf(const vx::MouseEvent& event) const;
  long send(int message, WPARAM wParam, LPARAM lParam);

  int outlineNumberOfChildren(void* item) override;
  void* outlineChild(int index, void* item) override;
  std::string outlineValue(void* item) override;
  void outlineSelectionDidChange(vx::OutlineView* outline) override;
  void outlineClicked(vx::OutlineView* outline) override;

  vx::OutlineView* m_outline = nullptr;  // lives in its scroll view, a subview of this one
  CCWindow* m_synthWin;
  vx::Ref<NSTreeItem> m_root;
};

// The sound browser's popup: a borderless floating window that keeps its view.
class SoundSelectWindow : public vx::Window {
 public:
  explicit SoundSelectWindow(const vx::Rect& contentRect) : vx::Window(contentRect, vx::WindowStyle::Borderless) {}
  void setView(SoundSelectView* view) { m_view = vx::Ref<SoundSelectView>(view); }
  bool keyDown(const vx::KeyEvent& event) override { return m_view && m_view->keyDown(event); }

 private:
  vx::Ref<SoundSelectView> m_view;
};

// Creates the popup at (x, y), top-left in screen coordinates, with its view, which is returned (the
// caller's reference) as the window handle. WM_CREATE reaches the window object before this returns.
// Null when there is no display.
HWND CreateSoundSelectWindow(int x, int y, int width, int height, CCWindow* window, float alpha);
HWND CreateSoundSelectWindowNS(int x, int y, int width, int height, CCWindow* window, float alpha);
// Resizes the popup and its view, keeping the window's top-left corner where it is.
void ResizeSoundSelectWindow(HWND view, int width, int height);
// Takes the view out of its window (WM_CLOSE), closes the window and drops the creation reference.
void DestroySoundSelectWindowNS(HWND view);
// Drops the view's capture silently; takes it out of its window and, with the flag, closes the window.
// 0 for a null view, else 1.
int DestroyWindowWithParentCloseFlag(HWND view, int closeWindow);
// For a child control: drops its capture silently and takes it out of its parent.
void DestroyWindowControl(HWND view);
