// CLCD: a backlit read-out showing a text, a number, or an entry of a text or picture list on a glowing
// face. A click reports its position, opens the value slider (numbers) or opens the list popup.
#pragma once

#include "editor/CLabel.h"

class CLCD : public CLabel {
 public:
  enum { kClickReport = 0, kClickSlider = 1, kClickList = 2 };
  enum { kShowText = 0, kShowNumber = 1, kShowTextList = 2, kShowImageList = 3 };

  CLCD(HWND hWnd, int id, int x, int y, int w, int h, const char* text, unsigned back, unsigned glow,
       int clickMode, int displayMode);

  int drawMe(HDC ctx, CDIB* dib, int full) override;
  void mouseDown(int x, int y) override;
  void setValue(int v) override;
  void incIndex() override;
  void decIndex() override;
  void setVol(int v) override;

  // The list tables belong to the caller and must outlive the LCD. rows below 1 count as 1.
  void setValsAndTexts(const int* values, const char* const* texts, int count, int rows);
  void setValsAndBmp(const int* values, const int* imageIds, int count, int rows);
  void setNumericRange(int min, int max, int value, const char* format);

  bool isList() const { return m_nDisplayMode == kShowTextList || m_nDisplayMode == kShowImageList; }
  // The current entry's value; 0 for an empty list.
  int currentEntryValue() const;
  // The current entry's text; empty when there is none.
  const char* entryText(int i) const;
  // Glow at a face pixel in percent of the glow colour.
  static int glowPercent(int w, int h, int i, int j);

  int m_bFaceDirty = 1;
  CDIB m_dibFace;
  int m_nClickMode;
  int m_nDisplayMode;
  const int* m_pValues = nullptr;
  const char* const* m_ppTexts = nullptr;
  int m_nRows = 1;
  int m_nMaxTextLen = 1;
  char m_szLastText[56] = "";
  const int* m_pImageIds = nullptr;
  int m_nCount = 0;
  int m_nIndex = 0;
  int m_nLastIndex = 0;
  char m_szFormat[32] = "%d";
  int m_nValue = 0;
  int m_nLastValue = 0;
  int m_nMin = 0;
  int m_nMax = 127;

 private:
  void buildFace(CDIB* dib);
  void sendEntry();
  void stepNumber(int step);
};
