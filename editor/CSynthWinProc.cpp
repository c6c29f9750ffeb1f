// CSynthWin's message procedure: control changes into engine calls and host parameter events, the
// engine's and the component's notifications into redraws, the program chain to the host, the
// indicator LEDs, the voice lamps and the panel's life on its view.
//
// The audio thread renders while the panel works, so every engine call and every read of the current
// sound happens under the engine's lock; the values are copied out and drawn after it is let go, and a
// patch file is read or written between two holds of the lock, never during one. Calls into the
// instance (parameter events, the program report) go through the engine's withInstance, so none is
// made once the instance has gone. MIDI
// learn's start and end show a message box, which must not hold the lock: they touch only the engine's
// atomics and the settings store.
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "audiounit/VexanoHandoff.h"
#include "editor/CLED.h"
#include "editor/CLEDMatrix.h"
#include "editor/CLabel.h"
#include "editor/CSynthWin.h"
#include "editor/SaveSoundWindow.h"
#include "platform/appkit/dialog.h"
#include "tonekit/library/CBank.h"
#include "tonekit/library/CSoundLibrary.h"
#include "tonekit/params/paramids.h"
#include "tonekit/util/vxutil.h"
#include "tonekit/vexano.h"
#include "tonekit/voice/CVoice.h"
#include "windowing/drawgui.h"
#include "windowing/editctl.h"
#include "windowing/wincapture.h"
#include "windowing/wingdi.h"
#include "windowing/wingeom.h"

namespace {

constexpr int kEraseBackground = 20;  // WM_ERASEBKGND
constexpr int kFirstParamControl = 1000;
constexpr int kLastParamControl = 1098;
constexpr int kProgramSpin = 1252, kVolumeKnob = 1254;
constexpr int kProgramDisplay = 3, kBankDisplay = 5;
constexpr int kBrowserPicked = 300;
constexpr int kParamVolume = kParamMasterVolume;

// A begin-gesture, value-change, end-gesture triple for one parameter, to every listener of the host,
// while the instance lives (its engine outlives it until the view is told). The listeners read the value
// back from the instance, and a host may dispose of it from any of them: the rest is then not sent.
void sendParamChangedNotify2Host(CVexanotron* engine, AudioUnit unit, int param) {
  if (!unit) return;
  AudioUnitEvent event{};
  event.mArgument.mParameter = {unit, AudioUnitParameterID(param), kAudioUnitScope_Global, 0};
  for (uint32_t type : {kAudioUnitEvent_BeginParameterChangeGesture, kAudioUnitEvent_ParameterValueChange,
                        kAudioUnitEvent_EndParameterChangeGesture}) {
    event.mEventType = type;
    if (!engine->withInstance([&] { AUEventListenerNotify(nullptr, nullptr, &event); })) return;
  }
}

// The (id, value) pairs of a sound, in its order.
struct tagParamPair {
  int id, value;
};

std::vector<tagParamPair> pairsOf(const CSoundData* sound) {
  std::vector<tagParamPair> pairs;
  if (!sound) return pairs;
  for (int i = 0; i < sound->getParamsNum(); ++i) {
    tagParamPair p{};
    sound->enumParam(i, &p.id, &p.value);
    pairs.push_back(p);
  }
  return pairs;
}

// LED 17 marks whole semitone steps of oscillator 2's pitch (every 12.7 steps of the knob).
bool onSemitone(int v) {
  static const int kSteps[] = {0, 13, 26, 39, 51, 64, 77, 89, 102, 115, 127};
  for (int s : kSteps)
    if (s == v) return true;
  return false;
}

}  // namespace

CSynthWin::CSynthWin(AudioUnit audioUnit) : m_audioUnit(audioUnit) {
  m_nWindowKind = kWindowKindChild;
}

CSynthWin::~CSynthWin() {
  if (m_pCapture) exitCapture(m_pCapture);
  m_pCapture = nullptr;
}

