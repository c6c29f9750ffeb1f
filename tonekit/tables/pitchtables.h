// Pitch tables: the note frequencies at the master tune, half the tuned A, and the fine (1/128 octave)
// and octave ratio tables behind calcFreqMod. They live in the shared record, so that the component's
// voices and the editor's copy of the engine code read one set: a master-tune change made from the
// editor retunes the component's voices. The ratio tables are built once per record on first access; the
// note table is rebuilt in place when the master tune changes, so its entries are atomics that the audio
// thread reads while the main thread writes.
#pragma once

#include <atomic>

namespace vxtables {
constexpr int kNoteNum = 128;
constexpr int kFineSteps = 128;     // pitch modulation unit: 1/128 octave (9.375 cents)
constexpr int kMaxPitchMod = 1280;  // +-10 octaves
constexpr int kFineRatioNum = 2 * kFineSteps + 1;
constexpr int kOctaveRatioNum = 2 * (kMaxPitchMod / kFineSteps) + 1;
constexpr int kUntunedMasterTune = 9999;  // no build yet, so the first one always runs
constexpr float kMaxModFreq = 22000.0f;
}  // namespace vxtables

struct tagPitchTables {
  std::atomic<float> noteFreq[vxtables::kNoteNum];            // Hz of MIDI notes 0..127
  std::atomic<int> masterTune{vxtables::kUntunedMasterTune};  // cents of the last build
  std::atomic<float> halfA;                                   // half the tuned A (note 69), Hz
  float fineRatio[vxtables::kFineRatioNum];                   // 2^((i - 128) / 128)
  float octaveRatio[vxtables::kOctaveRatioNum];               // 2^(i - 10)

  float note(int n) const { return noteFreq[n].load(std::memory_order_relaxed); }
  float halfTunedA() const { return halfA.load(std::memory_order_relaxed); }
};

// The shared record's pitch tables, ratio tables built.
const tagPitchTables& pitchTables();

// Rebuilds the note table and half A for a master tune in cents; nothing when it is already in force.
void makeFreqTable(int cents);
// Tunes the note table from the setting "mastertune" (cents, default 0) unless a build already ran for
// the shared record.
void tuneFromSetting();

// f moved by p steps of 1/128 octave (p clamped to +-1280), capped at 22000 Hz.
float calcFreqMod(float f, int p);
