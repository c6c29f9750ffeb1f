// Master chain I on the audio thread's block size: the equalizer and tone filter (mono and stereo, and
// the equalizer retuned every block), the balance with and without auto-pan, the delay in each routing
// and while gliding, the chorus in each kind, and the whole run from the equalizer to the chorus. Every
// benchmark processes 256-frame blocks of sounding noise and reports frames per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

#include "tonekit/effects/CChorus.h"
#include "tonekit/effects/CDelay.h"
#include "tonekit/effects/CEffector.h"
#include "tonekit/effects/CEq.h"
#include "tonekit/effects/CPan.h"
#include "tonekit/lfo/CLFO.h"
#include "tonekit/limits.h"

namespace {

constexpr int kBlock = vxlimits::kMaxFrames;

// Sounding noise: one block made up front and handed out on every pull (mono or interleaved stereo), so
// the benchmarks time the devices, not the generator.
class CNoise : public CSignalDevice {
 public:
  CNoise() {
    uint32_t seed = 1;
    for (float& v : m_block) {
      seed = seed * 1664525u + 1013904223u;
      v = float(int32_t(seed)) * (0.5f / 2147483648.0f);
    }
  }
  int processSignal(int n, float* buf, int* silent) override { return fill(n, buf, silent, 1); }
  int processSignalW(int n, float* buf, int* silent) override { return fill(n, buf, silent, 2); }

