// The host's MIDI file reader on real files: damaged files whose meaning is in doubt are refused with a
// one-line reason (and the host, given one, says so in one line and exits non-zero); whole files, and
// the damage that the common players read, give their channel events in time order over all tracks, in
// seconds under a tempo map that any track may change.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "host/CMidiSong.h"
#include "tests/host/support/host_run.h"
#include "tests/host/support/midi_bytes.h"
#include "tests/support/test_env.h"

using namespace hosttest;

// The heap this program holds, and the most it held since the count was reset: for the bound of a song's
// memory, which a count of bytes shows exactly where a process's resident size would not.
namespace {
std::atomic<size_t> g_nHeldBytes{0};
std::atomic<size_t> g_nPeakBytes{0};
}  // namespace

// Not inlined, so the compiler does not take the free of a new for a mismatch.
[[gnu::noinline]] void* operator new(size_t size) {
  void* p = malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  const size_t held = g_nHeldBytes += malloc_usable_size(p);
  for (size_t peak = g_nPeakBytes; held > peak && !g_nPeakBytes.compare_exchange_weak(peak, held);) {
  }
  return p;
}

[[gnu::noinline]] void operator delete(void* p) noexcept {
  if (!p) return;
  g_nHeldBytes -= malloc_usable_size(p);
  free(p);
}

void operator delete(void* p, size_t) noexcept {
  operator delete(p);
}

