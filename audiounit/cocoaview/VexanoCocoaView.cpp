// The editor's host view and the seam functions that create and destroy its panel.
#include "audiounit/cocoaview/VexanoCocoaView.h"

#include "editor/CSynthWin.h"
#include "platform/appkit/window.h"
#include "platform/foundation/mainthread.h"
#include "services/winemu_au.h"
#include "tonekit/sigdev.h"
#include "tonekit/vexano.h"
#include "windowing/ccwindow.h"
#include "windowing/wincapture.h"
#include "windowing/wingeom.h"

// What the engine holds of a view, so that the instance can tell the view when it goes while the host
// alone decides how long the view lives.
class VexanoCocoaView::CInstanceLink : public vx::Object, public IMessageReceiver {
 public:
  explicit CInstanceLink(VexanoCocoaView* view) : m_pView(view) {}
  void recieveEvent(MSMessageParam* message) override {
    if (m_pView && message->message() == WM_APP_INSTANCE_GONE) m_pView->instanceGone(message);
  }
  // The notice once more, from the main loop: the queued call keeps this link and the notice (and with it
  // the engine) alive until then.
  void tellAgain(MSMessageParam* notice) {
    vx::performOnMainThread(
        this,
        [](vx::Object* link, vx::Object* n) {
          static_cast<CInstanceLink*>(link)->recieveEvent(static_cast<MSMessageParam*>(n));
        },
        notice, false);
  }
  VexanoCocoaView* m_pView;  // null once the view has gone
};

VexanoCocoaView::VexanoCocoaView(const vx::Rect& frame, AudioUnit unit, CVexanotron* engine)
    : vx::View(frame), m_vexano(engine), m_audiounit(unit), m_link(vx::adopt(new CInstanceLink(this))) {
  CheckSSEFunc();
  if (engine) engine->addEditorView(m_link.get());
}

VexanoCocoaView::~VexanoCocoaView() {
  closePanel();
  if (m_vexano) m_vexano->removeEditorView(m_link.get());
  m_link->m_pView = nullptr;
}

void VexanoCocoaView::instanceGone(MSMessageParam* notice) {
  // A dialog or notice of the panel runs a nested main loop with the panel's call (and the dialog's use
  // of the engine) under it: it ends as Cancel, and the view closes the panel only once the notice comes
  // back after that call has returned.
  CSynthWin* busy = m_synwin ? m_synwin : m_pClosing;
  if (busy && busy->isInCall()) {
    busy->cancelDialogs();
    m_link->tellAgain(notice);
    return;
  }
  // The engine is still whole here: it is deleted only after every view of it has been told.
  closePanel();
  m_vexano = nullptr;
  m_audiounit = nullptr;
}

void VexanoCocoaView::closePanel() {
  if (!m_synwin) return;
  CSynthWin* old = m_synwin;
  m_synwin = nullptr;  // messages delivered during the teardown find no panel
  m_pClosing = old;    // but the instance's going waits for it (the notice that MIDI learn ended)
  DestroySynWin(old);
  m_pClosing = nullptr;
}

void VexanoCocoaView::sendToPanel(int message, WPARAM wParam, LPARAM lParam) {
  // Once the instance has gone the view stays empty and drops what it is given, without a word.
  if (m_synwin || m_vexano) SendMessage0(m_synwin, this, message, wParam, lParam);
}

void VexanoCocoaView::recieveEvent(MSMessageParam* message) {
  if (m_synwin) SendMessage0(m_synwin, this, int(message->message()), message->wparam(), message->lparam());
}

void VexanoCocoaView::viewWillMoveToWindow(vx::Window* newWindow) {
  if (newWindow)
    newWindow->setAcceptsMouseMovedEvents(true);
  else
    closePanel();
}

void VexanoCocoaView::viewDidMoveToWindow() {
  if (!window()) return;
  makeFirstResponder();
  if (!m_synwin && m_vexano) m_synwin = CreateSynWin(this, m_vexano, m_audiounit);
}

void VexanoCocoaView::drawRect(vx::GraphicsContext& context, const vx::Rect& dirty) {
  RECT paint = topDownRect(dirty, bounds().height);
  // The context already starts at the view's top-left with y down; only the text matrix is reset.
  context.saveState();
  context.setTextMatrix(vx::AffineTransform::identity());
  sendToPanel(WM_PAINT, reinterpret_cast<WPARAM>(&paint), reinterpret_cast<LPARAM>(&context));
  context.restoreState();
}

LPARAM VexanoCocoaView::pointOf(const vx::MouseEvent& event) const {
  vx::Point p = convertPointFromWindow(event.locationInWindow);
  // View y grows upwards, so it is flipped: in a view 400 high, y 390 becomes 10. Fractions are
  // cut off.
  return MakePointLParam(int(p.x), int(bounds().height - p.y));
}

void VexanoCocoaView::sendMouse(int message, const vx::MouseEvent& event) {
  LPARAM point = pointOf(event);
  if (HWND holder = GetCapture(nullptr)) {
    POINT p{GET_X_LPARAM(point), GET_Y_LPARAM(point)};
    ClientToScreen(this, &p);
    ScreenToClient(holder, &p);
    SendMessage(holder, message, 0, MakePointLParam(p.x, p.y));
  } else {
    sendToPanel(message, 0, point);
  }
}

void VexanoCocoaView::mouseDown(const vx::MouseEvent& event) {
  if (event.button != vx::MouseButton::Left) return;
  makeFirstResponder();
  LPARAM point = pointOf(event);
  SetCapture(nullptr);
  sendToPanel(WM_LBUTTONDOWN, 0, point);
}

void VexanoCocoaView::mouseUp(const vx::MouseEvent& event) {
  if (event.button == vx::MouseButton::Left) sendMouse(WM_LBUTTONUP, event);
}

void VexanoCocoaView::mouseDragged(const vx::MouseEvent& event) {
  if (event.button == vx::MouseButton::Left) sendMouse(WM_MOUSEMOVE, event);
}

void VexanoCocoaView::mouseMoved(const vx::MouseEvent& event) {
  sendMouse(WM_MOUSEMOVE, event);
}

void VexanoCocoaView::scrollWheel(const vx::MouseEvent&, double deltaY) {
  LPARAM turn = LPARAM(int64_t(float(deltaY) * 1200) << 16);
  if (HWND holder = GetCapture(nullptr))
    SendMessage(holder, WM_MOUSEWHEEL, 0, turn);
  else
    sendToPanel(WM_MOUSEWHEEL, 0, turn);
}

CSynthWin* CreateSynWin(HWND view, CVexanotron* engine, AudioUnit audioUnit) {
  auto* win = new CSynthWin(audioUnit);
  win->onCreate(view, engine);
  engine->setParamsWnd(view);
  return win;
}

void DestroySynWin(CSynthWin* synWin) {
  if (!synWin) return;
  SendMessage0(synWin, synWin->hWnd, WM_CLOSE, 0, 0);
  synWin->changeWindowHandle(nullptr);
  // Under the engine's lock, so that no host call in flight posts to the view once this returns.
  if (CVexanotron* engine = synWin->m_pEngine) engine->setParamsWnd(nullptr);
  synWin->hWnd = nullptr;
  delete synWin;
}

int GetPanelScale() {
  return CSynthWin::readPanelZoom();
}
