// Window objects and dialog objects. Fed by their views (messages through SendMessage0) and by the
// editor's windows, which derive from them and set their kind and opacity before creating.
#include "windowing/ccwindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "windowing/modaldlg.h"
#include "windowing/soundselectview.h"
#include "windowing/wingeom.h"

// The kind starts as none, so create() makes no native window and Destroy() releases none until a
// derived class sets m_nWindowKind.
CCWindow::CCWindow()
    : hWnd(nullptr),
      m_dwStyle(0),
      m_szClassName{},
      m_nWindowKind(kWindowKindNone),
      m_nX(0),
      m_nY(0),
      m_nWidth(0),
      m_nHeight(0),
      m_hParent(nullptr),
      m_pCreateParam(nullptr),
      m_fAlpha(1.0f),
      m_pCapture(nullptr) {}

CCWindow::~CCWindow() { Destroy(); }

long CCWindow::defaultProc(HWND, int, WPARAM, LPARAM) { return 0; }

long CCWindow::myWndProc(HWND hwnd, int message, WPARAM wParam, LPARAM lParam) {
  return defaultProc(hwnd, message, wParam, lParam);
}

int CCWindow::myWindowDefaultInfo() {
  m_dwStyle = 0;
  strcpy(m_szClassName, "CCWindow");
  m_nX = 0;
  m_nY = 0;
  m_nWidth = 100;
  m_nHeight = 100;
  m_hParent = nullptr;
  m_pCreateParam = nullptr;
  return 0;
}

// The sized overload is virtual too, so a derived override of it also serves this shorter form.
HWND CCWindow::create(HWND parent, int x, int y, void* parameter) { return create(parent, x, y, 100, 100, parameter); }

HWND CCWindow::create(HWND parent, int x, int y, int width, int height, void* parameter) {
  myWindowClass();
  // Defaults go in first and the caller's values then replace them. An override can choose the
  // style or class name, but any position, size, parent or parameter it sets is overwritten below.
  myWindowDefaultInfo();
  m_nX = x;
  m_nY = y;
  m_nWidth = width;
  m_nHeight = height;
  m_hParent = parent;
  m_pCreateParam = parameter;
  if (m_nWindowKind == kWindowKindPopup) {
    // The view's creation ties it to this object (hWnd is set before WM_CREATE arrives); the returned
    // reference is ours until Destroy().
    hWnd = CreateSoundSelectWindowNS(x, y, width, height, this, m_fAlpha);
    ShowWindowMac(hWnd, 1);
  }
  // For the other kinds this is whatever handle the object already had, for instance one tied to
  // it by SetWindow.
  return hWnd;
}

void CCWindow::resize(int width, int height) {
  if (m_nWindowKind == kWindowKindChild) SizeView(hWnd, width, height);
}

void CCWindow::moveIntoMonitor(POINT*) {
  RECT r;
  if (!GetWindowRect(hWnd, &r)) return;
  RECT visible = nearestVisibleScreenRect(hWnd);
  POINT p = clampIntoArea(r, visible);
  int h = r.bottom - r.top;
  // The clamped point is the top edge counted downward, while the call takes the bottom edge
  // counted upward from the main screen's bottom. With a main screen 900 high, p.y = 100 and h =
  // 300, the value passed is 500.
  setWindowPos(hWnd, p.x, int(mainScreenHeight() - (p.y + h)));
}

void CCWindow::myWindowClass() {}

void CCWindow::Destroy() {
  if (!hWnd) return;
  HWND old = hWnd;
  // Cleared before the native window goes, so a Destroy() reached again during teardown returns at
  // the null test. A child view is only forgotten here, because another part owns it.
  hWnd = nullptr;
  if (m_nWindowKind == kWindowKindPopup) DestroySoundSelectWindowNS(old);
}

CCDialog::CCDialog() : m_hParent(nullptr), m_pParameter(nullptr) {}

long CCDialog::myDlgProc(HWND, unsigned, WPARAM, LPARAM) { return 0; }

int CCDialog::open(HWND parent, intptr_t dialogId, void* parameter) {
  switch (dialogId) {
    case IDD_OPTION: return ModalDialogMac(parent, "IDD_OPTION", parameter);
    case IDD_SAVESOUND: return ModalDialogMac(parent, "IDD_SAVESOUND", parameter);
    default: return 0;
  }
}

// Only remembers the parent and parameter for the object; the name is ignored and nothing is
// shown.
int CCDialog::createDialog(HWND parent, const char*, void* parameter) {
  m_hParent = parent;
  m_pParameter = parameter;
  return 0;
}

long SendMessage0(CCWindow* window, HWND hwnd, int message, WPARAM wParam, LPARAM lParam) {
  if (!window) {
    printf("SendMessage0() error.\n");
    return 0;
  }
  return window->myWndProc(hwnd, message, wParam, lParam);
}

void SetWindow(CCWindow* window, HWND hwnd) {
  if (window) window->hWnd = hwnd;
}
