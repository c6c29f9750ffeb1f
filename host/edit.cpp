// vexano-host edit: shows the instrument's own editor as a music application does. The host asks the
// instance for its editor (kAudioUnitProperty_CocoaUI: the editor bundle's folder and its factory class),
// loads that bundle, calls the entry named after the class with the suffix "_uiViewForAudioUnit" for the
// view and puts the view into a window of its own. While the window is open every parameter gesture the
// editor reports is printed, one line each; when it is closed the state is written (-o), so that a sound
// made in the editor renders with "vexano-host render --state". With --snapshot the view draws once
// into a bitmap of its size, which is written as a PNG, and the window closes at once. SIGINT and SIGTERM
// wait for a thread of their own, which closes the window on the main thread as its close button does.
#include "host/edit.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/COutputFile.h"
#include "host/options.h"
#include "platform/appkit/appkit.h"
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
// Wakes the interrupt thread when the window closed by itself.
constexpr int kStopWaiting = SIGUSR1;

sigset_t heldSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, kStopWaiting);
  return set;
}

// Closing the window ends the main loop that shows it.
class CEditorWindow : public vx::Window {
 public:
  explicit CEditorWindow(const vx::Rect& frame) : vx::Window(frame, vx::WindowStyle::Titled) {}
  void performClose() override {
    vx::Window::performClose();
    vx::quitMainLoop();
  }
};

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

// Runs what is pending on the main loop, so the view has drawn.
void settle() {
  for (int i = 0; i < 100 && vx::runMainLoopOnce(false); ++i) {
  }
}

void closeFromSignal(vx::Object* window, vx::Object*) {
  static_cast<CEditorWindow*>(window)->performClose();
}

// Waits for SIGINT or SIGTERM, notes which, and closes the window on the main thread; kStopWaiting ends
// the wait.
void waitForInterrupt(CEditorWindow* window, std::atomic<int>* caught) {
  const sigset_t set = heldSignals();
  int signal = 0;
  if (sigwait(&set, &signal) != 0 || signal == kStopWaiting) return;
  caught->store(signal);
  vx::performOnMainThread(window, closeFromSignal, nullptr, false);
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
    const vx::Rect f = view->frame();
    vx::Ref<CEditorWindow> window(new CEditorWindow({80, 80, f.width, f.height}));
    window->setTitle(kWindowTitle);
    window->contentView()->addSubview(view.get());  // the editor builds its panel here
    window->center();
    window->makeKeyAndOrderFront();
    settle();
    if (!snapshotPath.empty()) {
      ok = writeSnapshot(view.get(), snapshotPath, inputs, error);
    } else {
      std::atomic<int> caught{0};
      std::thread waiter(waitForInterrupt, window.get(), &caught);
      vx::runMainLoop();
      pthread_kill(waiter.native_handle(), kStopWaiting);
      waiter.join();
      *interruptedBy = caught.load();
    }
    window->close();  // the view leaves the window and the editor lets go of the instance
    settle();
  }
  view = vx::Ref<vx::View>();
  if (listener) AUListenerDispose(listener);
  return ok;
}
