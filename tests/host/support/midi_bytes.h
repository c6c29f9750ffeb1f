// Standard MIDI file bytes written by hand, for the MIDI reader's tests and fuzz target: a header, a
// chunk around its body, and literals that hold NULs.
#pragma once

#include <cstddef>
#include <string>

namespace hosttest {

inline std::string bigEndian(unsigned v, int bytes) {
  std::string s;
  for (int i = bytes - 1; i >= 0; --i) s += char((v >> (8 * i)) & 0xFF);
  return s;
}

inline std::string midiHeader(int format, int tracks, int division) {
  return "MThd" + bigEndian(6, 4) + bigEndian(format, 2) + bigEndian(tracks, 2) + bigEndian(division, 2);
}

inline std::string midiChunk(const char* type, const std::string& body) {
  return type + bigEndian(unsigned(body.size()), 4) + body;
}

// The bytes of a literal, NULs included.
template <size_t N>
std::string raw(const char (&bytes)[N]) {
  return std::string(bytes, N - 1);
}

// A track's end-of-track event, at no delta time.
inline const std::string kEndOfTrack = raw("\x00\xFF\x2F\x00");

}  // namespace hosttest
