// The editor bundle's entry: the view factory (see VexanoCocoaViewFactory.h).
#include "audiounit/cocoaview/VexanoCocoaViewFactory.h"

#include <dlfcn.h>

#include <string>

#include "audiounit/VexanoHandoff.h"
#include "audiounit/cocoaview/VexanoCocoaView.h"
#include "editor/CSynthWin.h"
#include "editor/SaveSoundWindow.h"
#include "platform/audiounit/bundle.h"
#include "platform/graphics/image.h"
#include "platform/graphics/textline.h"
#include "tonekit/vxg.h"

namespace {

// Asked before the private property is read, since another unit may use the same property number
// for something else. A null unit or a failed description counts as foreign.
bool isThisComponent(AudioUnit unit) {
  AudioComponent component = unit ? AudioComponentInstanceGetComponent(unit) : nullptr;
  AudioComponentDescription desc{};
  if (!component || AudioComponentGetDescription(component, &desc) != noErr) return false;
  return desc.componentType == kVexanoComponentType && desc.componentSubType == kVexanoComponentSubType &&
         desc.componentManufacturer == kVexanoComponentManufacturer;
}

// The panel's text is laid out in the fonts the bundle's own font configuration names, so it looks the
// same on every machine; applied as the bundle is loaded, before the host can ask for a view. The bundle
// is found from this code's own file, Contents/Linux/<name>.so, since it is not registered yet.
bool useOwnFonts() {
  Dl_info self{};
  if (!dladdr(reinterpret_cast<void*>(&useOwnFonts), &self) || !self.dli_fname) return false;
  std::string path = self.dli_fname;
  size_t cut = path.rfind("/Contents/Linux/");
  if (cut == std::string::npos) return false;
  return vx::setFontConfigFile(path.substr(0, cut) + "/Contents/Resources/vexano-fonts.conf");
}
[[maybe_unused]] const bool g_bOwnFonts = useOwnFonts();

// The panel's pictures and the dialogs' layouts come from this bundle's resources.
void useOwnResources() {
  static bool done = false;
  if (done) return;
  VXBundleRef self = VXBundleGetWithIdentifier(kVexanoEditorBundleId);
  if (!self) return;
  // Set only once the bundle is found, so a failed lookup is tried again with the next view.
  done = true;
  std::string folder = std::string(VXBundleGetPath(self)) + "/Contents/Resources";
  // A folder that is already set stays; the dialogs are registered from this bundle either way.
  if (vx::resourceFolder().empty()) vx::setResourceFolder(folder);
  registerEditorDialogs(folder.c_str());
}

}  // namespace

vx::View* VexanoCocoaViewFactory::uiViewForAudioUnit(AudioUnit unit, double, double) {
  if (!isThisComponent(unit)) return nullptr;
  EngineHandoff handoff{};
  uint32_t size = sizeof handoff;
  if (AudioUnitGetProperty(unit, kEngineHandoffProperty, kAudioUnitScope_Global, 0, &handoff, &size) !=
          noErr ||
      size != sizeof handoff || !handoff.engine || !handoff.shared)
    return nullptr;
  // Must precede the view's creation, so the editor's code works on the same record as the
  // component's engine.
  vxg = handoff.shared;
  useOwnResources();
  int scale = GetPanelScale();
  // Multiplied before dividing: at a scale of 150, 150 / 100 alone would round down to 1.
  int width = scale * CSynthWin::kPanelWidth / 100, height = scale * CSynthWin::kPanelHeight / 100;
  // The view has no panel yet; that is built when the host puts it into a window.
  return new VexanoCocoaView({0, 0, double(width), double(height)}, unit, handoff.engine);
}

// The header gives this C linkage, so its plain name can be looked up as a string in the loaded
// bundle.
vx::View* VexanoCocoaViewFactory_uiViewForAudioUnit(AudioUnit unit, double preferredWidth,
                                                    double preferredHeight) {
  return VexanoCocoaViewFactory::uiViewForAudioUnit(unit, preferredWidth, preferredHeight);
}
