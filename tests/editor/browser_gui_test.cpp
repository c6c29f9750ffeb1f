// The sound browser on a real display over real bank folders and a zip archive written with minizip:
// the bank tree, the header and the slot grid as the server shows them, the pointer placed on the
// current program, picks of numbered and zip slots with the panel's messages, the splitter limits, the
// readme mode, a vanished bank, the zip-bank lock and the panel keeping the keyboard focus.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "editor/CSoundSelectWin.h"
#include "editor/CSynthWin.h"
#include "platform/appkit/screen.h"
#include "platform/foundation/windowsystem.h"
#include "tests/editor/support/panel_view.h"
#include "tests/editor/support/sound_banks.h"
#include "tests/platform/support/special_files.h"
#include "tests/support/test_env.h"
#include "tests/windowing/win_testkit.h"
#include "tonekit/vxg.h"
#include "windowing/editctl.h"
#include "windowing/treeview.h"
#include "windowing/wingeom.h"

namespace {

// One archive member: its path inside the zip, where a folder prefix such as "Brass/" makes the
// member part of that folder's bank, and its raw bytes.
struct tagZipEntry {
  std::string name;
  std::string data;
};

// Writes the entries in the order given, each opened, written and closed before the next. A failed
// ASSERT returns from this function only, so the caller carries on and has to check the result
// itself, as SetUp does with getZipNum().
void makeZip(const std::string& path, const std::vector<tagZipEntry>& entries) {
  zipFile zf = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zf, nullptr) << path;
  for (const tagZipEntry& e : entries) {
    zip_fileinfo info{};
    ASSERT_EQ(zipOpenNewFileInZip(zf, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION),
              ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zf, e.data.data(), unsigned(e.data.size())), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
  }
  ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
}

// Answers an alert with 0 and shows nothing, so no dialog stands waiting for a click while a test
// runs.
int alertsIgnored(const char*, const char*) {
  return 0;
}

// The panel's host view in a titled window: it hears the browser's requests and destroys the browser
// when asked to close it, as the panel does.
class Panel : public vx::View, public IMessageReceiver {
 public:
  Panel() : vx::View({0, 0, 466, 340}) {}
  void recieveEvent(MSMessageParam* m) override {
    // Logged before the close request is acted on, so the request is on record even when it
    // destroys the browser. The wparam is cut to int; expected entries that hold a browser's
    // address are cut the same way.
    log.push_back({int(m->message()), int(m->wparam()), int64_t(m->lparam())});
    // The wparam carries the address of the browser that asks. Only the browser held now is
    // destroyed, so a request that names another one is logged and nothing more.
    if (m->message() == WM_APP_CLOSE_POPUP && browser &&
        m->wparam() == reinterpret_cast<WPARAM>(browser->get()))
      browser->reset();
  }
  std::vector<edtest::Sent> log;
  // Points at the fixture's own unique_ptr, so a reset from here leaves m_browser null. The tests
  // read that null as "the browser was closed".
  std::unique_ptr<CSoundSelectWin>* browser = nullptr;
};

// Each test gets a library with one filled bank, one empty bank and one zip, and a key panel
// window. Tests call open(), send input through click() or vx::synth, and then look at m_browser,
// the panel's log and the library's m_nReq fields. Input is followed by settle() so that posted
// messages have run before anything is checked.
class Browser : public wintest::GuiTest {
 protected:
  static constexpr int kBankA = 3;
  // A bank whose folder exists but holds no patches. Its tree title starts with "05:", as bank 3's
  // starts with "03:".
  static constexpr int kEmptyBank = 5;

