// The sound browser. Fed by the sound library's banks (numbered and zip) and by the messages of its view:
// creation, paint, pointer, tree selection, the List/Info button, pointer placement and destruction.
// Feeds the library's program request and the panel's pick and close messages.
#include "editor/CSoundSelectWin.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editor/CSynthWin.h"
#include "platform/foundation/readfile.h"
#include "platform/graphics/textline.h"
#include "services/winemu_au.h"
#include "tonekit/vexano.h"
#include "windowing/drawgui.h"
#include "windowing/editctl.h"
#include "windowing/soundselectview.h"
#include "windowing/treeview.h"
#include "windowing/wincapture.h"
#include "windowing/wingdi.h"
#include "windowing/wingeom.h"

// Lets the user browse banks in a tree and pick a program from a grid of boxes, or read the bank's
// readme in the grid's place. init sets the starting bank and program, and calcWindowSize must set
// the rectangles before WM_CREATE places the child controls by them. From then on the tree
// selection drives m_pShownBank and the pointer drives m_nHoverProg, and a click hands both to the
// library before the parent is told. The tree's width is static, so a dragged width carries over
// to the next browser.
int CSoundSelectWin::m_TVW = 250;

namespace {

constexpr int kBoxW = 180;
constexpr int kBoxH = 18;
constexpr int kGridW = CSoundSelectWin::kColumns * kBoxW;  // 720
constexpr int kGridH = CSoundSelectWin::kRows * kBoxH;     // 576
constexpr int kButtonW = 80;
constexpr int kButtonH = 30;
constexpr int kUpdateW = 160;
constexpr unsigned kBlack = 0x000000;
constexpr unsigned kWhite = 0xFFFFFF;
constexpr unsigned kGrey = 0xC8C8C8;
constexpr unsigned kCurrentBlue = 0xFF0000;
constexpr uint8_t kPastelLightness = 200;  // of 240
const char* const kFont = "Helvetica";

void fill(HDC dc, double x, double y, double w, double h, unsigned colour) {
  dc->setFillColor(vx::Color::fromBGR(colour));
  dc->fillRect({x, y, w, h});
}

// UTF-8 text with its baseline at (x, baseline) in the view's top-down space.
void drawText(HDC dc, const char* text, double size, unsigned colour, double x, double baseline) {
  vx::TextLine line(text, kFont, size, vx::Color::fromBGR(colour));
  // The view's y grows downwards while glyphs are built upwards, so the matrix flips y to keep the
  // text upright.
  dc->setTextMatrix({1, 0, 0, -1, x, baseline});
  line.draw(*dc);
}

}  // namespace

CSoundSelectWin::CSoundSelectWin()
    : m_bClosing(0),
      m_bFromProgramLCD(0),
      m_nHoverProg(-1),
      m_nCurProg(0),
      m_pShownBank(nullptr),
      m_pCurBank(nullptr),
      m_bInfoMode(0),
      m_bBankValid(0),
      m_nBoxW(kBoxW),
      m_nBoxH(kBoxH),
      m_rcHeader{},
      m_rcTree{},
      m_rcGrid{},
      m_hItemInternal(nullptr),
      m_hItemAll(nullptr),
      m_hItemZip(nullptr),
      m_pLibrary(nullptr),
      m_pLibraryLock(nullptr),
      m_hListInfoButton(nullptr),
      m_hTree(nullptr),
      m_hReadme(nullptr),
      m_hUpdateButton(nullptr),
      m_bSplitDrag(0),
      m_nSplitStartX(0) {
  m_nWindowKind = kWindowKindPopup;
}

CSoundSelectWin::~CSoundSelectWin() {
  // The zip bank lock taken in onCreate is given back in the WM_CLOSE case, so that message has to
  // arrive while the object is still whole.
  Destroy();
}  // so that this procedure still sees WM_CLOSE