void CSynthWin::onCreate(HWND hwnd, CVexanotron* engine) {
  hWnd = hwnd;
  m_pEngine = engine;
  if (engine) engine->setSynWin(hwnd);  // published under the engine's lock
  g_bTransparencyWin = getIniInt("transparencywin", 1);
  constructPanel(hwnd);
  m_collection.drawAll();
  drawAllParams();
  m_pCapture = initCapture(hwnd);
}

long CSynthWin::myWndProc(HWND hwnd, int message, WPARAM wParam, LPARAM lParam) {
  if (m_nCallDepth++ == 0) m_nRunsOutside = vx::modalRunDepth();
  long result = handleMessage(hwnd, message, wParam, lParam);
  --m_nCallDepth;
  return result;
}

void CSynthWin::cancelDialogs() {
  if (isInCall()) vx::cancelModalRunsFrom(m_nRunsOutside);
}

long CSynthWin::handleMessage(HWND hwnd, int message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      auto* rect = reinterpret_cast<tagRECT*>(wParam);
      if (auto* ctx = reinterpret_cast<HDC>(lParam); ctx && rect) {
        m_collection.paint(ctx, rect, rect->left, rect->top);
      } else {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
      }
      break;
    }
    case WM_CLOSE:
      if (m_pEngine) m_pEngine->endMidiLearning();
      break;
    case kEraseBackground:  // the paint covers everything
      break;
    case WM_LBUTTONDOWN:
      if (m_browser.hWnd) {
        m_browser.Destroy();  // the click only closes the browser
        break;
      }
      m_collection.processMouseMessage(message, lParam);
      break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_MOUSEWHEEL:
      m_collection.processMouseMessage(message, lParam);
      break;
    case WM_USER_GUIPARTS: {
      int id = int(wParam), value = int(lParam);
      onUser_GUIPARTS(id, value);
      if (id >= kFirstParamControl && id <= kLastParamControl)
        sendParamChangedNotify2Host(m_pEngine, m_audioUnit, id - kFirstParamControl);
      else if (id == kVolumeKnob)
        sendParamChangedNotify2Host(m_pEngine, m_audioUnit, 0);
      break;
    }
    case WM_USER_SOUNDPARAM_CHANGED:
      onUser_SOUNDPARAM_CHANGED(int(wParam), int(lParam));
      break;
    case WM_USER_PROGRAM_CHANGED:
      onUser_PROGRAM_CHANGED(int(wParam), reinterpret_cast<CSoundData*>(lParam));
      if (wParam == 0) PostMessage(hwnd, WM_USER_PROGRAM_TO_HOST, 0, 0);
      break;
    case WM_USER_PROGRAM_TO_HOST:
      // The component takes the marker as the editor's report of a program change, not as a value.
      if (m_audioUnit && m_pEngine->withInstance([&] {
            AudioUnitSetParameter(m_audioUnit, 0, kAudioUnitScope_Global, 0, kProgramChangedFromEditor, 0);
          }))
        sendParamChangedNotify2Host(m_pEngine, m_audioUnit, 0);
      break;
    case WM_USER_REDRAW_STATUS:
      drawVoiceStatus();
      break;
    case WM_APP_CLOSE_POPUP:
      m_browser.Destroy();
      break;
    case WM_APP_PARAMS_DIRTY:
      for (int i = 0; i < CVexanotron::kParamIdCount; ++i) {
        if (!m_pEngine->m_bParamDirty[i].exchange(0, std::memory_order_relaxed)) continue;
        if (i < kSoundParamCount)
          drawPartByParamID(i);
        else if (i >= kParamBank)
          drawCommonPartByParamID(i);
      }
      break;
    default:
      return defaultProc(hwnd, message, wParam, lParam);
  }
  return 0;
}