  void SetUp() override {
    wintest::GuiTest::SetUp();
    // A skip in the base SetUp returns from that function only, so this one has to leave by
    // itself. TearDown still runs then, with the members below unset.
    if (IsSkipped()) return;
    vx::setAlertHandler(&alertsIgnored);
    m_library = std::make_unique<CSoundLibrary>();
    // The keys are slot numbers from 0, filled down columns of 32 rows: 10 is column 0, row 10; 36
    // is column 1, row 4 (32 + 4); 127 is column 3, row 31 (96 + 31). The four patches give the
    // "(4)" in the bank's title.
    m_bankA = edtest::makeBankFolder("bankA",
                                     {{0, edtest::patchText("First")},
                                      {10, edtest::patchText("Brass Lead", "red")},
                                      {36, edtest::patchText("Blue One", "blue")},
                                      {127, edtest::patchText("Last")}},
                                     "About bank A");
    ASSERT_TRUE(CSoundLibrary::changeBankFolder(kBankA, m_bankA.c_str()));
    ASSERT_TRUE(CSoundLibrary::changeBankFolder(kEmptyBank, vxtest::makeTempDir("empty").c_str()));
    std::string zips = vxtest::makeTempDir("zips");
    // Two folders in one archive become two banks under one tree root, titled "Brass (2)" and
    // "Keys (1)" by their patch counts.
    makeZip(zips + "/Vintage.zip", {{"Brass/001.vxp", edtest::patchText("Zip Brass", "green")},
                                    {"Brass/002.vxp", edtest::patchText("Zip Brass 2")},
                                    {"Keys/005.vxp", edtest::patchText("Zip Keys")}});
    CSoundLibrary::updateZipFolderPath(zips.c_str());
    CSoundLibrary::checkZipFile();
    ASSERT_EQ(CSoundLibrary::getZipNum(), 1);

    // Window frames count y upwards from the bottom of the screen, so subtracting 60 and the
    // height of 340 puts the top of the rectangle 60 below the screen's top.
    const double m = vx::mainScreenFrame().height;
    m_panelWindow = vx::Window::create({100, m - 60 - 340, 466, 340}, vx::WindowStyle::Titled);
    m_panel = vx::adopt(new Panel);
    m_panel->browser = &m_browser;
    m_panelWindow->contentView()->addSubview(m_panel.get());
    m_panelWindow->makeKeyAndOrderFront();
    settle();
    // The tree width is static and outlives a browser, so a splitter drag in one test would move
    // the grid in the next. The fixed coordinates in the tests count on 250, hence the reset here
    // and in TearDown.
    CSoundSelectWin::m_TVW = 250;
  }
  void TearDown() override {
    // The browser goes first, while the panel it was created over and the library it was given
    // still exist.
    m_browser.reset();
    // Null when SetUp was skipped before it made the window.
    if (m_panelWindow) m_panelWindow->close();
    m_panel = {};
    m_panelWindow = {};
    m_library.reset();
    vx::setAlertHandler(nullptr);
    CSoundSelectWin::m_TVW = 250;
    wintest::GuiTest::TearDown();
  }
  // Opens the browser over the panel as the panel does, and lets its posted placement run.
  vx::Window* open(int program, int bank, const char* inner, int fromProgramLCD) {
    m_browser = std::make_unique<CSoundSelectWin>();
    tagPOINT anchor{10, 10};
    m_browser->init(m_library.get(), program, bank, inner, fromProgramLCD, &anchor);
    int w, h;
    m_browser->calcWindowSize(&w, &h);
    RECT r;
    GetWindowRect(m_panel.get(), &r);
    // The popup is centred on the panel: half the sum of the panel's edges less the popup's size
    // is its left or top.
    HWND view = m_browser->create(m_panel.get(), (r.left + r.right - w) / 2, (r.top + r.bottom - h) / 2, w, h,
                                  nullptr);
    EXPECT_NE(view, nullptr);
    m_popup = vx::Ref<vx::Window>(dynamic_cast<vx::View*>(view)->window());
    settle();
    return m_popup.get();
  }
  // A click at a point of the browser's view (top-left origin).
  void click(int x, int y, vx::MouseButton button = vx::MouseButton::Left) {
    // Window points count y from the bottom, so the row is flipped: y 45 in a window 623 high is
    // sent as 578. This holds because the view fills the whole frame.
    vx::synth::click(m_popup.get(), {double(x), m_popup->frame().height - y}, button);
    settle();
  }
  // Lists the titles of the direct children only, in tree order; deeper levels need a call of
  // their own.
  std::vector<std::string> titles(HTREEITEM parent) {
    std::vector<std::string> out;
    for (HTREEITEM i = TreeView_GetChild(m_browser->m_hTree, parent); i;
         i = TreeView_GetNextSibling(m_browser->m_hTree, i))
      out.push_back(i->title());
    return out;
  }
  // Valid in the info mode only, as m_hReadme is null outside it. The buffer keeps at most 255
  // characters.
  std::string readme() {
    char text[256] = "";
    Edit_GetText(m_browser->m_hReadme, text, sizeof text);
    return text;
  }

