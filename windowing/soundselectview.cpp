// The sound browser's view and popup window. Fed by the platform (placement, removal, drawing, mouse,
// the outline's questions and actions, button clicks) and by posted messages; feeds its window object.
#include "windowing/soundselectview.h"

#include "platform/appkit/appkit.h"
#include "platform/appkit/screen.h"
#include "windowing/wincapture.h"
#include "windowing/wingeom.h"

// The root has no title and no parent; walks up the tree recognise it by that null parent.
SoundSelectView::SoundSelectView(CCWindow* window, const vx::Rect& frame)
    : vx::View(frame), m_synthWin(window), m_root(vx::adopt(new NSTreeItem("", 0, nullptr))) {
  SetWindow(window, this);
}

SoundSelectView::~SoundSelectView() {
  if (m_outline) {  // the outline goes with the subviews, after this part of the view
    m_outline->setDataSource(nullptr);
    m_outline->setDelegate(nullptr);
  }
}

void SoundSelectView::setOutlineView(vx::OutlineView* outline) { m_outline = outline; }

long SoundSelectView::send(int message, WPARAM wParam, LPARAM lParam) {
  return SendMessage0(m_synthWin, this, message, wParam, lParam);
}

void SoundSelectView::recieveEvent(MSMessageParam* message) {
  // A posted message can arrive after the view was removed; the cleared link makes it drop here.
  if (m_synthWin) send(message->message(), message->wparam(), message->lparam());
}

void SoundSelectView::viewDidMoveToWindow() {
  if (window()) send(WM_CREATE, 0, 0);
}

void SoundSelectView::removeFromSuperview() {
  // A second removal stops here, so WM_CLOSE is not sent twice. The message goes out while the
  // link and the subviews still exist, letting the window object clean up through them.
  if (!superview()) return;
  send(WM_CLOSE, 0, 0);
  m_synthWin = nullptr;
  vx::View::removeFromSuperview();  // may release the last reference: nothing of this view after it
}

void SoundSelectView::drawRect(vx::GraphicsContext& context, const vx::Rect& dirty) {
  RECT paint = topDownRect(dirty, bounds().height);
  // The context already starts at the view's top-left with y down; only the text matrix is reset.
  context.saveState();
  context.setTextMatrix(vx::AffineTransform::identity());
  // Both pointers refer to objects that live only for this call, so the handler must finish with
  // them before it returns and must not keep them.
  send(WM_PAINT, reinterpret_cast<WPARAM>(&paint), reinterpret_cast<LPARAM>(&context));
  context.restoreState();
}

LPARAM SoundSelectView::pointOf(const vx::MouseEvent& event) const {
  vx::Point p = convertPointFromWindow(event.locationInWindow);
  // Turns the bottom-up y over and drops fractions: in a view 200 high, (12.7, 150.4) becomes x 12
  // and y 49.
  return MakePointLParam(int(p.x), int(bounds().height - p.y));
}

void SoundSelectView::mouseDown(const vx::MouseEvent& event) {
  LPARAM point = pointOf(event);
  // The move comes first so that the window object knows the pointer's position before it handles
  // the press. Any button other than the left counts as right.
  send(WM_MOUSEMOVE, 0, point);
  send(event.button == vx::MouseButton::Left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN, 0, point);
}

void SoundSelectView::mouseUp(const vx::MouseEvent& event) {
  if (event.button == vx::MouseButton::Left) send(WM_LBUTTONUP, 0, pointOf(event));
}

// Sent whether or not a capture is held, unlike plain moves, so a control being dragged keeps
// following the pointer.
void SoundSelectView::mouseDragged(const vx::MouseEvent& event) { send(WM_MOUSEMOVE, 0, pointOf(event)); }

void SoundSelectView::mouseMoved(const vx::MouseEvent& event) {
  if (!GetCapture(nullptr)) send(WM_MOUSEMOVE, 0, pointOf(event));
}

bool SoundSelectView::keyDown(const vx::KeyEvent& event) {
  if (event.characters != vx::kKeyEscape || !m_synthWin) return false;
  send(WM_KEYDOWN, VK_ESCAPE, 0);
  return true;
}

void SoundSelectView::pushButton(vx::Button* sender) { send(WM_COMMAND, WPARAM(sender->tag()), 0); }

int SoundSelectView::outlineNumberOfChildren(void* item) {
  // A null item stands for the invisible root, whose children are the top-level rows.
  return (item ? static_cast<NSTreeItem*>(item) : m_root.get())->numberOfChildren();
}

