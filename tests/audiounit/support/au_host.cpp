// The component tests' host.
#include "tests/audiounit/support/au_host.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>

#include "audiounit/VexanoHandoff.h"
#include "platform/audiounit/bundle.h"
#include "tonekit/vexano.h"
#include "tonekit/vxg.h"

namespace autest {

// The path comes from the running executable and not from the working directory:
// build/tests/some_test goes up two levels to build. It is empty when the link cannot be read.
std::string componentPath() {
  char self[PATH_MAX];
  // readlink writes no terminator, so one byte is held back for the '\0' set below.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  self[n] = '\0';
  // Test programs live in build/tests; the bundle in build.
  return std::filesystem::path(self).parent_path().parent_path() / "VexanoAudioUnit.component";
}

void copyTree(const std::string& from, const std::string& to) {
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
}

// The body goes in unescaped, so it has to be well-formed plist XML.
void writeInfoPlist(const std::string& bundle, const std::string& body) {
  std::filesystem::create_directories(bundle + "/Contents");
  std::ofstream(bundle + "/Contents/Info.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n"
      << body << "\n</plist>\n";
}

// Both strings in info are released here, which is why the entry name is built before the
// releases. The bundle stays loaded, since the returned pointer leads into its code.
VXCocoaViewFactoryEntry viewFactoryOf(AudioUnit unit) {
  AudioUnitCocoaViewInfo info{};
  uint32_t size = sizeof info;
  if (AudioUnitGetProperty(unit, kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, &info, &size) !=
      noErr)
    return nullptr;
  VXBundleRef bundle = nullptr;
  OSStatus status = VXBundleLoad(VXPlistGetString(info.bundleLocation), &bundle);
  std::string entry = std::string(VXPlistGetString(info.className)) + kViewFactoryEntrySuffix;
  VXPlistRelease(info.bundleLocation);
  VXPlistRelease(info.className);
  return status == noErr
             ? reinterpret_cast<VXCocoaViewFactoryEntry>(VXBundleGetFunction(bundle, entry.c_str()))
             : nullptr;
}

AudioComponent loadComponent() {
  AudioComponent component = nullptr;
  OSStatus status = AudioComponentLoadBundle(componentPath().c_str(), &component);
  EXPECT_EQ(status, noErr) << componentPath();
  return component;
}

VXPlistRef saveState(AudioUnit unit) {
  VXPlistRef state = nullptr;
  uint32_t size = sizeof state;
  EXPECT_EQ(
      AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, &size),
      noErr);
  return state;
}

OSStatus restoreState(AudioUnit unit, VXPlistRef state) {
  return AudioUnitSetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state,
                              sizeof state);
}

// The rate is set before the unit is initialised. Rate 0 skips both, for tests that run their own
// initialise cycles. A failed expectation does not stop construction, so m_unit can still be null
// afterwards.
CTestUnit::CTestUnit(double rate, AudioComponent component) {
  EXPECT_EQ(AudioComponentInstanceNew(component, &m_unit), noErr);
  if (rate > 0) {
    EXPECT_EQ(setRate(rate), noErr);
    EXPECT_EQ(AudioUnitInitialize(m_unit), noErr);
  }
}

CTestUnit::~CTestUnit() {
  if (m_unit) AudioComponentInstanceDispose(m_unit);
}

OSStatus CTestUnit::setRate(double rate) {
  const AudioStreamBasicDescription f = VXStereoFloatFormat(rate);
  return AudioUnitSetProperty(m_unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &f,
                              sizeof f);
}

OSStatus CTestUnit::midi(unsigned status, unsigned data1, unsigned data2, unsigned offset) {
  return MusicDeviceMIDIEvent(m_unit, status, data1, data2, offset);
}

OSStatus CTestUnit::renderInto(int frames, float* left, float* right, unsigned buffers) {
  // AudioBufferList ends in an array of variable length, so it is built in raw storage with room
  // for two buffers. Both entries are filled whatever count `buffers` claims.
  alignas(AudioBufferList) unsigned char room[sizeof(AudioBufferList) + 2 * sizeof(AudioBuffer)] = {};
  auto* list = new (room) AudioBufferList{buffers};
  float* data[2] = {left, right};
  // One channel of 4-byte floats per buffer: 256 frames make 1024 bytes.
  for (unsigned b = 0; b < 2; ++b) list->mBuffers[b] = {1, unsigned(frames) * 4u, data[b]};
  AudioTimeStamp ts{m_dSampleTime, 1};
  AudioUnitRenderActionFlags flags = 0;
  OSStatus status = AudioUnitRender(m_unit, &flags, &ts, 0, unsigned(frames), list);
  // Time advances even after a failed render; blocks of 256 and 64 frames start at 0 and 256, and
  // the next at 320.
  m_dSampleTime += frames;
  return status;
}