  std::unique_ptr<CSoundLibrary> m_library;
  std::unique_ptr<CSoundSelectWin> m_browser;
  vx::Ref<vx::Window> m_panelWindow, m_popup;
  vx::Ref<Panel> m_panel;
  std::string m_bankA;
};

TEST_F(Browser, ShowsTheBankTreeHeaderAndGridAndPointsAtTheCurrentProgram) {
  // The count is shared by the process, so it is compared with its value before the open and not
  // with a fixed number.
  int locksBefore = vxg->zipLockCount;
  vx::Window* popup = open(10, kBankA, "", 1);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(vxg->zipLockCount, locksBefore + 1);
  // 982 is the tree's 250, a gap of 10, four columns of 180 and 2 more, which makes the width
  // always the tree's plus 732 in these tests.
  EXPECT_EQ(int(popup->frame().width), 982);
  // The header takes 40 and the 32 rows of 18 take 576, so the grid ends at 616 and leaves 7 below
  // it.
  EXPECT_EQ(int(popup->frame().height), 623);
  EXPECT_TRUE(m_panelWindow->isKeyWindow());  // a panel that lost the focus would close the browser at once

  EXPECT_EQ(titles(TreeView_GetRoot(m_browser->m_hTree)),
            (std::vector<std::string>{"Internal", "Internal (All)", "External (.zip)"}));
  std::string bankA = std::string("03:") + CSoundLibrary::getBank(kBankA, "")->m_szName + " (4)";
  std::vector<std::string> internal = titles(m_browser->m_hItemInternal);
  ASSERT_FALSE(internal.empty());
  EXPECT_NE(std::find(internal.begin(), internal.end(), bankA), internal.end()) << internal[0];
  for (const std::string& t : internal)
    EXPECT_EQ(t.find("05:"), std::string::npos) << t;  // empty, not current
  std::vector<std::string> all = titles(m_browser->m_hItemAll);
  // This section lists empty banks too, so an item's index is its bank number; the next check
  // relies on that.
  ASSERT_EQ(all.size(), 100u);
  EXPECT_EQ(all[kBankA], bankA);
  std::vector<std::string> zip = titles(m_browser->m_hItemZip);
  ASSERT_EQ(zip.size(), 1u);
  HTREEITEM root = TreeView_GetChild(m_browser->m_hTree, m_browser->m_hItemZip);
  EXPECT_EQ(titles(root), (std::vector<std::string>{"Brass (2)", "Keys (1)"}));

  // The pointer sits on the centre of slot 10 (column 0, row 10).
  POINT centre{250 + 10 + 90, 40 + 10 * 18 + 9};
  // The centre is (350, 229) in the view. The conversion gives screen coordinates counted from the
  // top, while the pointer's location is counted from the bottom, so only y is flipped in the
  // comparison.
  ClientToScreen(m_browser->hWnd, &centre);
  vx::Point pointer = vx::synth::pointerLocation();
  EXPECT_EQ(int(pointer.x), centre.x);
  EXPECT_EQ(int(vx::mainScreenFrame().height - pointer.y), centre.y);

  edtest::Shot shot = edtest::grabView(dynamic_cast<vx::View*>(m_browser->hWnd));
  // One pixel to a unit of the view, so the coordinates below can index the shot directly.
  ASSERT_EQ(shot.width, 982);
  EXPECT_TRUE(edtest::saveWindowShot(popup, "browser.png"));
  const struct {
    const char* what;
    int x, y;
    // The red byte is the lowest and blue the third: 0xFF0000FF is opaque red. The probes inside
    // slots lie 170 into a column of 180, away from the label at its left.
    uint32_t colour;
  } pixels[] = {
      {"slot 1 border", 260, 40, 0xFF000000},
      {"slot 1 inside", 260 + 170, 40 + 9, 0xFFFFFFFF},
      {"current slot 11, red and highlighted", 260 + 170, 40 + 10 * 18 + 9, 0xFF0000FF},
      {"empty slot 128", 260 + 3 * 180 + 170, 40 + 31 * 18 + 9, 0xFFFFFFFF},
      {"header", 260 + 300, 10, 0xFFFFFFFF},
  };
  for (const auto& p : pixels) EXPECT_EQ(shot.at(p.x, p.y), p.colour) << p.what;
  uint32_t pastel = shot.at(260 + 180 + 170, 40 + 4 * 18 + 9);  // slot 37, blue but not highlighted
  // A pastel of blue: the blue byte is the strongest, but red is high as well, where the full
  // colour would have little of it.
  EXPECT_GT((pastel >> 16) & 0xFF, 200u);
  EXPECT_GT(pastel & 0xFF, 150u);
  EXPECT_LT(pastel & 0xFF, (pastel >> 16) & 0xFF);
  int inkInCurrent = 0;  // the current slot's label is blue ink on red
  for (int x = 262; x < 330; ++x)
    for (int y = 40 + 10 * 18 + 2; y < 40 + 11 * 18 - 2; ++y) {
      uint32_t px = shot.at(x, y);
      inkInCurrent += ((px >> 16) & 0xFF) > 128 && (px & 0xFF) < 128;
    }
  EXPECT_GT(inkInCurrent, 10);

  m_browser.reset();
  settle();
  // Destroying the browser gives back the one lock it took.
  EXPECT_EQ(vxg->zipLockCount, locksBefore);
}