void* SoundSelectView::outlineChild(int index, void* item) {
  // The outline gets a plain pointer and the tree keeps the item alive, so an item must not be
  // freed while the outline still shows it.
  return (item ? static_cast<NSTreeItem*>(item) : m_root.get())->child(index);
}

std::string SoundSelectView::outlineValue(void* item) { return static_cast<NSTreeItem*>(item)->title(); }

void SoundSelectView::outlineSelectionDidChange(vx::OutlineView* outline) {
  auto* item = static_cast<NSTreeItem*>(outline->itemAtRow(outline->selectedRow()));
  // The window object receives the selected item's caller value, or 0 when there is no item at the
  // selected row.
  send(WM_NOTIFY, 0, item ? item->param() : 0);
}

void SoundSelectView::outlineClicked(vx::OutlineView* outline) {
  void* item = outline->itemAtRow(outline->clickedRow());
  if (!item) return;
  // With Option held, the click opens or closes the whole branch below the item instead of one
  // level.
  bool withChildren = vx::currentEventModifierFlags() & vx::kModifierOption;
  if (outline->isItemExpanded(item)) outline->collapseItem(item, withChildren);
  else outline->expandItem(item, withChildren);
}

HWND CreateSoundSelectWindow(int x, int y, int width, int height, CCWindow* window, float alpha) {
  if (!vx::appKitAvailable()) return nullptr;
  double mainHeight = vx::mainScreenFrame().height;
  // Screen coordinates run bottom-up here: on a screen 1080 high, y 100 and height 300 put the
  // bottom edge at 680. The window is not adopted, so the reference from new outlasts this local
  // and the popup survives the return.
  vx::Ref<SoundSelectWindow> popup(new SoundSelectWindow({double(x), mainHeight - (y + height), double(width), double(height)}));
  popup->setFloating(true);
  popup->setAlphaValue(alpha);
  // Not adopted either: the reference from new passes to the caller, and
  // DestroySoundSelectWindowNS gives it back.
  auto* view = new SoundSelectView(window, {0, 0, double(width), double(height)});
  popup->setView(view);
  // The window object's WM_CREATE handler runs inside this call, before the popup is shown, so
  // child controls it makes are there at first display.
  popup->contentView()->addSubview(view);  // WM_CREATE, now
  popup->makeFirstResponder(view);
  popup->makeKeyAndOrderFront();
  popup->setAcceptsMouseMovedEvents(true);
  return view;
}

HWND CreateSoundSelectWindowNS(int x, int y, int width, int height, CCWindow* window, float alpha) {
  return CreateSoundSelectWindow(x, y, width, height, window, alpha);
}

void ResizeSoundSelectWindow(HWND hwnd, int width, int height) {
  auto* view = dynamic_cast<vx::View*>(hwnd);
  vx::Window* window = view ? view->window() : nullptr;
  if (!window) return;
  vx::Rect frame = window->frame();  // bottom-up: the top edge is y + height
  // With y 680 and height 300 the top is at 980; a new height of 200 gives y 780 and the same top.
  window->setFrame({frame.x, frame.y + frame.height - height, double(width), double(height)});
  view->setFrameSize(width, height);
}

int DestroyWindowWithParentCloseFlag(HWND hwnd, int closeWindow) {
  // Done before the view leaves its window, so that the capture does not go on naming a removed
  // view.
  DropCaptureOf(hwnd);
  if (!hwnd) return 0;
  auto* view = dynamic_cast<vx::View*>(hwnd);
  if (vx::Window* w = view ? view->window() : nullptr) {
    // The window has to be fetched and held before the removal: afterwards the view no longer
    // leads to it, and the WM_CLOSE handler may drop other references to it.
    vx::Ref<vx::Window> window(w);
    view->removeFromSuperview();
    if (closeWindow) window->close();
  }
  return 1;
}

void DestroySoundSelectWindowNS(HWND view) {
  if (!view) return;
  DestroyWindowWithParentCloseFlag(view, 1);
  // Last, because this reference keeps the view alive through the removal. The handle must not be
  // used afterwards.
  view->release();
}

void DestroyWindowControl(HWND hwnd) {
  DropCaptureOf(hwnd);
  auto* view = dynamic_cast<vx::View*>(hwnd);
  // The parent may hold the only reference, as with buttons from CreateButton, so treat the handle
  // as dead after this.
  if (view && view->window()) view->removeFromSuperview();
}
