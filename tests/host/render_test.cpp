// Rendering through the built host and bundle: a note's pitch and length in the WAV file, the same
// result for any host block size, the file's tempo map reaching the instrument, the peak level the
// summary reports, and the same bytes from the same song.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "tests/host/support/host_run.h"
#include "tests/support/test_env.h"

using namespace hosttest;

namespace {

double keyHz(int key) {
  return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}

struct tagRendered {
  tagRun m_run;
  tagWave m_wave;
};

tagRendered renderSong(const std::string& song, std::vector<std::string> extra = {}) {
  std::string folder = vxtest::makeTempDir("render");
  vxtest::writeFile(folder + "/song.mid", song);
  std::vector<std::string> args = {"render", folder + "/song.mid", "-o", folder + "/out.wav"};
  args.insert(args.end(), extra.begin(), extra.end());
  tagRendered r;
  r.m_run = runHost(args);
  EXPECT_EQ(r.m_run.m_nExit, 0) << r.m_run.m_szErr;
  EXPECT_TRUE(readWave(folder + "/out.wav", &r.m_wave));
  return r;
}

// The first frame whose level reaches a hundredth of the peak.
size_t onsetOf(const std::vector<float>& x) {
  float peak = 0;
  for (float v : x) peak = std::max(peak, std::fabs(v));
  for (size_t k = 0; k < x.size(); ++k)
    if (std::fabs(x[k]) >= 0.01f * peak) return k;
  return x.size();
}

struct NoteCase {
  const char* name;
  int key;
  int rate;
  double on, off, tail;
};

// Printed by its name, so test names stay the same from build to build.
void PrintTo(const NoteCase& c, std::ostream* os) {
  *os << c.name;
}

class Render_OneNote : public testing::TestWithParam<NoteCase> {};

TEST_P(Render_OneNote, SoundsTheKeysPitchFromItsFrameForTheSongsLengthPlusTail) {
  const NoteCase& c = GetParam();
  tagRendered r = renderSong(oneNoteFile(c.key, c.on, c.off),
                             {"--rate", std::to_string(c.rate), "--tail", std::to_string(c.tail)});
  const tagWave& w = r.m_wave;
  ASSERT_EQ(w.m_nRate, c.rate);
  ASSERT_EQ(w.m_nChannels, 2);
  EXPECT_TRUE(w.m_bFloat);
  ASSERT_EQ(w.m_left.size(), size_t(std::lround((c.off + c.tail) * c.rate)));

  // Silence before the note; the note starts at its frame (the component takes events on a 16-frame grid).
  const size_t on = size_t(std::lround(c.on * c.rate));
  EXPECT_LT(rmsOf(w.m_left, 0, on > 16 ? on - 16 : 0), 1e-5);
  const double onset = double(onsetOf(w.m_left));
  EXPECT_GE(onset, double(on) - 16);
  EXPECT_LE(onset, double(on) + 0.005 * c.rate);

  const size_t held = size_t(c.rate * (c.on + 0.1));
  const size_t window = size_t(c.rate * 0.1);
  for (const std::vector<float>* channel : {&w.m_left, &w.m_right}) {
    const double hz = pitchOf(*channel, held, window, c.rate);
    // The initial sound's second oscillator is tuned a little sharp; a semitone is 5.9 %.
    EXPECT_NEAR(hz / keyHz(c.key), 1.0, 0.015) << hz << " Hz";
    EXPECT_TRUE(std::all_of(channel->begin(), channel->end(), [](float v) { return std::isfinite(v); }));
  }
  // Held it sounds, let go it dies away within the tail.
  const double heldRms = rmsOf(w.m_left, held, window);
  EXPECT_GT(heldRms, 0.01);
  EXPECT_LT(rmsOf(w.m_left, w.m_left.size() - window, window), heldRms * 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Notes, Render_OneNote,
                         testing::Values(NoteCase{"A4At44100", 69, 44100, 0.0, 0.5, 2.0},
                                         NoteCase{"A3At48000Late", 57, 48000, 0.25, 1.0, 2.5},
                                         NoteCase{"E5At96000", 76, 96000, 0.1, 0.6, 2.0},
                                         NoteCase{"C3At22050", 48, 22050, 0.5, 1.5, 3.0}),
                         [](const testing::TestParamInfo<NoteCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

namespace {

// 441 pulses per quarter at 100 bpm: a tick is 60 frames at 44100 Hz, and every event lies on a frame that
// is a multiple of 16 x 37, so it reaches the engine at the same frame whatever the block size.
std::string gridSong() {
  return midiFile(441, 600000,
                  {{0, {0x90, 57, 100}}, {148, {0x80, 57, 0}}, {296, {0x90, 64, 90}}, {444, {0x80, 64, 0}}});
}

class Render_BlockSize : public testing::TestWithParam<int> {};

double largestStep(const std::vector<float>& x) {
  double step = 0;
  for (size_t k = 1; k < x.size(); ++k) step = std::max(step, double(std::fabs(x[k] - x[k - 1])));
  return step;
}

// The engine's modulation runs per request, so other block sizes need not match sample for sample; what
// a listener hears must: length, pitch, level over time, and no step (click or gap) larger than any the
// reference has.
TEST_P(Render_BlockSize, SoundsLikeBlocksOf512) {
  static const tagRendered reference = renderSong(gridSong(), {"--tail", "0.5"});
  tagRendered r = renderSong(gridSong(), {"--tail", "0.5", "--block", std::to_string(GetParam())});
  const tagWave& a = reference.m_wave;
  const tagWave& b = r.m_wave;
  ASSERT_EQ(b.m_left.size(), size_t(26640 + 22050));
  ASSERT_EQ(b.m_left.size(), a.m_left.size());
  for (size_t at : {2000u, 19500u})
    EXPECT_NEAR(pitchOf(b.m_left, at, 4096, 44100) / pitchOf(a.m_left, at, 4096, 44100), 1.0, 0.005) << at;
  const size_t window = 2205;
  for (size_t at = 0; at + window <= a.m_left.size(); at += window) {
    const double ra = rmsOf(a.m_left, at, window), rb = rmsOf(b.m_left, at, window);
    if (ra > 1e-3) {
      EXPECT_NEAR(20 * std::log10(rb / ra), 0.0, 1.0) << "window at frame " << at;
    }
  }
  for (auto channel : {&tagWave::m_left, &tagWave::m_right})
    EXPECT_LE(largestStep(b.*channel), 1.25 * largestStep(a.*channel));
}

INSTANTIATE_TEST_SUITE_P(Blocks, Render_BlockSize, testing::Values(1, 37, 4096),
                         [](const testing::TestParamInfo<int>& info) {
                           return "Frames" + std::to_string(info.param);
                         });

}  // namespace

namespace {

// A held note through the arpeggiator stepping in quarter notes, with half-length gates: at 120 bpm for
// the first two seconds it sounds every half second, then the file's tempo drops to 60 and it sounds
// every second. Were the tempo not taken from the file, the half-second steps would go on.
TEST(Render_TempoMap, ArpeggiatorStepsFollowTheSongsTempoChanges) {
  const std::string song =
      midiFile(480, 500000,
               {{0, {0x90, 57, 100}}, {1920, {0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}}, {3840, {0x80, 57, 0}}});
  // Arpeggiator on, steps of a quarter note, amp attack and release at their shortest.
  tagRendered r = renderSong(
      song, {"--set", "59=1", "--set", "33=0.3947", "--set", "25=0", "--set", "28=0", "--tail", "0.5"});
  const std::vector<float>& x = r.m_wave.m_left;
  ASSERT_EQ(x.size(), size_t(44100 * 6.5));
  auto level = [&](double from, double to) {
    return rmsOf(x, size_t(from * 44100), size_t((to - from) * 44100));
  };
  for (double step = 0; step < 2.0; step += 0.5) {
    EXPECT_LT(level(step + 0.3, step + 0.45), 0.5 * level(step + 0.05, step + 0.2))
        << "step at " << step << " s";
  }
  for (double step = 2.0; step < 6.0; step += 1.0) {
    EXPECT_GT(level(step + 0.05, step + 0.2), 0.02) << "step at " << step << " s";
    EXPECT_LT(level(step + 0.6, step + 0.9), 0.5 * level(step + 0.05, step + 0.2))
        << "step at " << step << " s";
  }
}

}  // namespace

namespace {

// Eight keys struck at once on four channels, every channel's volume controller (CC 7) first when given.
std::string chordSong(int volume) {
  std::vector<tagMidiEvent> events;
  if (volume >= 0)
    for (unsigned char ch = 0; ch < 4; ++ch)
      events.push_back({0, {static_cast<unsigned char>(0xB0 | ch), 7, static_cast<unsigned char>(volume)}});
  const unsigned char keys[] = {48, 52, 55, 60, 64, 67, 72, 76};
  for (int i = 0; i < 8; ++i)
    events.push_back({0, {static_cast<unsigned char>(0x90 | (i % 4)), keys[i], 127}});
  for (int i = 0; i < 8; ++i)
    events.push_back({960, {static_cast<unsigned char>(0x80 | (i % 4)), keys[i], 0}});
  return midiFile(480, 500000, events);
}

struct LevelCase {
  const char* name;
  std::string song;
  bool overFullScale;
};

void PrintTo(const LevelCase& c, std::ostream* os) {
  *os << c.name;
}

class Render_Level : public testing::TestWithParam<LevelCase> {};

// The summary line gives the file's own peak; past full scale one line on standard error says so and
// names the master volume, which the song's volume controllers set.
TEST_P(Render_Level, SummaryGivesThePeakOfTheFileAndWarnsPastFullScale) {
  const LevelCase& c = GetParam();
  const std::string folder = vxtest::makeTempDir("level");
  vxtest::writeFile(folder + "/song.mid", c.song);
  const std::string out = folder + "/out.wav";
  tagRun run = runHost({"render", folder + "/song.mid", "-o", out, "--tail", "0.5"});
  ASSERT_EQ(run.m_nExit, 0) << run.m_szErr;
  tagWave w;
  ASSERT_TRUE(readWave(out, &w));
  float peak = 0;
  for (const std::vector<float>* channel : {&w.m_left, &w.m_right})
    for (float v : *channel) peak = std::max(peak, std::fabs(v));
  char level[48] = "silent";
  if (peak > 0) snprintf(level, sizeof level, "peak %+.1f dBFS", 20 * std::log10(double(peak)));
  char summary[512];
  snprintf(summary, sizeof summary, "%s: %.3f s, 44100 Hz, stereo 32-bit float, %s\n", out.c_str(),
           double(w.m_left.size()) / 44100, level);
  EXPECT_EQ(run.m_szOut, summary);
  EXPECT_EQ(peak > 1.0f, c.overFullScale) << peak;
  if (c.overFullScale) {
    EXPECT_EQ(std::count(run.m_szErr.begin(), run.m_szErr.end(), '\n'), 1) << run.m_szErr;
    EXPECT_EQ(run.m_szErr.rfind("vexano-host: " + out + " peaks at +", 0), 0u) << run.m_szErr;
    for (const char* part : {"above full scale", "master volume", "CC 7"})
      EXPECT_NE(run.m_szErr.find(part), std::string::npos) << run.m_szErr;
  } else {
    EXPECT_EQ(run.m_szErr, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Songs, Render_Level,
                         testing::Values(LevelCase{"ChordAtFullVolume", chordSong(127), true},
                                         LevelCase{"ChordAtVolume32", chordSong(32), false},
                                         LevelCase{"OneNote", oneNoteFile(69, 0, 0.2), false},
                                         LevelCase{"NoNotes", midiFile(480, 500000, {}, 480), false}),
                         [](const testing::TestParamInfo<LevelCase>& info) {
                           return std::string(info.param.name);
                         });

// The same song and options give the same file, byte for byte, whenever it is rendered.
TEST(Render_Repeat, TheSameSongGivesTheSameBytesAnotherSecond) {
  const std::string folder = vxtest::makeTempDir("repeat");
  vxtest::writeFile(folder + "/song.mid", oneNoteFile(69, 0, 0.3));
  auto renderInto = [&](const std::string& name) {
    tagRun run = runHost({"render", folder + "/song.mid", "-o", folder + "/" + name, "--tail", "0.2"});
    EXPECT_EQ(run.m_nExit, 0) << run.m_szErr;
    return vxtest::readFile(folder + "/" + name);
  };
  const std::string first = renderInto("a.wav");
  // A time of writing kept in the file would differ in the next second.
  const time_t started = time(nullptr);
  while (time(nullptr) == started) usleep(50000);
  const std::string second = renderInto("b.wav");
  EXPECT_GT(first.size(), 44100u);
  EXPECT_TRUE(first == second) << "the files differ";
}

}  // namespace
