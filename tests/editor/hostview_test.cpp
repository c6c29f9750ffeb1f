// The editor as a host shows it: the component's view property names the editor bundle, the bundle's
// factory makes the host view for a real instance, the view shows the panel in a window, synthesized
// pointer events turn its controls, and the host hears parameter gestures through its listeners while
// the engine renders what the panel says.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "audiounit/VexanoHandoff.h"
#include "audiounit/cocoaview/VexanoCocoaView.h"
#include "audiounit/cocoaview/VexanoCocoaViewFactory.h"
#include "editor/CLED.h"
#include "editor/CLEDMatrix.h"
#include "editor/CLabel.h"
#include "editor/CRoteryV.h"
#include "editor/CSynthWin.h"
#include "platform/audiounit/bundle.h"
#include "platform/foundation/readfile.h"
#include "platform/foundation/windowsystem.h"
#include "platform/graphics/textline.h"
#include "tests/audiounit/support/au_host.h"
#include "tests/editor/support/panel_view.h"
#include "tests/editor/support/sound_banks.h"
#include "tests/support/test_env.h"
#include "tests/windowing/win_testkit.h"
#include "tonekit/library/CBank.h"
#include "tonekit/library/CSoundLibrary.h"
#include "tonekit/util/vxutil.h"
#include "tonekit/vexano.h"
#include "tonekit/vxg.h"
#include "windowing/wingeom.h"

namespace {

using vx::synth::MouseAction;

// The editor's objects are the bundle's own copies of these classes: they are read without the
// sanitizer's dynamic type check, which cannot see the bundle's hidden type information.
#define VX_BUNDLE_READ __attribute__((no_sanitize("vptr")))
VX_BUNDLE_READ CSynthWin* panelOf(vx::View* view) {
  return static_cast<VexanoCocoaView*>(view)->m_synwin;
}
VX_BUNDLE_READ CVexanotron* engineOf(vx::View* view) {
  return static_cast<VexanoCocoaView*>(view)->m_vexano;
}
VX_BUNDLE_READ AudioUnit unitOf(vx::View* view) {
  return static_cast<VexanoCocoaView*>(view)->m_audiounit;
}
VX_BUNDLE_READ int knobValue(CGuiParts* knob) {
  return static_cast<CRoteryV*>(knob)->m_nValue;
}
VX_BUNDLE_READ bool ledOn(CGuiParts* led) {
  return static_cast<CLED*>(led)->m_bOn != 0;
}
VX_BUNDLE_READ std::vector<int> lampColours(CGuiParts* lamps) {
  return static_cast<CLEDMatrix*>(lamps)->m_pColors;
}

struct tagHeard {
  int param;
  unsigned type;
  bool operator==(const tagHeard&) const = default;
};

void heard(void* log, void*, const AudioUnitEvent* e, AudioUnitParameterValue) {
  static_cast<std::vector<tagHeard>*>(log)->push_back(
      {int(e->mArgument.mParameter.mParameterID), e->mEventType});
}

// What the host hears of one whole change of a parameter from the editor.
std::vector<tagHeard> gesture(int id) {
  return {{id, kAudioUnitEvent_BeginParameterChangeGesture},
          {id, kAudioUnitEvent_ParameterValueChange},
          {id, kAudioUnitEvent_EndParameterChangeGesture}};
}

// Runs fn, answering the one alert it shows (also one that comes up later, behind a posted click or
// a dialog); the alert's caption and text joined by "|", empty when none came within `wait`.
std::string answeringAlert(const std::function<void()>& fn,
                           std::chrono::milliseconds wait = std::chrono::milliseconds(1000)) {
  std::string caption, text;
  bool answered = false, done = false;
  vx::Ref<wintest::CallDriver> driver;
  driver = vx::adopt(new wintest::CallDriver([&] {
    answered = vx::synth::answerAlert(&caption, &text);
    if (!answered && !done) PostMessage(driver.get(), 1, 0, 0);
  }));
  PostMessage(driver.get(), 1, 0, 0);
  fn();
  vxtest::pumpUntil([&] { return answered; }, wait);
  done = true;
  vxtest::pumpPending();
  driver = vx::Ref<wintest::CallDriver>();
  return answered ? caption + "|" + text : "";
}

// Spectral centroid in Hz of n samples from `from`, Hann-windowed.
double centroid(const std::vector<float>& x, size_t from, size_t n, double rate) {
  double weighted = 0, total = 0;
  for (size_t k = 1; k < n / 2; ++k) {
    std::complex<double> sum = 0;
    for (size_t i = 0; i < n; ++i) {
      double w = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n));
      sum += w * double(x[from + i]) * std::polar(1.0, -2 * M_PI * double(k * i) / double(n));
    }
    double m = std::abs(sum);
    weighted += m * double(k) * rate / double(n);
    total += m;
  }
  return total > 0 ? weighted / total : 0;
}

class HostView : public wintest::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    unit = std::make_unique<autest::CTestUnit>(48000.0);
    engine = unit->engine();
    EngineHandoff handoff{};
    uint32_t size = sizeof handoff;
    AudioUnitGetProperty(unit->m_unit, kEngineHandoffProperty, kAudioUnitScope_Global, 0, &handoff, &size);
    vxg = handoff.shared;  // this program's engine code reads the component's record, as the editor's does
    factory = autest::viewFactoryOf(unit->m_unit);
    ASSERT_NE(factory, nullptr);
    ASSERT_EQ(AUEventListenerCreate(heard, &log, &listener), noErr);
    for (int param : {0, 5, 19})
      for (unsigned type : {kAudioUnitEvent_BeginParameterChangeGesture, kAudioUnitEvent_ParameterValueChange,
                            kAudioUnitEvent_EndParameterChangeGesture}) {
        AudioUnitEvent e{};
        e.mEventType = type;
        e.mArgument.mParameter = {unit->m_unit, AudioUnitParameterID(param), kAudioUnitScope_Global, 0};
        AUEventListenerAddEventType(listener, nullptr, &e);
      }
  }
  void TearDown() override {
    closeEditor();
    if (listener) AUListenerDispose(listener);
    unit.reset();
    GuiTest::TearDown();
  }

  void openEditor() {
    view = vx::adopt(factory(unit->m_unit, 0, 0));
    ASSERT_TRUE(view);
    vx::Rect f = view->frame();
    window = vx::Window::create({60, 60, f.width, f.height}, vx::WindowStyle::Titled);
    window->contentView()->addSubview(view.get());
    window->makeKeyAndOrderFront();
    settle();
    ASSERT_NE(panel(), nullptr);
    vxtest::pumpUntil([&] { return edtest::grabView(view.get()).width > 0; }, std::chrono::milliseconds(500));
    settle();
  }
  void closeEditor() {
    if (window) window->close();
    window = vx::Ref<vx::Window>();
    view = vx::Ref<vx::View>();
    settle();
  }

  // A new instance in place of the one an earlier case disposed.
  void renewUnit() {
    if (unit) return;
    unit = std::make_unique<autest::CTestUnit>(48000.0);
    engine = unit->engine();
  }
  CSynthWin* panel() const { return panelOf(view.get()); }
  CGuiParts* part(int id) const { return panel()->m_collection.getGui(id); }
  int soundValue(int id) {
    std::lock_guard<CEngineLock> hold(engine->m_lock);
    return engine->getCurrentSound()->getParamVal(id);
  }
  // The centre of a part, in the window's coordinates.
  vx::Point centreOf(int id) const {
    tagRECT r = part(id)->m_rect;
    return {(r.left + r.right) / 2 + 0.5, view->frame().height - (r.top + r.bottom) / 2 - 0.5};
  }
  void mouse(MouseAction a, vx::Point p, bool held = false) {
    vx::synth::mouse(window.get(), a, p, vx::MouseButton::Left, 0, held);
    settle();
  }
  // Runs one frame of the window. The press opens the slider popup, which puts the server's pointer onto
  // it; that warp's motion reaches the panel at a frame, and must do so before the drag's own moves, or
  // it moves the slider back to where the drag began.
  void nextFrame() {
    ASSERT_NE(gtk_widget_get_frame_clock(window->widget()), nullptr);
    edtest::nextFrame(window.get());
    settle();
  }
  // Presses on the part and drags by dy pixels downward in `steps` moves, then lets go.
  void drag(int id, int dy, int steps) {
    vx::Point p = centreOf(id);
    mouse(MouseAction::Press, p);
    nextFrame();
    for (int s = 1; s <= steps; ++s) mouse(MouseAction::Move, {p.x, p.y - double(dy) * s / steps}, true);
    mouse(MouseAction::Release, {p.x, p.y - dy});
  }
  // One held note's brightness after it has settled.
  double noteCentroid() {
    unit->m_left.clear();
    unit->midi(0x90, 48, 100, 0);
    for (int i = 0; i < 24; ++i) unit->render(512);
    unit->midi(0x80, 48, 0, 0);
    for (int i = 0; i < 200; ++i) unit->render(512);
    return centroid(unit->m_left, 8192, 2048, 48000);
  }

  std::unique_ptr<autest::CTestUnit> unit;
  CVexanotron* engine = nullptr;
  VXCocoaViewFactoryEntry factory = nullptr;
  AUEventListenerRef listener = nullptr;
  std::vector<tagHeard> log;
  vx::Ref<vx::View> view;
  vx::Ref<vx::Window> window;
};

