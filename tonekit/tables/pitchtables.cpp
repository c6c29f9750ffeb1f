#include "tonekit/tables/pitchtables.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>

#include "tonekit/util/vxutil.h"
#include "tonekit/vxg.h"

namespace {

void buildRatios(tagPitchTables& t) {
  // fine[i] = 2^((i - 128) / 128), the exponent formed in float
  for (int i = 0; i < vxtables::kFineRatioNum; ++i)
    t.fineRatio[i] = float(std::pow(2.0, double(float((i - 128) * (1.0f / 128.0f)))));
  // octave[i] = 2^(i - 10)
  for (int i = 0; i < vxtables::kOctaveRatioNum; ++i) t.octaveRatio[i] = float(std::ldexp(1.0, i - 10));
}

tagPitchTables& tables() {
  tagPitchTables& t = vxg->pitch;
  std::call_once(vxg->pitchTablesOnce, buildRatios, std::ref(t));
  return t;
}

// Rebuilds come from settings and dialogs, never from the audio thread; they queue behind each other.
std::mutex g_rebuild;

void tuneNotes(tagPitchTables& t, int cents) {
  if (cents == t.masterTune.load(std::memory_order_relaxed)) return;
  // A = 440 x 2^(cents / 1200); note[i] = A x 2^((i - 69) / 12), the exponent formed in float
  const float a = float(440.0 * std::pow(2.0, double(cents) / 1200.0));
  for (int i = 0; i < vxtables::kNoteNum; ++i)
    t.noteFreq[i].store(float(double(a) * std::pow(2.0, double(float(i - 69) / 12.0f))),
                        std::memory_order_relaxed);
  t.halfA.store(a * 0.5f, std::memory_order_relaxed);
  t.masterTune.store(cents, std::memory_order_relaxed);
}

}  // namespace

const tagPitchTables& pitchTables() {
  return tables();
}

void makeFreqTable(int cents) {
  tagPitchTables& t = tables();
  std::lock_guard<std::mutex> hold(g_rebuild);
  tuneNotes(t, cents);
}

void tuneFromSetting() {
  tagPitchTables& t = tables();
  std::lock_guard<std::mutex> hold(g_rebuild);
  if (t.masterTune.load(std::memory_order_relaxed) == vxtables::kUntunedMasterTune)
    tuneNotes(t, getIniInt("mastertune", 0));
}

float calcFreqMod(float f, int p) {
  if (p != 0) {
    const tagPitchTables& t = tables();
    p = std::clamp(p, -vxtables::kMaxPitchMod, vxtables::kMaxPitchMod);
    const int q = p / vxtables::kFineSteps;  // truncates toward zero, so r has the sign of p
    const int r = p - vxtables::kFineSteps * q;
    f = f * (t.octaveRatio[q + vxtables::kMaxPitchMod / vxtables::kFineSteps] *
             t.fineRatio[r + vxtables::kFineSteps]);
  }
  return f > vxtables::kMaxModFreq ? vxtables::kMaxModFreq : f;
}
