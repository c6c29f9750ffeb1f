// CGUICollection: the synth panel's widgets, its back buffer and its mouse dispatch. The panel draws
// every part into the back buffer, copies the dirty area to the screen on paint, and routes each mouse
// message to the part under the pointer, to the open popup, or to the part being dragged.
#pragma once

#include <vector>

#include "editor/CDisplayArea.h"
#include "editor/CGuiParts.h"

class CVexanotron;

class CGUICollection {
 public:
  CGUICollection();
  ~CGUICollection();
  CGUICollection(const CGUICollection&) = delete;
  CGUICollection& operator=(const CGUICollection&) = delete;

  // Starts afresh on a width x height back buffer holding the bare bevelled panel.
  void init(HWND hWnd, int width, int height, unsigned panelColour, int scale, CVexanotron* engine);
  void changedSliderType();
  // Takes ownership and scales the part from panel units by the collection's scale.
  void add(CGuiParts* part);
  void drawAll();
  void paint(HDC ctx, tagRECT* rect, int srcX, int srcY);
  // 1 when a part took the message.
  int processMouseMessage(int msg, LPARAM lParam);
  int processDragInput(int msg, LPARAM lParam);
  void startDragInputPart(CGuiParts* part, int x, int startY, int min, int max, int startValue,
                          int showBubble);
  CGuiParts* getGui(int id);
  void setValue(int id, int v);
  void incrimentLEDGroup(int first, int last);
  int getOnLEDData(int first, int last);
  void setOnLEDData(int value, int first, int last);
  void changeWindowHandle(HWND hWnd);
  // The shared scratch bitmap, at least w x h; it only grows.
  CDIB* getTempDIB(int w, int h);
  void destroyResouce();

  // The popup parts open and close themselves through these.
  void openPopup(CGuiParts* popup) { m_pPopup = popup; }
  void closePopup();
  // The view's client rectangle; the back buffer's extent when there is no view to ask.
  tagRECT clientRect() const;

  std::vector<CGuiParts*> m_parts;
  CGuiParts* m_pHover = nullptr;
  HWND m_hWnd = nullptr;
  CDIB* m_pBackDIB = nullptr;
  CDIB* m_pScratchDIB = nullptr;
  float m_fZoom = 1;
  float m_fFontSize = 16;
  int m_nScale = 100;
  CVexanotron* m_pEngine = nullptr;
  CDisplayArea* m_pBubble = nullptr;
  int m_nSliderType = 0;
  CGuiParts* m_pPopup = nullptr;
  CGuiParts* m_pDragPart = nullptr;
  int m_nDragStartY = 0;
  int m_nDragMin = 0;
  int m_nDragMax = 0;
  int m_nDragStartValue = 0;
  int m_bDragBubble = 0;

 private:
  void resetState();
  void dispatch(CGuiParts* target, int msg, int x, int y, LPARAM lParam);
  void setBubbleReadout(int id, int v);
};

// The x and y of a mouse message's lParam: the low word signed, and the low 32 bits shifted right 16.
inline int mouseX(LPARAM lp) {
  return (int16_t)(lp & 0xFFFF);
}
inline int mouseY(LPARAM lp) {
  return (int32_t)(uint32_t)(lp & 0xFFFFFFFFu) >> 16;
}
