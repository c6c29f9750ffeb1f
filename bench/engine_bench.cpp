// Cost of the engine's render call with notes held: one 256-frame request at 44.1 kHz through the voices,
// the mixer and the master chain. Sounds: the engine as constructed (saw, LP12, or LP24 as the initial
// sound has it) with the amplifier held at full sustain; the heavy voice (eight detuned copies, sub
// oscillator, FM, diode ladder, unison off); the plain voices with every master device switched on. Notes are
// held as the peer timing holds them (keys 36 + (3 i mod 92), velocity 100, all at frame 0). Counters:
// per_voice_sample = CPU time per voice per output frame, per_frame = CPU time per output frame, rt_share =
// CPU time over the audio's duration. Also the allocation pass for a full keyboard change.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include "tonekit/vexano.h"

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = vxlimits::kMaxFrames;

alignas(16) float g_buf[vxlimits::kMaxStereoFloats];

// A held sound: full sustain, so every voice renders for as long as the benchmark runs.
void holdSound(CVexanotron& e) {
  for (CVoice& v : e.m_voices) v.m_vca.setSustain(1.0f);
}

void heavySound(CVexanotron& e) {
  for (CVoice& v : e.m_voices) {
    v.m_vco.setSSDetune(12.0f);
    v.m_vco.setSubOscGain(0.5f);
    v.m_vco.setSubOct(1);
    v.m_vco.setShape2(CVco::kShapeSine);
    v.m_vco.setFMAmount(40);
    v.m_vcf.setType(CVcf::kLPDL);
    v.m_vcf.setFreq(0.6f);
    v.m_vcf.setResonance(0.5f);
    v.m_vcf.setSustain(0.5f);
  }
}

void allEffectsOn(CVexanotron& e) {
  e.m_effector.setType(1);
  e.m_effector.setCont1(90);
  e.m_effector.setCont2(70);
  e.m_effector.setLevel(100);
  e.m_effector.setEnable(1);
  e.m_eq.setGain(4.0f);
  e.m_tone.setFreq(6000.0f);
  e.m_pan.setBalance(0.2f);
  e.m_delay.setFeedback(0.5f);
  e.m_delay.setDelayLevel(64);
  e.m_delay.setDelayTime(0.375f);
  e.m_delay.setEnable(1);
  e.m_delayTone.m_bEnable = 1;
  e.m_chorus.setLevel(0.5f);
  e.m_chorus.setEnable(1);
}

// Holds `voices` notes the way the peer timing does, renders one block to settle, then times blocks.
void renderHeld(benchmark::State& state, CVexanotron& e, int voices) {
  e.setSamplingFreq(kRate);
  holdSound(e);
  e.m_voiceCtl.setPolyNum(32);
  for (int k = 0; k < voices; ++k) e.processMIDIShortData(0x90, 36 + (3 * k) % 92, 100);
  int silent;
  e.processSignalW(kBlock, g_buf, &silent);
  const size_t heapBefore = mallinfo2().uordblks;
  for (auto _ : state) {
    e.processSignalW(kBlock, g_buf, &silent);
    benchmark::DoNotOptimize(g_buf);
  }
  const double frames = double(kBlock);
  const auto perItem = benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert;
  if (voices > 0) state.counters["per_voice_sample"] = benchmark::Counter(frames * voices, perItem);
  state.counters["per_frame"] = benchmark::Counter(frames, perItem);
  state.counters["rt_share"] = benchmark::Counter(frames / kRate, perItem);
  state.counters["heap_growth_B"] = double(mallinfo2().uordblks - heapBefore);
  state.SetLabel("44.1 kHz, 256-frame blocks");
}

// state.range(0) voices held; state.range(1) the filter type: 0 LP12 as constructed, 1 LP24, the
// initial sound's type once sounds are applied.
void BM_EngineInitialSound(benchmark::State& state) {
  CheckSSEFunc();
  CVexanotron e;
  for (CVoice& v : e.m_voices) v.m_vcf.setType(int(state.range(1)));
  renderHeld(state, e, int(state.range(0)));
}
BENCHMARK(BM_EngineInitialSound)
    ->ArgsProduct({{0, 1, 8, 32}, {CVcf::kLP12, CVcf::kLP24}})
    ->ArgNames({"voices", "filter"});

void BM_EngineHeavy(benchmark::State& state) {
  CheckSSEFunc();
  CVexanotron e;
  heavySound(e);
  renderHeld(state, e, int(state.range(0)));
}
BENCHMARK(BM_EngineHeavy)->Arg(1)->Arg(8)->Arg(32)->ArgNames({"voices"});

void BM_EngineAllEffects(benchmark::State& state) {
  CheckSSEFunc();
  CVexanotron e;
  allEffectsOn(e);
  renderHeld(state, e, int(state.range(0)));
}
BENCHMARK(BM_EngineAllEffects)->Arg(0)->Arg(32)->ArgNames({"voices"});

// 32 keys down and up again in turn: the allocation pass triggers or releases every voice.
void BM_VoiceAllocationPass(benchmark::State& state) {
  CVexanotron e;
  e.m_voiceCtl.setPolyNum(32);
  bool down = false;
  for (auto _ : state) {
    down = !down;
    for (int k = 0; k < 32; ++k) {
      if (down)
        e.m_kbdInfo.onKey(40 + k, 100);
      else
        e.m_kbdInfo.offKeyImpl(40 + k);
    }
    e.m_voiceCtl.controlVoiceTrigger();
  }
  state.SetItemsProcessed(state.iterations() * 32);
}
BENCHMARK(BM_VoiceAllocationPass);

}  // namespace
