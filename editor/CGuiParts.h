// CGuiParts: the base of every panel widget. A part is a light-weight object that draws itself into the
// collection's back buffer, answers the mouse messages the collection routes to it, and reports user
// edits to its view as WM_USER_GUIPARTS (wParam the control id, lParam the value). Constructed in
// unscaled panel units; CGUICollection::add scales it once.
#pragma once

#include "windowing/cdib.h"
#include "windowing/wingdi.h"

class CGUICollection;

class CGuiParts {
 public:
  CGuiParts(HWND hWnd, int id, int x, int y, int w, int h, const char* label, unsigned back, unsigned text,
            unsigned face);
  virtual ~CGuiParts();
  CGuiParts(const CGuiParts&) = delete;
  CGuiParts& operator=(const CGuiParts&) = delete;

  // Draws into ctx and dib (the back buffer); full asks for the unchanging parts too. Non-zero when
  // something visible was drawn.
  virtual int drawMe(HDC ctx, CDIB* dib, int full);
  virtual int PtInRt(int x, int y);
  virtual void mouseLeave() {}
  virtual void mouseMove(int, int) {}
  virtual void mouseDown(int, int) {}
  virtual void mouseUp(int, int) {}
  virtual void mouseWheel(LPARAM) {}
  // Shows v without sending a message (the engine reported a change).
  virtual void setValue(int) {}
  virtual void incIndex() {}
  virtual void decIndex() {}
  virtual void setCoordinatesScale(int percent);
  // Takes v as a user edit: store, redraw and send WM_USER_GUIPARTS.
  virtual void setVol(int) {}
  virtual void notifyClicked(int) {}

  // Redraws the part into the back buffer and marks its rectangle dirty.
  void drawMeOwn();

  int width() const { return m_rect.right - m_rect.left; }
  int height() const { return m_rect.bottom - m_rect.top; }

  HWND m_hWnd;
  int m_nID;
  tagRECT m_rect;
  tagRECT m_rectLabel;
  char m_szLabel[52];
  unsigned m_colFace;
  unsigned m_colText;
  unsigned m_colBack;
  CGUICollection* m_pOwner = nullptr;
  CDIB* m_pCacheDIB = nullptr;

 protected:
  void sendToView(int value);
  void postToView(int value);
};

// Copies at most maxBytes bytes of text into dst (NUL-terminated, so dst holds maxBytes + 1), never
// ending inside a UTF-8 sequence. A null text gives an empty string.
void copyLabelText(char* dst, const char* text, int maxBytes);

// The scaling of a rectangle: position and size scaled separately, truncating.
void scaleRect(tagRECT* r, int percent);

// Fills (x, y, w, h) of ctx with an opaque colour (0x00BBGGRR).
void fillBox(HDC ctx, int x, int y, int w, int h, unsigned colour);
// Draws the w x h block at (sx, sy) of a bitmap into ctx at (x, y), upright.
void drawDIBInto(HDC ctx, int x, int y, CDIB* src, int sx, int sy, int w, int h);
// CDIB::bitBlt and the exact 2:1 stretchBlt with the block cut to what lies inside both bitmaps, so a
// part placed partly off the panel cannot write outside the back buffer.
void clippedBitBlt(CDIB* dst, int dx, int dy, int w, int h, CDIB* src, int sx, int sy);
void clippedHalfBlt(CDIB* dst, int dx, int dy, int dw, int dh, CDIB* src, int sx, int sy);