void CSynthWin::onUser_GUIPARTS(int id, int value) {
  if (id >= kFirstParamControl && id <= kLastParamControl) {
    {
      std::lock_guard<CEngineLock> hold(m_pEngine->m_lock);
      m_pEngine->setSoundParam(id - kFirstParamControl, value, 0);
    }
    if (id == 1002 || id == 1003 || id == 1072) setPitchTuneLED(id, value);
    if (id == 1091) setOscPhaseLED(id, value);
    return;
  }
  switch (id) {
    case kProgramSpin:
      loadRequestedProgram(value);
      break;
    case kBrowserPicked: {
      loadRequestedProgram(-1);
      // The pointer goes back to the display the browser was opened from.
      if (CGuiParts* display = m_collection.getGui(m_nBrowserFromProgram ? kProgramDisplay : kBankDisplay)) {
        POINT p{(display->m_rect.left + display->m_rect.right) / 2,
                (display->m_rect.top + display->m_rect.bottom) / 2};
        ClientToScreenControl(hWnd, &p);
        SetCursorPos(p.x, p.y);
      }
      break;
    }
    case kVolumeKnob: {
      std::lock_guard<CEngineLock> hold(m_pEngine->m_lock);
      m_pEngine->setCommonParam(kParamVolume, value, 0);
      break;
    }
    case kProgramDisplay:
    case kBankDisplay:
      openBrowser(id, LPARAM(value));
      break;
    case 15:  // "opt": with Shift held, MIDI learn instead of the dialog
      if (GetKeyState(16) & 0x8000)
        m_pEngine->startMidiLearning();
      else
        openOptionDialog();
      break;
    case 94:  // "write"
      openSaveDialog();
      break;
    default:
      break;
  }
}

void CSynthWin::loadRequestedProgram(int program) {
  // The patch file is read between the two holds of the lock, so the render never waits on the disk.
  auto read = std::make_unique<CVexanotron::tagProgramRead>();
  {
    std::lock_guard<CEngineLock> hold(m_pEngine->m_lock);
    if (program >= 0) m_pEngine->setCommonParam(kParamProgram, program, 0);
    if (!m_pEngine->beginProgramLoad(read.get())) return;
  }
  CVexanotron::readProgramFile(read.get());
  std::lock_guard<CEngineLock> hold(m_pEngine->m_lock);
  m_pEngine->finishProgramLoad(*read, 0);
}

void CSynthWin::onUser_SOUNDPARAM_CHANGED(int id, int value) {
  m_collection.setValue(kFirstParamControl + id, value);
  if (id == 2 || id == 3 || id == 72) setPitchTuneLED(kFirstParamControl + id, value);
  if (id == 91) setOscPhaseLED(1091, value);
  if (id == kParamBank || id == kParamProgram) drawCommonPartByParamID(id);
}

void CSynthWin::onUser_PROGRAM_CHANGED(int, CSoundData* sound) {
  std::vector<tagParamPair> pairs;
  {
    std::lock_guard<CEngineLock> hold(m_pEngine->m_lock);
    pairs = pairsOf(sound);
  }
  for (const tagParamPair& p : pairs) onUser_SOUNDPARAM_CHANGED(p.id, p.value);
  drawCommonPartByParamID(kParamBank);
  drawCommonPartByParamID(kParamProgram);
}

void CSynthWin::drawAllParams() {
  onUser_PROGRAM_CHANGED(0, m_pEngine->getCurrentSound());
  drawCommonPartByParamID(kParamVolume);
}

void CSynthWin::drawPartByParamID(int id) {
  int value;
  {
    std::lock_guard<CEngineLock> hold(m_pEngine->m_lock);
    value = m_pEngine->getCurrentSound()->getParamVal(id);
  }
  onUser_SOUNDPARAM_CHANGED(id, value);
}