 private:
  int fill(int n, float* buf, int* silent, int channels) {
    std::copy(m_block, m_block + n * channels, buf);
    *silent = 0;
    return n;
  }
  float m_block[vxlimits::kMaxStereoFloats];
};

// Pulls 256-frame blocks from the device; beforeBlock runs ahead of each (the engine's work between
// blocks: LFO time, parameter changes).
template <class TBefore>
void pull(benchmark::State& state, CSignalDevice& device, bool mono, TBefore beforeBlock) {
  alignas(16) float buf[2 * kBlock];
  int silent = 0;
  for (auto _ : state) {
    beforeBlock();
    int done =
        mono ? device.processSignal(kBlock, buf, &silent) : device.processSignalW(kBlock, buf, &silent);
    benchmark::DoNotOptimize(done);
    benchmark::DoNotOptimize(buf[0]);
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}

void pull(benchmark::State& state, CSignalDevice& device, bool mono = false) {
  pull(state, device, mono, [] {});
}

// Retuned, the frequency moves before every block, as automation does at its fastest: each block then
// starts a fade, with the new filter's run over the kept input.
void runEqPeaking(benchmark::State& state, bool retune) {
  CNoise in;
  CEq eq;
  eq.inputDeviceIs(&in);
  eq.setStereoMode(int(state.range(0)));
  eq.setFreq(1000);
  eq.setQ(8);
  eq.setGain(6);
  bool high = false;
  pull(state, eq, state.range(0) == 0, [&] {
    if (!retune) return;
    high = !high;
    eq.setFreq(high ? 2000.0f : 1000.0f);
  });
}

void BM_EqPeaking(benchmark::State& state) {
  runEqPeaking(state, false);
}
BENCHMARK(BM_EqPeaking)->Arg(0)->Arg(1)->ArgNames({"stereo"});

void BM_EqRetunedEveryBlock(benchmark::State& state) {
  runEqPeaking(state, true);
}
BENCHMARK(BM_EqRetunedEveryBlock)->Arg(0)->Arg(1)->ArgNames({"stereo"});

void BM_ToneOnePole(benchmark::State& state) {
  CNoise in;
  CEq tone;
  tone.inputDeviceIs(&in);
  tone.setStereoMode(1);
  tone.setMode(int(state.range(0)));
  tone.setFreq(2000);
  pull(state, tone);
}
BENCHMARK(BM_ToneOnePole)->Arg(CEq::kModeLowPass)->Arg(CEq::kModeHighPass)->ArgNames({"mode"});

void BM_Pan(benchmark::State& state) {
  CNoise in;
  CLFO lfo[2];
  CPan pan;
  pan.inputDeviceIs(&in);
  pan.setLfo(&lfo[0], &lfo[1]);
  pan.setBalance(0.3f);
  if (state.range(0)) {
    lfo[0].setType(CLFO::kSine);
    lfo[0].setSpeedDial(100);
    lfo[0].setAmountDial(127);
    lfo[0].setDestination(CLFO::kDestPan);
    lfo[0].setEnable(1);
    pan.changeLFOSetting(0);
  }
  pull(state, pan, false, [&] {
    for (CLFO& l : lfo) l.incCurTime(kBlock);
  });
}
BENCHMARK(BM_Pan)->Arg(0)->Arg(1)->ArgNames({"autopan"});

void BM_Delay(benchmark::State& state) {
  CNoise in;
  CEq tone;
  CDelay delay;
  delay.inputDeviceIs(&in);
  tone.setMode(CEq::kModeLowPass);
  tone.setFreq(5000);
  delay.setInsertionFilter(&tone, nullptr, nullptr, nullptr);
  delay.setType(int(state.range(0)));
  delay.setFeedback(0.6f);
  delay.setTimeBalance(0.01f);
  delay.setDelayLevel(64);
  delay.setDelayTime(0.25f);
  pull(state, delay);
}
BENCHMARK(BM_Delay)
    ->Arg(CDelay::kTypeStereo)
    ->Arg(CDelay::kTypeCross)
    ->Arg(CDelay::kTypePingPong)
    ->ArgNames({"type"});

// The delay while its read positions glide: a time change every few blocks keeps the glide running.
void BM_DelayGlide(benchmark::State& state) {
  CNoise in;
  CDelay delay;
  delay.inputDeviceIs(&in);
  delay.setDelayLevel(64);
  delay.setDelayTime(0.25f);
  int blocks = 0;
  pull(state, delay, false, [&] {
    // Every 64 blocks (0.37 s at 44.1 kHz) the time swaps between 0.25 s and 0.5 s.
    if (blocks++ % 64 == 0) delay.setDelayTime((blocks / 64) % 2 ? 0.5f : 0.25f);
  });
}
BENCHMARK(BM_DelayGlide);

void BM_Chorus(benchmark::State& state) {
  CNoise in;
  CChorus chorus;
  chorus.inputDeviceIs(&in);
  chorus.setKind(int(state.range(0)));
  chorus.setDelayTime(0.015f);
  chorus.setDepth(0.5f);
  chorus.setRate(0.8f);
  chorus.setFeedback(0.4f);
  chorus.setLevel(0.7f);
  pull(state, chorus);
}
BENCHMARK(BM_Chorus)->Arg(1)->Arg(2)->Arg(4)->ArgNames({"kind"});

// Equalizer -> tone -> balance -> delay (with its tone) -> chorus behind a front device, wired as the
// engine wires them; the chorus is the end to pull.
struct tagChainI {
  CEq eq, tone, delayTone;
  CLFO lfo[2];
  CPan pan;
  CDelay delay;
  CChorus chorus;
  explicit tagChainI(CSignalDevice& front) {
    eq.inputDeviceIs(&front);
    eq.setMode(CEq::kModePeaking);
    eq.setFreq(1000);
    eq.setQ(8);
    eq.setGain(4);
    tone.inputDeviceIs(&eq);
    tone.setMode(CEq::kModeLowPass);
    tone.setFreq(10000);
    pan.inputDeviceIs(&tone);
    pan.setLfo(&lfo[0], &lfo[1]);
    delay.inputDeviceIs(&pan);
    delayTone.setMode(CEq::kModeLowPass);
    delayTone.setFreq(6000);
    delay.setInsertionFilter(&delayTone, nullptr, nullptr, nullptr);
    delay.setFeedback(0.5f);
    delay.setDelayLevel(64);
    delay.setDelayTime(0.375f);
    chorus.inputDeviceIs(&delay);
    chorus.setDelaySigPointer(delay.m_pWetBuf, &delay.m_bWetValid);
    chorus.setLevel(0.5f);
  }
};

void BM_MasterChainI(benchmark::State& state) {
  CNoise in;
  tagChainI chain(in);
  pull(state, chain.chorus);
}
BENCHMARK(BM_MasterChainI);

// The whole master chain, every device on: effect slot (state.range(0) = effect type) -> equalizer ->
// tone -> balance with auto-pan -> delay with its tone -> chorus; state.range(1) 1 runs the front in
// stereo (unison on), 0 in mono. per_frame = CPU time per stereo frame at 44.1 kHz.
void BM_MasterChainAllOn(benchmark::State& state) {
  const int stereo = int(state.range(1));
  CNoise in;
  CEffector slot;
  slot.inputDeviceIs(&in);
  slot.setType(int(state.range(0)));
  slot.setCont1(90);
  slot.setCont2(70);
  slot.setLevel(100);
  slot.setEnable(1);
  slot.setStereoMode(stereo);
  tagChainI chain(slot);
  chain.eq.setStereoMode(stereo);
  chain.tone.setStereoMode(stereo);
  chain.tone.setFreq(6000);
  CLFO(&lfo)[2] = chain.lfo;
  lfo[0].setType(CLFO::kSine);
  lfo[0].setSpeedDial(100);
  lfo[0].setAmountDial(127);
  lfo[0].setDestination(CLFO::kDestPan);
  lfo[0].setEnable(1);
  chain.pan.changeLFOSetting(0);
  chain.pan.setBalance(0.2f);
  chain.delay.setEnable(1);
  chain.chorus.setEnable(1);
  pull(state, chain.chorus, false, [&] {
    for (CLFO& l : lfo) l.incCurTime(kBlock);
  });
  state.counters["per_frame"] =
      benchmark::Counter(kBlock, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetLabel("44.1 kHz, 256-frame blocks");
}
BENCHMARK(BM_MasterChainAllOn)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 9, 1), {0, 1}})
    ->ArgNames({"efx", "stereo"});

}  // namespace
