// Cost of making an engine: the first instance of the process (which builds the shared tables: cutoff
// scale and coefficients, wave tables, pitch tables) and a later one, and the memory an instance takes
// beyond the shared tables (its own size plus what it allocates). Run this program whole: the first
// benchmark must make the process's first engine.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <memory>

#include "tonekit/vexano.h"

namespace {

double millisecondsToMake(std::unique_ptr<CVexanotron>& engine) {
  const auto start = std::chrono::steady_clock::now();
  engine = std::make_unique<CVexanotron>();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_EngineFirstInstance(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<CVexanotron> engine;
    const double ms = millisecondsToMake(engine);
    state.SetIterationTime(ms / 1000.0);
    state.counters["ms"] = ms;
  }
  state.SetLabel("first engine of the process, shared tables included");
}
BENCHMARK(BM_EngineFirstInstance)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_EngineLaterInstance(benchmark::State& state) {
  double total = 0.0;
  for (auto _ : state) {
    std::unique_ptr<CVexanotron> engine;
    const double ms = millisecondsToMake(engine);
    total += ms;
    state.SetIterationTime(ms / 1000.0);
    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
  state.counters["ms"] = total / double(state.iterations());
  state.SetLabel("tables already built");
}
BENCHMARK(BM_EngineLaterInstance)->UseManualTime()->Unit(benchmark::kMillisecond);

// Heap in use before and after making one more engine, the object itself included.
void BM_EngineInstanceMemory(benchmark::State& state) {
  CVexanotron first;  // the shared tables exist before the measured instance
  size_t bytes = 0;
  for (auto _ : state) {
    const size_t before = mallinfo2().uordblks + mallinfo2().hblkhd;
    auto engine = std::make_unique<CVexanotron>();
    bytes = mallinfo2().uordblks + mallinfo2().hblkhd - before;
    benchmark::DoNotOptimize(engine.get());
  }
  state.counters["MiB"] = double(bytes) / (1024.0 * 1024.0);
  state.counters["object_MiB"] = double(sizeof(CVexanotron)) / (1024.0 * 1024.0);
  state.SetLabel("per instance beyond the shared tables");
}
BENCHMARK(BM_EngineInstanceMemory)->Iterations(3);

}  // namespace