// A numbered bank counts as valid even without patches, so its grid is still shown. A zip entry
// without patches does not, which keeps its grid from being drawn or clicked.
bool CSoundSelectWin::isBankValid(const CBank* bank) {
  return bank && !(bank->m_nBankNo == CSoundLibrary::kBankZip && bank->m_nPatchNum == 0);
}

void CSoundSelectWin::init(CSoundLibrary* library, int program, int bankNo, const char* innerPath,
                           int fromProgramLCD, tagPOINT*, CEngineLock* libraryLock) {
  m_pLibrary = library;
  m_pLibraryLock = libraryLock;
  m_nCurProg = m_nHoverProg = program;
  CSoundLibrary::checkZipFile();
  // Both pointers start on the same bank. Later m_pShownBank follows the tree while m_pCurBank
  // stays, so the current program is marked only when its own bank is on view.
  m_pShownBank = m_pCurBank = CSoundLibrary::getBank(bankNo, innerPath);
  m_bBankValid = isBankValid(m_pShownBank);
  m_bInfoMode = 0;
  m_bFromProgramLCD = fromProgramLCD;
  m_nWindowKind = kWindowKindPopup;
  m_fAlpha = g_bTransparencyWin ? 0.8f : 1.0f;
  m_bClosing = 0;
}

// Everything hangs on m_TVW: at 250 the tree spans x 5 to 255, the grid 260 to 980, and the window
// is 982 wide. The five pixels between tree and grid are the splitter that onLButtonDown tests.
// Either pointer may be null when only the rectangles are wanted.
void CSoundSelectWin::calcWindowSize(int* width, int* height) {
  m_nBoxW = kBoxW;
  m_nBoxH = kBoxH;
  m_rcHeader = {double(m_TVW + 10), 5, double(kGridW), 30};
  m_rcTree = {5, 40, double(m_TVW), double(kGridH)};
  m_rcGrid = {double(m_TVW + 10), 40, double(kGridW), double(kGridH)};
  if (width) *width = m_TVW + 732;
  if (height) *height = kWindowHeight;
}

// Slots run down each column of 32 before moving right. With the tree at 250, slot 37 is column 1,
// row 5, so its corner is (260 + 180, 40 + 90) = (440, 130).
tagPOINT CSoundSelectWin::slotOrigin(int n) const {
  return {int(m_rcGrid.x) + (n / kRows) * m_nBoxW, int(m_rcGrid.y) + (n % kRows) * m_nBoxH};
}

int CSoundSelectWin::slotAt(int x, int y) const {
  int dx = int(x - m_rcGrid.x), dy = int(y - m_rcGrid.y);
  // The negative test must come before the division, which truncates towards zero: a dx of -5
  // would otherwise count as column 0.
  if (dx < 0 || dy < 0 || dx >= kColumns * m_nBoxW || dy >= kRows * m_nBoxH) return -1;
  return (dx / m_nBoxW) * kRows + dy / m_nBoxH;
}

long CSoundSelectWin::myWndProc(HWND hwnd, int message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      onCreate();
      return 0;
    case WM_PAINT:
      if (lParam) paint(reinterpret_cast<HDC>(lParam));
      return 0;
    case WM_MOUSEMOVE:
      onMouseMove(GET_X_LPARAM(lParam), int(lParam >> 16));
      return 0;
    case WM_LBUTTONDOWN:
      onLButtonDown(GET_X_LPARAM(lParam), int(lParam >> 16));
      return 0;
    case WM_LBUTTONUP:
      onLButtonUp(GET_X_LPARAM(lParam));
      return 0;
    case WM_RBUTTONDOWN:
      close();
      return 0;
    case WM_KEYDOWN:  // Escape leaves the browser as a click outside it does
      if (wParam == VK_ESCAPE) close();
      return 0;
    case WM_NOTIFY:
      // lParam is the value stored with the tree item, so the three headings, inserted with 0,
      // arrive as a null bank.
      onTreeSelection(reinterpret_cast<CBank*>(lParam));
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == kListInfoId) toggleInfoMode();
      return 0;
    case WM_APP_LOCATE_ITEM:
      locateItem(reinterpret_cast<HTREEITEM>(wParam));
      return 0;
    case WM_CLOSE:
      // The flag pairs this unlock with the one lock in onCreate, so a window that never took the
      // lock does not release it.
      if (m_bZipLocked) CSoundLibrary::unlockZipBank();
      m_bZipLocked = false;
      return 0;
    default:
      return defaultProc(hwnd, message, wParam, lParam);
  }
}

