#include "tonekit/tables/pitchtables.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

tagPitchTables g_pitch;

void buildRatios() {
  // fine[i] = 2^((i - 128) / 128), the exponent formed in float
  for (int i = 0; i < vxtables::kFineRatioNum; ++i)
    g_pitch.fineRatio[i] = float(std::pow(2.0, double(float((i - 128) * (1.0f / 128.0f)))));
  // octave[i] = 2^(i - 10)
  for (int i = 0; i < vxtables::kOctaveRatioNum; ++i) g_pitch.octaveRatio[i] = float(std::ldexp(1.0, i - 10));
}

tagPitchTables& tables() {
  static std::once_flag once;
  std::call_once(once, buildRatios);
  return g_pitch;
}

}  // namespace

const tagPitchTables& pitchTables() {
  return tables();
}

void makeFreqTable(int cents) {
  // Rebuilds come from settings and dialogs, never from the audio thread; they queue behind each other.
  static std::mutex rebuild;
  std::lock_guard<std::mutex> hold(rebuild);
  tagPitchTables& t = tables();
  if (cents == t.masterTune.load(std::memory_order_relaxed)) return;
  // A = 440 x 2^(cents / 1200); note[i] = A x 2^((i - 69) / 12), the exponent formed in float
  const float a = float(440.0 * std::pow(2.0, double(cents) / 1200.0));
  for (int i = 0; i < vxtables::kNoteNum; ++i)
    t.noteFreq[i].store(float(double(a) * std::pow(2.0, double(float(i - 69) / 12.0f))),
                        std::memory_order_relaxed);
  t.halfA.store(a * 0.5f, std::memory_order_relaxed);
  t.masterTune.store(cents, std::memory_order_relaxed);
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
