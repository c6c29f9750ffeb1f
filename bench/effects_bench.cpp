// Cost of one 256-frame block through the effect slot, per effect type, in stereo (unison on) and
// mono (unison off), fed from a source that hands out a fixed sounding block.
#include <benchmark/benchmark.h>

#include <cmath>

#include "tonekit/effects/CEffector.h"
#include "tonekit/limits.h"

namespace {

class CBlockSource : public CSignalDevice {
 public:
  CBlockSource() {
    for (int i = 0; i < vxlimits::kMaxStereoFloats; ++i) m_block[i] = 0.5f * std::sin(0.031f * float(i));
  }
  int processSignalW(int n, float* buf, int* silent) override {
    for (int i = 0; i < 2 * n; ++i) buf[i] = m_block[i];
    *silent = 0;
    return n;
  }
  int processSignal(int n, float* buf, int* silent) override {
    for (int i = 0; i < n; ++i) buf[i] = m_block[2 * i];
    *silent = 0;
    return n;
  }
  float m_block[vxlimits::kMaxStereoFloats];
};

alignas(16) float g_buf[vxlimits::kMaxStereoFloats];

void runSlot(benchmark::State& state, bool stereo) {
  CBlockSource src;
  CEffector slot;
  slot.inputDeviceIs(&src);
  slot.setType(int(state.range(0)));
  slot.setCont1(90);
  slot.setCont2(70);
  slot.setLevel(100);
  for (auto _ : state) {
    int silent = 0;
    if (stereo)
      slot.processSignalW(vxlimits::kMaxFrames, g_buf, &silent);
    else
      slot.processSignal(vxlimits::kMaxFrames, g_buf, &silent);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * vxlimits::kMaxFrames);
}

void BM_EffectSlotStereo(benchmark::State& state) {
  runSlot(state, true);
}
void BM_EffectSlotMono(benchmark::State& state) {
  runSlot(state, false);
}

BENCHMARK(BM_EffectSlotStereo)->DenseRange(0, 9);
BENCHMARK(BM_EffectSlotMono)->DenseRange(0, 9);

}  // namespace