OSStatus CTestUnit::render(int frames) {
  // The old length is taken first, and the pointers only after both resizes, which may move the
  // storage.
  size_t at = m_left.size();
  m_left.resize(at + frames);
  m_right.resize(at + frames);
  return renderInto(frames, m_left.data() + at, m_right.data() + at);
}

// Writes the global vxg, so threads that share it should get their engine pointers before they
// start.
CVexanotron* CTestUnit::engine() {
  EngineHandoff handoff{};
  uint32_t size = sizeof handoff;
  EXPECT_EQ(AudioUnitGetProperty(m_unit, kEngineHandoffProperty, kAudioUnitScope_Global, 0, &handoff, &size),
            noErr);
  // As the editor does: this image's engine code then works on the component's shared record.
  if (handoff.shared) vxg = handoff.shared;
  return handoff.engine;
}

// Takes the engine lock itself. Nothing here detaches the source again, so it must outlive the
// unit's rendering.
void CRecordingSource::attach(CVexanotron* engine) {
  m_pEngine = engine;
  std::lock_guard<CEngineLock> hold(engine->m_lock);
  engine->m_chorus.setEnable(0);
  engine->m_chorus.inputDeviceIs(this);
  engine->masterGain = 1.0f;
  engine->m_fGainCur = 1.0f;
}

int CRecordingSource::processSignal(int n, float*, int* silent) {
  *silent = 1;
  return n;
}

// Hands out at most m_nMostPerCall frames: with a limit of 200, a request for 512 returns 200
// frames numbered 1 to 200, and the next call starts at 201. Silent pulls leave the buffer
// untouched but still advance the count.
int CRecordingSource::processSignalW(int n, float* buf, int* silent) {
  m_requests.push_back(n);
  m_keys.push_back(keysDown(m_pEngine));
  // The control word belongs to the calling thread, so only a read inside the pull shows the mode
  // the render runs in.
  m_csr.push_back(_mm_getcsr());
  int g = std::min(n, m_nMostPerCall);
  *silent = m_bSilent;
  if (!m_bSilent)
    for (int k = 0; k < g; ++k) {
      buf[2 * k] = float(m_nPlayed + k + 1);
      buf[2 * k + 1] = -float(m_nPlayed + k + 1);
    }
  m_nPlayed += std::max(g, 0);
  return g;
}

// The user data must point to a std::function<void()> that lives as long as the registration.
void runOnParameterEvent(void* action, void*, const AudioUnitEvent*, AudioUnitParameterValue) {
  (*static_cast<std::function<void()>*>(action))();
}

void runOnPropertyChange(void* action, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
  (*static_cast<std::function<void()>*>(action))();
}

// Takes no lock; the caller must keep the key list from changing meanwhile.
std::vector<int> keysDown(CVexanotron* engine) {
  std::vector<int> keys;
  const CKeyboardInfo& kb = engine->m_kbdInfo;
  for (int i = 0; i < kb.m_nCount; ++i) keys.push_back(CKeyboardInfo::keyOf(kb.m_nOrder[i]));
  return keys;
}

// Searches in three passes, each around the last one's best. For a 440.3 Hz tone between 100 and
// 1000, the 5 Hz grid gives 440, the 0.5 Hz grid over 435 to 445 gives 440.5, and the 0.1 Hz grid
// over 439.5 to 441.5 gives 440.3.
double strongestFrequency(const std::vector<float>& x, size_t begin, size_t n, double fs, double lo,
                          double hi) {
  auto power = [&](double f) {
    double re = 0, im = 0;
    for (size_t i = 0; i < n; ++i) {
      // A Hann window keeps a tone without whole periods in the stretch from leaking far. Its main
      // lobe is 4 * fs / n Hz wide, 20 Hz for 9600 samples at 48 kHz; a much longer stretch could
      // slip between the 5 Hz steps.
      double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 0.5) / n);
      double ph = 2 * std::numbers::pi * f * double(i) / fs;
      re += w * x[begin + i] * std::cos(ph);
      im -= w * x[begin + i] * std::sin(ph);
    }
    return re * re + im * im;
  };
  double best = lo;
  for (double step : {5.0, 0.5, 0.1}) {
    double from = step == 5.0 ? lo : best - 10 * step, to = step == 5.0 ? hi : best + 10 * step;
    double bestPower = -1;
    for (double f = from; f <= to; f += step) {
      double p = power(f);
      if (p > bestPower) bestPower = p, best = f;
    }
  }
  return best;
}

// An empty stretch gives 0 and avoids dividing by zero.
double rms(const std::vector<float>& x, size_t begin, size_t n) {
  double sum = 0;
  for (size_t i = begin; i < begin + n; ++i) sum += double(x[i]) * x[i];
  return n ? std::sqrt(sum / double(n)) : 0.0;
}

}  // namespace autest
