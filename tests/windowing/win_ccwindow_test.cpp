// Window objects: SendMessage0, the default procedure and creation defaults; on a real display the
// teardown through a derived window's own destructor and the resize of a child's view.
#include "windowing/ccwindow.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/windowing/win_testkit.h"
#include "windowing/soundselectview.h"

namespace {

class Answering : public CCWindow {
 public:
  long myWndProc(HWND hwnd, int message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_USER_GUIPARTS) return long(wParam + lParam);
    return CCWindow::myWndProc(hwnd, message, wParam, lParam);
  }
};

TEST(Window_SendMessage0, CallsTheProcedureOrReportsAMissingObject) {
  Answering window;
  EXPECT_EQ(SendMessage0(&window, nullptr, WM_USER_GUIPARTS, 40, 2), 42);
  testing::internal::CaptureStdout();
  EXPECT_EQ(SendMessage0(nullptr, nullptr, WM_USER_GUIPARTS, 40, 2), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "SendMessage0() error.\n");
}

TEST(Window_DefaultProcedure, AnswersZeroToEveryMessage) {
  CCWindow plain;
  CMDIChild2 child;
  const int messages[] = {WM_CREATE, WM_PAINT, WM_CLOSE, WM_COMMAND, WM_MOUSEMOVE, WM_USER_GUIPARTS, 0x7FFF, -1};
  for (int m : messages) {
    EXPECT_EQ(SendMessage0(&plain, nullptr, m, 1, 2), 0) << m;
    EXPECT_EQ(SendMessage0(&child, nullptr, m, 1, 2), 0) << m;
  }
}

TEST(Window_Create, StoresItsArgumentsAndCreatesNothingForOtherKinds) {
  CChildWin window;
  EXPECT_EQ(window.hWnd, nullptr);
  EXPECT_EQ(window.m_nWindowKind, kWindowKindNone);
  EXPECT_FLOAT_EQ(window.m_fAlpha, 1.0f);
  EXPECT_EQ(window.m_pCapture, nullptr);
  int parameter = 0;
  HWND parent = reinterpret_cast<HWND>(&parameter);
  EXPECT_EQ(window.create(parent, 12, 34, &parameter), nullptr);
  EXPECT_STREQ(window.m_szClassName, "CCWindow");
  EXPECT_EQ(window.m_dwStyle, 0u);
  EXPECT_EQ(window.m_nX, 12);
  EXPECT_EQ(window.m_nY, 34);
  EXPECT_EQ(window.m_nWidth, 100);
  EXPECT_EQ(window.m_nHeight, 100);
  EXPECT_EQ(window.m_hParent, parent);
  EXPECT_EQ(window.m_pCreateParam, &parameter);
  window.create(nullptr, 1, 2, 300, 200, nullptr);
  EXPECT_EQ(window.m_nWidth, 300);
  EXPECT_EQ(window.m_nHeight, 200);
  EXPECT_EQ(window.hWnd, nullptr);
  window.Destroy();  // nothing to destroy
}

TEST(Window_Dialog, UnknownIdsShowNothingAndCreateDialogStores) {
  CCDialog dialog;
  EXPECT_EQ(dialog.open(nullptr, 167, nullptr), 0);
  EXPECT_EQ(dialog.open(nullptr, -1, nullptr), 0);
  int parameter = 0;
  EXPECT_EQ(dialog.createDialog(reinterpret_cast<HWND>(&parameter), "ignored", &parameter), 0);
  EXPECT_EQ(dialog.m_hParent, reinterpret_cast<HWND>(&parameter));
  EXPECT_EQ(dialog.m_pParameter, &parameter);
  EXPECT_EQ(dialog.myDlgProc(nullptr, WM_CREATE, 0, 0), 0);
}

// A popup whose procedure logs to a list that outlives it.
class EndingPopup : public CPopupWin {
 public:
  EndingPopup(std::vector<int>* log, bool ownTeardown) : m_pLog(log), m_bOwnTeardown(ownTeardown) {
    m_nWindowKind = kWindowKindPopup;
  }
  ~EndingPopup() override {
    if (m_bOwnTeardown) Destroy();
    m_pLog->push_back(-1);  // the derived destructor ran
  }
  long myWndProc(HWND, int message, WPARAM, LPARAM) override {
    m_pLog->push_back(message);
    return 0;
  }

 private:
  std::vector<int>* m_pLog;
  bool m_bOwnTeardown;
};

class Window_Teardown : public wintest::GuiTest {};

TEST_F(Window_Teardown, DeletingThroughTheBaseEndsTheDerivedWindow) {
  for (bool ownTeardown : {true, false}) {
    SCOPED_TRACE(ownTeardown);
    std::vector<int> log;
    CCWindow* window = new EndingPopup(&log, ownTeardown);
    ASSERT_NE(window->create(nullptr, 80, 80, 200, 100, nullptr), nullptr);
    HWND view = window->hWnd;
    vx::Ref<vx::Object> keep(view);  // to see what reaches the view afterwards
    delete window;
    int closes = int(std::count(log.begin(), log.end(), int(WM_CLOSE)));
    // Through its own teardown the derived procedure sees WM_CLOSE once; left to the base destructor
    // the view still leaves its window, but only CCWindow's own procedure hears of it.
    EXPECT_EQ(closes, ownTeardown ? 1 : 0);
    EXPECT_EQ(log.back(), -1);
    EXPECT_EQ(dynamic_cast<vx::View*>(view)->window(), nullptr);
    EXPECT_EQ(dynamic_cast<SoundSelectView*>(view)->windowObject(), nullptr);
    PostMessage(view, WM_USER_GUIPARTS, 0, 0);  // dropped: no window object any more
    settle();
  }
}

TEST_F(Window_Teardown, AChildResizesTheViewItWasGiven) {
  vx::Ref<vx::View> hostView = vx::adopt(new vx::View({0, 0, 466, 340}));
  CMDIChild2 panel;
  panel.m_nWindowKind = kWindowKindChild;
  panel.hWnd = hostView.get();
  panel.resize(699, 510);
  EXPECT_EQ(hostView->frame().width, 699);
  EXPECT_EQ(hostView->frame().height, 510);
  CPopupWin popup;
  popup.hWnd = hostView.get();
  popup.resize(10, 10);  // other kinds leave it
  EXPECT_EQ(hostView->frame().width, 699);
  panel.Destroy();  // a child's view stays with its owner
  EXPECT_EQ(panel.hWnd, nullptr);
  EXPECT_EQ(hostView->retainCount(), 1);
  popup.hWnd = nullptr;
}

}  // namespace
