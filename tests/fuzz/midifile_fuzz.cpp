// Any bytes as a standard MIDI file given to the host's reader: it refuses the file with a one-line
// reason or reads a song whose channel events are in time order inside the song's length, with data
// bytes below 0x80, and whose tempo map answers with a finite beat and a positive tempo everywhere.
#include <cmath>
#include <string>

#include "host/CMidiSong.h"
#include "tests/fuzz/support/fuzz_target.h"
#include "tests/host/support/midi_bytes.h"

using namespace hosttest;

namespace {

void checkSong(const CMidiSong& song) {
  const double length = song.lengthSeconds();
  if (!std::isfinite(length) || length < 0) __builtin_trap();
  double last = 0;
  CSongEvents events(song);
  for (tagSongEvent e; events.next(&e);) {
    if (!(e.m_dSeconds >= last) || e.m_dSeconds > length) __builtin_trap();
    if (e.m_nStatus < 0x80 || e.m_nStatus >= 0xF0 || e.m_nData1 >= 0x80 || e.m_nData2 >= 0x80)
      __builtin_trap();
    last = e.m_dSeconds;
  }
  for (double at : {0.0, length / 2, length, length + 1}) {
    double beat = -1, bpm = -1;
    song.beatAndTempoAt(at, &beat, &bpm);
    if (!std::isfinite(beat) || !std::isfinite(bpm) || !(bpm > 0)) __builtin_trap();
  }
}

// A track chunk around these events, closed by its end-of-track event.
std::string track(const std::string& events) {
  return midiChunk("MTrk", events + kEndOfTrack);
}

}  // namespace

std::vector<std::string> vxfuzz::seeds() {
  std::vector<std::string> files;
  // One note at 120 bpm, format 0.
  files.push_back(midiHeader(0, 1, 480) +
                  track(raw("\x00\xFF\x51\x03\x07\xA1\x20\x00\x90\x45\x64\x83\x60\x80\x45\x00")));
  // Format 1: a tempo track with a time signature, a tempo change and a text event; a track of running
  // status, controllers, a program change, pitch bend and system-exclusive data.
  files.push_back(midiHeader(1, 2, 96) +
                  track(raw("\x00\xFF\x58\x04\x04\x02\x18\x08\x00\xFF\x51\x03\x09\x27\xC0"
                            "\x00\xFF\x01\x04song\x81\x40\xFF\x51\x03\x05\x16\x15")) +
                  track(raw("\x00\xC0\x05\x00\xB0\x07\x64\x00\x0A\x40\x00\xF0\x03\x7E\x01\xF7"
                            "\x00\x90\x3C\x50\x10\x40\x50\x60\x3C\x00\x00\x40\x00\x00\xE0\x00\x60"
                            "\x00\xD0\x30")));
  // Format 1 with an extra chunk of another kind between the tracks, and an empty track.
  files.push_back(midiHeader(1, 2, 240) + track("") + midiChunk("XTRA", "abc") +
                  track(raw("\x00\x91\x30\x7F\x81\x70\x81\x30\x40")));
  // SMPTE time (25 frames of 40 ticks) with a tempo change; system exclusive in packets, an escape,
  // system common and real-time messages; a track without its end, and stray bytes after the last chunk.
  files.push_back(midiHeader(1, 2, 0xE728) +
                  track(raw("\x00\xFF\x51\x03\x07\xA1\x20\x81\x00\xFF\x51\x04\x03\xD0\x90\x00")) +
                  midiChunk("MTrk", raw("\x00\xF0\x02\x43\x12\x10\xF7\x02\x00\xF7\x00\xF7\x01\xF8\x00\xF2\x01"
                                        "\x02\x00\x90\x3C\x50\x00\xF8\x10\x3C\x00")) +
                  "\r\n");
  return files;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  CMidiSong song;
  std::string error;
  if (song.read(bytes, "song.mid", &error))
    checkSong(song);
  else if (error.empty() || error.find('\n') != std::string::npos)
    __builtin_trap();
  return 0;
}
