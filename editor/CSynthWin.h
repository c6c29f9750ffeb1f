// CSynthWin: the synth panel window, the window object of the editor's host view. It builds the panel
// (palette, frame, sections and every control, from the layout tables of CSynthWinPanel.cpp) into its
// widget collection, turns control changes into calls on the component's engine (under the engine's
// lock) and into begin / value / end parameter events for the host, and redraws from the engine's posted
// notifications, the component's report of host parameter changes and program loads. It also holds MIDI
// learn mode, the indicator LEDs and the voice lamps. Its message procedure is in CSynthWinProc.cpp.
#pragma once

#include "editor/CGUICollection.h"
#include "editor/CSoundSelectWin.h"
#include "editor/OptionWindow.h"
#include "platform/audiounit/audiounit.h"
#include "windowing/ccwindow.h"

class CVexanotron;
class CSoundData;

// Setting "transparencywin": the popups are drawn at 0.75 opacity when non-zero.
extern int g_bTransparencyWin;

// The panel's save dialog; the layout's own window does the work (SaveSoundWindow). The option
// dialog's objects are with OptionWindow.
class CSoundSaveDlg : public CCDialog {
 public:
  tagWriteProgramInfo* getWPI() { return &m_wpi; }
  tagWriteProgramInfo m_wpi{};
};

class CSynthWin : public CMDIChild2 {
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

  // Parameter events go to the host for audioUnit (none while it is null).
  explicit CSynthWin(AudioUnit audioUnit = nullptr);
  ~CSynthWin() override;

  // Adopts the view and the engine: registers the view as the target of the engine's notifications,
  // builds and draws the panel from the current sound and installs the capture observer.
  void onCreate(HWND hwnd, CVexanotron* engine);
  long myWndProc(HWND hwnd, int message, WPARAM wParam, LPARAM lParam) override;
  void onUser_GUIPARTS(int id, int value);
  void onUser_SOUNDPARAM_CHANGED(int id, int value);
  void onUser_PROGRAM_CHANGED(int origin, CSoundData* sound);
  void drawAllParams();
  void drawPartByParamID(int id);
  void drawCommonPartByParamID(int id);
  void drawBankDisplay();
  // Opens the browser centred on the panel, from the program (3) or bank display (5) clicked at `at`.
  void openBrowser(int fromId, LPARAM at);
  // Loads the sound library's requested program (after requesting program first, when it is 0 or
  // more), reading its patch file without the engine's lock.
  void loadRequestedProgram(int program);
  void openOptionDialog();
  void openSaveDialog();
  void setPitchTuneLED(int id, int value);
  void setOscPhaseLED(int id, int value);
  void drawVoiceStatus();
  // Moves the panel to another view; null detaches it (and ends MIDI learn).
  void changeWindowHandle(HWND hwnd);
  // True while the panel's procedure is on the stack, so under a dialog or notice it shows: the panel
  // must not be closed before that call has returned.
  bool isInCall() const { return m_nCallDepth > 0; }
  // Ends, as Cancel, every dialog and notice shown since the outermost call began.
  void cancelDialogs();

  // The read-out of a control value in the user's units into text (at least 64 bytes): 1 and the text
  // for the controls that have one, else 0 and an empty text (the caller shows the plain number). The
  // engine is asked only whether the LFOs run tempo-synced, under its lock (which the caller must not
  // hold).
  static int convertVal(char* text, int id, int value, CVexanotron* engine);
  // True for the controls whose click ends MIDI learn instead of acting.
  static bool isMidiLearnEndParts(int id);
  // "coordinatesscale" in percent: 150 when it is 0 or below, at most kMaxZoom.
  static int readPanelZoom();

  // Reads the look settings and builds the whole panel into m_collection on hWnd, working on m_pEngine:
  // a new back buffer at the zoom, the frame and the twelve sections, every control at its placeholder
  // value. Every earlier control is deleted.
  void constructPanel(HWND hWnd);
  // The section builders constructPanel calls, in this order: each adds the controls of one section
  // with origin (x, y), sized from the LED and knob sizes, its toggles in the three colours given (a
  // builder whose section has no LEDs, knobs or toggles is passed 0 for them).
  void constructPanelVCO(HWND hWnd, int x, int y, int ledSize, int knobSize, unsigned toggleOff,
                         unsigned toggleOn, unsigned toggleCaption);
  void constructPanelLFO(HWND hWnd, int x, int y, int ledSize, int knobSize, unsigned toggleOff,
                         unsigned toggleOn, unsigned toggleCaption);
  void constructPanelWheelAsign(HWND hWnd, int x, int y, int ledSize, int knobSize, unsigned toggleOff,
                                unsigned toggleOn, unsigned toggleCaption);
  void constructPanelProgramArea(HWND hWnd, int x, int y, int ledSize, int knobSize, unsigned toggleOff,
                                 unsigned toggleOn, unsigned toggleCaption);
  void constructPanelVCA(HWND hWnd, int x, int y, int ledSize, int knobSize, unsigned toggleOff,
                         unsigned toggleOn, unsigned toggleCaption);
  void constructPanelVCF(HWND hWnd, int x, int y, int ledSize, int knobSize, unsigned toggleOff,
                         unsigned toggleOn, unsigned toggleCaption);
  void constructPanelArp(HWND hWnd, int x, int y, int ledSize, int knobSize, unsigned toggleOff,
                         unsigned toggleOn, unsigned toggleCaption);
  void constructPanelEFXS(HWND hWnd, int x, int y, int ledSize, int knobSize, unsigned toggleOff,
                          unsigned toggleOn, unsigned toggleCaption);
  void constructPanelEqPan(HWND hWnd, int x, int y, int ledSize, int knobSize, unsigned toggleOff,
                           unsigned toggleOn, unsigned toggleCaption);
  void constructPanelDelay(HWND hWnd, int x, int y, int ledSize, int knobSize, unsigned toggleOff,
                           unsigned toggleOn, unsigned toggleCaption);
  void constructPanelChorus(HWND hWnd, int x, int y, int ledSize, int knobSize, unsigned toggleOff,
                            unsigned toggleOn, unsigned toggleCaption);
  void constructPanelPlayMode(HWND hWnd, int x, int y, int ledSize, int knobSize, unsigned toggleOff,
                              unsigned toggleOn, unsigned toggleCaption);
  // Sets the control of every parameter the sound holds to its value, sending nothing.
  void drawSoundParams(const CSoundData* sound);

  unsigned m_colPalette[kPaletteSize] = {};
  CGUICollection m_collection;
  int m_nZoom = kDefaultZoom;
  int m_nBrowserFromProgram = 0;
  AudioUnit m_audioUnit;
  CSoundSelectWin m_browser;  // open while its hWnd is set
  CVexanotron* m_pEngine = nullptr;
  int m_nPanelWidth = 0;
  int m_nPanelHeight = 0;

 private:
  long handleMessage(HWND hwnd, int message, WPARAM wParam, LPARAM lParam);

  int m_nCallDepth = 0;
  size_t m_nRunsOutside = 0;  // the modal runs already in progress when the outermost call began
};