void CSynthWin::drawCommonPartByParamID(int id) {
  if (id == kParamVolume) {
    int volume;
    {
      std::lock_guard<CEngineLock> hold(m_pEngine->m_lock);
      volume = m_pEngine->masterVolume;
    }
    m_collection.setValue(kVolumeKnob, volume);
    return;
  }
  if (id == kParamBank) {
    drawBankDisplay();
    return;
  }
  if (id != kParamProgram) return;
  int program;
  char name[kSoundNameSize] = {};
  {
    std::lock_guard<CEngineLock> hold(m_pEngine->m_lock);
    const CSoundData* sound = m_pEngine->getCurrentSound();
    program = sound->m_nProgram;
    snprintf(name, sizeof name, "%s", sound->m_szName);
  }
  m_collection.setValue(kProgramSpin, program);
  if (auto* display = dynamic_cast<CLabel*>(m_collection.getGui(kProgramDisplay))) {
    char text[80];
    snprintf(text, sizeof text, "%d:%s  ", program + 1, GetEncodedString(name));
    display->setText(text);
  }
}

void CSynthWin::openBrowser(int fromId, LPARAM at) {
  int program, bankNo;
  char innerPath[sizeof CSoundData::m_szBankName];
  {
    std::lock_guard<CEngineLock> hold(m_pEngine->m_lock);
    const CSoundData* sound = m_pEngine->getCurrentSound();
    program = sound->m_nProgram;
    bankNo = sound->m_nBank;
    snprintf(innerPath, sizeof innerPath, "%s", sound->m_szBankName);
  }
  m_nBrowserFromProgram = fromId == kProgramDisplay ? 1 : 0;
  POINT p{mouseX(at), mouseY(at)};
  ClientToScreenControl(hWnd, &p);
  m_browser.init(&m_pEngine->m_soundLibrary, program, bankNo, innerPath, m_nBrowserFromProgram, &p,
                 &m_pEngine->m_lock);
  int w = 0, h = 0;
  m_browser.calcWindowSize(&w, &h);
  RECT r{};
  GetWindowRectControl(hWnd, &r);
  m_browser.create(hWnd, (r.left + r.right) / 2 - w / 2, (r.top + r.bottom) / 2 - h / 2, w, h, this);
}

void CSynthWin::openOptionDialog() {
  COptionDlg dialog;
  if (!dialog.open(hWnd, IDD_OPTION, m_pEngine)) return;
  auto colour = [](const char* key, int def) {
    int v = getIniInt(key, def);
    return unsigned(v < 0 ? def : v);
  };
  const bool newZoom = readPanelZoom() != m_nZoom;
  bool same = colour("panelcolor", 0x87C8C8) == m_colPalette[kColPanel] &&
              colour("textcolor", 0x3C3C3C) == m_colPalette[kColText] && !newZoom;
  if (!same) {
    // The host view keeps its size: a new zoom draws the panel larger or smaller inside it.
    freeBitmapCache();
    constructPanel(hWnd);
    m_collection.drawAll();
    drawAllParams();
    drawVoiceStatus();
    InvalidateRectControl(hWnd, nullptr, 0);
  }
  m_collection.changedSliderType();
  // Last: a host that hears of it may replace the view, and this panel with it, once this returns.
  if (newZoom) PreferredSizeChanged(hWnd);
}

void CSynthWin::openSaveDialog() {
  tagWriteProgramInfo info;
  {
    CSoundSaveDlg dialog;
    g_pWPI = dialog.getWPI();
    int ok = dialog.open(hWnd, IDD_SAVESOUND, m_pEngine);
    g_pWPI = nullptr;
    if (!ok) return;
    info = *dialog.getWPI();
  }
  char text[2 * VX_PATH_SIZE];
  CBank* bank = CSoundLibrary::getBank(info.bankNo, nullptr);
  if (!bank || !bank->m_szPath[0]) {
    snprintf(
        text, sizeof text,
        "The folder path of the Bank%02d is not specified.\nPlease try again after set the folder path in "
        "OPT dialog.",
        info.bankNo);
    MessageBox(hWnd, text, "Write Error", 1);
    return;
  }
  // Written from a copy, so the render never waits on the disk.
  auto copy = std::make_unique<CSoundData>();
  {
    std::lock_guard<CEngineLock> hold(m_pEngine->m_lock);
    *copy = *m_pEngine->getCurrentSound();
  }
  int result = CVexanotron::writeProgramCopy(&info, *copy);
  {
    std::lock_guard<CEngineLock> hold(m_pEngine->m_lock);
    m_pEngine->finishProgramWrite(&info, *copy, result);
  }
  if (result == 1) {
    drawCommonPartByParamID(kParamBank);
    drawCommonPartByParamID(kParamProgram);
    PostMessageControl(hWnd, WM_USER_PROGRAM_TO_HOST, 0, 0);
    return;
  }
  char path[VX_PATH_SIZE];
  bank->getProgPath(info.progNo, path);
  snprintf(text, sizeof text, "The patch file cannot be written.\n%s\nCheck bank%02d folder path setting.",
           path, info.bankNo);
  MessageBox(hWnd, text, "Write Error", 1);
}

