// The host's MIDI file reader on songs of growing size, so that a cost per event that grows with the
// song shows at once: BM_PlayTempoChanges plays a song of one tempo change for every note as the host's
// render does (512-frame blocks at 44.1 kHz, the tempo asked at each block, the events of the block
// taken), BM_ReadNotes reads a song of notes only. per_event = CPU time per channel or tempo event; it
// stays flat from 1 Ki to 1 Mi notes when the cost is linear.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "host/CMidiSong.h"
#include "tests/host/support/midi_bytes.h"

using namespace hosttest;

namespace {

// Format 1, 480 pulses a quarter: notes 16 pulses apart in one track (note on and off, running status)
// and, when tempo is set, a tempo change at each note in another, alternating 120 and 121 bpm.
std::string song(int notes, bool tempo) {
  std::string tempos, played = raw("\x00\x90");
  for (int i = 0; i < notes; ++i) {
    played += raw("\x40\x40\x10\x40\x00");
    if (i + 1 < notes) played += raw("\x00");
    if (tempo) tempos += i % 2 ? raw("\x10\xFF\x51\x03\x07\xA1\x20") : raw("\x10\xFF\x51\x03\x07\x91\x00");
  }
  return midiHeader(1, 2, 480) + midiChunk("MTrk", tempos + kEndOfTrack) +
         midiChunk("MTrk", played + kEndOfTrack);
}

void BM_PlayTempoChanges(benchmark::State& state) {
  const int notes = int(state.range(0));
  CMidiSong midi;
  std::string error;
  if (!midi.read(song(notes, true), "song.mid", &error)) state.SkipWithError(error.c_str());
  constexpr double kRate = 44100;
  constexpr int kBlock = 512;
  const long long total = std::llround(midi.lengthSeconds() * kRate);
  for (auto _ : state) {
    CSongEvents events(midi);
    tagSongEvent e;
    bool more = events.next(&e);
    double beat = 0, bpm = 0;
    for (long long pos = 0; pos < total; pos += kBlock) {
      midi.beatAndTempoAt(double(pos) / kRate, &beat, &bpm);
      while (more && std::llround(e.m_dSeconds * kRate) < pos + kBlock) {
        benchmark::DoNotOptimize(e);
        more = events.next(&e);
      }
    }
    benchmark::DoNotOptimize(beat);
  }
  state.counters["per_event"] = benchmark::Counter(double(3 * notes) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlayTempoChanges)->RangeMultiplier(8)->Range(1 << 10, 1 << 20)->Unit(benchmark::kMillisecond);

void BM_ReadNotes(benchmark::State& state) {
  const int notes = int(state.range(0));
  const std::string bytes = song(notes, false);
  for (auto _ : state) {
    CMidiSong midi;
    std::string error;
    if (!midi.read(bytes, "song.mid", &error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(midi.lengthSeconds());
  }
  state.counters["per_event"] = benchmark::Counter(double(2 * notes) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadNotes)->RangeMultiplier(8)->Range(1 << 10, 1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
