// Cost of the oscillator stage over one engine block (256 frames) per feature set: the piece set-up
// (pitches, tables, increments, FM target) plus the sample loop, and the piece cutting under LFOs, the
// modulation envelope and a running glide.
#include <benchmark/benchmark.h>

#include "tonekit/lfo/CLFO.h"
#include "tonekit/limits.h"
#include "tonekit/voice/CVco.h"

namespace {

alignas(16) float g_buf[vxlimits::kMaxFrames];

// These values are the benchmark's argument, so a result labelled features:3 is the kCopies set.
enum { kPlainSaw, kPulsesAndSub, kFM, kCopies, kSyncRingNoise, kModulated };

// Both oscillators start as saws with the second one tuned, and each case changes only what it
// needs. kPlainSaw has no case and keeps that base.
void configure(CVco& v, CLFO& lfo1, CLFO& lfo2, int kind) {
  v.setShape(CVco::kShapeSaw);
  v.setShape2(CVco::kShapeSaw);
  v.setOsc2Tune(7);
  switch (kind) {
    case kPulsesAndSub:
      v.setShape(CVco::kShapePulse);
      v.setShape2(CVco::kShapePulse);
      v.setPW(0.6f);
      v.setSubOscGain(1.5f);
      break;
    case kFM:
      v.setShape2(CVco::kShapeSine);
      v.setFMAmount(80);
      break;
    case kCopies:
      v.setSSDetune(12.0f);
      v.setSubOscGain(1.0f);
      break;
    case kSyncRingNoise:
      v.setSync(1);
      v.setRing(1);
      v.setShape2(CVco::kShapeNoise);
      break;
    case kModulated:
      v.setShape(CVco::kShapePulse);
      v.setFMAmount(30);
      for (CLFO* l : {&lfo1, &lfo2}) {
        l->setAmountDial(90);
        l->setSpeedDial(110);
        l->setType(CLFO::kSine);
      }
      lfo1.setDestination(CLFO::kDestPitch);
      lfo2.setDestination(CLFO::kDestPW);
      // Each LFO's destination is set twice, on the LFO above and here on the oscillator, and the
      // two must agree.
      v.changeLfoSetting(0, 1, CLFO::kDestPitch);
      v.changeLfoSetting(1, 1, CLFO::kDestPW);
      v.setOscModEnvDest(CVco::kModEnvFM);
      v.setOsc2PitchAmount(120);
      v.setOsc2PitchAttack(60.0f);
      v.setPortamentTime(60.0f);
      break;
    default:
      break;
  }
}

// The LFOs are declared before the oscillator, which is given their addresses, so they are
// destroyed after it.
void BM_VcoBlock(benchmark::State& state) {
  CheckSSEFunc();
  CLFO lfo1, lfo2;
  CVco v;
  v.setLfo(0, &lfo1);
  v.setLfo(1, &lfo2);
  configure(v, lfo1, lfo2, int(state.range(0)));
  v.setNote(48, 0);
  v.noteOn();
  // The second note comes after noteOn, so the pitch moves from 48 to 60 on a sounding voice. In
  // kModulated, where a portamento time is set, this starts the glide.
  v.setNote(60, 1);
  int silent;
  for (auto _ : state) {
    v.processSignal(vxlimits::kMaxFrames, g_buf, &silent);
    // The LFO clocks advance by one block after the render, so the next block continues from where
    // this one ended.
    lfo1.incCurTime(vxlimits::kMaxFrames);
    lfo2.incCurTime(vxlimits::kMaxFrames);
    benchmark::DoNotOptimize(g_buf);
  }
  state.SetItemsProcessed(state.iterations() * vxlimits::kMaxFrames);
}
BENCHMARK(BM_VcoBlock)
    ->ArgName("features")
    ->Arg(kPlainSaw)
    ->Arg(kPulsesAndSub)
    ->Arg(kFM)
    ->Arg(kCopies)
    ->Arg(kSyncRingNoise)
    ->Arg(kModulated);

}  // namespace
