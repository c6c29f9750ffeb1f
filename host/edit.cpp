// vexano-host edit: shows the instrument's own editor as a music application does. The host asks the
// instance for its editor (kAudioUnitProperty_CocoaUI: the editor bundle's folder and its factory class),
// loads that bundle, calls the entry named after the class with the suffix "_uiViewForAudioUnit" for the
// view and puts the view into a window of its own. While the window is open every parameter gesture the
// editor reports is printed, one line each; when it is closed the state is written (-o), so that a sound
// made in the editor renders with "vexano-host render --state". With --snapshot the view draws once
// into a bitmap of its size, which is written as a PNG, and the window closes at once.
//
// SIGINT and SIGTERM wait for a thread of their own. The first ends whatever modal run is up (a dialog,
// an alert, a chooser) as its Cancel button would, and closes the window on the main thread as its close
// button does once those runs have returned, so the state is written as on any close. A second one, or
// one that comes once the editor has closed, ends the program at once (exit 130); outputs are made whole
// before they take their name, so none is left half-written.
#include "host/edit.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/COutputFile.h"
#include "host/options.h"
#include "platform/appkit/appkit.h"
#include "platform/appkit/dialog.h"
#include "platform/appkit/window.h"
#include "platform/audiounit/bundle.h"
#include "platform/foundation/mainthread.h"
#include "platform/graphics/context.h"
#include "platform/graphics/image.h"

namespace {

// The editor bundle's entry: the view for the unit with one reference for the caller, or null.
using ViewFactoryEntry = vx::View* (*)(AudioUnit unit, double preferredWidth, double preferredHeight);
constexpr const char* kViewFactorySuffix = "_uiViewForAudioUnit";
// The window shows the instrument, not the program hosting it.
constexpr const char* kWindowTitle = "Vexano";
// A signal that finds the editor closing or closed.
constexpr int kExitInterrupted = 130;

sigset_t heldSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

void printGesture(void*, void*, const AudioUnitEvent* event, AudioUnitParameterValue value) {
  const unsigned id = event->mArgument.mParameter.mParameterID;
  switch (event->mEventType) {
    case kAudioUnitEvent_BeginParameterChangeGesture:
      printf("begin %u\n", id);
      break;
    case kAudioUnitEvent_ParameterValueChange:
      printf("value %u %.6f\n", id, double(value));
      break;
    default:
      printf("end %u\n", id);
      break;
  }
  fflush(stdout);
}

// Listens to the gestures of every parameter of the unit; null when the listener cannot be made.
AUEventListenerRef listenTo(AudioUnit unit) {
  AUEventListenerRef listener = nullptr;
  if (AUEventListenerCreate(printGesture, nullptr, &listener) != noErr) return nullptr;
  for (AudioUnitParameterID id = 0; id <= kLastParamId; ++id)
    for (uint32_t type : {kAudioUnitEvent_BeginParameterChangeGesture, kAudioUnitEvent_ParameterValueChange,
                          kAudioUnitEvent_EndParameterChangeGesture}) {
      AudioUnitEvent e{};
      e.mEventType = type;
      e.mArgument.mParameter = {unit, id, kAudioUnitScope_Global, 0};
      AUEventListenerAddEventType(listener, nullptr, &e);
    }
  return listener;
}

// The editor's view for the unit, or null with the reason.
vx::Ref<vx::View> editorView(AudioUnit unit, std::string* error) {
  AudioUnitCocoaViewInfo info{};
  uint32_t size = sizeof info;
  if (AudioUnitGetProperty(unit, kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, &info, &size) !=
          noErr ||
      size < sizeof info || !info.bundleLocation || !info.className) {
    *error = "the instrument names no editor";
    return {};
  }
  const std::string where = VXPlistGetString(info.bundleLocation);
  const std::string entry = std::string(VXPlistGetString(info.className)) + kViewFactorySuffix;
  VXPlistRelease(info.bundleLocation);
  VXPlistRelease(info.className);
  VXBundleRef bundle = nullptr;
  if (VXBundleLoad(where.c_str(), &bundle) != noErr) {
    *error = "cannot load the editor bundle " + where;
    return {};
  }
  auto factory = reinterpret_cast<ViewFactoryEntry>(VXBundleGetFunction(bundle, entry.c_str()));
  if (!factory) {
    *error = "the editor bundle " + where + " has no " + entry;
    return {};
  }
  vx::Ref<vx::View> view = vx::adopt(factory(unit, 0, 0));
  if (!view) *error = "the editor gives no view for this instrument";
  return view;
}

// The editor's window. Closing it ends the main loop that shows it. A view that would now be made at
// another size (the editor's zoom changed) gives way to a new view from the editor, which the window
// takes at its size, keeping its top-left corner on the screen.
class CEditorWindow : public vx::Window {
 public:
  CEditorWindow(AudioUnit unit, const vx::Ref<vx::View>& view)
      : vx::Window({80, 80, view->frame().width, view->frame().height}, vx::WindowStyle::Titled),
        m_unit(unit) {
    show(view);
  }
  vx::View* view() const { return m_view.get(); }
  void performClose() override {
    vx::Window::performClose();
    vx::quitMainLoop();
  }

 private:
  void show(const vx::Ref<vx::View>& view) {
    m_view = view;
    contentView()->addSubview(view.get());  // the editor builds its panel here
    // Later, from the main loop: the view's panel is still on the stack when it says so.
    view->setPreferredSizeHandler([this] { vx::performOnMainThread(this, renew, nullptr, false); });
  }