namespace {

const std::string kNote = raw("\x00\x90\x45\x64");

// A format-0 file of one track holding these events, 480 pulses per quarter.
std::string oneTrack(const std::string& events) {
  return midiHeader(0, 1, 480) + midiChunk("MTrk", events);
}

struct RefusedCase {
  const char* name;
  std::string file;
  const char* reason;  // a part of the one line
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << c.name;
}

class MidiSong_Refuses : public testing::TestWithParam<RefusedCase> {};

TEST_P(MidiSong_Refuses, WithOneLineAndTheHostExitsWithIt) {
  const RefusedCase& c = GetParam();
  const std::string path = vxtest::makeTempDir("song") + "/song.mid";
  vxtest::writeFile(path, c.file);
  CMidiSong song;
  std::string error;
  ASSERT_FALSE(song.load(path.c_str(), &error));
  EXPECT_EQ(error.rfind(path, 0), 0u) << error;
  EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;

  tagRun run = runHost({"render", path, "-o", path + ".wav"});
  EXPECT_EQ(run.m_nExit, 1) << run.m_szErr;
  EXPECT_EQ(run.m_szErr, "vexano-host: " + error + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Damaged, MidiSong_Refuses,
    testing::Values(
        RefusedCase{"DataByteAbove7F", oneTrack(raw("\x00\x90\x45\x98") + kEndOfTrack),
                    "a data byte of 0x80 or above"},
        RefusedCase{"MetaTypeAbove7F", oneTrack(raw("\x00\xFF\x81\x00") + kEndOfTrack),
                    "a data byte of 0x80 or above"},
        RefusedCase{"SystemCommonDataAbove7F", oneTrack(raw("\x00\xF2\x01\x90\x45\x64") + kEndOfTrack),
                    "a data byte of 0x80 or above"},
        RefusedCase{"MessageCutByTheTrackEnd", oneTrack(raw("\x00\x90\x45")), "cut short"},
        RefusedCase{"DeltaTimeAtTheTrackEnd", oneTrack(kNote + raw("\x00")), "a track ends inside an event"},
        RefusedCase{"SysexPastItsTrack", oneTrack(raw("\x00\xF0\x40\x01\xF7") + kEndOfTrack),
                    "system-exclusive data runs past its track"},
        RefusedCase{"EscapePastItsTrack", oneTrack(raw("\x00\xF7\x40\x01") + kEndOfTrack),
                    "system-exclusive data runs past its track"},
        RefusedCase{"MetaPastItsTrack", oneTrack(raw("\x00\xFF\x01\x7F") + kEndOfTrack),
                    "a meta event runs past"},
        RefusedCase{"RunningStatusAtTheStart", oneTrack(raw("\x00\x45\x64") + kEndOfTrack),
                    "data without a status byte"},
        RefusedCase{"RunningStatusAfterSysex",
                    oneTrack(kNote + raw("\x00\xF0\x01\xF7\x00\x45\x00") + kEndOfTrack),
                    "data without a status byte"},
        RefusedCase{"RunningStatusAfterAnEscape",
                    oneTrack(kNote + raw("\x00\xF7\x01\xF8\x00\x45\x00") + kEndOfTrack),
                    "data without a status byte"},
        RefusedCase{"RunningStatusAfterSystemCommon",
                    oneTrack(kNote + raw("\x00\xF6\x00\x45\x00") + kEndOfTrack),
                    "data without a status byte"},
        RefusedCase{"DeltaOfFiveBytes", oneTrack(raw("\x81\x81\x81\x81\x01\x90\x45\x64") + kEndOfTrack),
                    "a delta time cut short or longer than four bytes"},
        RefusedCase{"TempoOfZero", oneTrack(raw("\x00\xFF\x51\x03\x00\x00\x00") + kEndOfTrack),
                    "a tempo of zero"},
        RefusedCase{"TempoOfZeroInFourBytes", oneTrack(raw("\x00\xFF\x51\x04\x00\x00\x00\x01") + kEndOfTrack),
                    "a tempo of zero"},
        RefusedCase{"SmpteOf23Frames", midiHeader(0, 1, 0xE928) + midiChunk("MTrk", kEndOfTrack),
                    "its SMPTE time has an unknown frame rate"},
        RefusedCase{"SmpteWithoutTicks", midiHeader(0, 1, 0xE700) + midiChunk("MTrk", kEndOfTrack),
                    "its SMPTE time has no ticks per frame"},
        RefusedCase{"NoPulsesPerQuarter", midiHeader(0, 1, 0) + midiChunk("MTrk", kEndOfTrack),
                    "its time is not in beats"},
        RefusedCase{"FormatThree", midiHeader(3, 1, 480) + midiChunk("MTrk", kEndOfTrack),
                    "an unknown format"},
        RefusedCase{"NoTracks", midiHeader(0, 0, 480), "it has no tracks"},
        RefusedCase{"FewerTracksThanCounted", midiHeader(1, 2, 480) + midiChunk("MTrk", kEndOfTrack),
                    "fewer tracks than its header counts"},
        RefusedCase{"StrayBytesWhereATrackIsCounted",
                    midiHeader(1, 2, 480) + midiChunk("MTrk", kEndOfTrack) + "MTr",
                    "fewer tracks than its header counts"},
        RefusedCase{"ChunkPastTheFile",
                    (midiHeader(0, 1, 480) + midiChunk("MTrk", kEndOfTrack)).substr(0, 24),
                    "a chunk is cut short"},
        RefusedCase{"EightBytesAfterTheLastChunk",
                    midiHeader(0, 1, 480) + midiChunk("MTrk", kEndOfTrack) + raw("\r\nMTrk\x00\x00"),
                    "a chunk is cut short"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// Every channel event of a song in the order it plays, its time in seconds.
struct tagPlayed {
  double m_dSeconds;
  int m_nStatus, m_nData1, m_nData2;
  bool operator==(const tagPlayed&) const = default;
};

void PrintTo(const tagPlayed& e, std::ostream* os) {
  *os << "{" << e.m_dSeconds << " s, " << std::hex << e.m_nStatus << " " << e.m_nData1 << " " << e.m_nData2
      << std::dec << "}";
}

std::vector<tagPlayed> played(const CMidiSong& song) {
  std::vector<tagPlayed> out;
  CSongEvents events(song);
  for (tagSongEvent e; events.next(&e);) out.push_back({e.m_dSeconds, e.m_nStatus, e.m_nData1, e.m_nData2});
  return out;
}

// A note on at 0 and its note off a quarter later (0.5 s at the default tempo), 480 pulses per quarter.
const std::string kQuarterNote = raw("\x00\x90\x45\x64\x83\x60\x80\x45\x00");
const std::vector<tagPlayed> kQuarterNotePlayed = {{0, 0x90, 0x45, 0x64}, {0.5, 0x80, 0x45, 0}};

struct ReadCase {
  const char* name;
  std::string file;
  std::vector<tagPlayed> events;
  double length;
  double bpm;  // the tempo at the song's end
};

void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.name;
}

class MidiSong_ReadsAsPlayersDo : public testing::TestWithParam<ReadCase> {};

TEST_P(MidiSong_ReadsAsPlayersDo, WithItsEventsAndTimes) {
  const ReadCase& c = GetParam();
  CMidiSong song;
  std::string error;
  ASSERT_TRUE(song.read(c.file, "song.mid", &error)) << error;
  EXPECT_EQ(played(song), c.events);
  EXPECT_DOUBLE_EQ(song.lengthSeconds(), c.length);
  double beat = 0, bpm = 0;
  song.beatAndTempoAt(c.length, &beat, &bpm);
  EXPECT_DOUBLE_EQ(bpm, c.bpm);
}

INSTANTIATE_TEST_SUITE_P(
    Constructs, MidiSong_ReadsAsPlayersDo,
    testing::Values(
        // System exclusive in packets: the first without its 0xF7, continued by 0xF7 packets; then an
        // escaped real-time message. Each is skipped over its length.
        ReadCase{"SysexInPacketsAndEscapes",
                 oneTrack(raw("\x00\xF0\x03\x43\x12\x00\x83\x60\xF7\x02\x43\x12\x00\xF7\x02\x00\xF7") +
                          raw("\x00\xF7\x01\xF8\x00\x90\x45\x64\x83\x60\x80\x45\x00") + kEndOfTrack),
                 {{0.5, 0x90, 0x45, 0x64}, {1.0, 0x80, 0x45, 0}},
                 1.0,
                 120},
        // System common messages with their data bytes and real-time ones without; running status goes
        // on past a real-time message.
        ReadCase{"SystemMessages",
                 oneTrack(raw("\x00\xF1\x10\x00\xF2\x01\x02\x00\xF3\x05\x00\xF4\x00\xF5\x00\xF6") +
                          raw("\x00\x90\x45\x64\x00\xF8\x00\xFE\x83\x60\x45\x00") + kEndOfTrack),
                 {{0, 0x90, 0x45, 0x64}, {0.5, 0x90, 0x45, 0}},
                 0.5,
                 120},
        // 25 frames of 40 ticks: 1000 ticks a second whatever the tempo, which counts the beats only.
        ReadCase{"Smpte25Frames",
                 midiHeader(0, 1, 0xE728) +
                     midiChunk("MTrk", raw("\x00\xFF\x51\x03\x03\xD0\x90") + kQuarterNote + kEndOfTrack),
                 {{0, 0x90, 0x45, 0x64}, {0.48, 0x80, 0x45, 0}},
                 0.48,
                 240},
        // 30 drop-frame runs at 29.97 frames a second: 100 ticks a frame, 3000 ticks are 1.001 s.
        ReadCase{"Smpte30DropFrame",
                 midiHeader(0, 1, 0xE364) + midiChunk("MTrk", raw("\x00\x90\x45\x64\x97\x38\x80\x45\x00")),
                 {{0, 0x90, 0x45, 0x64}, {3000 * 1001 / 3e6, 0x80, 0x45, 0}},
                 3000 * 1001 / 3e6,
                 120},
        ReadCase{"TwoStrayBytesAfterTheLastChunk", oneTrack(kQuarterNote + kEndOfTrack) + "\r\n",
                 kQuarterNotePlayed, 0.5, 120},
        ReadCase{"SevenStrayBytesAfterTheLastChunk", oneTrack(kQuarterNote + kEndOfTrack) + "MTrk\0\0\0",
                 kQuarterNotePlayed, 0.5, 120},
        // What follows the end of a track is not played and does not lengthen the song.
        ReadCase{"EventsAfterTheEndOfTrack",
                 oneTrack(kQuarterNote + kEndOfTrack + raw("\x83\x60\x90\x46\x64")), kQuarterNotePlayed, 0.5,
                 120},
        ReadCase{"BytesAfterTheEndOfTrack", oneTrack(kQuarterNote + kEndOfTrack + raw("\x90\x80\xFF")),
                 kQuarterNotePlayed, 0.5, 120},
        ReadCase{"SecondEndOfTrack", oneTrack(kQuarterNote + kEndOfTrack + raw("\x83\x60\xFF\x2F\x00")),
                 kQuarterNotePlayed, 0.5, 120},
        // A track without its end ends at its last event; an empty track chunk holds nothing.
        ReadCase{"TrackWithoutItsEnd", oneTrack(kQuarterNote), kQuarterNotePlayed, 0.5, 120},
        ReadCase{
            "EmptyTrackChunk",
            midiHeader(1, 2, 480) + midiChunk("MTrk", "") + midiChunk("MTrk", kQuarterNote + kEndOfTrack),
            kQuarterNotePlayed, 0.5, 120},
        // A tempo event longer than three bytes is read from its first three (240 bpm); a shorter one is
        // passed over.
        ReadCase{"TempoOfFourBytes",
                 oneTrack(raw("\x00\xFF\x51\x04\x03\xD0\x90\x00") + kQuarterNote + kEndOfTrack),
                 {{0, 0x90, 0x45, 0x64}, {0.25, 0x80, 0x45, 0}},
                 0.25,
                 240},
        ReadCase{"TempoOfTwoBytes", oneTrack(raw("\x00\xFF\x51\x02\x03\xD0") + kQuarterNote + kEndOfTrack),
                 kQuarterNotePlayed, 0.5, 120},
        // Five tracks whose events interleave and tie: ties keep the order of the tracks.
        ReadCase{"InterleavedTracks",
                 midiHeader(1, 5, 480) + midiChunk("MTrk", raw("\x00\x90\x01\x01\x83\x60\x90\x02\x01")) +
                     midiChunk("MTrk", raw("\x81\x70\x91\x03\x01\x81\x70\x91\x04\x01")) +
                     midiChunk("MTrk", raw("\x83\x60\x92\x05\x01")) + midiChunk("MTrk", "") +
                     midiChunk("MTrk", raw("\x00\x94\x06\x01\x87\x40\x94\x07\x01")),
                 {{0, 0x90, 1, 1},
                  {0, 0x94, 6, 1},
                  {0.25, 0x91, 3, 1},
                  {0.5, 0x90, 2, 1},
                  {0.5, 0x91, 4, 1},
                  {0.5, 0x92, 5, 1},
                  {1.0, 0x94, 7, 1}},
                 1.0,
                 120}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

CMidiSong loaded(const std::string& file) {
  const std::string path = vxtest::makeTempDir("song") + "/song.mid";
  vxtest::writeFile(path, file);
  CMidiSong song;
  std::string error;
  EXPECT_TRUE(song.load(path.c_str(), &error)) << error;
  return song;
}

// A tempo track that halves the quarter's length at beat 2 (1 s at 120 bpm), and a notes track whose
// events fall before, at and after the change: 480 pulses per quarter.
TEST(MidiSong_Reads, SecondsFollowATempoChangeInAnotherTrack) {
  const std::string tempo = raw("\x00\xFF\x51\x03\x07\xA1\x20\x87\x40\xFF\x51\x03\x03\xD0\x90") + kEndOfTrack;
  const std::string notes =
      raw("\x00\x90\x3C\x64\x87\x40\x80\x3C\x00\x83\x60\x90\x40\x70\x83\x60\x80\x40\x00") +
      raw("\x83\x60\xFF\x2F\x00");
  const CMidiSong song = loaded(midiHeader(1, 2, 480) + midiChunk("MTrk", tempo) + midiChunk("MTrk", notes));
  struct Expected {
    double seconds;
    unsigned char status, data1, data2;
  };
  const Expected expected[] = {
      {0.0, 0x90, 0x3C, 0x64}, {1.0, 0x80, 0x3C, 0}, {1.25, 0x90, 0x40, 0x70}, {1.5, 0x80, 0x40, 0}};
  const std::vector<tagPlayed> events = played(song);
  ASSERT_EQ(events.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(events[i].m_dSeconds, expected[i].seconds);
    EXPECT_EQ(events[i].m_nStatus, expected[i].status);
    EXPECT_EQ(events[i].m_nData1, expected[i].data1);
    EXPECT_EQ(events[i].m_nData2, expected[i].data2);
  }
  EXPECT_DOUBLE_EQ(song.lengthSeconds(), 1.75);
  // {seconds, beat, bpm}
  const double tempoAt[][3] = {{0.5, 1.0, 120}, {1.0, 2.0, 240}, {1.25, 3.0, 240}, {2.0, 6.0, 240}};
  for (const auto& t : tempoAt) {
    double beat = 0, bpm = 0;
    song.beatAndTempoAt(t[0], &beat, &bpm);
    EXPECT_DOUBLE_EQ(beat, t[1]) << t[0];
    EXPECT_DOUBLE_EQ(bpm, t[2]) << t[0];
  }
}

// Running status carried over a meta event, one-byte messages, system-exclusive data, a chunk of another
// kind, a track past the header's count, and ties between tracks kept in track order.
TEST(MidiSong_Reads, EveryKindOfEventInTheOrderOfTracksAtOnePulse) {
  const std::string first =
      raw("\x00\xC0\x05\x00\xB0\x07\x64\x00\xFF\x01\x01x\x00\x0A\x40\x00\xF0\x02\x7E\xF7") +
      raw("\x83\x60\x80\x3C\x00") + kEndOfTrack;
  const std::string second = raw("\x83\x60\x90\x3C\x50\x00\xD0\x30") + kEndOfTrack;
  const std::string extra = raw("\x00\x90\x30\x30") + kEndOfTrack;
  const CMidiSong song = loaded(midiHeader(1, 2, 480) + midiChunk("MTrk", first) + midiChunk("XFIH", "abc") +
                                midiChunk("MTrk", second) + midiChunk("MTrk", extra));
  std::vector<std::vector<int>> got;
  for (const tagPlayed& e : played(song))
    got.push_back({int(e.m_dSeconds * 1000), e.m_nStatus, e.m_nData1, e.m_nData2});
  const std::vector<std::vector<int>> expected = {{0, 0xC0, 5, 0},     {0, 0xB0, 7, 100},
                                                  {0, 0xB0, 10, 64},   {500, 0x80, 60, 0},
                                                  {500, 0x90, 60, 80}, {500, 0xD0, 48, 0}};
  EXPECT_EQ(got, expected);
  EXPECT_DOUBLE_EQ(song.lengthSeconds(), 0.5);
  double beat = 0, bpm = 0;
  song.beatAndTempoAt(0.25, &beat, &bpm);  // no tempo event: the standard's 120 bpm
  EXPECT_DOUBLE_EQ(bpm, 120);
  EXPECT_DOUBLE_EQ(beat, 0.5);
}

// A song of a million notes, read and played through, holds little more than its file: its events are
// read from the file's bytes as they play, not kept.
TEST(MidiSong_Memory, OfAMillionNotesIsAboutItsFile) {
  constexpr int kNotes = 1 << 20;
  std::string events = raw("\x00\x90\x40\x40");
  events.reserve(3 * kNotes + 8);
  for (int i = 1; i < kNotes; ++i) events += i % 2 ? raw("\x01\x40\x00") : raw("\x01\x40\x40");
  const std::string path = vxtest::makeTempDir("song") + "/song.mid";
  vxtest::writeFile(path, oneTrack(events + kEndOfTrack));
  const size_t fileBytes = events.size() + 26;
  events = std::string();

  const size_t before = g_nHeldBytes;
  g_nPeakBytes = before;
  size_t count = 0;
  {
    CMidiSong song;
    std::string error;
    ASSERT_TRUE(song.load(path.c_str(), &error)) << error;
    CSongEvents played(song);
    for (tagSongEvent e; played.next(&e);) ++count;
  }
  EXPECT_EQ(count, size_t(kNotes));
  EXPECT_LE(g_nPeakBytes - before, fileBytes + (64 << 10));
}

}  // namespace
