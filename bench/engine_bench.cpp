// Cost of the engine's render call with notes held: one 256-frame request through the voices, the mixer
// and the master chain, with 1 to 32 voices sounding; and the allocation pass for a full keyboard change.
#include <benchmark/benchmark.h>

#include <vector>

#include "tonekit/vexano.h"

namespace {

alignas(16) float g_buf[vxlimits::kMaxStereoFloats];

// A held sound: full sustain, so every voice renders for as long as the benchmark runs.
void holdSound(CVexanotron& e) {
  for (CVoice& v : e.m_voices) v.m_vca.setSustain(1.0f);
}

// state.range(0) voices held, polyphony 32.
void BM_EngineRender(benchmark::State& state) {
  CheckSSEFunc();
  CVexanotron e;
  holdSound(e);
  e.m_voiceCtl.setPolyNum(32);
  for (int k = 0; k < state.range(0); ++k) e.processMIDIShortData(0x90, 36 + k, 100);
  int silent;
  e.processSignalW(vxlimits::kMaxFrames, g_buf, &silent);
  for (auto _ : state) {
    e.processSignalW(vxlimits::kMaxFrames, g_buf, &silent);
    benchmark::DoNotOptimize(g_buf);
  }
  state.SetItemsProcessed(state.iterations() * vxlimits::kMaxFrames);
}
BENCHMARK(BM_EngineRender)->Arg(1)->Arg(8)->Arg(16)->Arg(32);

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
