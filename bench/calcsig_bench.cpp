// Oscillator kernel throughput per 256-sample piece, for the plainest and the heaviest variants, and for
// every one of the 72 variants by name (BM_CalcSigVariant/calc____PP ..). per_sample = CPU time per
// sample of one voice's oscillator stage.
#include <benchmark/benchmark.h>

#include <string>

#include "tonekit/tables/wavetables.h"
#include "tonekit/voice/calcsig.h"

namespace {

// Bundles one kernel call's parameters with the buffer and running state they point to. Both
// benchmarks build one, call a chosen kernel on it repeatedly and copy the phases back between
// calls. Since p holds addresses of this object's own members, a copied or moved Piece would still
// point into the old one.
struct Piece {
  alignas(16) float buf[256];
  uint32_t ph1 = 0, ph2 = 0, ss[8] = {};
  int noise = kNoiseRestart, depth = 0, left = 0;
  tagCalcSigParams p{};
  Piece() {
    initWaveTables();
    p.count = 256;
    p.buf = buf;
    p.table1 = p.table2 = p.tableSub = getWaveTablePointerSize(1, 220.0f);
    p.inc1 = 2677000;
    p.inc2 = 2699000;
    p.gain1 = p.gain2 = 0.5f;
    p.gainSub = 0.2f;
    p.subOct = 1;
    p.pwOffset = 900;
    p.fmDepth = p.fmTarget = 1 << 20;
    // Spreads eight increments 3000 apart around inc1, from 2665000 at k = 0 to 2686000 at k = 7;
    // k = 4 equals inc1.
    for (int k = 0; k < 8; ++k) p.ssInc[k] = p.inc1 + (k - 4) * 3000;
    p.pFmDepth = &depth;
    p.pFmSmoothLeft = &left;
    p.pNoise = &noise;
    p.pPhase1 = &ph1;
    p.pPhase2 = &ph2;
    p.pSSPhase = ss;
  }
};

void BM_CalcSig(benchmark::State& state, int sync, int fm, int ring, int detune, int k1, int k2) {
  Piece piece;
  CalcSigFunc f = getCalcSigFunc(sync, fm, ring, detune, k1, k2);
  for (auto _ : state) {
    f(&piece.p);
    // Start phases are plain values in p, so ph1 and ph2 must be copied in for the next piece to
    // continue from them.
    piece.p.phase1 = piece.ph1;
    piece.p.phase2 = piece.ph2;
    benchmark::DoNotOptimize(piece.buf);
  }
  state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK_CAPTURE(BM_CalcSig, plain_saw_saw, 0, 0, 0, 0, kOscTable, kOscTable);
BENCHMARK_CAPTURE(BM_CalcSig, sync_fm_detune_pulse, 1, 1, 0, 1, kOscPulse, kOscPulse);

void BM_CalcSigVariant(benchmark::State& state, int index) {
  Piece piece;
  CalcSigFunc f = getCalcSigFuncAt(index);
  for (auto _ : state) {
    f(&piece.p);
    piece.p.phase1 = piece.ph1;
    piece.p.phase2 = piece.ph2;
    benchmark::DoNotOptimize(piece.buf);
  }
  // Inverting the rate gives seconds per sample: 512 ns per iteration over 256 samples reads as 2
  // ns.
  state.counters["per_sample"] =
      benchmark::Counter(256, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Initializing this constant registers the variants before main runs the benchmarks; its value is
// irrelevant.
const bool g_variantsRegistered = [] {
  for (int i = 0; i < kCalcSigVariants; ++i)
    benchmark::RegisterBenchmark((std::string("BM_CalcSigVariant/") + getCalcSigName(i)).c_str(),
                                 BM_CalcSigVariant, i);
  return true;
}();

}  // namespace
