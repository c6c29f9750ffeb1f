// The sound-browser window kind end to end: a popup with a bank tree and buttons is created over a panel,
// clicked with synthesized pointer events, runs a modal dialog from its layout file and is closed by the
// panel, and the window object receives the messages in the order the window system promises.
#include <gtest/gtest.h>

#include <thread>

#include "platform/appkit/controls.h"
#include "platform/appkit/screen.h"
#include "tests/windowing/win_testkit.h"
#include "windowing/editctl.h"
#include "windowing/modaldlg.h"
#include "windowing/soundselectview.h"
#include "windowing/treeview.h"
#include "windowing/wincapture.h"
#include "windowing/wingeom.h"

namespace {

using wintest::Message;

// The messages of a log without paints and pointer moves, which come as the platform pleases.
std::vector<std::pair<int, LPARAM>> significant(const std::vector<Message>& log) {
  std::vector<std::pair<int, LPARAM>> out;
  for (const Message& m : log)
    if (m.message != WM_PAINT && m.message != WM_MOUSEMOVE) out.push_back({m.message, m.message == WM_COMMAND ? LPARAM(m.wParam) : m.lParam});
  return out;
}

std::string dataFolder() {
  std::string here = __FILE__;
  return here.substr(0, here.rfind('/')) + "/data";
}

// The panel's host view: it hears the browser's requests.
class PanelView : public vx::View, public IMessageReceiver {
 public:
  PanelView() : vx::View({0, 0, 466, 340}) {}
  void recieveEvent(MSMessageParam* m) override {
    messages.push_back({this, int(m->message()), m->wparam(), m->lparam(), nullptr});
    if (onMessage) onMessage(*messages.rbegin());
  }
  std::vector<Message> messages;
  std::function<void(const Message&)> onMessage;
};

// A browser as the editor writes one, on the calls of the window system.
class Browser : public CPopupWin {
 public:
  static constexpr int kTreeWidth = 250;
  static constexpr int kGridX = kTreeWidth + 10;

  explicit Browser(std::vector<Message>* log) : m_pLog(log) {
    m_nWindowKind = kWindowKindPopup;
    m_fAlpha = 0.8f;
  }
  ~Browser() override { Destroy(); }

  long myWndProc(HWND hwnd, int message, WPARAM wParam, LPARAM lParam) override {
    m_pLog->push_back({hwnd, message, wParam, lParam, hWnd});
    switch (message) {
      case WM_CREATE: onCreate(); break;
      case WM_COMMAND:
        if (LOWORD(wParam) == 125) toggleInfo();
        break;
      case WM_LBUTTONDOWN:
        if (GET_X_LPARAM(lParam) >= kGridX) {  // a pick, then the request to be closed
          PostMessage(m_hParent, WM_USER_GUIPARTS, 300, 0);
          SendMessage(m_hParent, WM_APP_CLOSE_POPUP, reinterpret_cast<WPARAM>(this), 0);
        }
        break;
      case WM_APP_LOCATE_ITEM: {
        RECT r;
        if (TreeView_GetItemRect(m_hTree, reinterpret_cast<HTREEITEM>(wParam), &r, 1)) {
          POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
          ClientToScreenControl(m_hTree, &centre);
          SetCursorPos(centre.x, centre.y);
          pointerSetTo = centre;
        }
        break;
      }
    }
    return 0;
  }

  HWND m_hTree = nullptr;
  HWND m_hListInfo = nullptr;
  HWND m_hReadme = nullptr;
  HWND m_hUpdate = nullptr;
  std::map<std::string, HTREEITEM> items;
  POINT pointerSetTo{-1, -1};

 private:
  std::vector<Message>* m_pLog;  // outlives the browser

  HTREEITEM add(HTREEITEM parent, const char* title, uint64_t bank) {
    return items[title] = TreeView_InsertItem(m_hTree, parent, title, bank);
  }

  void onCreate() {
    m_hTree = CreateOutlineView(hWnd, 0, 0, 0, 0, 124);
    HTREEITEM internal = add(nullptr, "Internal", 0);
    add(internal, "00:soundbank00 (12)", 1000);
    add(internal, "03:Pads & Leads (128)", 1003);
    HTREEITEM all = add(nullptr, "Internal (All)", 0);
    add(all, "00:soundbank00 (12)/all", 1000);
    HTREEITEM zip = add(nullptr, "External (.zip)", 0);
    add(add(zip, "Vintage.zip (0)", 2000), "Vintage/Brass (40)", 2001);
    m_hListInfo = CreateButton(hWnd, 0, 0, 0, 0, "List/Info", 125);
    MoveWindowControl(m_hTree, 5, 40, kTreeWidth, 576, 0);
    MoveWindowControl(m_hListInfo, kGridX, 5, 80, 30, 0);
    moveIntoMonitor(nullptr);
    TreeView_Update(m_hTree);
    HTREEITEM current = items["Vintage/Brass (40)"];  // the bank of the current sound, two levels down
    TreeView_SelectItem(m_hTree, current);
    SetFocusControl(m_hTree);
    PostMessage(hWnd, WM_APP_LOCATE_ITEM, reinterpret_cast<WPARAM>(current), 0);
  }