TEST_F(HostView, TheViewTakesTheScaleAndShowsTheWholePanel) {
  const struct {
    int scale;  // 0: setting absent
    double width, height;
  } cases[] = {{0, 699, 510}, {125, 582, 425}, {100, 466, 340}, {-5, 699, 510}};
  for (auto c : cases) {
    SCOPED_TRACE(c.scale);
    if (c.scale) setIniInt("coordinatesscale", c.scale);
    vx::Ref<vx::View> v = vx::adopt(factory(unit->m_unit, 10, 10));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->frame().width, c.width);
    EXPECT_EQ(v->frame().height, c.height);
  }
  setIniInt("coordinatesscale", 150);
  openEditor();
  edtest::Shot shot = edtest::grabView(view.get());
  ASSERT_EQ(shot.width, 699);
  ASSERT_EQ(shot.height, 510);
  CDIB* back = panel()->m_collection.m_pBackDIB;
  int differing = 0;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) differing += shot.at(x, y) != (back->getPixel(x, y) | 0xFF000000u);
  EXPECT_EQ(differing, 0) << "the screen shows the panel's back buffer";
  EXPECT_TRUE(shot.writePNG(vxtest::testRoot() + "/editor_150.png"));
  if (const char* dir = getenv("VX_EDITOR_SHOTS")) shot.writePNG(std::string(dir) + "/editor_150.png");
  EXPECT_EQ(engine->m_hSynWin.load(), view.get());
  EXPECT_EQ(engine->m_hParamsWnd.load(), view.get());
}

TEST_F(HostView, TheEditorBundleShowsOnlyItsEntryAndCarriesTheIcon) {
  VXBundleRef bundle = VXBundleGetWithIdentifier(kVexanoEditorBundleId);
  ASSERT_NE(bundle, nullptr);
  for (const char* hidden :
       {"CreateSynWin", "DestroySynWin", "GetPanelScale", "vxg", "g_pWPI", "CheckSSEFunc"})
    EXPECT_EQ(VXBundleGetFunction(bundle, hidden), nullptr) << hidden;
  VXPlistRef icon = nullptr;
  uint32_t size = sizeof icon;
  ASSERT_EQ(AudioUnitGetProperty(unit->m_unit, kAudioUnitProperty_IconLocation, kAudioUnitScope_Global, 0,
                                 &icon, &size),
            noErr);
  const std::string path = VXPlistGetString(icon);
  VXPlistRelease(icon);
  EXPECT_EQ(path, std::string(VXBundleGetPath(bundle)) + "/Contents/Resources/vx_07.png");
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
  for (const char* layout : {"IDD_OPTION.ui", "IDD_SAVESOUND.ui", "W_sine.png"})
    EXPECT_TRUE(std::filesystem::is_regular_file(std::string(VXBundleGetPath(bundle)) +
                                                 "/Contents/Resources/" + layout))
        << layout;
}