void CSoundSelectWin::onCreate() {
  m_bClosing = 0;
  m_hTree = CreateOutlineView(hWnd, 0, 0, 0, 0, kTreeId);
  // The tree is filled before the zip bank is locked. The controls are created without size and
  // get their places from moveChildWin.
  addBankTree();
  if (!m_bZipLocked) CSoundLibrary::lockZipBank();
  m_bZipLocked = true;
  m_hListInfoButton = CreateButton(hWnd, 0, 0, 0, 0, "List/Info", kListInfoId);
  moveChildWin();
  moveIntoMonitor(nullptr);
  TreeView_Update(m_hTree);
  HTREEITEM found =
      m_pShownBank ? findItem(TreeView_GetChild(m_hTree, TreeView_GetRoot(m_hTree)), m_pShownBank) : nullptr;
  if (found) TreeView_SelectItem(m_hTree, found);
  SetFocusControl(m_hTree);
  // Posted rather than sent, so the pointer is placed after creation has finished. When the bank
  // has no entry in the tree the pointer stays where it is.
  if (found) PostMessage(hWnd, WM_APP_LOCATE_ITEM, reinterpret_cast<WPARAM>(found), 0);
}

// Searches depth first, so a bank listed twice gives its earlier entry. The headings hold 0 and
// would match a null bank, which is why onCreate does not search for one.
HTREEITEM CSoundSelectWin::findItem(HTREEITEM item, const CBank* bank) const {
  for (; item; item = TreeView_GetNextSibling(m_hTree, item)) {
    if (TreeView_GetItemParam(m_hTree, item) == reinterpret_cast<uint64_t>(bank)) return item;
    if (HTREEITEM inner = findItem(TreeView_GetChild(m_hTree, item), bank)) return inner;
  }
  return nullptr;
}

void CSoundSelectWin::addBankTree() {
  char text[512];
  m_hItemInternal = TreeView_InsertItem(m_hTree, nullptr, "Internal", 0);
  for (int i = 0; i <= CSoundLibrary::kLastBank; ++i) {
    CBank* bank = CSoundLibrary::getBank(i, "");
    if (!bank) continue;
    bank->checkCache();
    // The count through the bank's lock: a state restore on another thread may be rescanning it.
    const int count = bank->getPatchNum();
    // Empty banks are left out of this list, except the current one, which must have an entry for
    // onCreate to select. The second list below takes every bank that exists.
    if (count > 0 || bank == m_pCurBank) {
      std::snprintf(text, sizeof text, "%02d:%s (%d)", i, bank->m_szName, count);
      TreeView_InsertItem(m_hTree, m_hItemInternal, text, reinterpret_cast<uint64_t>(bank));
    }
  }
  m_hItemAll = TreeView_InsertItem(m_hTree, nullptr, "Internal (All)", 0);
  for (int i = 0; i <= CSoundLibrary::kLastBank; ++i) {
    CBank* bank = CSoundLibrary::getBank(i, "");
    if (!bank) continue;
    std::snprintf(text, sizeof text, "%02d:%s (%d)", i, bank->m_szName, bank->getPatchNum());
    TreeView_InsertItem(m_hTree, m_hItemAll, text, reinterpret_cast<uint64_t>(bank));
  }
  m_hItemZip = TreeView_InsertItem(m_hTree, nullptr, "External (.zip)", 0);
  for (int i = 0; i < CSoundLibrary::getZipNum(); ++i)
    addZipBank(m_hItemZip, CSoundLibrary::getZipRootBank(i));
}

