// Cost of the filter stage over one engine block: each type at a steady cutoff, while the cutoff glides
// after a knob change, through a fast envelope attack (a new index every few samples), and the limiter
// and saturation after the kernels; and 32 voices' filters with their kernels side by side, on each
// instruction set. per_sample = CPU time per sample of one voice's filter stage, at 48 kHz.
#include <benchmark/benchmark.h>

#include "tonekit/limits.h"
#include "tonekit/voice/CVcf.h"
#include "tonekit/voice/vcflanes.h"

namespace {

alignas(16) float g_buf[vxlimits::kMaxFrames];

// Stand-in for the oscillator stage: a fixed pseudo-random signal at a given level.
class CNoiseSource : public CSignalDevice {
 public:
  explicit CNoiseSource(float level) {
    unsigned seed = 1;
    for (float& s : m_noise) {
      seed = seed * 1664525u + 1013904223u;
      s = level * (float(seed >> 8) / float(1u << 24) * 2.0f - 1.0f);
    }
  }
  int processSignal(int n, float* buf, int* silent) override {
    for (int i = 0; i < n; ++i) buf[i] = m_noise[i];
    *silent = 0;
    return n;
  }

 private:
  float m_noise[vxlimits::kMaxFrames];
};

void setUp(CVcf& vcf, CSignalDevice& source, int type, float resonance) {
  CheckSSEFunc();
  vcf.inputDeviceIs(&source);
  vcf.setSamplingFreq(48000);
  vcf.setType(type);
  vcf.setResonance(resonance);
  vcf.setFreq(0.6f);
  vcf.setAttack(0.0f);
  vcf.setSustain(1.0f);
  vcf.noteOn(60, 100);
}

void perSample(benchmark::State& state, int voices) {
  state.counters["per_sample"] =
      benchmark::Counter(double(vxlimits::kMaxFrames) * voices,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void renderBlocks(benchmark::State& state, CVcf& vcf) {
  int silent;
  for (auto _ : state) {
    vcf.processSignal(vxlimits::kMaxFrames, g_buf, &silent);
    benchmark::DoNotOptimize(g_buf[0]);
  }
  state.SetItemsProcessed(state.iterations() * vxlimits::kMaxFrames);
  perSample(state, 1);
}

// state.range(0) = type: 0 LP12, 1 LP24, 2 HP12, 3 BP12, 4 LPDL; steady cutoff.
void BM_VcfBlock(benchmark::State& state) {
  CNoiseSource source(0.5f);
  CVcf vcf;
  setUp(vcf, source, int(state.range(0)), 0.5f);
  renderBlocks(state, vcf);
}
BENCHMARK(BM_VcfBlock)->DenseRange(0, 4);

// 32 filters at different cutoffs, each block walked with its kernels deferred and then run side by side
// (as the voice mixer does); state.range(0) = type, state.range(1) = instruction set (vcflanes.h).
void BM_VcfSideBySide(benchmark::State& state) {
  constexpr int kVoices = vxlimits::kVoiceCount;
  const int previous = vcfLaneIsa();
  if (setVcfLaneIsa(int(state.range(1))) != state.range(1)) {
    state.SkipWithError("instruction set not available");
    return;
  }
  CNoiseSource source(0.5f);
  static CVcf vcf[kVoices];
  alignas(16) static float bufs[kVoices][vxlimits::kMaxFrames];
  CVcf* filters[kVoices];
  for (int v = 0; v < kVoices; ++v) {
    setUp(vcf[v], source, int(state.range(0)), 0.5f);
    vcf[v].setFreq(0.3f + 0.02f * float(v));
    filters[v] = &vcf[v];
  }
  for (auto _ : state) {
    for (int v = 0; v < kVoices; ++v) {
      int silent;
      source.processSignal(vxlimits::kMaxFrames, bufs[v], &silent);
      vcf[v].deferKernels(bufs[v]);
      vcf[v].walkBlock(vxlimits::kMaxFrames, bufs[v], &silent);
      vcf[v].stopDeferring();
    }
    CVcf::runDeferredKernels(filters, kVoices);
    for (int v = 0; v < kVoices; ++v) {
      int silent = 0;
      vcf[v].postProcessSignal(bufs[v], vxlimits::kMaxFrames, &silent);
    }
    benchmark::DoNotOptimize(bufs[0][0]);
  }
  perSample(state, kVoices);
  setVcfLaneIsa(previous);
}
BENCHMARK(BM_VcfSideBySide)
    ->ArgsProduct({{0, 1, 2, 4}, {kVcfLanesBaseline, kVcfLanesAvx, kVcfLanesAvx512}})
    ->ArgNames({"type", "isa"});

// A knob change at every 50 ms glide's end, so every block glides (about one index step per piece).
void BM_VcfGlide(benchmark::State& state) {
  CNoiseSource source(0.5f);
  CVcf vcf;
  setUp(vcf, source, int(state.range(0)), 0.5f);
  int silent, block = 0;
  for (auto _ : state) {
    if (block++ % 9 == 0) vcf.setFreq(block % 2 ? 0.1f : 0.9f);
    vcf.processSignal(vxlimits::kMaxFrames, g_buf, &silent);
    benchmark::DoNotOptimize(g_buf[0]);
  }
  state.SetItemsProcessed(state.iterations() * vxlimits::kMaxFrames);
}
BENCHMARK(BM_VcfGlide)->Arg(0)->Arg(1)->Arg(4);

// A 1 ms attack over the whole range, retriggered every block: a new cutoff index every sample or two.
void BM_VcfFastAttack(benchmark::State& state) {
  CNoiseSource source(0.5f);
  CVcf vcf;
  setUp(vcf, source, int(state.range(0)), 0.5f);
  vcf.setFreq(0.0f);
  vcf.setVelocitySensEnable(0);
  vcf.setAmount(1.0f);
  vcf.setAttack(0.001f);
  int silent;
  for (auto _ : state) {
    vcf.envelopeReset();
    vcf.noteOn(60, 100);
    vcf.processSignal(vxlimits::kMaxFrames, g_buf, &silent);
    benchmark::DoNotOptimize(g_buf[0]);
  }
  state.SetItemsProcessed(state.iterations() * vxlimits::kMaxFrames);
}
BENCHMARK(BM_VcfFastAttack)->Arg(0)->Arg(1)->Arg(4);

// The post-processing alone on an unfiltered type: state.range(0) 0 quiet (limiter idle), 1 loud
// (limiter busy), 2 loud with saturation.
void BM_VcfLimiterAndSaturation(benchmark::State& state) {
  CNoiseSource source(state.range(0) == 0 ? 0.9f : 4.0f);
  CVcf vcf;
  setUp(vcf, source, 5, 0.0f);
  vcf.setDistortion(state.range(0) == 2 ? 0.3f : 0.0f);
  renderBlocks(state, vcf);
}
BENCHMARK(BM_VcfLimiterAndSaturation)->DenseRange(0, 2);

}  // namespace
