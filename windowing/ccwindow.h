// Window objects: the editor's windows are written as Win32-style window procedures. A CCWindow owns one
// window handle (a view) and answers the messages delivered to that view in myWndProc; it creates the
// native window of its kind, keeps it on screen and destroys it. CCDialog opens the modal dialogs by
// their Win32 dialog ids. SendMessage0 is the one road from a view to its window object's procedure.
//
// Teardown: a window object loses its native window through Destroy(), which sends WM_CLOSE to the
// procedure. A derived window whose procedure must see that WM_CLOSE calls Destroy() in its own
// destructor; the base destructor's Destroy() only reaches CCWindow's own procedure.
#pragma once

#include "windowing/windef.h"

class VexanoMouseCapture;

// The kinds of native window a window object has.
enum : int {
  kWindowKindNone = 0,
  kWindowKindPopup = 2,  // a popup window the object creates (the sound browser)
  kWindowKindChild = 3,  // a view that another part owns (the panel's host view)
};

class CCWindow {
 public:
  CCWindow();
  virtual ~CCWindow();
  CCWindow(const CCWindow&) = delete;
  CCWindow& operator=(const CCWindow&) = delete;

  virtual long defaultProc(HWND hwnd, int message, WPARAM wParam, LPARAM lParam);
  virtual long myWndProc(HWND hwnd, int message, WPARAM wParam, LPARAM lParam);
  virtual int myWindowDefaultInfo();
  // Creates the native window of the object's kind at (x, y), top-left in screen coordinates; returns
  // hWnd (null for kinds that create nothing, or on failure).
  virtual HWND create(HWND parent, int x, int y, void* parameter);
  virtual HWND create(HWND parent, int x, int y, int width, int height, void* parameter);
  virtual void resize(int width, int height);
  // Keeps the native window inside the visible area of its screen (the nearest one when it is on none).
  virtual void moveIntoMonitor(POINT* point);
  virtual void myWindowClass();

  // Clears hWnd and destroys the native window of a popup; a second call does nothing.
  void Destroy();

  HWND hWnd;
  DWORD m_dwStyle;
  char m_szClassName[256];
  int m_nWindowKind;
  int m_nX;
  int m_nY;
  int m_nWidth;
  int m_nHeight;
  HWND m_hParent;
  void* m_pCreateParam;
  float m_fAlpha;
  VexanoMouseCapture* m_pCapture;  // the derived window's capture observer, if it keeps one
};

class CPopupWin : public CCWindow {};
class CChildWin : public CCWindow {};
class CMDIChild : public CCWindow {};
class CMDIChild2 : public CMDIChild {};

// Win32 dialog ids of the editor's two dialogs.
enum : int {
  IDD_SAVESOUND = 165,
  IDD_OPTION = 166,
};

class CCDialog {
 public:
  CCDialog();
  virtual ~CCDialog() = default;

  virtual long myDlgProc(HWND hwnd, unsigned message, WPARAM wParam, LPARAM lParam);
  // Runs the dialog of that id modally: 1 when it ended with OK, 0 with Cancel or for an unknown id.
  virtual int open(HWND parent, intptr_t dialogId, void* parameter);
  virtual int createDialog(HWND parent, const char* name, void* parameter);

  HWND m_hParent;
  void* m_pParameter;
};

// Calls the window object's procedure; with no object, says so on standard output and returns 0.
long SendMessage0(CCWindow* window, HWND hwnd, int message, WPARAM wParam, LPARAM lParam);

// Ties a view to its window object.
void SetWindow(CCWindow* window, HWND hwnd);