// Recurses through the bank's children, inserting each bank before its own so that they have a
// parent item. A bank without patches shows its name with no count.
void CSoundSelectWin::addZipBank(HTREEITEM parent, CBank* bank) {
  if (!bank) return;
  char text[512];
  if (bank->m_nPatchNum > 0)
    std::snprintf(text, sizeof text, "%s (%d)", bank->m_szName, bank->m_nPatchNum);
  else
    std::snprintf(text, sizeof text, "%s", bank->m_szName);
  HTREEITEM item = TreeView_InsertItem(m_hTree, parent, text, reinterpret_cast<uint64_t>(bank));
  for (int c = 0; c < bank->getChildNum(); ++c) addZipBank(item, bank->getChild(c));
}

void CSoundSelectWin::moveChildWin() {
  MoveWindowControl(m_hTree, int(m_rcTree.x), int(m_rcTree.y), int(m_rcTree.w), int(m_rcTree.h), 1);
  MoveWindowControl(m_hListInfoButton, int(m_rcGrid.x), 5, kButtonW, kButtonH, 1);
  // The readme and its button exist only in info mode. They share the grid's area: the text ends
  // at y 581, the button starts at 586 and both stay within the grid's bottom at 616.
  if (!m_bInfoMode) return;
  MoveWindowControl(m_hUpdateButton, int(m_rcGrid.x), 40 + kGridH - 30, kUpdateW, kButtonH, 1);
  MoveWindowControl(m_hReadme, int(m_rcGrid.x), 40, kGridW, kGridH - 35, 1);
}

void CSoundSelectWin::paint(HDC dc) {
  if (m_pShownBank) {
    const tagRectD& h = m_rcHeader;
    // Starts 90 pixels in to stay clear of the 80-pixel List/Info button at the header's left end.
    fill(dc, h.x + 90, h.y, h.w, h.h, kWhite);
    char title[512];
    if (m_pShownBank->m_nBankNo == CSoundLibrary::kBankZip)
      std::snprintf(title, sizeof title, "ExtBank:%s", m_pShownBank->m_szName);
    else
      std::snprintf(title, sizeof title, "Bank%02d:%s", m_pShownBank->m_nBankNo, m_pShownBank->m_szName);
    drawText(dc, GetEncodedString(title), 24, kBlack, h.x + 91, h.y + 25);
    // Painted after the title, so that a long bank name is covered here instead of running into
    // the count.
    fill(dc, h.x + h.w - 120, h.y + 1, 120, h.h - 2, kWhite);
    char count[32];
    std::snprintf(count, sizeof count, "%3d Programs", m_pShownBank->getPatchNum());
    drawText(dc, count, 16, kBlack, h.x + h.w - 120, h.y + 25);
  }
  if (!m_bInfoMode && m_bBankValid)
    for (int n = 0; n < kColumns * kRows; ++n) drawProgBox(dc, n, n == m_nHoverProg);
}

void CSoundSelectWin::drawProgBox(HDC dc, int n, bool highlighted) {
  // A hover slot of -1 ends here, which lets onMouseMove pass its old and new slots without
  // testing them.
  if (!m_pShownBank || n < 0 || n >= kColumns * kRows) return;
  CPatch& patch = m_pShownBank->m_patches[n];
  char text[512];
  std::snprintf(text, sizeof text, "%d:%s", n + 1, patch.getName());
  int colour = patch.getColor();
  unsigned background;
  if (colour == -1) {
    background = highlighted ? kGrey : kWhite;
  } else if (highlighted) {
    background = unsigned(colour);
  } else {
    unsigned char hue, lightness, saturation;
    RGBtoHLS(unsigned(colour), &hue, &lightness, &saturation);
    // At rest a coloured patch keeps its hue and saturation at a fixed light tone. Under the
    // pointer it shows its full colour, so highlighting needs no extra mark.
    background = HLStoRGB(hue, kPastelLightness, saturation);
  }
  tagPOINT o = slotOrigin(n);
  // The black fill shows through as a one-pixel border round the inner 178 x 16 box.
  fill(dc, o.x, o.y, m_nBoxW, m_nBoxH, kBlack);
  fill(dc, o.x + 1, o.y + 1, m_nBoxW - 2, m_nBoxH - 2, background);
  unsigned ink = kBlack;
  // The current program is written in blue, or in white when its box is that same blue and the
  // name would vanish.
  if (n == m_nCurProg && m_pShownBank == m_pCurBank) ink = background == kCurrentBlue ? kWhite : kCurrentBlue;
  dc->saveState();
  dc->clipToRect({double(o.x + 1), double(o.y + 1), double(m_nBoxW - 2), double(m_nBoxH - 2)});
  drawText(dc, GetEncodedString(text), 12, ink, o.x + 1, o.y + 13);
  dc->restoreState();
}