TEST_F(Browser, APickRequestsTheProgramTellsThePanelAndAsksOnceToBeClosed) {
  open(10, kBankA, "", 1);
  CSoundSelectWin* b = m_browser.get();
  // The point is 185 right of the grid's left edge and 95 below its top: column 185 / 180 = 1, row
  // 95 / 18 = 5, so slot 32 + 5 = 37, counted from 0.
  EXPECT_EQ(b->slotAt(260 + 180 + 5, 40 + 90 + 5), 37);
  EXPECT_EQ(b->slotOrigin(37).x, 250 + 10 + 180);
  EXPECT_EQ(b->slotOrigin(37).y, 40 + 90);
  // The grid covers x 260 to 979 and y 40 to 615. These three points are the first ones past its
  // right, bottom and left edges, and each gives -1.
  EXPECT_EQ(b->slotAt(260 + 720, 100), -1);
  EXPECT_EQ(b->slotAt(300, 40 + 576), -1);
  EXPECT_EQ(b->slotAt(259, 100), -1);
  const struct {
    const char* what;
    // The slot counts from 0 while the names count from 1, so "slot 37" is 36 here. The last pick
    // hits (979, 615), the grid's last pixel.
    int x, y, slot;
  } picks[] = {{"slot 37", 260 + 180 + 20, 40 + 4 * 18 + 5, 36},
               {"the current slot again", 260 + 20, 40 + 10 * 18 + 5, 10},
               {"the last slot", 260 + 3 * 180 + 179, 40 + 31 * 18 + 17, 127}};
  for (const auto& p : picks) {
    // Each pick ends with the browser destroyed, so the next round needs a new one.
    if (!m_browser) open(10, kBankA, "", 1);
    m_panel->log.clear();
    // No slot has this number, so the field shows whether the pick wrote it, even for slot 10,
    // which is already the current one.
    m_library->m_nReqProgNo = -5;
    // Kept only to compare with the logged wparam; the object is gone after the click and must not
    // be dereferenced.
    CSoundSelectWin* picked = m_browser.get();
    click(p.x, p.y);
    EXPECT_EQ(m_browser, nullptr) << p.what;  // the panel destroyed it
    // Waits for both messages, then settles once more, so that a repeated close request would turn
    // up and break the exact comparison below.
    EXPECT_TRUE(vxtest::pumpUntil([&] { return m_panel->log.size() >= 2; })) << p.what;
    settle();
    std::vector<edtest::Sent> expected = {
        {int(WM_APP_CLOSE_POPUP), int(reinterpret_cast<intptr_t>(picked)), 0},
        {int(WM_USER_GUIPARTS), 300, 0}};
    EXPECT_EQ(m_panel->log, expected) << p.what;
    EXPECT_EQ(m_library->m_nReqProgNo, p.slot) << p.what;
    EXPECT_EQ(m_library->m_nReqBankNo, kBankA) << p.what;
  }
}

