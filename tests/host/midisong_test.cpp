// The host's MIDI file reader on real files: damaged files are refused with a one-line reason (and the
// host, given one, says so in one line and exits non-zero), and whole files give their channel events in
// time order over all tracks, in seconds under a tempo map that any track may change.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/CMidiSong.h"
#include "tests/host/support/host_run.h"
#include "tests/host/support/midi_bytes.h"
#include "tests/support/test_env.h"

using namespace hosttest;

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
        RefusedCase{"EventsAfterEndOfTrack", oneTrack(kEndOfTrack + kNote),
                    "events after the end of a track"},
        RefusedCase{"TrackWithoutItsEnd", oneTrack(kNote), "without its end-of-track event"},
        RefusedCase{"MessageCutByTheTrackEnd", oneTrack(raw("\x00\x90\x45")), "cut short"},
        RefusedCase{"SysexPastItsTrack", oneTrack(raw("\x00\xF0\x40\x01\xF7") + kEndOfTrack),
                    "system-exclusive data runs past its track"},
        RefusedCase{"MetaPastItsTrack", oneTrack(raw("\x00\xFF\x01\x7F") + kEndOfTrack),
                    "a meta event runs past"},
        RefusedCase{"RunningStatusAfterSysex",
                    oneTrack(kNote + raw("\x00\xF0\x01\xF7\x00\x45\x00") + kEndOfTrack),
                    "data without a status byte"},
        RefusedCase{"DeltaOfFiveBytes", oneTrack(raw("\x81\x81\x81\x81\x01\x90\x45\x64") + kEndOfTrack),
                    "a delta time cut short or longer than four bytes"},
        RefusedCase{"SystemMessage", oneTrack(raw("\x00\xF8") + kEndOfTrack), "a system message"},
        RefusedCase{"EscapedSysex", oneTrack(raw("\x00\xF7\x01\x00") + kEndOfTrack),
                    "holds escaped system-exclusive data"},
        RefusedCase{"TempoOfTwoBytes", oneTrack(raw("\x00\xFF\x51\x02\x07\xA1") + kEndOfTrack),
                    "not three bytes"},
        RefusedCase{"TempoOfZero", oneTrack(raw("\x00\xFF\x51\x03\x00\x00\x00") + kEndOfTrack),
                    "a tempo of zero"},
        RefusedCase{"SmpteTime", midiHeader(0, 1, 0xE728) + midiChunk("MTrk", kEndOfTrack),
                    "its time is not in beats"},
        RefusedCase{"NoPulsesPerQuarter", midiHeader(0, 1, 0) + midiChunk("MTrk", kEndOfTrack),
                    "its time is not in beats"},
        RefusedCase{"FormatThree", midiHeader(3, 1, 480) + midiChunk("MTrk", kEndOfTrack),
                    "an unknown format"},
        RefusedCase{"NoTracks", midiHeader(0, 0, 480), "it has no tracks"},
        RefusedCase{"FewerTracksThanCounted", midiHeader(1, 2, 480) + midiChunk("MTrk", kEndOfTrack),
                    "fewer tracks than its header counts"},
        RefusedCase{"ChunkPastTheFile",
                    (midiHeader(0, 1, 480) + midiChunk("MTrk", kEndOfTrack)).substr(0, 24),
                    "a chunk is cut short"},
        RefusedCase{"BytesAfterTheLastChunk", midiHeader(0, 1, 480) + midiChunk("MTrk", kEndOfTrack) + "MTr",
                    "a chunk is cut short"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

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
  ASSERT_EQ(song.events().size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(song.events()[i].m_dSeconds, expected[i].seconds);
    EXPECT_EQ(song.events()[i].m_nStatus, expected[i].status);
    EXPECT_EQ(song.events()[i].m_nData1, expected[i].data1);
    EXPECT_EQ(song.events()[i].m_nData2, expected[i].data2);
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
  for (const tagSongEvent& e : song.events())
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

}  // namespace