// The bundle carries its font configuration and applies it as it loads: the panel's font names take the
// configured fonts whatever the machine's own configuration says.
TEST_F(HostView, TheEditorBundleLaysTextOutInItsOwnFonts) {
  VXBundleRef bundle = VXBundleGetWithIdentifier(kVexanoEditorBundleId);
  ASSERT_NE(bundle, nullptr);
  EXPECT_TRUE(std::filesystem::is_regular_file(std::string(VXBundleGetPath(bundle)) +
                                               "/Contents/Resources/vexano-fonts.conf"));
  auto width = [](const char* family) {
    return vx::TextLine("tempo deph HP12", family, 40, {0, 0, 0, 1}).width();
  };
  const struct {
    const char* asked;
    const char* configured;
    const char* notThis;  // what the asked name would get otherwise
  } cases[] = {{"Lucida Grande", "DejaVu Sans Condensed", "DejaVu Sans"},
               {"Helvetica", "Liberation Sans", "DejaVu Sans Condensed"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    EXPECT_DOUBLE_EQ(width(c.asked), width(c.configured));
    EXPECT_NE(width(c.asked), width(c.notThis));
  }
}

TEST_F(HostView, TheFactoryServesThisComponentOnly) {
  EXPECT_EQ(factory(nullptr, 0, 0), nullptr);
  // A second component with a description of its own, whose handoff is whole.
  const std::string other = vxtest::makeTempDir("other") + "/Other.component";
  autest::copyTree(autest::componentPath(), other);
  std::string plist = vxtest::readFile(other + "/Contents/Info.plist");
  for (auto [from, to] : {std::pair{"com.vexano.VexanoAudioUnit", "com.example.Other"}, {"Vxno", "Othr"}})
    plist.replace(plist.find(from), std::string(from).size(), to);
  vxtest::writeFile(other + "/Contents/Info.plist", plist);
  AudioComponent component = nullptr;
  ASSERT_EQ(AudioComponentLoadBundle(other.c_str(), &component), noErr);
  autest::CTestUnit foreign(48000.0, component);
  EngineHandoff handoff{};
  uint32_t size = sizeof handoff;
  ASSERT_EQ(AudioUnitGetProperty(foreign.m_unit, kEngineHandoffProperty, kAudioUnitScope_Global, 0, &handoff,
                                 &size),
            noErr);
  EXPECT_NE(handoff.engine, nullptr);
  EXPECT_EQ(factory(foreign.m_unit, 0, 0), nullptr);
  // The refused unit left the editor on the component it had.
  openEditor();
  EXPECT_EQ(engine->m_hSynWin.load(), view.get());
}

TEST_F(HostView, AKnobDragSetsTheEngineAndTheHostHearsOneTriplePerStep) {
  setIniInt("coordinatesscale", 150);
  openEditor();
  double before = noteCentroid();
  int start = soundValue(19);
  drag(1019, 6, 1);
  int once = soundValue(19);
  EXPECT_NE(once, start);
  EXPECT_EQ(knobValue(part(1019)), once);
  EXPECT_EQ(log, gesture(19));
  log.clear();
  drag(1019, 80, 4);
  int after = soundValue(19);
  EXPECT_LT(after, once - 20) << "dragged down, the cutoff falls";
  ASSERT_EQ(log.size() % 3, 0u);
  EXPECT_GE(log.size(), 3u);
  for (size_t i = 0; i < log.size(); i += 3)
    EXPECT_EQ(std::vector<tagHeard>(log.begin() + i, log.begin() + i + 3), gesture(19));
  const double darker = noteCentroid();
  EXPECT_LT(darker, before * 0.8) << "the rendered sound is darker, as the knob says";
  // The host saves the state and a fresh instance restored from it sounds the same.
  VXPlistRef state = nullptr;
  uint32_t size = sizeof state;
  ASSERT_EQ(AudioUnitGetProperty(unit->m_unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                 &state, &size),
            noErr);
  closeEditor();
  unit = std::make_unique<autest::CTestUnit>(48000.0);
  EXPECT_EQ(AudioUnitSetProperty(unit->m_unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                 &state, sizeof state),
            noErr);
  VXPlistRelease(state);
  EXPECT_NEAR(noteCentroid(), darker, darker * 0.02);
}

TEST_F(HostView, HostAutomationRedrawsOnlyItsKnobAndSendsNothingBack) {
  setIniInt("coordinatesscale", 150);
  openEditor();
  edtest::Shot before = edtest::grabView(view.get());
  int target = soundValue(5) < 64 ? 120 : 10;
  {
    std::lock_guard<CEngineLock> hold(engine->m_lock);
    engine->getCurrentSound()->setParamVal(5, target);
  }
  ASSERT_EQ(AudioUnitSetParameter(unit->m_unit, 5, kAudioUnitScope_Global, 0,
                                  CVexanotron::valSyn2Vst(5, target, kPatchVersionCurrent), 0),
            noErr);
  engine->m_bParamDirty[253].store(1);
  vxtest::pumpUntil([&] { return engine->m_bParamDirty[5].load() == 0; }, std::chrono::milliseconds(2000));
  settle();
  EXPECT_EQ(engine->m_bParamDirty[5].load(), 0);
  EXPECT_EQ(engine->m_bParamDirty[253].load(), 0);
  EXPECT_EQ(knobValue(part(1005)), target);
  edtest::Shot after;
  vxtest::pumpUntil(
      [&] {
        after = edtest::grabView(view.get());
        return after.pixels != before.pixels;
      },
      std::chrono::milliseconds(1000));
  ASSERT_EQ(after.width, before.width);
  tagRECT knob = part(1005)->m_rect;
  int inside = 0, outside = 0;
  for (int y = 0; y < after.height; ++y)
    for (int x = 0; x < after.width; ++x) {
      if (after.at(x, y) == before.at(x, y)) continue;
      bool in = x >= knob.left && x < knob.right && y >= knob.top && y < knob.bottom;
      (in ? inside : outside)++;
    }
  EXPECT_GT(inside, 20);
  EXPECT_EQ(outside, 0);
  EXPECT_TRUE(log.empty());
}

TEST_F(HostView, MidiLearnTakesTheClickedKnobAndItsControllerMovesIt) {
  setIniInt("coordinatesscale", 150);
  openEditor();
  EXPECT_EQ(answeringAlert([&] { engine->startMidiLearning(); }), "Vexano|Midi CC learn mode start.");
  vx::Point knob = centreOf(1019);
  mouse(MouseAction::Press, knob);
  mouse(MouseAction::Release, knob);
  EXPECT_EQ(engine->m_nMidiLearnParamID.load(), 19);
  const struct { int value; } moves[] = {{10}, {100}, {37}};
  auto send = [&](int cc, int value) {
    unit->midi(0xB0, unsigned(cc), unsigned(value), 0);
    unit->render(256);
    vxtest::pumpUntil([&] { return knobValue(part(1019)) == soundValue(19); },
                      std::chrono::milliseconds(1000));
    settle();
  };
  for (auto m : moves) {
    SCOPED_TRACE(m.value);
    send(21, m.value);
    EXPECT_EQ(knobValue(part(1019)), soundValue(19));
  }
  int learned = soundValue(19);
  // A click on "write" ends learning and opens nothing; the controller keeps moving the knob.
  EXPECT_EQ(answeringAlert([&] {
              vx::Point write = centreOf(94);
              mouse(MouseAction::Press, write);
              mouse(MouseAction::Release, write);
            }),
            "Vexano|Midi CC learn mode end.");
  EXPECT_EQ(engine->m_bMidiLearning.load(), 0);
  send(21, learned > 64 ? 5 : 120);
  EXPECT_NE(soundValue(19), learned);
  EXPECT_EQ(knobValue(part(1019)), soundValue(19));
}

TEST_F(HostView, IndicatorLedsAndVoiceLampsFollowTheEngine) {
  setIniInt("coordinatesscale", 100);
  openEditor();
  auto on = [&](int led) { return ledOn(part(led)); };
  const struct {
    int message, id, value;
    int led;
    bool lit;
    int other = 0;  // a second LED that must show `otherLit`
    bool otherLit = false;
  } steps[] = {
      {WM_USER_GUIPARTS, 1002, 63, 17, false},
      {WM_USER_GUIPARTS, 1002, 64, 17, true},  // a whole semitone
      {WM_USER_GUIPARTS, 1002, 65, 17, false},
      {WM_USER_SOUNDPARAM_CHANGED, 2, 13, 17, true},  // from the engine too
      {WM_USER_GUIPARTS, 1003, 61, 19, false},
      {WM_USER_GUIPARTS, 1003, 62, 19, true},  // 00 cent
      {WM_USER_GUIPARTS, 1003, 66, 19, true},
      {WM_USER_GUIPARTS, 1003, 67, 19, false},
      {WM_USER_SOUNDPARAM_CHANGED, 72, 64, 29, true},
      {WM_USER_GUIPARTS, 1091, 0, 30, false, 90, false},
      {WM_USER_GUIPARTS, 1091, 1, 30, true, 90, true},  // together
      {WM_USER_GUIPARTS, 1092, 0, 30, true, 90, true},  // unison phase leaves them alone
      {WM_USER_SOUNDPARAM_CHANGED, 91, 0, 30, false, 90, false},
  };
  for (auto s : steps) {
    SCOPED_TRACE(testing::Message() << s.id << " = " << s.value);
    SendMessage(view.get(), s.message, WPARAM(s.id), LPARAM(s.value));
    EXPECT_EQ(on(s.led), s.lit);
    if (s.other) {
      EXPECT_EQ(on(s.other), s.otherLit);
    }
  }
  // A played note lights its voice's lamp white; the rest stay idle or beyond the polyphony.
  unit->midi(0x90, 60, 100, 0);
  unit->render(512);
  vxtest::pumpUntil([&] { return lampColours(part(104))[0] == 0xFFFFFF; }, std::chrono::milliseconds(1000));
  const int panelColour = int(panel()->m_colPalette[CSynthWin::kColPanel]);
  int held = 0;
  for (int c : lampColours(part(104))) {
    held += c == 0xFFFFFF;
    EXPECT_TRUE(c == 0xFFFFFF || c == 0 || c == panelColour) << c;
  }
  EXPECT_EQ(held, 1);
}

std::string presentPreset(AudioUnit unit) {
  AUPreset preset{};
  uint32_t size = sizeof preset;
  if (AudioUnitGetProperty(unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &preset,
                           &size) != noErr ||
      !preset.presetName)
    return "";
  std::string name = VXPlistGetString(preset.presetName);
  VXPlistRelease(preset.presetName);
  return name;
}

TEST_F(HostView, ProgramLoadsReachTheHostAsTheMarkerAndVolumeAsParameterZero) {
  {
    // Slot 2 of bank 0 holds a sound of its own name.
    std::lock_guard<CEngineLock> hold(engine->m_lock);
    tagWriteProgramInfo info{0, 1, "Bright Lead", 0xFFFFFFFFu};
    ASSERT_EQ(engine->writeProgram(&info), 1);
    engine->setCommonParam(252, 0, 0);  // back on slot 1, which has no file
    engine->loadProgram(0);
  }
  setIniInt("coordinatesscale", 100);
  openEditor();
  const struct {
    const char* what;
    int id, value;
    bool triple;
    const char* preset;   // the host's present preset after it, "" for unchanged
    const char* display;  // control 3, null when not looked at
  } cases[] = {
      {"the program spin loads slot 2", 1252, 1, true, "Bright Lead", "2:Bright Lead  "},
      {"the same program again loads nothing", 1252, 1, false, "", nullptr},
      {"the volume knob", 1254, 90, true, "", nullptr},
      {"a control that is no parameter", 104, 0, false, "", nullptr},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.what);
    std::string presetBefore = presentPreset(unit->m_unit);
    log.clear();
    SendMessage(view.get(), WM_USER_GUIPARTS, WPARAM(c.id), LPARAM(c.value));
    vxtest::pumpUntil([&] { return log.size() >= 3; }, std::chrono::milliseconds(c.triple ? 2000 : 200));
    settle();
    EXPECT_EQ(log, c.triple ? gesture(0) : std::vector<tagHeard>{});
    EXPECT_EQ(presentPreset(unit->m_unit), c.preset[0] ? std::string(c.preset) : presetBefore);
    if (c.display) {
      EXPECT_EQ(part(3)->m_szLabel, std::string(c.display));
    }
  }
  EXPECT_EQ(engine->masterVolume, 90);
  // With the editor closed, a program load tells the host nothing from the editor's side.
  closeEditor();
  log.clear();
  {
    std::lock_guard<CEngineLock> hold(engine->m_lock);
    engine->setCommonParam(252, 0, 0);
    engine->loadProgram(0);
  }
  vxtest::pumpPending();
  EXPECT_TRUE(log.empty());
}

