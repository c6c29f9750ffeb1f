// CMidiSong: a standard MIDI file read into the channel events a host plays, merged over all tracks in
// time order with their times in seconds, and the file's tempo map, which answers the beat-and-tempo
// question at any moment of the song. Meta events, system exclusive and system messages are left out.
#pragma once

#include <string>
#include <vector>

struct tagSongEvent {
  double m_dSeconds;
  unsigned char m_nStatus;  // with its channel
  unsigned char m_nData1;
  unsigned char m_nData2;  // 0 for the two-byte messages
};

// From m_dSeconds on, the song plays at m_dBpm; m_dBeat is the beat position (quarter notes) there.
struct tagTempoPoint {
  double m_dSeconds;
  double m_dBeat;
  double m_dBpm;
};

class CMidiSong {
 public:
  // False with a one-line reason when the file cannot be read or is not a standard MIDI file.
  bool load(const char* path, std::string* error);
  // The same for a file's bytes already in memory; name stands for the file in the reason.
  bool read(const std::string& bytes, const char* name, std::string* error);

  const std::vector<tagSongEvent>& events() const { return m_events; }
  // The file's length, its last event (end-of-track markers included).
  double lengthSeconds() const { return m_dLength; }
  void beatAndTempoAt(double seconds, double* beat, double* bpm) const;

 private:
  std::vector<tagSongEvent> m_events;
  std::vector<tagTempoPoint> m_tempo;
  double m_dLength = 0;
};