TEST_F(Browser, AZipSlotIsPickedWithItsInnerPathAndAnEmptyAreaOnlyCloses) {
  open(0, kBankA, "", 0);
  HTREEITEM root = TreeView_GetChild(m_browser->m_hTree, m_browser->m_hItemZip);
  HTREEITEM brass = TreeView_GetChild(m_browser->m_hTree, root);
  TreeView_SelectItem(m_browser->m_hTree, brass);
  settle();
  CBank* shown = m_browser->m_pShownBank;
  ASSERT_NE(shown, nullptr);
  // A zip bank has no number of its own: it is -1, and the inner path tells which one it is. The
  // pick therefore has to hand over both.
  EXPECT_EQ(shown->m_nBankNo, -1);
  EXPECT_TRUE(m_browser->m_bBankValid);
  EXPECT_TRUE(edtest::saveWindowShot(m_popup.get(), "browser_zip.png"));
  // Copied before the click, which destroys the browser.
  std::string inner = shown->m_szInnerPath;
  click(265, 45);  // slot 1
  EXPECT_EQ(m_browser, nullptr);
  EXPECT_EQ(m_library->m_nReqProgNo, 0);
  EXPECT_EQ(m_library->m_nReqBankNo, -1);
  EXPECT_EQ(std::string(m_library->m_szReqBankName), inner);

  m_panel->log.clear();
  open(0, -1, "Gone.zip/Nothing", 0);  // the current sound's bank vanished: no grid, no pick
  EXPECT_EQ(m_browser->m_pShownBank, nullptr);
  EXPECT_FALSE(m_browser->m_bBankValid);
  m_library->m_nReqProgNo = 99;
  click(300, 100);
  EXPECT_EQ(m_browser, nullptr);
  settle();
  // One message where a pick sends two: the close request comes without the panel being told of a
  // new program.
  ASSERT_EQ(m_panel->log.size(), 1u);
  EXPECT_EQ(m_panel->log[0].message, int(WM_APP_CLOSE_POPUP));
  EXPECT_EQ(m_library->m_nReqProgNo, 99);
}

TEST_F(Browser, TheSplitterSetsTheTreeWidthWithinItsLimitsAtTheRelease) {
  // Each drag starts from the width the last one left: 250 + 400 is held to 600, 600 - 700 to 50,
  // 50 + 100 gives 150, and a drag of 0 keeps it. The window is the tree's width plus 732 each
  // time.
  const struct {
    int dx, width, window;
  } cases[] = {{400, 600, 1332}, {-700, 50, 782}, {100, 150, 882}, {0, 150, 882}};
  open(10, kBankA, "", 1);
  for (const auto& c : cases) {
    // 7 past the tree's right edge lies in the gap of 10 before the grid, which is where the
    // splitter is grabbed.
    int x = CSoundSelectWin::m_TVW + 7, y = 300;
    vx::Window* w = m_popup.get();
    // The frame's y is its bottom edge, so the top has to be summed.
    double top = w->frame().y + w->frame().height;
    vx::synth::mouse(w, vx::synth::MouseAction::Press, {double(x), w->frame().height - y},
                     vx::MouseButton::Left, 0);
    vx::synth::mouse(w, vx::synth::MouseAction::Move, {double(x + c.dx), w->frame().height - y},
                     vx::MouseButton::Left, 0, true);
    EXPECT_EQ(CSoundSelectWin::m_TVW, x - 7) << "not before the release";
    vx::synth::mouse(w, vx::synth::MouseAction::Release, {double(x + c.dx), w->frame().height - y},
                     vx::MouseButton::Left, 0);
    settle();
    ASSERT_NE(m_browser, nullptr) << "a splitter drag closes nothing";
    EXPECT_EQ(CSoundSelectWin::m_TVW, c.width) << c.dx;
    EXPECT_EQ(int(w->frame().width), c.window) << c.dx;
    EXPECT_EQ(int(w->frame().y + w->frame().height), int(top)) << "the top edge stays";
    RECT tree;
    GetClientRectControl(m_browser->m_hTree, &tree);
    EXPECT_EQ(tree.right - tree.left, c.width);
    EXPECT_EQ(m_browser->slotOrigin(0).x, c.width + 10);
  }
  EXPECT_TRUE(edtest::saveWindowShot(m_popup.get(), "browser_split.png"));
}