VX_BUNDLE_READ CSoundSelectWin* browserOf(CSynthWin* panel) {
  return &panel->m_browser;
}

TEST_F(HostView, TheBrowserOpensOverThePanelAndItsPickReachesTheHost) {
  {
    std::lock_guard<CEngineLock> hold(engine->m_lock);
    tagWriteProgramInfo info{0, 2, "Picked Bell", 0xFFFFFFFFu};
    ASSERT_EQ(engine->writeProgram(&info), 1);
    engine->setCommonParam(252, 0, 0);
    engine->loadProgram(0);
  }
  setIniInt("coordinatesscale", 100);
  openEditor();
  window->center();  // room around the panel for the browser to open centred on it
  settle();
  CSoundSelectWin* browser = browserOf(panel());
  auto openFrom = [&](int display) {
    vx::Point p = centreOf(display);
    mouse(MouseAction::Press, p);
    mouse(MouseAction::Release, p);
    return browser->hWnd != nullptr;
  };
  ASSERT_TRUE(openFrom(3));
  // Centred on the panel, on screen.
  RECT panelRect{}, popupRect{};
  GetWindowRect(view.get(), &panelRect);
  GetWindowRect(browser->hWnd, &popupRect);
  EXPECT_NEAR((popupRect.left + popupRect.right) / 2, (panelRect.left + panelRect.right) / 2, 1);
  EXPECT_NEAR((popupRect.top + popupRect.bottom) / 2, (panelRect.top + panelRect.bottom) / 2, 1);
  // A click on the panel only closes it: the knob under it keeps its value.
  int cutoff = soundValue(19);
  vx::Point knob = centreOf(1019);
  mouse(MouseAction::Press, knob);
  mouse(MouseAction::Move, {knob.x, knob.y + 30}, true);
  mouse(MouseAction::Release, {knob.x, knob.y + 30});
  EXPECT_EQ(browser->hWnd, nullptr);
  EXPECT_EQ(soundValue(19), cutoff);
  EXPECT_TRUE(log.empty());
  // Opened from the bank display, a click on slot 3 loads it and tells the host.
  ASSERT_TRUE(openFrom(5));
  auto* popupView = static_cast<vx::View*>(static_cast<vx::Object*>(browser->hWnd));
  tagPOINT slot = browser->slotOrigin(2);
  vx::Point at{slot.x + 6.0, popupView->frame().height - slot.y - 6.0};
  vx::Ref<vx::Window> popup(popupView->window());  // the pick closes it under the click
  vx::synth::click(popup.get(), at);
  vxtest::pumpUntil([&] { return log.size() >= 3; }, std::chrono::milliseconds(2000));
  settle();
  EXPECT_EQ(browser->hWnd, nullptr);
  EXPECT_EQ(log, gesture(0));
  EXPECT_EQ(presentPreset(unit->m_unit), "Picked Bell");
  EXPECT_EQ(std::string(part(3)->m_szLabel), "3:Picked Bell  ");
}

// A widget of the dialog on screen by its id in the layout.
GtkWidget* findNamed(GtkWidget* root, const char* id) {
  if (GTK_IS_BUILDABLE(root)) {
    const char* name = gtk_buildable_get_name(GTK_BUILDABLE(root));
    if (name && strcmp(name, id) == 0) return root;
  }
  GtkWidget* found = nullptr;
  if (GTK_IS_CONTAINER(root)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(root));
    for (GList* c = children; c && !found; c = c->next) found = findNamed(GTK_WIDGET(c->data), id);
    g_list_free(children);
  }
  return found;
}

