// A small host for the component tests, written on the plug-in interface: it loads the real component
// bundle from the build tree, opens and initialises instances, feeds MIDI and renders into two channel
// buffers. Like the editor, it reaches the instance's engine through the engine handoff property, and
// can put a recording source behind the engine's switched-off chorus to see what the render call asks.
#pragma once

#include <string>
#include <vector>

#include "audiounit/cocoaview/VexanoCocoaViewFactory.h"
#include "platform/audiounit/audiounit.h"
#include "tonekit/sigdev.h"

class CVexanotron;

namespace autest {

// build/VexanoAudioUnit.component, found beside the folder of the running test program.
std::string componentPath();
// Copies a bundle folder (recursively) to a new place.
void copyTree(const std::string& from, const std::string& to);
// Writes <bundle>/Contents/Info.plist.
void writeInfoPlist(const std::string& bundle, const std::string& body);

AudioComponent loadComponent();
// The editor's view factory as a host finds it: the bundle the unit's view property names, loaded, and
// its entry looked up; null when any step fails.
VXCocoaViewFactoryEntry viewFactoryOf(AudioUnit unit);

// The unit's class-info dictionary (the caller releases it), and a restore of one.
VXPlistRef saveState(AudioUnit unit);
OSStatus restoreState(AudioUnit unit, VXPlistRef state);

// One instance of the component; initialised at the given rate unless rate is 0.
class CTestUnit {
 public:
  explicit CTestUnit(double rate = 48000.0, AudioComponent component = loadComponent());
  ~CTestUnit();
  CTestUnit(const CTestUnit&) = delete;
  CTestUnit& operator=(const CTestUnit&) = delete;

  OSStatus setRate(double rate);
  OSStatus midi(unsigned status, unsigned data1, unsigned data2, unsigned offset);
  // Renders one block and appends it to left and right.
  OSStatus render(int frames);
  // One block into the given buffers (either may be null); the list carries `buffers` of them.
  OSStatus renderInto(int frames, float* left, float* right, unsigned buffers = 2);
  // The instance's engine; points this image's vxg at the component's shared record, as the editor does.
  CVexanotron* engine();

  AudioUnit m_unit = nullptr;
  std::vector<float> m_left, m_right;
  double m_dSampleTime = 0;
};

// Behind the switched-off chorus: frame k of the stream (over all calls) plays k + 1 on the left and
// -(k + 1) on the right. It records each request and the live keys down at that pull.
class CRecordingSource : public CSignalDevice {
 public:
  // Takes the engine's chain and sets its master gain to unity, so frames compare exactly.
  void attach(CVexanotron* engine);

  int processSignal(int n, float* buf, int* silent) override;
  int processSignalW(int n, float* buf, int* silent) override;

  CVexanotron* m_pEngine = nullptr;
  std::vector<int> m_requests;
  std::vector<std::vector<int>> m_keys;  // keys down at each pull, oldest first
  std::vector<unsigned> m_csr;           // the floating-point control word at each pull
  int m_nMostPerCall = 1 << 30;
  bool m_bSilent = false;
  int m_nPlayed = 0;
};

// Listener procedures for a host that acts from inside a notification: each runs the
// std::function<void()> it was registered with as its user data.
void runOnParameterEvent(void* action, void* object, const AudioUnitEvent* event,
                         AudioUnitParameterValue value);
void runOnPropertyChange(void* action, AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                         AudioUnitElement element);

// The live keys down, oldest first.
std::vector<int> keysDown(CVexanotron* engine);

// Frequency of the strongest component of x[begin, begin + n) between lo and hi Hz, to a tenth of a
// hertz, by a windowed DFT.
double strongestFrequency(const std::vector<float>& x, size_t begin, size_t n, double fs, double lo,
                          double hi);
// Root mean square of x[begin, begin + n).
double rms(const std::vector<float>& x, size_t begin, size_t n);

}  // namespace autest
