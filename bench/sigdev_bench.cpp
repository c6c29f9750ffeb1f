// Throughput of the shared float-array routines over one stereo block.
#include <benchmark/benchmark.h>

#include "tonekit/limits.h"
#include "tonekit/sigdev.h"

namespace {

alignas(16) float g_d[vxlimits::kMaxStereoFloats];
alignas(16) float g_s[vxlimits::kMaxStereoFloats];

void BM_AddMulArray(benchmark::State& state) {
  CheckSSEFunc();
  for (int i = 0; i < vxlimits::kMaxStereoFloats; ++i) g_s[i] = float(i) * 0.001f;
  for (auto _ : state) {
    CSignalDevice::addMulArraySSE(g_d, g_d, g_s, 0.5f, vxlimits::kMaxStereoFloats);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_AddMulArray);

}  // namespace