GtkWidget* shownDialogPart(const char* id) {
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* w = windows; w && !found; w = w->next)
    if (gtk_widget_get_visible(GTK_WIDGET(w->data)) && gtk_window_get_modal(GTK_WINDOW(w->data)))
      found = findNamed(GTK_WIDGET(w->data), id);
  g_list_free(windows);
  return found;
}

TEST_F(HostView, SavingWritesTheSlotAndTellsTheHostOrSaysWhyNot) {
  setIniInt("coordinatesscale", 100);
  {
    std::lock_guard<CEngineLock> hold(engine->m_lock);
    ASSERT_TRUE(CSoundLibrary::changeBankFolder(3, ""));  // the user cleared bank 3's folder
  }
  openEditor();
  const struct {
    const char* what;
    int bank, slot;
    const char* name;
    bool ok;
    const char* alert;  // null: none
    bool saved;
  } cases[] = {
      {"cancelled", 0, 5, "Never", false, nullptr, false},
      {"into bank 3 without a folder", 3, 5, "Lost Pad", true,
       "Write Error|The folder path of the Bank03 is not specified.\nPlease try again after set the folder "
       "path "
       "in OPT dialog.",
       false},
      {"into bank 0, slot 6", 0, 5, "Saved Pad", true, nullptr, true},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    bool shown = false;
    vx::Ref<wintest::CallDriver> driver = vx::adopt(new wintest::CallDriver([&] {
      GtkWidget* ok = shownDialogPart(c.ok ? "ok" : "cancel");
      shown = ok != nullptr;
      if (!shown) return;
      gtk_combo_box_set_active(GTK_COMBO_BOX(shownDialogPart("m_bank")), c.bank);
      gtk_combo_box_set_active(GTK_COMBO_BOX(shownDialogPart("m_program")), c.slot);
      gtk_entry_set_text(GTK_ENTRY(shownDialogPart("m_name")), c.name);
      gtk_button_clicked(GTK_BUTTON(ok));
    }));
    std::string alert = answeringAlert(
        [&] {
          PostMessage(driver.get(), 1, 0, 0);
          SendMessage(view.get(), WM_USER_GUIPARTS, 94, 0);
        },
        std::chrono::milliseconds(c.alert ? 2000 : 100));
    EXPECT_TRUE(shown);
    vxtest::pumpUntil([&] { return log.size() >= 3; }, std::chrono::milliseconds(c.saved ? 2000 : 200));
    settle();
    EXPECT_EQ(alert, c.alert ? c.alert : "");
    EXPECT_EQ(log, c.saved ? gesture(0) : std::vector<tagHeard>{});
    char path[VX_PATH_SIZE] = {};
    if (CBank* bank = CSoundLibrary::getBank(c.bank, nullptr)) bank->getProgPath(c.slot, path);
    EXPECT_EQ(path[0] && std::filesystem::exists(path), c.saved) << path;
  }
  EXPECT_EQ(presentPreset(unit->m_unit), "Saved Pad");
  EXPECT_EQ(std::string(part(3)->m_szLabel), "6:Saved Pad  ");
}

// The far end of a FIFO standing where the editor reads or writes a patch file: it opens its end, which
// waits until the editor has opened the file, notes whether the engine's lock was free at that moment,
// then feeds the text (or drains what is written) and closes.
class CFifoPeer {
 public:
  CFifoPeer(const std::string& path, CEngineLock* engineLock, bool feed, std::string text)
      : m_path(path), m_bFeed(feed) {
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
    m_thread = std::thread([this, engineLock, text] {
      int fd = open(m_path.c_str(), m_bFeed ? O_WRONLY : O_RDONLY);
      if (fd < 0) return;
      bool free = engineLock->try_lock();
      if (free) engineLock->unlock();
      m_bLockFree = free;
      if (m_bFeed) {
        m_bDone = write(fd, text.data(), text.size()) == ssize_t(text.size());
      } else {
        char buffer[4096];
        while (read(fd, buffer, sizeof buffer) > 0) m_bDone = true;
      }
      close(fd);
    });
  }
  // Lets the peer go even when the editor never opened the file, and takes the FIFO away.
  ~CFifoPeer() {
    int fd = open(m_path.c_str(), (m_bFeed ? O_RDONLY : O_WRONLY) | O_NONBLOCK);
    m_thread.join();
    if (fd >= 0) close(fd);
    unlink(m_path.c_str());
  }
  std::atomic<bool> m_bLockFree{false};
  std::atomic<bool> m_bDone{false};  // the text went through

 private:
  std::string m_path;
  bool m_bFeed;
  std::thread m_thread;
};

// What the reader held as it opened one patch file for reading (readers refuse FIFOs, so a read is
// observed where the file is opened).
struct tagReadSeen {
  std::string path;
  CEngineLock* lock = nullptr;
  bool seen = false;
  bool lockFree = false;
} g_readSeen;

void noteRead(const char* path) {
  if (g_readSeen.path != path) return;
  g_readSeen.seen = true;
  // The reader is the main thread: a lock it held itself would fail the try as well.
  g_readSeen.lockFree = g_readSeen.lock->try_lock();
  if (g_readSeen.lockFree) g_readSeen.lock->unlock();
}