  void toggleInfo() {
    if (!m_hReadme) {
      m_hReadme = CreateEdit(hWnd, 0, 0, 0, 0, 126);
      Edit_SetReadOnly(m_hReadme, 1);
      m_hUpdate = CreateButton(hWnd, 0, 0, 0, 0, "Update readme.txt", 127);
      EnableWindow(m_hUpdate, 0);
      MoveWindowControl(m_hUpdate, kGridX, 40 + 576 - 30, 160, 30, 0);
      MoveWindowControl(m_hReadme, kGridX, 40, 720, 576 - 35, 0);
      Edit_SetText(m_hReadme, "\x83\x65\x83\x58\x83\x67 bank\n<readme> & notes");  // CP932 from an old bank
    } else {
      DestroyWindowControl(m_hReadme);
      DestroyWindowControl(m_hUpdate);
      m_hReadme = m_hUpdate = nullptr;
    }
    InvalidateRect(hWnd, nullptr, 1);
    UpdateWindowMac(hWnd);
  }
};

class ProbeSave : public vx::DialogWindow {
 public:
  void setParam(void* p) override {
    s_pShown = this;
    if (auto* driver = static_cast<vx::Object*>(p)) PostMessage(driver, 1, 0, 0);
  }
  bool doOK() override { return !dynamic_cast<vx::TextField*>(outlet("name"))->stringValue().empty(); }
  static inline ProbeSave* s_pShown = nullptr;
};

class Browser_Window : public wintest::GuiTest {};

TEST_F(Browser_Window, OpensIsClickedRunsADialogAndCloses) {
  vx::setDialogFolder(dataFolder().c_str());
  vx::registerDialogWindowClass("SaveProbe", []() -> vx::DialogWindow* { return new ProbeSave; });
  const double m = vx::mainScreenFrame().height;

  // The panel: a titled window with its host view, which watches its window for the browser.
  vx::Ref<vx::Window> panelWindow = vx::Window::create({200, m - 100 - 340, 466, 340}, vx::WindowStyle::Titled);
  vx::Ref<PanelView> panel = vx::adopt(new PanelView);
  panelWindow->contentView()->addSubview(panel.get());
  panelWindow->makeKeyAndOrderFront();
  VexanoMouseCapture* observer = initCapture(panel.get());

  std::vector<Message> log;
  auto browser = std::make_unique<Browser>(&log);
  panel->onMessage = [&](const Message& msg) {
    if (msg.message == int(WM_APP_CLOSE_POPUP) && msg.wParam == reinterpret_cast<WPARAM>(browser.get()))
      browser.reset();  // the panel destroys the browser it is asked to close
  };
  Browser* b = browser.get();
  RECT panelRect;
  GetWindowRect(panel.get(), &panelRect);
  int width = Browser::kTreeWidth + 732, height = 623;
  HWND view = b->create(panel.get(), (panelRect.left + panelRect.right - width) / 2,
                        (panelRect.top + panelRect.bottom - height) / 2, width, height, nullptr);
  ASSERT_NE(view, nullptr);
  vx::Ref<vx::Window> popupHeld(dynamic_cast<vx::View*>(view)->window());  // outlives the browser's close
  vx::Window* popup = popupHeld.get();
  EXPECT_FLOAT_EQ(float(popup->alphaValue()), 0.8f);

  // Created: WM_CREATE, the selection of the current bank, then the posted pointer placement.
  ASSERT_TRUE(vxtest::pumpUntil([&] { return b->pointerSetTo.x >= 0; }));
  settle();
  ASSERT_EQ(significant(log).size(), 3u);
  EXPECT_EQ(log[0].message, WM_CREATE);
  EXPECT_EQ(log[0].hWndThen, view);
  vx::Point pointer = vx::synth::pointerLocation();
  EXPECT_EQ(int(pointer.x), b->pointerSetTo.x);
  EXPECT_EQ(int(m - pointer.y), b->pointerSetTo.y);
  EXPECT_TRUE(dynamic_cast<vx::OutlineView*>(dynamic_cast<vx::ScrollView*>(b->m_hTree)->documentView())
                  ->isItemExpanded(b->items["Vintage.zip (0)"]));

  // A click on another bank's row selects it; the List/Info button opens and closes the readme.
  RECT row;
  ASSERT_TRUE(TreeView_GetItemRect(b->m_hTree, b->items["Internal"], &row, 1));
  auto* tree = dynamic_cast<vx::View*>(b->m_hTree);
  vx::synth::click(popup, tree->convertPointToWindow({row.left + 12.0, tree->bounds().height - (row.top + row.bottom) / 2.0}));
  ASSERT_TRUE(TreeView_GetItemRect(b->m_hTree, b->items["03:Pads & Leads (128)"], &row, 1));  // opened by it
  vx::synth::click(popup, tree->convertPointToWindow({row.left + 12.0, tree->bounds().height - (row.top + row.bottom) / 2.0}));
  vx::synth::clickControl(dynamic_cast<vx::View*>(b->m_hListInfo));
  char readme[64];
  EXPECT_GT(Edit_GetText(b->m_hReadme, readme, sizeof readme), 0);
  EXPECT_STREQ(readme, "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88 bank\n<readme> & notes");
  EXPECT_TRUE(dynamic_cast<vx::View*>(b->m_hUpdate)->isHidden());
  vx::synth::clickControl(dynamic_cast<vx::View*>(b->m_hListInfo));
  EXPECT_EQ(b->m_hReadme, nullptr);

  // A modal dialog from its layout file; a worker's message to the browser arrives during the run.
  vx::Ref<wintest::CallDriver> driver = vx::adopt(new wintest::CallDriver);
  std::thread worker;
  bool redrawDuringTheRun = false;
  driver->step = [&] {
    ProbeSave* d = ProbeSave::s_pShown;
    vx::synth::clickControl(d->outlet("ok"));  // rejected: no name yet
    worker = std::thread([&] { PostMessage(view, WM_USER_REDRAW_STATUS, 0, 0); });
    worker.join();
    driver->step = [&] {  // behind the worker's message
      ProbeSave* shown = ProbeSave::s_pShown;
      redrawDuringTheRun = !shown->isClosed() && !log.empty() && log.back().message == int(WM_USER_REDRAW_STATUS);
      dynamic_cast<vx::TextField*>(shown->outlet("name"))->setStringValue("Brass 1");
      vx::synth::clickControl(shown->outlet("ok"));
    };
    std::thread([&] { PostMessage(driver.get(), 1, 0, 0); }).join();
  };
  CCDialog saveDialog;
  EXPECT_EQ(saveDialog.open(panel.get(), IDD_SAVESOUND, driver.get()), 1);
  EXPECT_TRUE(redrawDuringTheRun);
  settle();
  EXPECT_EQ(panel->messages.size(), 1u);  // the observer: the panel's window lost the focus to the dialog
  const WPARAM closingBrowser = reinterpret_cast<WPARAM>(browser.get());

  // A click on a slot of the grid picks it; the browser asks the panel to close it and is destroyed.
  vx::Point slot{Browser::kGridX + 100.0, popup->frame().height - 100.0};
  vx::synth::click(popup, slot);
  settle();
  EXPECT_EQ(browser, nullptr);
  const std::vector<std::pair<int, LPARAM>> expected = {
      {WM_CREATE, 0},
      {WM_NOTIFY, 2001},  // the current bank selected while creating
      {WM_APP_LOCATE_ITEM, 0},
      {WM_NOTIFY, 0},     // the "Internal" row clicked (a section root carries no bank)
      {WM_NOTIFY, 1003},  // then a bank in the branch the click opened
      {WM_COMMAND, 125},  // List/Info twice
      {WM_COMMAND, 125},
      {WM_USER_REDRAW_STATUS, 0},  // posted from a worker during the dialog
      {WM_LBUTTONDOWN, MakePointLParam(Browser::kGridX + 100, 100)},
      {WM_CLOSE, 0},
  };
  EXPECT_EQ(significant(log), expected);
  // The panel heard: its window lost the focus to the dialog (the observer), the browser's request to
  // be closed (sent), and the pick (posted before it, delivered after).
  const std::vector<std::pair<int, WPARAM>> toPanel = {
      {WM_APP_CLOSE_POPUP, 0}, {WM_APP_CLOSE_POPUP, closingBrowser}, {WM_USER_GUIPARTS, 300}};
  std::vector<std::pair<int, WPARAM>> heard;
  for (const Message& m : panel->messages) heard.push_back({m.message, m.wParam});
  EXPECT_EQ(heard, toPanel);

  exitCapture(observer);
  panelWindow->close();
  settle();
}

}  // namespace