void CSynthWin::drawBankDisplay() {
  auto* display = dynamic_cast<CLabel*>(m_collection.getGui(kBankDisplay));
  if (!display) return;
  char text[300];
  {
    std::lock_guard<CEngineLock> hold(m_pEngine->m_lock);
    const CSoundData* sound = m_pEngine->getCurrentSound();
    CBank* bank = CSoundLibrary::getBank(sound->m_nBank, sound->m_szBankName);
    if (!bank)
      snprintf(text, sizeof text, "Ext:not found");
    else if (sound->m_nBank == kBankZip)
      snprintf(text, sizeof text, "Ext:%s  ", bank->m_szName);
    else
      snprintf(text, sizeof text, "%02d:%s  ", sound->m_nBank, bank->m_szName);
  }
  display->setText(text);
}

namespace {

// Sets the LED when it exists and is not in that state already; true when it changed.
bool switchLED(CGUICollection& gui, int id, bool on) {
  auto* led = dynamic_cast<CLED*>(gui.getGui(id));
  if (!led || (led->m_bOn != 0) == on) return false;
  led->setState(on ? 1 : 0);
  return true;
}

}  // namespace

void CSynthWin::setPitchTuneLED(int id, int value) {
  if (id == 1002)
    switchLED(m_collection, 17, onSemitone(value));
  else if (id == 1003 || id == 1072)
    switchLED(m_collection, id == 1003 ? 19 : 29, value >= 62 && value <= 66);  // the read-out's 00 cent
}

void CSynthWin::setOscPhaseLED(int id, int value) {
  if (id != 1091) return;
  // LED 90 beside the unison phase knob follows LED 30.
  if (switchLED(m_collection, 30, value >= 1)) switchLED(m_collection, 90, value >= 1);
}

void CSynthWin::drawVoiceStatus() {
  auto* lamps = dynamic_cast<CLEDMatrix*>(m_collection.getGui(104));
  if (!lamps || !m_pEngine) return;
  const std::atomic<int>* status = m_pEngine->m_voiceCtl.getVoicesStatus();
  int colours[vxlimits::kVoiceCount];
  for (int i = 0; i < vxlimits::kVoiceCount; ++i) {
    switch (status[i].load(std::memory_order_relaxed)) {
      case CVoice::kStatusHeld:
        colours[i] = 0xFFFFFF;
        break;
      case CVoice::kStatusReleasing:
        colours[i] = 0xA8A8A8;
        break;
      case CVoice::kStatusIdle:
        colours[i] = 0x000000;
        break;
      default:  // beyond the polyphony
        colours[i] = int(m_colPalette[kColPanel]);
        break;
    }
  }
  lamps->setColors(colours);
}

void CSynthWin::changeWindowHandle(HWND hwnd) {
  // Under the engine's lock: once it is let go, no render posts to the old view any more.
  if (m_pEngine) m_pEngine->setSynWin(hwnd);
  m_collection.changeWindowHandle(hwnd);
  hWnd = hwnd;
  if (!hwnd && m_pEngine) m_pEngine->endMidiLearning();
}
