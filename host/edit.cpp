// vexano-host edit: shows the instrument's own editor as a music application does. The host asks the
// instance for its editor (kAudioUnitProperty_CocoaUI: the editor bundle's folder and its factory class),
// loads that bundle, calls the entry named after the class with the suffix "_uiViewForAudioUnit" for the
// view and puts the view into a window of its own. While the window is open every parameter gesture the
// editor reports is printed, one line each; when it is closed the state is written (-o), so that a sound
// made in the editor renders with "vexano-host render --state". With --snapshot the view draws once
// into a bitmap of its size, which is written as a PNG, and the window closes at once.
#include "host/edit.h"

#include <cstdio>
#include <string>
#include <vector>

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

bool writeSnapshot(vx::View* view, const std::string& path, std::string* error) {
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
    ok = image && image->writePNGFile(path);
    delete bitmap;
  }
  if (!ok) *error = "cannot write " + path;
  return ok;
}

}  // namespace

bool runEditor(AudioUnit unit, const std::string& snapshotPath, std::string* error) {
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
    window->contentView()->addSubview(view.get());  // the editor builds its panel here
    window->center();
    window->makeKeyAndOrderFront();
    settle();
    if (!snapshotPath.empty())
      ok = writeSnapshot(view.get(), snapshotPath, error);
    else
      vx::runMainLoop();
    window->close();  // the view leaves the window and the editor lets go of the instance
    settle();
  }
  view = vx::Ref<vx::View>();
  if (listener) AUListenerDispose(listener);
  return ok;
}
