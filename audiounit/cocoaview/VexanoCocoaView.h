// VexanoCocoaView: the editor's host view, the native window of the synth panel. While it sits in a
// window it owns the panel window object (CSynthWin), turns paint, mouse and wheel events into the
// panel's Win32-style messages (or the mouse capture holder's), and hands the boxed messages posted to
// it by the engine, the component and the panel to the panel. Without a panel it drops them.
//
// Mouse messages carry the point from the view's top-left in lParam; a mouse-down always goes to the
// panel and first ends any capture; later drags, moves and releases go to the capture holder, in its own
// coordinates, while one is set. Main thread only.
//
// The view outlives its instance when the host disposes of the instance first: the instance then tells
// it (WM_APP_INSTANCE_GONE), and the view closes its panel and forgets the engine and the instance; it
// builds no panel after that, draws nothing and drops paint and mouse events without a word. Told while
// a dialog or notice of the panel is open, it ends that as Cancel and closes the panel once the panel's
// call has returned.
#pragma once

#include "platform/appkit/view.h"
#include "platform/audiounit/audiounit.h"
#include "windowing/windef.h"

class CSynthWin;
class CVexanotron;

class VexanoCocoaView : public vx::View, public IMessageReceiver {
 public:
  VexanoCocoaView(const vx::Rect& frame, AudioUnit unit, CVexanotron* engine);

  void recieveEvent(MSMessageParam* message) override;
  void viewWillMoveToWindow(vx::Window* newWindow) override;
  void viewDidMoveToWindow() override;
  void drawRect(vx::GraphicsContext& context, const vx::Rect& dirty) override;
  void mouseDown(const vx::MouseEvent& event) override;
  void mouseUp(const vx::MouseEvent& event) override;
  void mouseDragged(const vx::MouseEvent& event) override;
  void mouseMoved(const vx::MouseEvent& event) override;
  void scrollWheel(const vx::MouseEvent& event, double deltaY) override;
  bool acceptsFirstResponder() const override { return true; }

  CSynthWin* m_synwin = nullptr;
  CVexanotron* m_vexano;  // null once the instance has gone
  AudioUnit m_audiounit;

 protected:
  ~VexanoCocoaView() override;

 private:
  class CInstanceLink;

  void closePanel();
  void instanceGone(MSMessageParam* notice);
  LPARAM pointOf(const vx::MouseEvent& event) const;
  // To the capture holder in its coordinates when one is set, else to the panel.
  void sendMouse(int message, const vx::MouseEvent& event);
  // A paint or mouse message to the panel; dropped once the instance has gone.
  void sendToPanel(int message, WPARAM wParam, LPARAM lParam);

  vx::Ref<CInstanceLink> m_link;  // registered with the engine while both live
  CSynthWin* m_pClosing = nullptr;  // the panel while closePanel tears it down
};

// The seam between the host view and the panel.
CSynthWin* CreateSynWin(HWND view, CVexanotron* engine, AudioUnit audioUnit);
void DestroySynWin(CSynthWin* synWin);
// The panel zoom in percent (CSynthWin::readPanelZoom).
int GetPanelScale();