TEST_F(HostView, PatchFilesAreReadAndWrittenWhileTheEngineLockIsFree) {
  setIniInt("coordinatesscale", 100);
  const std::string folder = edtest::makeBankFolder("fifo_bank", {});
  {
    std::lock_guard<CEngineLock> hold(engine->m_lock);
    ASSERT_TRUE(CSoundLibrary::changeBankFolder(0, folder.c_str()));
  }
  openEditor();
  enum class Action { ProgramSpin, BrowserPick, Save };
  const struct {
    const char* what;
    Action action;
    int slot;
  } cases[] = {
      {"program spin", Action::ProgramSpin, 11},
      {"browser pick", Action::BrowserPick, 12},
      {"save", Action::Save, 13},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.what);
    char file[64];
    if (c.action == Action::Save)  // the writer's temporary file, renamed over the slot when whole
      snprintf(file, sizeof file, "/.%03d.vxp.%d.tmp", c.slot + 1, int(getpid()));
    else
      snprintf(file, sizeof file, "/%03d.vxp", c.slot + 1);
    const std::string name = std::string("Fifo ") + c.what;
    std::string alert;
    const std::string text = name + "\nver=113\n19,33\n";
    {
      std::unique_ptr<CFifoPeer> peer;
      if (c.action == Action::Save) {
        peer = std::make_unique<CFifoPeer>(folder + file, &engine->m_lock, false, text);
      } else {
        vxtest::writeFile(folder + file, text);
        g_readSeen = tagReadSeen{folder + file, &engine->m_lock};
        vx::setFileReadObserver(&noteRead);
      }
      switch (c.action) {
        case Action::ProgramSpin:
          SendMessage(view.get(), WM_USER_GUIPARTS, 1252, c.slot);
          break;
        case Action::BrowserPick: {
          {
            std::lock_guard<CEngineLock> hold(engine->m_lock);  // as the browser requests a pick
            engine->m_soundLibrary.setReqBankNo(0, nullptr);
            engine->m_soundLibrary.setReqProgNo(c.slot);
          }
          SendMessage(view.get(), WM_USER_GUIPARTS, 300, 0);
          break;
        }
        case Action::Save: {
          vx::Ref<wintest::CallDriver> driver = vx::adopt(new wintest::CallDriver([&] {
            GtkWidget* ok = shownDialogPart("ok");
            if (!ok) return;
            gtk_combo_box_set_active(GTK_COMBO_BOX(shownDialogPart("m_bank")), 0);
            gtk_combo_box_set_active(GTK_COMBO_BOX(shownDialogPart("m_program")), c.slot);
            gtk_entry_set_text(GTK_ENTRY(shownDialogPart("m_name")), name.c_str());
            gtk_button_clicked(GTK_BUTTON(ok));
          }));
          // A FIFO takes the text but cannot be synced, so the save ends with its error box.
          alert = answeringAlert(
              [&] {
                PostMessage(driver.get(), 1, 0, 0);
                SendMessage(view.get(), WM_USER_GUIPARTS, 94, 0);
              },
              std::chrono::milliseconds(2000));
          break;
        }
      }
      settle();
      vx::setFileReadObserver(nullptr);
      // Seen before the peer lets go: the editor has opened the file while the render could go on.
      const bool opened = peer ? bool(peer->m_bDone) : g_readSeen.seen;
      const bool lockFree = peer ? bool(peer->m_bLockFree) : g_readSeen.lockFree;
      EXPECT_TRUE(opened) << "the editor opened the file";
      EXPECT_TRUE(lockFree) << "the engine's lock was free while the file was open";
    }
    if (c.action == Action::Save) {
      EXPECT_EQ(alert.rfind("Write Error|The patch file cannot be written.", 0), 0u) << alert;
      continue;
    }
    EXPECT_EQ(std::string(engine->getCurrentSound()->m_szName), name);
    EXPECT_EQ(soundValue(19), 33);
    EXPECT_EQ(knobValue(part(1019)), 33) << "the panel shows the loaded program";
  }
}

bool g_bShiftDown = false;
bool shiftOnly(vx::ModifierKey key) {
  return key == vx::ModifierKey::Shift && g_bShiftDown;
}

TEST_F(HostView, TheOptButtonRebuildsThePanelOnlyForANewLookAndWithShiftStartsLearning) {
  setIniInt("coordinatesscale", 100);
  openEditor();
  const struct {
    const char* what;
    const char* button;
    int zoomItem;  // -1: as shown
    bool rebuilt;
    int zoom;
  } cases[] = {
      {"cancel", "cancel", 7, false, 100},
      {"OK with nothing changed", "ok", -1, false, 100},
      {"OK at 150 %", "ok", 7, true, 150},
  };
  // With Shift held the button starts MIDI learn and opens no dialog.
  vx::setModifierKeyHandler(&shiftOnly);
  g_bShiftDown = true;
  EXPECT_EQ(answeringAlert([&] {
              vx::Point opt = centreOf(15);
              mouse(MouseAction::Press, opt);
              mouse(MouseAction::Release, opt);
            }),
            "Vexano|Midi CC learn mode start.");
  g_bShiftDown = false;  // the handler stays, answering that no key is held
  EXPECT_EQ(engine->m_bMidiLearning.load(), 1);
  EXPECT_EQ(shownDialogPart("ok"), nullptr);
  engine->m_bMidiLearning.store(0);  // the dialogs next, without learning
  for (auto c : cases) {
    SCOPED_TRACE(c.what);
    CGuiParts* knobBefore = part(1019);
    bool shown = false;
    int tries = 0;
    vx::Ref<wintest::CallDriver> driver;
    driver = vx::adopt(new wintest::CallDriver([&] {
      GtkWidget* button = shownDialogPart(c.button);
      shown = button != nullptr;
      // The button posts its click: the dialog comes up after this first turn.
      if (!shown) {
        if (++tries < 1000) PostMessage(driver.get(), 1, 0, 0);
        return;
      }
      if (c.zoomItem >= 0) gtk_combo_box_set_active(GTK_COMBO_BOX(shownDialogPart("m_zoom")), c.zoomItem);
      gtk_button_clicked(GTK_BUTTON(button));
    }));
    PostMessage(driver.get(), 1, 0, 0);
    vx::Point opt = centreOf(15);
    mouse(MouseAction::Press, opt);
    mouse(MouseAction::Release, opt);
    EXPECT_TRUE(shown);
    EXPECT_EQ(part(1019) != knobBefore, c.rebuilt);
    EXPECT_EQ(panel()->m_nZoom, c.zoom);
    EXPECT_EQ(panel()->m_nPanelWidth, c.zoom * 466 / 100);
    EXPECT_EQ(view->frame().width, 466) << "the view keeps its size";
  }
  // Closing the editor ends learning, with its notice.
  engine->m_bMidiLearning.store(1);
  EXPECT_EQ(answeringAlert([&] { closeEditor(); }), "Vexano|Midi CC learn mode end.");
  EXPECT_EQ(engine->m_bMidiLearning.load(), 0);
}

TEST_F(HostView, APanelLivesWhileTheViewSitsInAWindow) {
  setIniInt("coordinatesscale", 100);
  openEditor();
  CSynthWin* first = panel();
  // Straight into another window: the panel stays.
  vx::Ref<vx::Window> other = vx::Window::create({400, 60, 466, 340}, vx::WindowStyle::Titled);
  other->contentView()->addSubview(view.get());
  settle();
  EXPECT_EQ(panel(), first);
  EXPECT_EQ(engine->m_hSynWin.load(), view.get());
  // Out of its window and back in: a fresh panel, registered again.
  view->removeFromSuperview();
  EXPECT_EQ(panel(), nullptr);
  EXPECT_EQ(engine->m_hSynWin.load(), nullptr);
  view->removeFromSuperview();  // a second time does nothing
  window->contentView()->addSubview(view.get());
  settle();
  EXPECT_NE(panel(), nullptr);
  EXPECT_EQ(engine->m_hSynWin.load(), view.get());
  EXPECT_EQ(engine->m_hParamsWnd.load(), view.get());
  other->close();
}