void CSoundSelectWin::onMouseMove(int x, int y) {
  if (m_bSplitDrag || m_bInfoMode || !m_bBankValid) return;
  int n = slotAt(x, y);
  if (n == m_nHoverProg) return;
  int old = m_nHoverProg;
  // Recorded even when no device context is available, because onLButtonDown picks by this slot
  // and not by its own coordinates. Leaving the grid stores -1.
  m_nHoverProg = n;
  if (HDC dc = GetDC0(hWnd)) {  // only the two boxes, straight onto the window
    drawProgBox(dc, old, false);
    drawProgBox(dc, n, true);
    ReleaseDC0(hWnd, dc);
  }
}

void CSoundSelectWin::onLButtonDown(int x, int y) {
  if (x >= m_rcTree.x + m_rcTree.w && x <= m_rcGrid.x && y >= m_rcTree.y && y <= m_rcTree.y + m_rcTree.h) {
    m_bSplitDrag = 1;
    m_nSplitStartX = x;
    // Capture keeps the release coming to this window when the pointer has left it. onLButtonUp
    // gives it back.
    SetCapture(hWnd);
    return;
  }
  if (!m_bInfoMode && m_bBankValid && m_nHoverProg >= 0 && m_pShownBank && m_pLibrary) {
    {
      // Program and bank are written under one hold, so a thread using the same lock cannot see
      // one without the other. Without a lock the guard stays empty. The inner scope ends the hold
      // before the parent is messaged, since close() sends synchronously and the parent's handler
      // would otherwise run with the lock held.
      std::unique_lock<CEngineLock> hold;
      if (m_pLibraryLock) hold = std::unique_lock<CEngineLock>(*m_pLibraryLock);
      m_pLibrary->setReqProgNo(m_nHoverProg);
      m_pLibrary->setReqBankNo(m_pShownBank->m_nBankNo, m_pShownBank->m_szInnerPath);
    }
    // The message carries no program number, so the request has to be stored in the library before
    // it is posted.
    PostMessage(m_hParent, WM_USER_GUIPARTS, kPickId, 0);
  }
  // Any press outside the splitter ends the browser, whether or not it picked a program.
  close();
}

void CSoundSelectWin::onLButtonUp(int x) {
  if (!m_bSplitDrag) return;
  m_bSplitDrag = 0;
  ReleaseCapture();
  if (x != m_nSplitStartX) {
    // The width moves by the distance dragged: pressed at 257 and released at 300, a tree of 250
    // becomes 293, then is held within its limits.
    int width = m_TVW + (x - m_nSplitStartX);
    m_TVW = width < kMinTreeWidth ? kMinTreeWidth : width > kMaxTreeWidth ? kMaxTreeWidth : width;
    int w, h;
    // Has to come before moveChildWin, which places the controls by the rectangles recomputed
    // here.
    calcWindowSize(&w, &h);
    moveChildWin();
    ResizeSoundSelectWindow(hWnd, w, h);
  }
  InvalidateRect(hWnd, nullptr, 1);
}

