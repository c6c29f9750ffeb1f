// The component's render call against the engine's own, on one instance with one sound, to put a figure on
// what the host side adds (the plug-in call, the kit's checks, the lock, the MIDI queue, the denormal mode,
// the split into two channels); and a released chord's decaying tail, with the caller's floating-point mode
// left at its default, to show that the render call never runs on denormals; and how long a block waits
// while another thread restores a saved state.
//
// The instance is the real bundle from the build tree (build/VexanoAudioUnit.component), opened at
// 44.1 kHz with its initial sound; the heavy sound is the one the peer timing uses, as host values. Keys
// are the peer timing's: 36 + (3 i mod 92), velocity 100, all at frame 0.
#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audiounit/VexanoHandoff.h"
#include "bench/component_path.h"
#include "bench/private_root.h"
#include "tests/support/test_env.h"
#include "tonekit/library/CBank.h"
#include "tonekit/vexano.h"
#include "tonekit/vxg.h"

namespace {

constexpr double kRate = 44100;
constexpr uint32_t kBlock = vxlimits::kMaxFrames;
constexpr unsigned kFlushBits = 0x8040;  // MXCSR flush-to-zero and denormals-are-zero
constexpr int kSettleBlocks = int(kRate * 5) / int(kBlock);

struct tagHostValue {
  AudioUnitParameterID id;
  float value;
};

// Eight detuned copies, sub oscillator one octave down, FM, diode ladder, unison off.
constexpr tagHostValue kHeavySound[] = {{14, 0.9f},    {76, 0.5977f}, {95, 0.1289f},
                                        {97, 0.75f},   {45, 0.3164f}, {19, 0.5977f},
                                        {20, 0.5039f}, {17, 0.5039f}, {73, 0.25f}};

// A tail that rings on: long amplifier release, high resonance, the shortest delay at high feedback.
constexpr tagHostValue kRingingSound[] = {{28, 0.9f}, {20, 0.95f}, {35, 0.0039f}, {36, 0.95f}};

// The component reads preferences and finds its bank folders under the home folder: the private test
// root is made before the first instance loads the component.
using vxbench::privateRoot;

// One initialised instance, its engine (this image's engine code pointed at the component's shared
// record, as the editor does) and two channel buffers.
class CBenchUnit {
 public:
  CBenchUnit() : m_left(kBlock), m_right(kBlock), m_stereo(2 * kBlock) {
    privateRoot();
    AudioComponent component = nullptr;
    const AudioStreamBasicDescription f = VXStereoFloatFormat(kRate);
    EngineHandoff handoff{};
    uint32_t size = sizeof handoff;
    m_bOk = AudioComponentLoadBundle(vxbench::builtComponentPath().c_str(), &component) == noErr &&
            AudioComponentInstanceNew(component, &m_unit) == noErr &&
            AudioUnitSetProperty(m_unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &f,
                                 sizeof f) == noErr &&
            AudioUnitInitialize(m_unit) == noErr &&
            AudioUnitGetProperty(m_unit, kEngineHandoffProperty, kAudioUnitScope_Global, 0, &handoff,
                                 &size) == noErr &&
            handoff.engine && handoff.shared;
    if (!m_bOk) return;
    vxg = handoff.shared;
    m_pEngine = handoff.engine;
  }
  ~CBenchUnit() {
    if (m_unit) AudioComponentInstanceDispose(m_unit);
  }
  CBenchUnit(const CBenchUnit&) = delete;
  CBenchUnit& operator=(const CBenchUnit&) = delete;

  template <size_t N>
  bool setSound(const tagHostValue (&values)[N]) {
    for (const tagHostValue& p : values)
      if (AudioUnitSetParameter(m_unit, p.id, kAudioUnitScope_Global, 0, p.value, 0) != noErr) return false;
    return true;
  }

  void keys(int voices, bool down) {
    for (int k = 0; k < voices; ++k)
      MusicDeviceMIDIEvent(m_unit, down ? 0x90 : 0x80, uint32_t(36 + (3 * k) % 92), down ? 100 : 0, 0);
  }

  // One block through the plug-in interface, as a host renders.
  OSStatus render(uint32_t frames = kBlock) {
    alignas(AudioBufferList) unsigned char room[sizeof(AudioBufferList) + 2 * sizeof(AudioBuffer)] = {};
    auto* list = new (room) AudioBufferList{2};
    list->mBuffers[0] = {1, frames * 4u, m_left.data()};
    list->mBuffers[1] = {1, frames * 4u, m_right.data()};
    AudioTimeStamp ts{m_dSampleTime, 1};
    AudioUnitRenderActionFlags flags = 0;
    m_dSampleTime += frames;
    return AudioUnitRender(m_unit, &flags, &ts, 0, frames, list);
  }