TEST_F(HostView, ClosingMidDragWithPostsInFlightLeavesNothingBehind) {
  for (const edtest::EditorEnding& c : edtest::kEditorEndings) {
    SCOPED_TRACE(c.how);
    setIniInt("coordinatesscale", 100);
    openEditor();
    vx::Point p = centreOf(1019);
    mouse(MouseAction::Press, p);
    mouse(MouseAction::Move, {p.x, p.y + 10}, true);
    HWND target = engine->m_hSynWin.load();
    ASSERT_EQ(target, view.get());
    // What the engine and the component post while the editor goes.
    PostMessage(target, WM_USER_SOUNDPARAM_CHANGED, 19, 3);
    PostMessageCoalesced(target, WM_USER_REDRAW_STATUS);
    PostMessage(target, WM_APP_PARAMS_DIRTY, 0, 0);
    edtest::endEditor(c, window.get(), view.get());
    EXPECT_EQ(engine->m_hSynWin.load(), nullptr);
    EXPECT_EQ(engine->m_hParamsWnd.load(), nullptr);
    EXPECT_EQ(panelOf(view.get()), nullptr);
    view = vx::Ref<vx::View>();  // the last holder but the pending posts
    vxtest::pumpPending();
    if (window && !window->isClosed()) {
      mouse(MouseAction::Release, p);
      window->close();
    }
    window = vx::Ref<vx::Window>();
    settle();
    // The drag step reaches the host as one whole triple when its move was delivered before the close
    // (it is on a loaded machine), or not at all.
    if (!log.empty()) {
      EXPECT_EQ(log, gesture(19));
      log.clear();
    }
    // Renders and host changes now post to nobody.
    unit->midi(0x90, 60, 100, 0);
    unit->render(512);
    AudioUnitSetParameter(unit->m_unit, 5, kAudioUnitScope_Global, 0, 0.5f, 0);
    vxtest::pumpPending();
    EXPECT_TRUE(log.empty());
  }
}

TEST_F(HostView, DisposingTheInstanceFirstClosesThePanelAndLeavesTheViewWithoutIt) {
  enum class After { CloseWindow, DeliverPosted, ClickPanel, MoveToOtherWindow };
  const struct {
    const char* how;
    After after;
    bool otherThread;  // the instance is disposed from a thread other than the main thread
  } cases[] = {
      {"window closed", After::CloseWindow, false},
      {"posted notices delivered", After::DeliverPosted, false},
      {"panel clicked", After::ClickPanel, false},
      {"moved to another window", After::MoveToOtherWindow, false},
      {"other thread, window closed", After::CloseWindow, true},
      {"other thread, panel clicked", After::ClickPanel, true},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.how);
    renewUnit();
    setIniInt("coordinatesscale", 100);
    openEditor();
    vx::Point knob = centreOf(1019);
    HWND target = view.get();
    CSynthWin* panel = panelOf(view.get());
    CSoundData* sound = engine->getCurrentSound();
    // What the engine, the component and the panel had posted before the instance went. From another
    // thread the instance goes before they are delivered, and the view is told only after them: the
    // panel then still works on the engine, which outlives the instance, but makes no call into the
    // instance (a knob's change and the program report).
    PostMessage(target, WM_USER_GUIPARTS, 1019, 40);
    PostMessage(target, WM_USER_PROGRAM_TO_HOST, 0, 0);
    PostMessage(target, WM_USER_SOUNDPARAM_CHANGED, 19, 3);
    PostMessage(target, WM_USER_PROGRAM_CHANGED, 0, reinterpret_cast<LPARAM>(sound));
    PostMessageCoalesced(target, WM_USER_REDRAW_STATUS);
    PostMessage(target, WM_APP_PARAMS_DIRTY, 0, 0);
    if (c.otherThread) {
      // The main thread waits for the disposing thread here, so that thread must not wait for it.
      std::thread disposer([&] { unit.reset(); });
      disposer.join();
      EXPECT_EQ(panelOf(view.get()), panel) << "told on the main thread, not yet";
    } else {
      unit.reset();
    }
    engine = nullptr;
    settle();
    EXPECT_EQ(panelOf(view.get()), nullptr) << "the panel closes with its instance";
    EXPECT_EQ(engineOf(view.get()), nullptr);
    EXPECT_EQ(unitOf(view.get()), nullptr);
    // The view without its instance says nothing of what it is given.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    switch (c.after) {
      case After::CloseWindow:
        break;
      case After::DeliverPosted:
        PostMessage(target, WM_USER_REDRAW_STATUS, 0, 0);
        vxtest::pumpPending();
        break;
      case After::ClickPanel:
        mouse(MouseAction::Press, knob);
        mouse(MouseAction::Release, knob);
        break;
      case After::MoveToOtherWindow: {
        vx::Ref<vx::Window> other = vx::Window::create({400, 60, 466, 340}, vx::WindowStyle::Titled);
        other->contentView()->addSubview(view.get());
        settle();
        EXPECT_EQ(panelOf(view.get()), nullptr) << "no panel is built for a gone instance";
        view->removeFromSuperview();
        window->contentView()->addSubview(view.get());
        settle();
        EXPECT_EQ(panelOf(view.get()), nullptr);
        other->close();
        break;
      }
    }
    edtest::Shot shot;
    if (window && !window->isClosed()) {
      view->setNeedsDisplay();
      nextFrame();
      shot = edtest::grabView(view.get());
      mouse(MouseAction::Press, knob);
      mouse(MouseAction::Move, {knob.x, knob.y - 20}, true);
      mouse(MouseAction::Release, knob);
      view->scrollWheel(vx::MouseEvent{}, 1.0);
    }
    view->setNeedsDisplay();
    settle();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const int w = shot.width, h = shot.height;
    for (int x : {0, w / 2, w - 1})
      for (int y : {0, h / 2, h - 1})
        EXPECT_TRUE(w == 0 || shot.at(x, y) == shot.at(0, 0)) << "the empty view shows nothing of a panel";
    closeEditor();
    EXPECT_TRUE(log.empty()) << "the host hears nothing of a gone instance";
    log.clear();
  }
}