void CSoundSelectWin::onTreeSelection(CBank* bank) {
  m_pShownBank = bank;
  m_bBankValid = isBankValid(bank);
  if (m_bInfoMode) {
    initDisplayInfo();
    RECT header{int(m_rcHeader.x), int(m_rcHeader.y), int(m_rcHeader.x + m_rcHeader.w),
                int(m_rcHeader.y + m_rcHeader.h)};
    InvalidateRect(hWnd, &header, 1);
  } else {
    // A valid bank paints every box over the old ones. Without one no grid is drawn, so the
    // background must be erased to remove the previous bank's boxes.
    InvalidateRect(hWnd, nullptr, !m_bBankValid);
  }
}

void CSoundSelectWin::toggleInfoMode() {
  if (!m_bInfoMode) {
    m_bInfoMode = 1;
    m_hReadme = CreateEdit(hWnd, 0, 0, 0, 0, kReadmeId);
    Edit_SetReadOnly(m_hReadme, 1);
    m_hUpdateButton = CreateButton(hWnd, 0, 0, 0, 0, "Update readme.txt", kUpdateId);
    EnableWindow(m_hUpdateButton, 0);
    // Needs m_bInfoMode set and both controls created, or the new controls would keep their zero
    // size.
    moveChildWin();
    initDisplayInfo();
  } else {
    m_bInfoMode = 0;
    DestroyWindowControl(m_hReadme);
    DestroyWindowControl(m_hUpdateButton);
    // initDisplayInfo takes a null m_hReadme as the sign that there is no text control to fill.
    m_hReadme = m_hUpdateButton = nullptr;
  }
  InvalidateRect(hWnd, nullptr, 1);
  UpdateWindowMac(hWnd);
}

// Ends in one of three ways: an empty text when there is no bank or its path does not exist, a
// hint when the readme cannot be read, or the readme itself.
void CSoundSelectWin::initDisplayInfo() {
  if (!m_hReadme) return;
  if (!m_pShownBank || !isExistFile(m_pShownBank->m_szPath, 1)) {
    Edit_SetText(m_hReadme, "");
    Edit_SetReadOnly(m_hReadme, 1);
    EnableWindow(m_hUpdateButton, 0);
    return;
  }
  std::string text;
  const vx::FileRead read = vx::readRegularFile(m_pShownBank->m_szReadmePath, kReadmeLimit, &text);
  if (read != vx::FileRead::Ok && read != vx::FileRead::TooLarge) {  // a longer readme shows its start
    Edit_SetText(m_hReadme,
                 m_pShownBank->m_nBankNo == CSoundLibrary::kBankZip
                     ? "readme.txt was not found."
                     : "Please include your bank information in the readme.txt in your bank folder.");
    return;
  }
  Edit_SetText(m_hReadme, text.c_str());
}

void CSoundSelectWin::locateItem(HTREEITEM item) {
  POINT p;
  if (m_bFromProgramLCD) {
    // The program is folded into the grid's 128 slots and a negative one becomes slot 0, so 130
    // points at slot 2. The pointer then lands in the middle of that box.
    tagPOINT o = slotOrigin(m_nCurProg < 0 ? 0 : m_nCurProg % (kColumns * kRows));
    p = {o.x + m_nBoxW / 2, o.y + m_nBoxH / 2};
    ClientToScreen(hWnd, &p);
  } else {
    RECT r;
    if (!TreeView_GetItemRect(m_hTree, item, &r, 1)) return;
    p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreenControl(m_hTree, &p);
  }
  SetCursorPos(p.x, p.y);
}

void CSoundSelectWin::close() {
  // The send below runs the parent's handler before returning, so the flag stops a second close
  // request from sending again. init and onCreate clear it for the next opening.
  if (m_bClosing) return;
  m_bClosing = 1;
  SendMessage(m_hParent, WM_APP_CLOSE_POPUP, reinterpret_cast<WPARAM>(this), 0);
}