TEST_F(Browser, InfoModeShowsTheShownBanksReadmeOrWhyThereIsNone) {
  open(10, kBankA, "", 1);
  vx::synth::clickControl(dynamic_cast<vx::View*>(m_browser->m_hListInfoButton));
  settle();
  ASSERT_NE(m_browser, nullptr);
  ASSERT_TRUE(m_browser->m_bInfoMode);
  EXPECT_EQ(readme(), "About bank A");
  EXPECT_TRUE(dynamic_cast<vx::View*>(m_browser->m_hUpdateButton)->isHidden());
  EXPECT_TRUE(edtest::saveWindowShot(m_popup.get(), "browser_info.png"));
  // A readme that is a FIFO or a link to /dev/zero is not waited on: the bank is shown as having none.
  const std::string readmePath = m_bankA + "/readme.txt";
  for (bool (*make)(const std::string&) : {vxtest::makeFifo, vxtest::linkToDevZero}) {
    // Neither a FIFO nor a link can be made under a name that exists, so the readme, or the FIFO
    // of the round before, is removed first.
    unlink(readmePath.c_str());
    ASSERT_TRUE(make(readmePath));
    for (int i = 0; i < 2; ++i) {  // out of the info mode and back, which reads the readme again
      vx::synth::clickControl(dynamic_cast<vx::View*>(m_browser->m_hListInfoButton));
      settle();
    }
    ASSERT_TRUE(m_browser->m_bInfoMode);
    EXPECT_EQ(readme(), "Please include your bank information in the readme.txt in your bank folder.");
  }
  unlink(readmePath.c_str());
  // An ordinary readme is put back before other banks are selected.
  vxtest::writeFile(readmePath, "About bank A");
  HTREEITEM root = TreeView_GetChild(m_browser->m_hTree, m_browser->m_hItemZip);
  TreeView_SelectItem(m_browser->m_hTree, TreeView_GetChild(m_browser->m_hTree, root));
  settle();
  // A zip bank and a folder bank have different texts for a missing readme; the empty folder bank
  // below gets the other one.
  EXPECT_EQ(readme(), "readme.txt was not found.");
  HTREEITEM empty = TreeView_GetChild(m_browser->m_hTree, m_browser->m_hItemAll);
  // The section starts at bank 0 and leaves none out, so five steps from the first item reach bank
  // 5.
  for (int i = 0; i < kEmptyBank; ++i) empty = TreeView_GetNextSibling(m_browser->m_hTree, empty);
  TreeView_SelectItem(m_browser->m_hTree, empty);
  settle();
  EXPECT_EQ(readme(), "Please include your bank information in the readme.txt in your bank folder.");
  TreeView_SelectItem(m_browser->m_hTree, m_browser->m_hItemAll);  // a section root: no bank
  settle();
  EXPECT_EQ(readme(), "");
  vx::synth::clickControl(dynamic_cast<vx::View*>(m_browser->m_hListInfoButton));
  settle();
  EXPECT_FALSE(m_browser->m_bInfoMode);
  EXPECT_EQ(m_browser->m_hReadme, nullptr);
  click(300, 100, vx::MouseButton::Right);
  EXPECT_EQ(m_browser, nullptr);
}

TEST_F(Browser, TheHoverHighlightFollowsThePointerStraightOnTheWindow) {
  vx::Window* popup = open(10, kBankA, "", 1);
  ASSERT_NE(popup, nullptr);
  const struct {
    int x, y, hover;
    // A slot11 of 0 stands for no exact colour: only the green byte is tested then. Row 619 lies
    // below the grid's end at 616 but inside the window, so no slot is hovered there.
    uint32_t slot1, slot11;  // inside colours of slots 1 and 11 afterwards
  } moves[] = {{270, 45, 0, 0xFFC8C8C8, 0},
               {300, 619, -1, 0xFFFFFFFF, 0},
               {270, 40 + 180 + 5, 10, 0xFFFFFFFF, 0xFF0000FF}};
  for (const auto& m : moves) {
    vx::synth::mouse(popup, vx::synth::MouseAction::Move, {double(m.x), popup->frame().height - m.y},
                     vx::MouseButton::Left, 0);
    settle();
    EXPECT_EQ(m_browser->m_nHoverProg, m.hover) << m.x << "," << m.y;
    edtest::Shot shot = edtest::grabView(dynamic_cast<vx::View*>(m_browser->hWnd));
    ASSERT_GT(shot.width, 0);
    EXPECT_EQ(shot.at(260 + 170, 40 + 9), m.slot1) << m.hover;
    uint32_t current = shot.at(260 + 170, 40 + 10 * 18 + 9);
    if (m.slot11)
      EXPECT_EQ(current, m.slot11) << m.hover;
    else
      EXPECT_GT((current >> 8) & 0xFF, 100u) << m.hover;  // the pastel of red while not highlighted
  }
}