  static void renew(vx::Object* target, vx::Object*) {
    auto* window = static_cast<CEditorWindow*>(target);
    if (window->isClosed()) return;
    std::string error;
    vx::Ref<vx::View> fresh = editorView(window->m_unit, &error);
    if (!fresh) {  // the old view stays, at its old size
      fprintf(stderr, "vexano-host: %s\n", error.c_str());
      return;
    }
    window->m_view->setPreferredSizeHandler({});
    window->m_view->removeFromSuperview();  // its panel goes with it
    const vx::Rect old = window->frame(), size = fresh->frame();
    vx::Rect next{old.x, old.y + old.height - size.height, size.width, size.height};
    vx::Rect visible;
    if (window->screenVisibleFrame(&visible)) {
      next.x = std::max(std::min(next.x, visible.x + visible.width - next.width), visible.x);
      next.y = std::min(std::max(next.y, visible.y), visible.y + visible.height - next.height);
    }
    window->setFrame(next);
    window->show(fresh);
  }

  AudioUnit m_unit;
  vx::Ref<vx::View> m_view;
};

// Runs what is pending on the main loop, so the view has drawn.
void settle() {
  for (int i = 0; i < 100 && vx::runMainLoopOnce(false); ++i) {
  }
}

// What the interrupt thread shares with the main thread; it lives as long as the process, since a signal
// may come while the state is written after the editor has gone.
struct tagInterrupts {
  std::mutex m_mutex;
  bool m_bShown = false;  // the editor is up and no signal has closed it
  int m_nCaught = 0;      // the signal that closed it
};

tagInterrupts& interrupts() {
  static tagInterrupts* s_pInterrupts = new tagInterrupts;
  return *s_pInterrupts;
}

// Set by closeFromSignal; main thread only.
bool g_bCloseRequested = false;

// On the main thread, possibly from inside a modal run, or before runEditor's main loop runs (a click
// handled while the window is first drawn may already have opened a dialog): the runs are ended, and the
// window closes in runEditor once the main loop is back at its own level, never under a dialog still on
// the stack.
void closeFromSignal(vx::Object*, vx::Object*) {
  g_bCloseRequested = true;
  vx::cancelModalRuns();
  vx::quitMainLoop();
}

void stopAtOnce(int signal) {
  const std::string line = std::string("vexano-host: SIG") + sigabbrev_np(signal) + ": stopped at once\n";
  if (write(STDERR_FILENO, line.data(), line.size()) < 0) {
  }
  _exit(kExitInterrupted);
}

// Waits for SIGINT and SIGTERM for as long as the process lives.
void waitForInterrupts() {
  const sigset_t set = heldSignals();
  for (;;) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0) continue;
    tagInterrupts& s = interrupts();
    std::lock_guard<std::mutex> hold(s.m_mutex);
    if (!s.m_bShown) stopAtOnce(signal);
    s.m_bShown = false;
    s.m_nCaught = signal;
    vx::performOnMainThread(nullptr, closeFromSignal, nullptr, false);
  }
}

void startWaitingForInterrupts() {
  static std::once_flag s_started;
  std::call_once(s_started, [] { std::thread(waitForInterrupts).detach(); });
}

bool writeSnapshot(vx::View* view, const std::string& path, const std::vector<std::string>& inputs,
                   std::string* error) {
  COutputFile file;
  if (!file.create(path, inputs, error)) return false;
  const vx::Rect b = view->bounds();
  const int w = int(b.width), h = int(b.height);
  std::vector<uint32_t> pixels(size_t(w) * size_t(h));
  vx::BitmapContext* bitmap = vx::BitmapContext::create(pixels.data(), w, h);
  bool ok = false;
  if (bitmap) {
    // The view draws with its top-left as origin and y down, as on screen.
    bitmap->translate(0, h);
    bitmap->scale(1, -1);
    view->drawRect(*bitmap, b);
    vx::Ref<vx::Image> image = bitmap->createImage();
    errno = 0;
    ok = image && image->writePNGFile(file.openPath());
    delete bitmap;
  }
  if (!ok) {
    *error = file.failure(errno ? strerror(errno) : "the panel could not be drawn");
    return false;
  }
  return file.commit(error);
}

}  // namespace

void holdInterruptsForEditor() {
  const sigset_t set = heldSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool runEditor(AudioUnit unit, const std::string& snapshotPath, const std::vector<std::string>& inputs,
               int* interruptedBy, std::string* error) {
  *interruptedBy = 0;
  if (!vx::appKitAvailable()) {
    *error = "the editor needs a display (set DISPLAY)";
    return false;
  }
  AUEventListenerRef listener = listenTo(unit);
  vx::Ref<vx::View> view = editorView(unit, error);
  bool ok = view.get() != nullptr;
  if (ok) {
    vx::Ref<CEditorWindow> window(new CEditorWindow(unit, view));
    view = vx::Ref<vx::View>();  // the window's from here: it may give way to a new one
    window->setTitle(kWindowTitle);
    window->center();
    tagInterrupts& s = interrupts();
    if (snapshotPath.empty()) {  // before the window shows: it takes clicks from then on
      std::lock_guard<std::mutex> hold(s.m_mutex);
      s.m_bShown = true;
      startWaitingForInterrupts();
    }
    window->makeKeyAndOrderFront();
    settle();
    if (!snapshotPath.empty()) {
      ok = writeSnapshot(window->view(), snapshotPath, inputs, error);
    } else {
      // Closed while it was first drawn (by a signal, by another program): no loop to run.
      if (!g_bCloseRequested && !window->isClosed()) vx::runMainLoop();
      std::lock_guard<std::mutex> hold(s.m_mutex);
      s.m_bShown = false;  // from here a signal ends the program at once
      *interruptedBy = s.m_nCaught;
    }
    window->performClose();  // the view leaves the window and the editor lets go of the instance
    settle();
  }
  if (listener) AUListenerDispose(listener);
  return ok;
}
