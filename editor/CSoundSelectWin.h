// CSoundSelectWin: the sound browser, a floating popup over the panel. On the left a tree of the banks
// (the numbered banks with programs, all 100 numbered banks, the zip banks with their sub-banks); on the
// right a header with the shown bank's name and program count and a grid of its 128 slots in four
// columns of 32, or in info mode the bank's readme text. A click on a slot requests that bank and program
// from the sound library and posts WM_USER_GUIPARTS(300, 0) to the panel, which loads it; any click on
// the browser's own area, and a right click, asks the panel to close it (WM_APP_CLOSE_POPUP, sent once).
// A splitter between tree and grid sets the tree's width, kept while the editor stays loaded. The zip
// banks are locked from creation to destruction, so no rescan replaces the banks the tree points at.
// Fed by the panel (init, calcWindowSize, create) and by its view's messages. Main thread only.
#pragma once

#include <mutex>

#include "tonekit/sound.h"
#include "windowing/ccwindow.h"
#include "windowing/treeitem.h"
#include "windowing/wingdi.h"

class CEngineLock;

// A rectangle of doubles.
struct tagRectD {
  double x;
  double y;
  double w;
  double h;
};

class CSoundSelectWin : public CPopupWin {
 public:
  static constexpr int kPickId = 300;  // WM_USER_GUIPARTS id of a pick
  static constexpr int kTreeId = 124;
  static constexpr int kListInfoId = 125;
  static constexpr int kReadmeId = 126;
  static constexpr int kUpdateId = 127;
  static constexpr int kColumns = 4;
  static constexpr int kRows = 32;
  static constexpr int kMinTreeWidth = 50;
  static constexpr int kMaxTreeWidth = 600;
  static constexpr int kWindowHeight = 623;
  static constexpr int kReadmeLimit = 65535;  // bytes of a readme that are shown

  CSoundSelectWin();
  ~CSoundSelectWin() override;

  // anchor: the click point (not used for placement). libraryLock: held while a pick sets the library's
  // request, which the audio thread also sets on a MIDI program change; null when nothing else runs.
  void init(CSoundLibrary* library, int program, int bankNo, const char* innerPath, int fromProgramLCD,
            tagPOINT* anchor, CEngineLock* libraryLock = nullptr);
  // Sets the box size and the rectangles from the tree width; gives the window size.
  void calcWindowSize(int* width, int* height);
  long myWndProc(HWND hwnd, int message, WPARAM wParam, LPARAM lParam) override;

  // The slot at a point of the view, -1 for none.
  int slotAt(int x, int y) const;
  // The top-left corner of slot n's box.
  tagPOINT slotOrigin(int n) const;

  static int m_TVW;  // the tree's width

  int m_bClosing;
  int m_bFromProgramLCD;
  int m_nHoverProg;
  int m_nCurProg;
  CBank* m_pShownBank;
  CBank* m_pCurBank;
  int m_bInfoMode;
  int m_bBankValid;
  int m_nBoxW;
  int m_nBoxH;
  tagRectD m_rcHeader;
  tagRectD m_rcTree;
  tagRectD m_rcGrid;
  HTREEITEM m_hItemInternal;
  HTREEITEM m_hItemAll;
  HTREEITEM m_hItemZip;
  CSoundLibrary* m_pLibrary;
  CEngineLock* m_pLibraryLock;
  HWND m_hListInfoButton;
  HWND m_hTree;
  HWND m_hReadme;
  HWND m_hUpdateButton;
  int m_bSplitDrag;
  int m_nSplitStartX;

 private:
  bool m_bZipLocked = false;  // taken at creation, given back once at destruction

  void onCreate();
  void addBankTree();
  void addZipBank(HTREEITEM parent, CBank* bank);
  HTREEITEM findItem(HTREEITEM item, const CBank* bank) const;
  void moveChildWin();
  void paint(HDC dc);
  void drawProgBox(HDC dc, int n, bool highlighted);
  void onMouseMove(int x, int y);
  void onLButtonDown(int x, int y);
  void onLButtonUp(int x);
  void onTreeSelection(CBank* bank);
  void toggleInfoMode();
  void initDisplayInfo();
  void locateItem(HTREEITEM item);
  void close();
  static bool isBankValid(const CBank* bank);
};
