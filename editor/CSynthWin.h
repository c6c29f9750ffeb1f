// CSynthWin: the synth panel window. What is built so far: the panel's construction (palette, frame,
// sections and every control, from the layout tables of CSynthWinPanel.cpp) into its widget collection,
// showing a sound's values on the controls, the value read-outs shown while a control is edited, the
// controls that end MIDI learn, and the popups' transparency setting.
#pragma once

#include "editor/CGUICollection.h"

class CVexanotron;
class CSoundData;

// Setting "transparencywin": the popups are drawn at 0.75 opacity when non-zero.
extern int g_bTransparencyWin;

class CSynthWin {
 public:
  // The palette's slots (0x00BBGGRR each).
  enum {
    kColPanel,          // setting "panelcolor": background, section title text, button shadows
    kColText,           // setting "textcolor": captions, lines, section title background
    kColTitle,          // the two panel titles, the voice lamps' second colour
    kColGlow,           // every LCD's glow
    kColReleaseText,    // the release label
    kColReleaseBack,    //
    kColKnob,           // knob bodies, faces of push buttons and spins
    kColButtonCaption,  // push button captions
    kPaletteSize
  };
  static constexpr int kPanelWidth = 466;  // panel units
  static constexpr int kPanelHeight = 340;
  static constexpr int kDefaultZoom = 150;
  static constexpr int kMaxZoom = 1000;  // the back buffer grows with the square of the zoom

  // The read-out of a control value in the user's units into text (at least 64 bytes): 1 and the text
  // for the controls that have one, else 0 and an empty text (the caller shows the plain number). The
  // engine is asked only whether the LFOs run tempo-synced.
  static int convertVal(char* text, int id, int value, CVexanotron* engine);
  // True for the controls whose click ends MIDI learn instead of acting.
  static bool isMidiLearnEndParts(int id);
  // "coordinatesscale" in percent: 150 when it is 0 or below, at most kMaxZoom.
  static int readPanelZoom();

  // Reads the look settings and builds the whole panel into m_collection on hWnd, working on m_pEngine:
  // a new back buffer at the zoom, the frame and the twelve sections, every control at its placeholder
  // value. Every earlier control is deleted.
  void constructPanel(HWND hWnd);
  // Sets the control of every parameter the sound holds to its value, sending nothing.
  void drawSoundParams(const CSoundData* sound);

  unsigned m_colPalette[kPaletteSize] = {};
  CGUICollection m_collection;
  int m_nZoom = kDefaultZoom;
  CVexanotron* m_pEngine = nullptr;
  int m_nPanelWidth = 0;
  int m_nPanelHeight = 0;
};
