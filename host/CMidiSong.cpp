// CMidiSong: a reader of its own. Every event is tokenised inside its track chunk and every refusal
// comes back as a one-line reason, so no file, however damaged, can stop the host. Damage that the common
// players read without doubt (stray bytes after the last chunk, a track without its end-of-track event
// or with bytes after it, a tempo event of another length, system messages in a track) is read as they
// read it; damage whose meaning is in doubt is refused.
#include "host/CMidiSong.h"

#include <errno.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/foundation/readfile.h"

namespace {

// A song is a few kilobytes; anything near this is not one.
constexpr long kMaxSongBytes = 64L << 20;
constexpr unsigned kDefaultMicrosPerQuarter = 500000;  // the standard's default tempo, 120 bpm
// A chunk's type and length.
constexpr size_t kChunkHeaderBytes = 8;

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

// What a track holds that the song keeps, one at a time.
enum class TrackItem { kChannel, kTempo, kEnd };

struct tagTrackItem {
  TrackItem m_kind;
  unsigned char m_nStatus, m_nData1, m_nData2;
  unsigned m_nMicrosPerQuarter;
};

// Data bytes of the system common messages, 0xF1 to 0xF6 (0xF4 and 0xF5 are undefined and carry none).
constexpr unsigned char kSystemCommonData[] = {1, 2, 1, 0, 0, 0};

// Reads the events of one track chunk up to its next channel event, tempo change or end: nullptr, else
// why the track cannot be read.
class CTrackReader {
 public:
  CTrackReader(const std::string& bytes, tagTrackCursor* cursor) : m_bytes(bytes), m_c(*cursor) {}

  const char* next(tagTrackItem* item) {
    // A track without its end-of-track event ends where its chunk ends.
    while (m_c.m_nAt < m_c.m_nEnd) {
      uint32_t delta;
      if (!varLen(&delta)) return "a delta time cut short or longer than four bytes";
      if (m_c.m_nAt >= m_c.m_nEnd) return "a track ends inside an event";
      unsigned char status = byte(m_c.m_nAt);
      if (status & 0x80)
        ++m_c.m_nAt;
      else if (m_c.m_nRunning)
        status = m_c.m_nRunning;
      else
        return "data without a status byte";
      m_c.m_nPulse += delta;
      if (status == 0xFF) {
        unsigned char type;
        uint32_t length;
        if (const char* why = dataByte(&type)) return why;
        if (!varLen(&length) || length > m_c.m_nEnd - m_c.m_nAt) return "a meta event runs past its track";
        const size_t data = m_c.m_nAt;
        m_c.m_nAt += length;
        if (type == 0x2F) {
          // What follows the end of a track (events, a second end) is not played.
          m_c.m_nAt = m_c.m_nEnd;
          break;
        }
        // A tempo of another length than three bytes is read from its first three, or not at all.
        if (type == 0x51 && length >= 3) {
          const unsigned micros = bigEndian(m_bytes, data, 3);
          if (micros == 0) return "a tempo of zero";
          *item = {TrackItem::kTempo, 0, 0, 0, micros};
          return nullptr;
        }
      } else if (status == 0xF0 || status == 0xF7) {
        // System exclusive, whole or in packets, and escaped bytes: length-prefixed data that cancels
        // running status.
        uint32_t length;
        if (!varLen(&length) || length > m_c.m_nEnd - m_c.m_nAt)
          return "system-exclusive data runs past its track";
        m_c.m_nAt += length;
        m_c.m_nRunning = 0;
      } else if (status >= 0xF1 && status <= 0xF6) {
        // A system common message, with its data; it cancels running status, as on the wire. A
        // real-time message (0xF8 and up) has no data and leaves running status alone.
        unsigned char data;
        for (int i = 0; i < kSystemCommonData[status - 0xF1]; ++i)
          if (const char* why = dataByte(&data)) return why;
        m_c.m_nRunning = 0;
      } else if (status < 0xF0) {
        m_c.m_nRunning = status;
        unsigned char data1, data2 = 0;
        const bool twoBytes = (status & 0xE0) != 0xC0;  // program change and channel pressure have one
        if (const char* why = dataByte(&data1)) return why;
        if (const char* why = twoBytes ? dataByte(&data2) : nullptr) return why;
        *item = {TrackItem::kChannel, status, data1, data2, 0};
        return nullptr;
      }
    }
    item->m_kind = TrackItem::kEnd;
    return nullptr;
  }

 private:
  unsigned char byte(size_t at) const { return static_cast<unsigned char>(m_bytes[at]); }

  // A byte below 0x80 inside the track; else why not.
  const char* dataByte(unsigned char* value) {
    if (m_c.m_nAt >= m_c.m_nEnd) return "a message cut short";
    if (byte(m_c.m_nAt) >= 0x80) return "a data byte of 0x80 or above";
    *value = byte(m_c.m_nAt++);
    return nullptr;
  }

