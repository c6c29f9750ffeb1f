// What the component and its editor bundle agree on: the private property through which the editor
// obtains the instance's engine and the shared record, the marker value by which the editor reports a
// program change through parameter 0, and the bundles' identifiers and view factory class.
#pragma once

#include "platform/audiounit/audiounit.h"

class CVexanotron;
class VXG;

constexpr AudioUnitPropertyID kEngineHandoffProperty = 64000;  // global scope, read only

struct EngineHandoff {
  CVexanotron* engine;
  VXG* shared;
};
static_assert(sizeof(EngineHandoff) == 16, "the property's size is fixed");

// Set as parameter 0's value, it reports that the current sound changed; it is never applied as a value.
constexpr AudioUnitParameterValue kProgramChangedFromEditor = 1.23e-4f;

constexpr const char* kVexanoComponentBundleId = "com.vexano.VexanoAudioUnit";
constexpr const char* kVexanoEditorBundleId = "com.vexano.VexanoCocoaViewFactory";
constexpr const char* kVexanoViewFactoryClass = "VexanoCocoaViewFactory";

// The component's description codes, as its Info.plist gives them: the editor serves this unit only.
constexpr OSType kVexanoComponentType = kAudioUnitType_MusicDevice;
constexpr OSType kVexanoComponentSubType = VX_FOURCC('V', 'x', 'n', 'o');
constexpr OSType kVexanoComponentManufacturer = VX_FOURCC('V', 'x', 'a', 'n');