TEST_F(HostView, AnInstanceDisposedInsideTheEditorsCallIsTornDownAfterTheCallReturns) {
  constexpr unsigned kBegin = kAudioUnitEvent_BeginParameterChangeGesture,
                     kValue = kAudioUnitEvent_ParameterValueChange,
                     kEnd = kAudioUnitEvent_EndParameterChangeGesture;
  const struct {
    const char* how;
    int message, id, value;  // what the panel is told, which makes it call into the instance
    int param;               // the parameter of the triple the panel sends
    bool byProperty;         // disposed on the component's change of its preset list (the present
                             // preset's follows), else on the triple's notification of this type
    unsigned type;
    size_t heard;  // how much of the triple the host's other listener hears
  } cases[] = {
      {"first notification of a knob's triple", WM_USER_GUIPARTS, 1019, 40, 19, false, kBegin, 1},
      {"last notification of a knob's triple", WM_USER_GUIPARTS, 1019, 40, 19, false, kEnd, 3},
      {"the component's preset list change in the program report", WM_USER_PROGRAM_TO_HOST, 0, 0, 0, true, 0,
       0},
      {"the value of the program report's triple", WM_USER_PROGRAM_TO_HOST, 0, 0, 0, false, kValue, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    if (!unit) {
      unit = std::make_unique<autest::CTestUnit>(48000.0);
      engine = unit->engine();
      for (int param : {0, 19})
        for (unsigned type : {kBegin, kValue, kEnd}) {
          AudioUnitEvent e{};
          e.mEventType = type;
          e.mArgument.mParameter = {unit->m_unit, AudioUnitParameterID(param), kAudioUnitScope_Global, 0};
          AUEventListenerAddEventType(listener, nullptr, &e);
        }
    }
    setIniInt("coordinatesscale", 100);
    openEditor();
    log.clear();
    CSynthWin* shown = panel();
    bool disposed = false;
    std::function<void()> dispose = [&] {
      if (disposed) return;
      disposed = true;
      unit.reset();
    };
    AUEventListenerRef disposer = nullptr;
    AudioUnit unitToGo = unit->m_unit;
    if (!c.byProperty) {
      ASSERT_EQ(AUEventListenerCreate(autest::runOnParameterEvent, &dispose, &disposer), noErr);
      AudioUnitEvent e{};
      e.mEventType = c.type;
      e.mArgument.mParameter = {unitToGo, AudioUnitParameterID(c.param), kAudioUnitScope_Global, 0};
      ASSERT_EQ(AUEventListenerAddEventType(disposer, nullptr, &e), noErr);
    } else {
      ASSERT_EQ(AudioUnitAddPropertyListener(unitToGo, kAudioUnitProperty_FactoryPresets,
                                             autest::runOnPropertyChange, &dispose),
                noErr);
    }
    SendMessage(view.get(), c.message, WPARAM(c.id), LPARAM(c.value));
    EXPECT_TRUE(disposed);
    // The panel's procedure and the editor's call were on the stack: the view is told from the main loop.
    EXPECT_EQ(panelOf(view.get()), shown) << "the panel was deleted under its own procedure";
    EXPECT_NE(engineOf(view.get()), nullptr) << "the engine was let go under the editor's call";
    engine = nullptr;
    settle();
    EXPECT_EQ(panelOf(view.get()), nullptr) << "the panel closes once the call has returned";
    EXPECT_EQ(engineOf(view.get()), nullptr);
    EXPECT_EQ(unitOf(view.get()), nullptr);
    std::vector<tagHeard> triple = gesture(c.param);
    EXPECT_EQ(log, std::vector<tagHeard>(triple.begin(), triple.begin() + c.heard))
        << "nothing more is told of a gone instance";
    if (disposer) AUListenerDispose(disposer);
    // The next unit may be made at the gone one's address: the listener would hear it twice.
    for (int param : {0, 5, 19})
      for (unsigned type : {kBegin, kValue, kEnd}) {
        AudioUnitEvent e{};
        e.mEventType = type;
        e.mArgument.mParameter = {unitToGo, AudioUnitParameterID(param), kAudioUnitScope_Global, 0};
        AUEventListenerRemoveEventType(listener, nullptr, &e);
      }
    closeEditor();
  }
}

}  // namespace

namespace {

// The alert on screen (MessageBox), or null.
GtkWidget* shownAlert() {
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* w = windows; w && !found; w = w->next)
    if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
      found = GTK_WIDGET(w->data);
  g_list_free(windows);
  return found;
}

}  // namespace

TEST_F(HostView, AnInstanceDisposedWhileItsEditorShowsADialogEndsItAsCancelAndClosesThePanelAfterIt) {
  enum class Shown { Option, Save, LearnEndByClick, LearnEndOnClose };
  const struct {
    const char* how;
    Shown shown;
    bool otherThread;  // disposed from another thread, else from a call posted to the main thread
  } cases[] = {
      {"option dialog, posted call", Shown::Option, false},
      {"option dialog, other thread", Shown::Option, true},
      {"save dialog, posted call", Shown::Save, false},
      {"save dialog, other thread", Shown::Save, true},
      {"MIDI learn end notice of a click, posted call", Shown::LearnEndByClick, false},
      {"MIDI learn end notice of a click, other thread", Shown::LearnEndByClick, true},
      {"MIDI learn end notice as the view leaves its window, posted call", Shown::LearnEndOnClose, false},
      {"MIDI learn end notice as the view leaves its window, other thread", Shown::LearnEndOnClose, true},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.how);
    renewUnit();
    setIniInt("coordinatesscale", 100);
    openEditor();
    char slotPath[VX_PATH_SIZE] = {};
    if (CBank* bank = CSoundLibrary::getBank(0, nullptr)) bank->getProgPath(7, slotPath);
    std::filesystem::remove(slotPath);
    const bool dialog = c.shown == Shown::Option || c.shown == Shown::Save;
    bool disposed = false, answered = false;
    int tries = 0;
    vx::Ref<wintest::CallDriver> driver;
    driver = vx::adopt(new wintest::CallDriver([&] {
      GtkWidget* ok = dialog ? shownDialogPart("ok") : shownAlert();
      if (!ok) {
        if (!disposed && ++tries < 2000) PostMessage(driver.get(), 1, 0, 0);
        return;
      }
      if (!disposed) {
        // What the user has chosen so far, which a Cancel drops.
        if (c.shown == Shown::Option) {
          gtk_combo_box_set_active(GTK_COMBO_BOX(shownDialogPart("m_zoom")), 7);
        } else if (c.shown == Shown::Save) {
          gtk_combo_box_set_active(GTK_COMBO_BOX(shownDialogPart("m_bank")), 0);
          gtk_combo_box_set_active(GTK_COMBO_BOX(shownDialogPart("m_program")), 7);
          gtk_entry_set_text(GTK_ENTRY(shownDialogPart("m_name")), "Never Kept");
        }
        disposed = true;
        if (c.otherThread) {
          std::thread disposer([&] { unit.reset(); });
          disposer.join();
        } else {
          unit.reset();
        }
        tries = 0;
        PostMessage(driver.get(), 1, 0, 0);
        return;
      }
      // Still shown a while after the instance went: the user answers OK.
      if (++tries < 200) {
        g_usleep(1000);
        PostMessage(driver.get(), 1, 0, 0);
        return;
      }
      answered = true;
      if (dialog)
        gtk_button_clicked(GTK_BUTTON(ok));
      else
        gtk_dialog_response(GTK_DIALOG(ok), GTK_RESPONSE_OK);
    }));
    PostMessage(driver.get(), 1, 0, 0);
    switch (c.shown) {
      case Shown::Option:
        SendMessage(view.get(), WM_USER_GUIPARTS, 15, 0);
        break;
      case Shown::Save:
        SendMessage(view.get(), WM_USER_GUIPARTS, 94, 0);
        break;
      case Shown::LearnEndByClick: {
        engine->m_bMidiLearning.store(1);
        tagRECT r = part(15)->m_rect;
        SendMessage(view.get(), WM_LBUTTONDOWN, 0,
                    MakePointLParam((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        break;
      }
      case Shown::LearnEndOnClose:
        engine->m_bMidiLearning.store(1);
        view->removeFromSuperview();
        break;
    }
    engine = nullptr;
    EXPECT_TRUE(disposed);
    EXPECT_FALSE(answered) << "the dialog stayed open after its instance went";
    settle();
    EXPECT_EQ(panelOf(view.get()), nullptr) << "the panel closes with its instance";
    EXPECT_EQ(engineOf(view.get()), nullptr);
    EXPECT_EQ(shownDialogPart("ok"), nullptr);
    EXPECT_EQ(shownAlert(), nullptr);
    EXPECT_EQ(getIniInt("coordinatesscale", 0), 100) << "the option dialog wrote its settings";
    EXPECT_FALSE(slotPath[0] && std::filesystem::exists(slotPath)) << "the save dialog wrote " << slotPath;
    driver = vx::Ref<wintest::CallDriver>();
    closeEditor();
  }
}
