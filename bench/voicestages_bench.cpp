// Cost of the voice stages' per-block work: the amplifier over one engine block (ramping, constant and
// LFO-cut), the envelope walk through each stage, the LFO's value-and-run answer per waveform, the table
// choice and the pitch rule.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "tonekit/lfo/CLFO.h"
#include "tonekit/limits.h"
#include "tonekit/tables/pitchtables.h"
#include "tonekit/tables/wavetables.h"
#include "tonekit/voice/CVca.h"
#include "tonekit/voice/CVcf.h"

namespace {

alignas(16) float g_buf[vxlimits::kMaxFrames];

// Stand-in for the filter stage: a block of constant signal.
class CConstSource : public CSignalDevice {
 public:
  int processSignal(int n, float* buf, int* silent) override {
    for (int i = 0; i < n; ++i) buf[i] = 0.5f;
    *silent = 0;
    return n;
  }
};

// state.range(0): 0 a long attack (one ramp per block), 1 sustain (constant gain), 2 sustain with both
// LFOs on the amplitude (pieces of 32 to 64 samples).
void BM_VcaBlock(benchmark::State& state) {
  CheckSSEFunc();
  CConstSource source;
  CLFO lfo1, lfo2;
  CVca amp;
  amp.inputDeviceIs(&source);
  amp.setGain(0.8f);
  amp.setAttack(state.range(0) == 0 ? 1000.0f : 0.0f);
  amp.setSustain(0.7f);
  for (CLFO* l : {&lfo1, &lfo2}) {
    l->setDestination(CLFO::kDestAmp);
    l->setAmountDial(100);
    l->setType(CLFO::kSine);
    l->setSpeedDial(120);
  }
  amp.setLfo(0, &lfo1);
  amp.setLfo(1, &lfo2);
  amp.changeLfoSetting(0, state.range(0) == 2, CLFO::kDestAmp);
  amp.changeLfoSetting(1, state.range(0) == 2, CLFO::kDestAmp);
  amp.noteOn(100);
  int silent;
  amp.processSignal(vxlimits::kMaxFrames, g_buf, &silent);
  for (auto _ : state) {
    amp.processSignal(vxlimits::kMaxFrames, g_buf, &silent);
    lfo1.incCurTime(vxlimits::kMaxFrames);
    lfo2.incCurTime(vxlimits::kMaxFrames);
    benchmark::DoNotOptimize(g_buf[0]);
  }
  state.SetItemsProcessed(state.iterations() * vxlimits::kMaxFrames);
}
BENCHMARK(BM_VcaBlock)->Arg(0)->Arg(1)->Arg(2);

// The envelope walk alone, in state.range(0) = stage (1 attack, 2 decay, 3 sustain, 4 release), each 20 s
// long so that every block stays in it: the filter stage at its full scale of 1024 (one level step per
// chunk), on the unfiltered type so no kernel runs. per_sample = CPU time per sample.
void BM_EnvelopeStage(benchmark::State& state) {
  CheckSSEFunc();
  const int stage = int(state.range(0));
  CConstSource source;
  CVcf vcf;
  vcf.inputDeviceIs(&source);
  vcf.setType(5);
  vcf.setAmount(1.0f);
  vcf.setVelocitySensEnable(0);
  vcf.setFreq(0.0f);
  vcf.setAttack(stage == CEnvelopedObject::kAttack ? 20.0f : 0.0f);
  vcf.setDecay(20.0f);
  vcf.setSustain(stage == CEnvelopedObject::kSustain || stage == CEnvelopedObject::kRelease ? 0.8f : 0.1f);
  vcf.setRelease(20.0f);
  int silent;
  // into the stage from a fresh note; renewed (untimed) long before the stage's 20 s are over
  auto enter = [&] {
    vcf.envelopeReset();
    vcf.noteOn(60, 127);
    while (vcf.getEnvStatus() < std::min(stage, int(CEnvelopedObject::kSustain)))
      vcf.processSignal(vxlimits::kMaxFrames, g_buf, &silent);
    if (stage == CEnvelopedObject::kRelease) vcf.noteOff();
  };
  enter();
  int blocks = 0;
  for (auto _ : state) {
    vcf.processSignal(vxlimits::kMaxFrames, g_buf, &silent);
    benchmark::DoNotOptimize(g_buf[0]);
    if (++blocks % 2000 == 0) {
      state.PauseTiming();
      if (vcf.getEnvStatus() != stage) state.SkipWithError("left the stage");
      enter();
      state.ResumeTiming();
    }
  }
  state.counters["per_sample"] = benchmark::Counter(
      vxlimits::kMaxFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EnvelopeStage)->DenseRange(1, 4)->ArgNames({"stage"});

// One value-and-run answer per waveform (state.range(0) = type), at positions across the cycle.
void BM_LfoValueAndRun(benchmark::State& state) {
  CLFO lfo;
  lfo.setDestination(CLFO::kDestPitch);
  lfo.setAmountDial(127);
  lfo.setType(int(state.range(0)));
  lfo.setSpeedDial(90);
  int offset = 0, run;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lfo.getSameValAndTime(&run, offset));
    offset = (offset + 37) & 255;
    lfo.incCurTime(1);
  }
}
BENCHMARK(BM_LfoValueAndRun)->DenseRange(0, 5);

void BM_TableChoice(benchmark::State& state) {
  initWaveTables();
  float f = 20.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(getWaveTablePointerSize(1, f));
    f = f < 20000.0f ? f * 1.01f : 20.0f;
  }
}
BENCHMARK(BM_TableChoice);

void BM_CalcFreqMod(benchmark::State& state) {
  int p = -1280;
  for (auto _ : state) {
    benchmark::DoNotOptimize(calcFreqMod(440.0f, p));
    p = p < 1280 ? p + 7 : -1280;
  }
}
BENCHMARK(BM_CalcFreqMod);

}  // namespace