TEST_F(Browser, TranslucencyFollowsTheSetting) {
  const struct {
    int setting;
    double alpha;
  } cases[] = {{1, 0.8}, {0, 1.0}};
  for (const auto& c : cases) {
    g_bTransparencyWin = c.setting;
    vx::Window* popup = open(10, kBankA, "", 1);
    ASSERT_NE(popup, nullptr);
    EXPECT_FLOAT_EQ(float(popup->alphaValue()), float(c.alpha)) << c.setting;
    click(300, 100, vx::MouseButton::Right);
    EXPECT_EQ(m_browser, nullptr);
  }
  // The setting is global, so it is put back for the tests that follow.
  g_bTransparencyWin = 1;
}

TEST_F(Browser, TheCurrentEmptyBankIsListedAndTheBankLcdPointsAtItsRow) {
  // With 0 as the last argument the pointer goes to the bank's row in the tree; the tests that
  // pass 1 find it on the slot.
  open(0, kEmptyBank, "", 0);
  std::vector<std::string> internal = titles(m_browser->m_hItemInternal);
  bool listed = false;
  for (const std::string& t : internal) listed |= t.rfind("05:", 0) == 0;
  EXPECT_TRUE(listed);
  EXPECT_EQ(m_browser->m_pShownBank, CSoundLibrary::getBank(kEmptyBank, ""));
  HTREEITEM item = TreeView_GetChild(m_browser->m_hTree, m_browser->m_hItemInternal);
  while (item && item->title().rfind("05:", 0) != 0) item = TreeView_GetNextSibling(m_browser->m_hTree, item);
  ASSERT_NE(item, nullptr);
  RECT row;
  ASSERT_TRUE(TreeView_GetItemRect(m_browser->m_hTree, item, &row, 1));
  POINT centre{(row.left + row.right) / 2, (row.top + row.bottom) / 2};
  // The row's rectangle is relative to the tree control, so the tree and not the browser's view
  // does the conversion.
  ClientToScreenControl(m_browser->m_hTree, &centre);
  vx::Point pointer = vx::synth::pointerLocation();
  EXPECT_EQ(int(pointer.x), centre.x);
  EXPECT_EQ(int(vx::mainScreenFrame().height - pointer.y), centre.y);
}

// The browser never takes the keyboard focus; Escape typed into the panel's window while it is up
// closes it as a click outside does, with no pick, and other keys leave it open.
TEST_F(Browser, EscapeClosesTheBrowserWithoutAPick) {
  open(10, kBankA, "", 1);
  CSoundSelectWin* shown = m_browser.get();
  m_panel->log.clear();
  m_library->m_nReqProgNo = -5;
  // Keys are sent to the panel's window, which stays the key window while the browser is up.
  vx::synth::key(m_panelWindow.get(), "a");
  settle();
  EXPECT_NE(m_browser, nullptr) << "a key other than Escape";
  vx::synth::key(m_panelWindow.get(), "Escape");
  settle();
  EXPECT_EQ(m_browser, nullptr);
  std::vector<edtest::Sent> expected = {{int(WM_APP_CLOSE_POPUP), int(reinterpret_cast<intptr_t>(shown)), 0}};
  EXPECT_EQ(m_panel->log, expected);
  EXPECT_EQ(m_library->m_nReqProgNo, -5);
  EXPECT_TRUE(m_panelWindow->isKeyWindow());
  vx::synth::key(m_panelWindow.get(), "Escape");  // nothing left to close
  settle();
  EXPECT_EQ(m_panel->log, expected);
}

}  // namespace
