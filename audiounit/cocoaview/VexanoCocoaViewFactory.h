// The editor bundle's face towards the host: the view factory and how a host reaches it.
//
// A host asks the component for kAudioUnitProperty_CocoaUI and gets the editor bundle's folder and the
// factory class name. It loads the bundle (VXBundleLoad) and looks up the C function named after the
// class with the suffix "_uiViewForAudioUnit" (VXBundleGetFunction(bundle, "VexanoCocoaViewFactory"
// "_uiViewForAudioUnit")), of type VXCocoaViewFactoryEntry. Called on the main thread with the unit and
// the size the host would like (ignored), it returns the editor's host view with one reference that the
// caller owns, or null when the unit is not this component or its engine cannot be had. The host puts
// the view into a window to show the panel and takes it out (or releases it) to close the editor; the
// view's pixel size follows "coordinatesscale".
#pragma once

#include "platform/audiounit/audiounit.h"

namespace vx {
class View;
}

typedef vx::View* (*VXCocoaViewFactoryEntry)(AudioUnit unit, double preferredWidth, double preferredHeight);

constexpr const char* kViewFactoryEntrySuffix = "_uiViewForAudioUnit";

class VexanoCocoaViewFactory {
 public:
  static unsigned interfaceVersion() { return 0; }
  static const char* description() { return "Vexano Cocoa View"; }
  // Reads the engine handoff once; null unless the unit is this component and the handoff is whole.
  static vx::View* uiViewForAudioUnit(AudioUnit unit, double preferredWidth, double preferredHeight);
};

extern "C" __attribute__((visibility("default"))) vx::View* VexanoCocoaViewFactory_uiViewForAudioUnit(
    AudioUnit unit, double preferredWidth, double preferredHeight);
