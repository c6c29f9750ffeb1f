// CMidiSong: reading through libsmf, whose own complaints (GLib log messages) are caught and folded into
// the one-line reason the host reports.
#include "host/CMidiSong.h"

#include <errno.h>
#include <smf.h>

#include <cstdio>
#include <cstring>

#include "platform/foundation/readfile.h"

namespace {

// A song is a few kilobytes; anything near this is not one, and libsmf takes the length as an int.
constexpr long kMaxSongBytes = 64L << 20;

void keepFirstMessage(const gchar*, GLogLevelFlags, const gchar* message, gpointer userData) {
  auto* first = static_cast<std::string*>(userData);
  if (first->empty() && message) *first = message;
}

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

// A variable-length quantity of at most four bytes, inside [at, end).
bool skipVarLen(const std::string& bytes, size_t* at, size_t end, size_t* value) {
  *value = 0;
  for (int i = 0; i < 4 && *at < end; ++i) {
    const unsigned char b = static_cast<unsigned char>(bytes[(*at)++]);
    *value = (*value << 7) | (b & 0x7F);
    if (!(b & 0x80)) return true;
  }
  return false;
}

// Every event of a track lies inside its chunk, the track ends with its end-of-track event, holds no
// escaped (0xF7) data and takes up no running status after system-exclusive data: libsmf asserts, and
// so aborts the program, on each of these.
bool isWholeTrack(const std::string& bytes, size_t at, size_t end, bool* escaped) {
  unsigned char running = 0;
  size_t n;
  while (at < end) {
    if (!skipVarLen(bytes, &at, end, &n) || at >= end) return false;
    unsigned char status = static_cast<unsigned char>(bytes[at]);
    if (status & 0x80)
      ++at;
    else if (running)
      status = running;
    else
      return false;
    if (status == 0xFF) {
      if (at >= end) return false;
      const unsigned char type = static_cast<unsigned char>(bytes[at++]);
      if (!skipVarLen(bytes, &at, end, &n) || n > end - at) return false;
      at += n;
      if (type == 0x2F) return true;
    } else if (status == 0xF7) {
      *escaped = true;
      return false;
    } else if (status == 0xF0) {
      if (!skipVarLen(bytes, &at, end, &n) || n > end - at) return false;
      at += n;
      running = 0;  // a system-exclusive event ends running status (libsmf asserts on data after one)
    } else if (status >= 0xF1) {
      return false;  // system common and real-time messages have no place in a file
    } else {
      running = status;
      const size_t data = (status & 0xE0) == 0xC0 ? 1 : 2;  // program change and channel pressure: one
      if (data > end - at) return false;
      at += data;
    }
  }
  return false;
}

// The layout checked before libsmf sees the bytes: a whole header, then chunks whose lengths lie inside
// the file, with at least as many whole track chunks as the header counts.
bool isWholeMidiFile(const std::string& bytes, bool* escaped) {
  if (bytes.size() < 14 || bytes.compare(0, 4, "MThd") != 0) return false;
  const unsigned headerLength = bigEndian(bytes, 4, 4);
  if (headerLength < 6 || headerLength > bytes.size() - 8) return false;
  const unsigned tracks = bigEndian(bytes, 10, 2);
  unsigned found = 0;
  for (size_t at = 8 + size_t(headerLength); at < bytes.size();) {
    if (bytes.size() - at < 8) return false;
    const size_t length = bigEndian(bytes, at + 4, 4);
    if (length > bytes.size() - at - 8) return false;
    if (bytes.compare(at, 4, "MTrk") == 0) {
      if (!isWholeTrack(bytes, at + 8, at + 8 + length, escaped)) return false;
      ++found;
    }
    at += 8 + length;
  }
  return tracks > 0 && found >= tracks;
}

}  // namespace

bool CMidiSong::load(const char* path, std::string* error) {
  std::string bytes;
  if (!readWhole(path, &bytes, error)) return false;
  const std::string notMidi = std::string(path) + " is not a standard MIDI file";
  bool escaped = false;
  if (!isWholeMidiFile(bytes, &escaped)) {
    *error = escaped
                 ? std::string(path) + " holds escaped system-exclusive data (0xF7 events), which is not read"
                 : notMidi;
    return false;
  }
  std::string complaint;
  GLogFunc previous = g_log_set_default_handler(keepFirstMessage, &complaint);
  smf_t* smf = smf_load_from_memory(bytes.data(), int(bytes.size()));
  g_log_set_default_handler(previous, nullptr);
  if (!smf) {
    *error = complaint.empty() ? notMidi : notMidi + " (" + complaint + ")";
    return false;
  }

  if (smf->ppqn <= 0) {
    smf_delete(smf);
    *error = notMidi + " (its time is not in beats)";
    return false;
  }
  m_events.clear();
  m_tempo.clear();
  for (smf_event_t* e; (e = smf_get_next_event(smf)) != nullptr;) {
    if (smf_event_is_metadata(e) || e->midi_buffer_length < 2) continue;
    const unsigned char* b = e->midi_buffer;
    if (b[0] < 0x80 || b[0] >= 0xF0) continue;
    const unsigned char data2 = e->midi_buffer_length > 2 ? b[2] : 0;
    m_events.push_back({e->time_seconds, b[0], b[1], data2});
  }
  for (int i = 0;; ++i) {
    const smf_tempo_t* t = smf_get_tempo_by_number(smf, i);
    if (!t) break;
    if (t->microseconds_per_quarter_note <= 0) continue;
    m_tempo.push_back(
        {t->time_seconds, double(t->time_pulses) / smf->ppqn, 60e6 / t->microseconds_per_quarter_note});
  }
  if (m_tempo.empty()) m_tempo.push_back({0, 0, 120});  // the standard's default tempo
  m_dLength = smf_get_length_seconds(smf);
  smf_delete(smf);
  return true;
}

void CMidiSong::beatAndTempoAt(double seconds, double* beat, double* bpm) const {
  const tagTempoPoint* at = &m_tempo.front();
  for (const tagTempoPoint& t : m_tempo)
    if (t.m_dSeconds <= seconds) at = &t;
  *bpm = at->m_dBpm;
  *beat = at->m_dBeat + (seconds - at->m_dSeconds) * at->m_dBpm / 60.0;
}
