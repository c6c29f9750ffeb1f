// CMidiSong: a strict reader of its own. Every event is tokenised inside its track chunk and every
// refusal comes back as a one-line reason, so no file, however damaged, can stop the host.
#include "host/CMidiSong.h"

#include <errno.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/foundation/readfile.h"

namespace {

// A song is a few kilobytes; anything near this is not one.
constexpr long kMaxSongBytes = 64L << 20;
constexpr unsigned kDefaultMicrosPerQuarter = 500000;  // the standard's default tempo, 120 bpm

bool readWhole(const char* path, std::string* bytes, std::string* error) {
  const vx::FileRead read = vx::readRegularFile(path, size_t(kMaxSongBytes), bytes);
  if (read == vx::FileRead::Missing || read == vx::FileRead::Failed) {
    *error = std::string("cannot read ") + path + ": " + strerror(errno);
    return false;
  }
  if (read == vx::FileRead::NotRegular) {
    *error = std::string("cannot read ") + path + ": not a regular file";
    return false;
  }
  if (read == vx::FileRead::TooLarge) {
    *error = std::string(path) + " is too large to be a standard MIDI file";
    return false;
  }
  return true;
}

unsigned bigEndian(const std::string& bytes, size_t at, int count) {
  unsigned v = 0;
  for (int i = 0; i < count; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

// A channel event or a tempo change of one track, at its time in pulses from the start of the song.
struct tagTrackEvent {
  int64_t m_nPulse;
  unsigned char m_nStatus;
  unsigned char m_nData1;
  unsigned char m_nData2;
};
struct tagTempoChange {
  int64_t m_nPulse;
  unsigned m_nMicrosPerQuarter;
};

// What a track chunk holds that the song keeps.
struct tagTrack {
  std::vector<tagTrackEvent> m_events;
  std::vector<tagTempoChange> m_tempo;
  int64_t m_nEndPulse = 0;
};

// What the track reader answers for escaped system-exclusive data, which the song refuses in words of its
// own.
const char kEscaped[] = "escaped";

// Reads the events of one track chunk, [at, end) of the file's bytes: read() returns nullptr when the
// track is whole, else why not.
class CTrackReader {
 public:
  CTrackReader(const std::string& bytes, size_t at, size_t end) : m_bytes(bytes), m_nAt(at), m_nEnd(end) {}

  const char* read(tagTrack* track) {
    unsigned char running = 0;
    int64_t pulse = 0;
    while (m_nAt < m_nEnd) {
      uint32_t delta;
      if (!varLen(&delta)) return "a delta time cut short or longer than four bytes";
      pulse += delta;
      if (m_nAt >= m_nEnd) return "a track ends inside an event";
      unsigned char status = byte(m_nAt);
      if (status & 0x80)
        ++m_nAt;
      else if (running)
        status = running;
      else
        return "data without a status byte";
      if (status == 0xFF) {
        unsigned char type;
        uint32_t length;
        if (const char* why = dataByte(&type)) return why;
        if (!varLen(&length) || length > m_nEnd - m_nAt) return "a meta event runs past its track";
        if (type == 0x2F) {
          if (m_nAt + length != m_nEnd) return "events after the end of a track";
          track->m_nEndPulse = pulse;
          return nullptr;
        }
        if (type == 0x51) {
          if (length != 3) return "a tempo event that is not three bytes long";
          const unsigned micros = bigEndian(m_bytes, m_nAt, 3);
          if (micros == 0) return "a tempo of zero";
          track->m_tempo.push_back({pulse, micros});
        }
        m_nAt += length;
      } else if (status == 0xF0) {
        uint32_t length;
        if (!varLen(&length) || length > m_nEnd - m_nAt) return "system-exclusive data runs past its track";
        m_nAt += length;
        running = 0;  // system-exclusive data cancels running status
      } else if (status == 0xF7) {
        return kEscaped;
      } else if (status >= 0xF1) {
        return "a system message, which has no place in a file";
      } else {
        running = status;
        unsigned char data1, data2 = 0;
        const bool twoBytes = (status & 0xE0) != 0xC0;  // program change and channel pressure have one
        if (const char* why = dataByte(&data1)) return why;
        if (const char* why = twoBytes ? dataByte(&data2) : nullptr) return why;
        track->m_events.push_back({pulse, status, data1, data2});
      }
    }
    return "a track without its end-of-track event";
  }

 private:
  unsigned char byte(size_t at) const { return static_cast<unsigned char>(m_bytes[at]); }

  // A byte below 0x80 inside the track; else why not.
  const char* dataByte(unsigned char* value) {
    if (m_nAt >= m_nEnd) return "a message cut short";
    if (byte(m_nAt) >= 0x80) return "a data byte of 0x80 or above";
    *value = byte(m_nAt++);
    return nullptr;
  }

  // A variable-length quantity of at most four bytes inside the track.
  bool varLen(uint32_t* value) {
    *value = 0;
    for (int i = 0; i < 4 && m_nAt < m_nEnd; ++i) {
      const unsigned char b = byte(m_nAt++);
      *value = (*value << 7) | (b & 0x7F);
      if (!(b & 0x80)) return true;
    }
    return false;
  }

  const std::string& m_bytes;
  size_t m_nAt;
  const size_t m_nEnd;
};

// Pulses to seconds over the song's tempo changes, which may come from any track.
class CTempoMap {
 public:
  CTempoMap(std::vector<tagTempoChange> changes, int ppqn) : m_nPpqn(ppqn) {
    // In time order; of several at one pulse the last (by track, then within it) holds.
    std::stable_sort(changes.begin(), changes.end(), [](const tagTempoChange& a, const tagTempoChange& b) {
      return a.m_nPulse < b.m_nPulse;
    });
    m_points.push_back({0, 0, kDefaultMicrosPerQuarter});
    for (const tagTempoChange& c : changes) {
      if (c.m_nPulse == m_points.back().m_nPulse)
        m_points.back().m_nMicrosPerQuarter = c.m_nMicrosPerQuarter;
      else
        m_points.push_back({c.m_nPulse, secondsAt(c.m_nPulse), c.m_nMicrosPerQuarter});
    }
  }

  double secondsAt(int64_t pulse) const {
    auto after = std::upper_bound(m_points.begin(), m_points.end(), pulse,
                                  [](int64_t p, const tagPoint& t) { return p < t.m_nPulse; });
    const tagPoint& at = *(after - 1);
    return at.m_dSeconds + double(pulse - at.m_nPulse) * at.m_nMicrosPerQuarter / (1e6 * m_nPpqn);
  }

  std::vector<tagTempoPoint> points() const {
    std::vector<tagTempoPoint> out;
    for (const tagPoint& t : m_points)
      out.push_back({t.m_dSeconds, double(t.m_nPulse) / m_nPpqn, 60e6 / t.m_nMicrosPerQuarter});
    return out;
  }

 private:
  struct tagPoint {
    int64_t m_nPulse;
    double m_dSeconds;
    unsigned m_nMicrosPerQuarter;
  };
  std::vector<tagPoint> m_points;
  const int m_nPpqn;
};

}  // namespace

bool CMidiSong::load(const char* path, std::string* error) {
  std::string bytes;
  return readWhole(path, &bytes, error) && read(bytes, path, error);
}

bool CMidiSong::read(const std::string& bytes, const char* path, std::string* error) {
  const std::string notMidi = std::string(path) + " is not a standard MIDI file";
  auto refuse = [&](const char* why) {
    *error = notMidi + " (" + why + ")";
    return false;
  };
  if (bytes.size() < 14 || bytes.compare(0, 4, "MThd") != 0) {
    *error = notMidi;
    return false;
  }
  const unsigned headerLength = bigEndian(bytes, 4, 4);
  if (headerLength < 6 || headerLength > bytes.size() - 8) return refuse("its header is cut short");
  const unsigned format = bigEndian(bytes, 8, 2);
  const unsigned trackCount = bigEndian(bytes, 10, 2);
  const unsigned division = bigEndian(bytes, 12, 2);
  if (format > 2) return refuse("an unknown format");
  if (trackCount == 0) return refuse("it has no tracks");
  if (division == 0 || (division & 0x8000)) return refuse("its time is not in beats");
  const int ppqn = int(division);

  // Every chunk lies inside the file; chunks of other kinds, and tracks past the header's count, are
  // passed over.
  std::vector<tagTrack> tracks;
  for (size_t at = 8 + size_t(headerLength); at < bytes.size();) {
    if (bytes.size() - at < 8) return refuse("a chunk is cut short");
    const size_t length = bigEndian(bytes, at + 4, 4);
    if (length > bytes.size() - at - 8) return refuse("a chunk is cut short");
    if (bytes.compare(at, 4, "MTrk") == 0 && tracks.size() < trackCount) {
      tracks.emplace_back();
      const char* why = CTrackReader(bytes, at + 8, at + 8 + length).read(&tracks.back());
      if (why == kEscaped) {
        *error = std::string(path) + " holds escaped system-exclusive data (0xF7 events), which is not read";
        return false;
      }
      if (why) return refuse(why);
    }
    at += 8 + length;
  }
  if (tracks.size() < trackCount) return refuse("fewer tracks than its header counts");

  std::vector<tagTempoChange> changes;
  std::vector<tagTrackEvent> merged;
  int64_t endPulse = 0;
  for (const tagTrack& t : tracks) {
    changes.insert(changes.end(), t.m_tempo.begin(), t.m_tempo.end());
    merged.insert(merged.end(), t.m_events.begin(), t.m_events.end());
    endPulse = std::max(endPulse, t.m_nEndPulse);
  }
  // Over all tracks in time order; events at one pulse keep the order of their tracks and, within a
  // track, of the file.
  std::stable_sort(merged.begin(), merged.end(),
                   [](const tagTrackEvent& a, const tagTrackEvent& b) { return a.m_nPulse < b.m_nPulse; });
  const CTempoMap tempo(std::move(changes), ppqn);
  m_events.clear();
  m_events.reserve(merged.size());
  for (const tagTrackEvent& e : merged)
    m_events.push_back({tempo.secondsAt(e.m_nPulse), e.m_nStatus, e.m_nData1, e.m_nData2});
  m_tempo = tempo.points();
  m_dLength = tempo.secondsAt(endPulse);
  return true;
}

void CMidiSong::beatAndTempoAt(double seconds, double* beat, double* bpm) const {
  const tagTempoPoint* at = &m_tempo.front();
  for (const tagTempoPoint& t : m_tempo)
    if (t.m_dSeconds <= seconds) at = &t;
  *bpm = at->m_dBpm;
  *beat = at->m_dBeat + (seconds - at->m_dSeconds) * at->m_dBpm / 60.0;
}
