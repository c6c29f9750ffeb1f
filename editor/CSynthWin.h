// CSynthWin: the synth panel window. What the widgets need of it: the value read-outs shown while a
// control is edited, the controls that end MIDI learn, and the popups' transparency setting.
#pragma once

class CVexanotron;

// Setting "transparencywin": the popups are drawn at 0.75 opacity when non-zero.
extern int g_bTransparencyWin;

class CSynthWin {
 public:
  // The read-out of a control value in the user's units into text (at least 64 bytes): 1 and the text
  // for the controls that have one, else 0 and an empty text (the caller shows the plain number). The
  // engine is asked only whether the LFOs run tempo-synced.
  static int convertVal(char* text, int id, int value, CVexanotron* engine);
  // True for the controls whose click ends MIDI learn instead of acting.
  static bool isMidiLearnEndParts(int id);
};