  // A variable-length quantity of at most four bytes inside the track.
  bool varLen(uint32_t* value) {
    *value = 0;
    for (int i = 0; i < 4 && m_c.m_nAt < m_c.m_nEnd; ++i) {
      const unsigned char b = byte(m_c.m_nAt++);
      *value = (*value << 7) | (b & 0x7F);
      if (!(b & 0x80)) return true;
    }
    return false;
  }

  const std::string& m_bytes;
  tagTrackCursor& m_c;
};

}  // namespace

bool CMidiSong::load(const char* path, std::string* error) {
  std::string bytes;
  return readWhole(path, &bytes, error) && read(std::move(bytes), path, error);
}

bool CMidiSong::read(std::string bytes, const char* path, std::string* error) {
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
  if (headerLength < 6 || headerLength > bytes.size() - kChunkHeaderBytes)
    return refuse("its header is cut short");
  const unsigned format = bigEndian(bytes, 8, 2);
  const unsigned trackCount = bigEndian(bytes, 10, 2);
  const unsigned division = bigEndian(bytes, 12, 2);
  if (format > 2) return refuse("an unknown format");
  if (trackCount == 0) return refuse("it has no tracks");
  int ppqn = 0;
  unsigned smpteSeconds = 0, smptePulses = 0;
  if (division & 0x8000) {
    // SMPTE frames (the negative frame rate in the high byte; 29 is 30 drop-frame, 29.97 frames a
    // second) and ticks of a frame: the time in seconds whatever the tempo.
    const int frames = -int(int8_t(division >> 8));
    const unsigned ticks = division & 0xFF;
    if (frames != 24 && frames != 25 && frames != 29 && frames != 30)
      return refuse("its SMPTE time has an unknown frame rate");
    if (ticks == 0) return refuse("its SMPTE time has no ticks per frame");
    smpteSeconds = frames == 29 ? 1001 : 1;
    smptePulses = (frames == 29 ? 30000 : unsigned(frames)) * ticks;
  } else if (division == 0) {
    return refuse("its time is not in beats");
  } else {
    ppqn = int(division);
  }

  // Every chunk lies inside the file; chunks of other kinds, and tracks past the header's count, are
  // passed over. Fewer bytes than a chunk header after the last chunk are stray (a transfer's line end,
  // padding) and passed over too.
  std::vector<tagTrackCursor> tracks;
  std::vector<size_t> tempoCounts;
  size_t tempoTotal = 0;
  int64_t endPulse = 0;
  for (size_t at = kChunkHeaderBytes + size_t(headerLength); bytes.size() - at >= kChunkHeaderBytes;) {
    const size_t length = bigEndian(bytes, at + 4, 4);
    if (length > bytes.size() - at - kChunkHeaderBytes) return refuse("a chunk is cut short");
    if (bytes.compare(at, 4, "MTrk") == 0 && tracks.size() < trackCount) {
      const tagTrackCursor start{at + kChunkHeaderBytes, at + kChunkHeaderBytes + length};
      tagTrackCursor cursor = start;
      CTrackReader reader(bytes, &cursor);
      size_t tempo = 0;
      for (tagTrackItem item{};;) {
        if (const char* why = reader.next(&item)) return refuse(why);
        if (item.m_kind == TrackItem::kEnd) break;
        if (item.m_kind == TrackItem::kTempo) ++tempo;
      }
      tracks.push_back(start);
      tempoCounts.push_back(tempo);
      tempoTotal += tempo;
      endPulse = std::max(endPulse, cursor.m_nPulse);
    }
    at += kChunkHeaderBytes + length;
  }
  if (tracks.size() < trackCount) return refuse("fewer tracks than its header counts");

  m_bytes = std::move(bytes);
  m_tracks = std::move(tracks);
  m_nPulsesPerQuarter = ppqn;
  m_dSmpteSeconds = smpteSeconds;
  m_dSmptePulses = smptePulses;
  readTempoMap(tempoCounts, tempoTotal);
  size_t point = 0;
  m_dLength = secondsAt(endPulse, &point);
  return true;
}