  // One block straight from the engine's render call, under its lock, in the caller's floating-point mode.
  // True when the engine reports silence (and leaves the buffer as it was).
  bool renderEngine() {
    std::lock_guard<CEngineLock> hold(m_pEngine->m_lock);
    int silent;
    m_pEngine->processSignalW(int(kBlock), m_stereo.data(), &silent);
    return silent != 0;
  }

  void engineKeys(int voices, bool down) {
    std::lock_guard<CEngineLock> hold(m_pEngine->m_lock);
    for (int k = 0; k < voices; ++k)
      m_pEngine->processMIDIShortData(down ? 0x90 : 0x80, 36 + (3 * k) % 92, down ? 100 : 0);
  }

  bool m_bOk = false;
  AudioUnit m_unit = nullptr;
  CVexanotron* m_pEngine = nullptr;
  std::vector<float> m_left, m_right, m_stereo;
  double m_dSampleTime = 0;
};

double threadSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

// state.range(0) notes held; range(1) 0 the initial sound, 1 the heavy one. Each iteration renders one
// block through the plug-in interface and the next straight from the engine's render call (denormals
// flushed, as the bridge runs it), timing each on its own, so that both see the same sound and the same
// machine. Counters: interface_per_frame and engine_per_frame (CPU time per output frame of each),
// overhead_per_frame (their difference), and per_voice_sample of the interface path.
void BM_HostOverhead(benchmark::State& state) {
  const int voices = int(state.range(0));
  CBenchUnit u;
  if (!u.m_bOk || (state.range(1) && !u.setSound(kHeavySound))) {
    state.SkipWithError("cannot open the component");
    return;
  }
  u.render();
  u.keys(voices, true);
  // Past the envelopes' attack and decay: both paths time the steady sound.
  for (int b = 0; b < kSettleBlocks; ++b) u.render();
  const unsigned callers = _mm_getcsr();
  double viaInterface = 0, viaEngine = 0;
  for (auto _ : state) {
    const double t0 = threadSeconds();
    u.render();
    const double t1 = threadSeconds();
    _mm_setcsr(callers | kFlushBits);
    u.renderEngine();
    _mm_setcsr(callers);
    const double t2 = threadSeconds();
    viaInterface += t1 - t0;
    viaEngine += t2 - t1;
    benchmark::ClobberMemory();
  }
  const double frames = double(state.iterations()) * kBlock;
  state.counters["interface_per_frame"] = viaInterface * 1e9 / frames;
  state.counters["engine_per_frame"] = viaEngine * 1e9 / frames;
  state.counters["overhead_per_frame"] = (viaInterface - viaEngine) * 1e9 / frames;
  state.counters["per_voice_sample"] = viaInterface * 1e9 / frames / voices;
}
BENCHMARK(BM_HostOverhead)->ArgsProduct({{1, 8, 16, 32}, {0, 1}})->ArgNames({"voices", "heavy"});

// Subnormal samples in a block: none can come out of a render with denormals flushed.
int subnormals(const float* x, size_t n) {
  int count = 0;
  for (size_t i = 0; i < n; ++i) count += std::fpclassify(x[i]) == FP_SUBNORMAL;
  return count;
}

// A chord of eight held for half a second, released, and its tail rendered for 20 seconds: the initial
// sound's delay keeps feeding back after the voices end; the ringing sound keeps its voices going too.
// Each iteration plays it three times (and once more, untimed) on one instance, timing each on its own:
// through the plug-in interface with the caller's floating-point mode at its default (no flushing), then the
// engine's render call in that default mode, then the engine's render call with denormals flushed. Counters:
// CPU time per output frame of each (interface_ns, engine_ns, engine_flushed_ns), and subnormal samples in
// the unflushed engine's output (subnormal_out), which shows whether the tail reaches that range at all.
void BM_ReleaseTail(benchmark::State& state) {
  constexpr int kVoices = 8;
  constexpr int kHeldBlocks = int(kRate / 2) / int(kBlock);
  constexpr int kTailBlocks = int(kRate * 20) / int(kBlock);
  CBenchUnit u;
  if (!u.m_bOk || (state.range(0) && !u.setSound(kRingingSound))) {
    state.SkipWithError("cannot open the component");
    return;
  }
  const unsigned callers = _mm_getcsr();
  double seconds[3] = {};
  long found = 0;
  for (auto _ : state) {
    // The fourth run, untimed, counts what the unflushed engine puts out.
    for (int path = 0; path < 4; ++path) {
      _mm_setcsr(path == 2 ? callers | kFlushBits : callers & ~kFlushBits);
      const double t0 = threadSeconds();
      for (int b = 0; b < kHeldBlocks + kTailBlocks; ++b) {
        if (b == 0 || b == kHeldBlocks) {
          if (path == 0)
            u.keys(kVoices, b == 0);
          else
            u.engineKeys(kVoices, b == 0);
        }
        if (path == 0)
          u.render();
        else if (!u.renderEngine() && path == 3)
          found += subnormals(u.m_stereo.data(), 2 * kBlock);
      }
      if (path < 3) seconds[path] += threadSeconds() - t0;
      benchmark::ClobberMemory();
    }
  }
  _mm_setcsr(callers);
  const double frames = double(state.iterations()) * (kHeldBlocks + kTailBlocks) * kBlock;
  state.counters["interface_ns"] = seconds[0] * 1e9 / frames;
  state.counters["engine_ns"] = seconds[1] * 1e9 / frames;
  state.counters["engine_flushed_ns"] = seconds[2] * 1e9 / frames;
  state.counters["subnormal_out"] = double(found);
}
BENCHMARK(BM_ReleaseTail)->Arg(0)->Arg(1)->ArgNames({"ringing"})->Unit(benchmark::kMillisecond);

// What a render waits for while another thread restores a saved state every 10 ms (program 0 of bank 0,
// the unit's own state as saved). range(0): entries in bank 0's folder, 0 for no folder, else 128 patch
// files and that many other files. Each block's wall time is taken on its own. Counters: worst_block_us,
// mean_block_us (a block is 5.8 ms of audio), restores (made by the other thread while blocks ran).
void BM_RenderBesideRestore(benchmark::State& state) {
  const int entries = int(state.range(0));
  CBenchUnit u;
  if (!u.m_bOk || privateRoot().empty()) {
    state.SkipWithError("cannot open the component in a private home");
    return;
  }
  const std::filesystem::path folder = vxg->banks[0].m_szPath;
  if (folder.string().rfind(privateRoot() + "/", 0) != 0) {
    state.SkipWithError("bank 0 lies outside the private home");
    return;
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  if (entries > 0) {
    std::filesystem::create_directories(folder);
    for (int slot = 1; slot <= 128; ++slot) {
      char name[16];
      snprintf(name, sizeof name, "%03d.vxp", slot);
      std::ofstream(folder / name) << "patch " << slot << "\n";
    }
    for (int k = 0; k < entries; ++k) std::ofstream(folder / ("other" + std::to_string(k)));
  }
  VXPlistRef saved = nullptr;
  uint32_t size = sizeof saved;
  if (AudioUnitGetProperty(u.m_unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &saved,
                           &size) != noErr) {
    state.SkipWithError("cannot save the state");
    return;
  }
  u.keys(8, true);
  std::atomic<bool> stop{false};
  std::atomic<long> restores{0};
  std::thread restorer([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      AudioUnitSetProperty(u.m_unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &saved,
                           sizeof saved);
      restores.fetch_add(1, std::memory_order_relaxed);
      // As a host or an editor restores: now and then, not back to back.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  double worst = 0, total = 0;
  long blocks = 0;
  const long restoresBefore = restores.load();
  for (auto _ : state) {
    timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    u.render();
    clock_gettime(CLOCK_MONOTONIC, &t1);
    const double us = double(t1.tv_sec - t0.tv_sec) * 1e6 + double(t1.tv_nsec - t0.tv_nsec) * 1e-3;
    worst = std::max(worst, us);
    total += us;
    ++blocks;
  }
  const long made = restores.load() - restoresBefore;
  stop.store(true);
  restorer.join();
  VXPlistRelease(saved);
  std::filesystem::remove_all(folder, ignored);
  state.counters["worst_block_us"] = worst;
  state.counters["mean_block_us"] = blocks ? total / double(blocks) : 0.0;
  state.counters["restores"] = double(made);
}
BENCHMARK(BM_RenderBesideRestore)->Arg(0)->Arg(1)->Arg(20000)->ArgNames({"entries"})->UseRealTime();

}  // namespace
