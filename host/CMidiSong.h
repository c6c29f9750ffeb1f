// CMidiSong: a standard MIDI file read into the channel events a host plays, merged over all tracks in
// time order with their times in seconds, and the file's tempo map, which answers the beat-and-tempo
// question at any moment of the song. Meta events, system exclusive and system messages are left out.
//
// The song keeps the file's bytes, not its events: reading checks every track whole, and CSongEvents
// reads the events again as they are played, so a song of millions of notes takes little more memory
// than its file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct tagSongEvent {
  double m_dSeconds;
  unsigned char m_nStatus;  // with its channel
  unsigned char m_nData1;
  unsigned char m_nData2;  // 0 for the two-byte messages
};

// Where the reading of one track chunk stands: [m_nAt, m_nEnd) of the file's bytes are left.
struct tagTrackCursor {
  size_t m_nAt;
  size_t m_nEnd;
  int64_t m_nPulse = 0;
  unsigned char m_nRunning = 0;  // the running status, 0 when none holds
};

class CMidiSong {
 public:
  // False with a one-line reason when the file cannot be read or is not a standard MIDI file.
  bool load(const char* path, std::string* error);
  // The same for a file's bytes already in memory; name stands for the file in the reason.
  bool read(std::string bytes, const char* name, std::string* error);

  // The file's length, its last event (end-of-track markers included).
  double lengthSeconds() const { return m_dLength; }
  void beatAndTempoAt(double seconds, double* beat, double* bpm) const;

 private:
  friend class CSongEvents;

  // From m_nPulse on, the song plays at this tempo; m_dSeconds and m_dBeat (quarter notes) are its
  // place there.
  struct tagTempoPoint {
    int64_t m_nPulse;
    double m_dSeconds;
    double m_dBeat;
    uint32_t m_nMicrosPerQuarter;
  };

  // The seconds of a pulse; *point is where the search starts and is left at the point that holds there,
  // so a walk in time order costs a step a point.
  double secondsAt(int64_t pulse, size_t* point) const;
  void readTempoMap(const std::vector<size_t>& tempoCounts, size_t total);

  std::string m_bytes;
  std::vector<tagTrackCursor> m_tracks;  // each at its start
  std::vector<tagTempoPoint> m_tempo;
  int m_nPulsesPerQuarter = 0;  // 0 when the time is in SMPTE frames
  // For SMPTE time, a pulse is m_dSmpteSeconds / m_dSmptePulses seconds, both whole numbers, so a
  // time is rounded once.
  double m_dSmpteSeconds = 0;
  double m_dSmptePulses = 0;
  double m_dLength = 0;
};

// The channel events of a song in time order over all tracks (events at one pulse in the order of their
// tracks, and within a track of the file), read from the song's bytes one at a time. The song must
// outlive it.
class CSongEvents {
 public:
  explicit CSongEvents(const CMidiSong& song);

  // The next event; false after the last.
  bool next(tagSongEvent* event);

 private:
  struct tagTrack {
    tagTrackCursor m_cursor;
    int64_t m_nPulse;  // of the event that the track holds next
    unsigned char m_nStatus, m_nData1, m_nData2;
  };

  // Reads the track on to its next channel event; false at its end.
  bool advance(tagTrack* track);
  // Whether track a's next event comes after track b's.
  bool later(uint32_t a, uint32_t b) const;

  const CMidiSong& m_song;
  std::vector<tagTrack> m_tracks;
  std::vector<uint32_t> m_heap;  // the tracks that have events left, soonest first
  size_t m_nTempoPoint = 0;
};