// The tempo changes of every track, counted while the tracks were checked, so that the map is allocated
// once at its size.
void CMidiSong::readTempoMap(const std::vector<size_t>& tempoCounts, size_t total) {
  m_tempo.clear();
  m_tempo.reserve(total + 1);
  m_tempo.push_back({0, 0, 0, kDefaultMicrosPerQuarter});
  for (size_t t = 0; t < m_tracks.size(); ++t) {
    if (!tempoCounts[t]) continue;
    tagTrackCursor cursor = m_tracks[t];
    CTrackReader reader(m_bytes, &cursor);
    for (tagTrackItem item{}; !reader.next(&item) && item.m_kind != TrackItem::kEnd;)
      if (item.m_kind == TrackItem::kTempo)
        m_tempo.push_back({cursor.m_nPulse, 0, 0, item.m_nMicrosPerQuarter});
  }
  // In time order; of several at one pulse the last (by track, then within it) holds. Tempo changes are
  // mostly in one track and then in order already.
  auto byPulse = [](const tagTempoPoint& a, const tagTempoPoint& b) { return a.m_nPulse < b.m_nPulse; };
  if (!std::is_sorted(m_tempo.begin(), m_tempo.end(), byPulse))
    std::stable_sort(m_tempo.begin() + 1, m_tempo.end(), byPulse);
  size_t last = 0;
  for (size_t i = 1; i < m_tempo.size(); ++i) {
    const tagTempoPoint& before = m_tempo[last];
    tagTempoPoint change = m_tempo[i];
    if (change.m_nPulse == before.m_nPulse) {
      m_tempo[last].m_nMicrosPerQuarter = change.m_nMicrosPerQuarter;
      continue;
    }
    if (m_nPulsesPerQuarter) {
      change.m_dSeconds = before.m_dSeconds + double(change.m_nPulse - before.m_nPulse) *
                                                  before.m_nMicrosPerQuarter / (1e6 * m_nPulsesPerQuarter);
      change.m_dBeat = double(change.m_nPulse) / m_nPulsesPerQuarter;
    } else {
      // In SMPTE time the tempo only counts the beats, for the instrument's tempo sync.
      change.m_dSeconds = double(change.m_nPulse) * m_dSmpteSeconds / m_dSmptePulses;
      change.m_dBeat =
          before.m_dBeat + (change.m_dSeconds - before.m_dSeconds) * 1e6 / before.m_nMicrosPerQuarter;
    }
    m_tempo[++last] = change;
  }
  m_tempo.resize(last + 1);
}

double CMidiSong::secondsAt(int64_t pulse, size_t* point) const {
  if (!m_nPulsesPerQuarter) return double(pulse) * m_dSmpteSeconds / m_dSmptePulses;
  if (m_tempo[*point].m_nPulse > pulse) *point = 0;
  while (*point + 1 < m_tempo.size() && m_tempo[*point + 1].m_nPulse <= pulse) ++*point;
  const tagTempoPoint& at = m_tempo[*point];
  return at.m_dSeconds + double(pulse - at.m_nPulse) * at.m_nMicrosPerQuarter / (1e6 * m_nPulsesPerQuarter);
}

void CMidiSong::beatAndTempoAt(double seconds, double* beat, double* bpm) const {
  // The last point at or before the moment (the first before the song starts).
  auto after = std::upper_bound(m_tempo.begin() + 1, m_tempo.end(), seconds,
                                [](double s, const tagTempoPoint& t) { return s < t.m_dSeconds; });
  const tagTempoPoint& at = *(after - 1);
  *bpm = 60e6 / at.m_nMicrosPerQuarter;
  *beat = at.m_dBeat + (seconds - at.m_dSeconds) * *bpm / 60.0;
}

CSongEvents::CSongEvents(const CMidiSong& song) : m_song(song) {
  m_tracks.reserve(song.m_tracks.size());
  for (const tagTrackCursor& start : song.m_tracks) {
    m_tracks.push_back({start, 0, 0, 0, 0});
    if (advance(&m_tracks.back())) m_heap.push_back(uint32_t(m_tracks.size() - 1));
  }
  // Ties between tracks go to the earlier track, so the heap orders by pulse, then track.
  std::make_heap(m_heap.begin(), m_heap.end(), [this](uint32_t a, uint32_t b) { return later(a, b); });
}

bool CSongEvents::later(uint32_t a, uint32_t b) const {
  const int64_t pa = m_tracks[a].m_nPulse, pb = m_tracks[b].m_nPulse;
  return pa != pb ? pa > pb : a > b;
}

bool CSongEvents::advance(tagTrack* track) {
  CTrackReader reader(m_song.m_bytes, &track->m_cursor);
  for (tagTrackItem item{};;) {
    // The song checked every track whole, so no reason comes back here.
    if (reader.next(&item) || item.m_kind == TrackItem::kEnd) return false;
    if (item.m_kind != TrackItem::kChannel) continue;
    track->m_nPulse = track->m_cursor.m_nPulse;
    track->m_nStatus = item.m_nStatus;
    track->m_nData1 = item.m_nData1;
    track->m_nData2 = item.m_nData2;
    return true;
  }
}

bool CSongEvents::next(tagSongEvent* event) {
  if (m_heap.empty()) return false;
  auto later = [this](uint32_t a, uint32_t b) { return this->later(a, b); };
  std::pop_heap(m_heap.begin(), m_heap.end(), later);
  tagTrack& track = m_tracks[m_heap.back()];
  *event = {m_song.secondsAt(track.m_nPulse, &m_nTempoPoint), track.m_nStatus, track.m_nData1,
            track.m_nData2};
  if (advance(&track))
    std::push_heap(m_heap.begin(), m_heap.end(), later);
  else
    m_heap.pop_back();
  return true;
}
