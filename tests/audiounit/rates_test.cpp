// Sampling rates through the real component: every effect type and filter type at every rate the
// component accepts plays a chord with finite output whose tail dies away; rates outside the accepted
// range are refused and change nothing; a rate change leaves nothing of the old rate's sound behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/audiounit/support/au_host.h"
#include "tonekit/patch/CSoundData.h"
#include "tonekit/vexano.h"

namespace {

using autest::CTestUnit;
using Settings = std::vector<std::pair<int, int>>;  // (sound parameter id, engine value)

constexpr int kBlock = 512;
const double kRates[] = {8000, 11025, 16000, 22050, 44100, 96000, 384000};

void apply(CTestUnit& t, const Settings& settings) {
  for (const auto& [id, v] : settings)
    ASSERT_EQ(AudioUnitSetParameter(t.m_unit, id, kAudioUnitScope_Global, 0,
                                    CVexanotron::valSyn2Vst(id, v, kPatchVersionCurrent), 0),
              noErr)
        << "id " << id;
}

void renderSeconds(CTestUnit& t, double rate, double seconds) {
  for (int left = int(rate * seconds); left > 0; left -= kBlock)
    ASSERT_EQ(t.render(std::min(kBlock, left)), noErr);
}

const int kChord[] = {36, 60, 64, 67, 72, 96};

void chord(CTestUnit& t, bool on) {
  for (int note : kChord) ASSERT_EQ(t.midi(on ? 0x90 : 0x80, note, on ? 127 : 0, 0), noErr);
}

// First non-finite sample of either channel, or -1.
long firstNonFinite(const CTestUnit& t) {
  for (size_t k = 0; k < t.m_left.size(); ++k)
    if (!std::isfinite(t.m_left[k]) || !std::isfinite(t.m_right[k])) return long(k);
  return -1;
}

double peakOf(const std::vector<float>& x, size_t begin, size_t end) {
  double peak = 0;
  for (size_t k = begin; k < end; ++k) peak = std::max(peak, double(std::fabs(x[k])));
  return peak;
}

// A short amplifier release and no delay, so that the tail is the device's own ringing.
const Settings kQuickRelease = {{28, 10}, {65, 0}};

// Each case sets the controls hard: high drive, tone and resonance, where a coefficient is most likely
// to leave its stable range at a low rate.
struct tagSoundCase {
  std::string name;
  Settings settings;
};

std::vector<tagSoundCase> soundCases() {
  std::vector<tagSoundCase> cases;
  for (int type = 0; type <= 9; ++type)
    for (int control : {0, 127})
      cases.push_back({"effect type " + std::to_string(type) + " controls " + std::to_string(control),
                       {{77, 1}, {78, type}, {79, control}, {80, control}, {81, 100}}});
  for (int type = 0; type <= 4; ++type)
    cases.push_back({"filter type " + std::to_string(type),
                     {{77, 0}, {14, type}, {19, 127}, {20, 120}, {21, 127}, {23, 60}}});
  cases.push_back({"the master chain at its tops",
                   {{77, 0},
                    {61, 127},
                    {62, 127},
                    {63, 127},
                    {60, 64},
                    {66, 1},
                    {52, 127},
                    {53, 127},
                    {54, 127},
                    {55, 100},
                    {56, 127},
                    {57, 1},
                    {41, 7},
                    {42, 5},
                    {43, 127},
                    {44, 127}}});
  cases.push_back({"a high-pass tone filter and a fast cutoff LFO",
                   {{77, 0}, {60, 127}, {57, 1}, {41, 3}, {42, 2}, {43, 127}, {44, 127}, {20, 127}}});
  return cases;
}

TEST(VexanoRates_Sound, EveryDeviceIsFiniteAndDiesAwayAtEveryAcceptedRate) {
  const std::vector<tagSoundCase> cases = soundCases();
  for (double rate : kRates) {
    for (const tagSoundCase& c : cases) {
      SCOPED_TRACE(c.name + " at " + std::to_string(int(rate)) + " Hz");
      CTestUnit t(rate);
      apply(t, kQuickRelease);
      apply(t, c.settings);
      chord(t, true);
      renderSeconds(t, rate, 0.25);
      chord(t, false);
      renderSeconds(t, rate, 1.0);
      EXPECT_EQ(firstNonFinite(t), -1);
      const size_t end = t.m_left.size(), last = end - size_t(rate * 0.05);
      EXPECT_GT(peakOf(t.m_left, 0, size_t(rate * 0.25)), 1e-3) << "the chord is heard";
      // 60 dB below full scale after the tail: nothing keeps ringing or grows.
      EXPECT_LT(peakOf(t.m_left, last, end), 1e-3);
      EXPECT_LT(peakOf(t.m_right, last, end), 1e-3);
    }
  }
}

int engineRate(CTestUnit& t) {
  CVexanotron* engine = t.engine();
  std::lock_guard<CEngineLock> hold(engine->m_lock);
  return engine->m_nSamplingFreq;
}

double formatRate(CTestUnit& t) {
  AudioStreamBasicDescription f{};
  uint32_t size = sizeof f;
  EXPECT_EQ(
      AudioUnitGetProperty(t.m_unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &f, &size),
      noErr);
  return f.mSampleRate;
}

// A refused rate leaves the format, the engine's rate and the sound as they were: a note held across
// the refusals keeps its pitch, which a changed engine rate would scale.
TEST(VexanoRates_Format, RatesOutsideTheRangeAreRefusedAndChangeNothing) {
  const double refused[] = {0.5, 1, 12, 7999, 384001, 400000, -44100};
  CTestUnit t(44100);
  apply(t, {{77, 1}, {78, 0}, {79, 40}, {65, 1}, {66, 1}});
  ASSERT_EQ(t.midi(0x90, 69, 100, 0), noErr);
  renderSeconds(t, 44100, 0.3);
  const double before = autest::strongestFrequency(t.m_left, 4096, 8192, 44100, 300, 600);
  for (double rate : refused) {
    SCOPED_TRACE(rate);
    EXPECT_EQ(t.setRate(rate), kAudioUnitErr_FormatNotSupported);
    EXPECT_EQ(formatRate(t), 44100.0);
    EXPECT_EQ(engineRate(t), 44100);
  }
  const size_t from = t.m_left.size();
  renderSeconds(t, 44100, 0.3);
  ASSERT_EQ(firstNonFinite(t), -1);
  // Within 2 %: the sound's own slow movements; the nearest refused rate would move it by 450 %.
  EXPECT_NEAR(before, 440.0, 8.8);
  EXPECT_NEAR(autest::strongestFrequency(t.m_left, from + 4096, 8192, 44100, 300, 600), 440.0, 8.8);
  // The ends of the range are taken.
  for (double rate : {8000.0, 384000.0}) {
    EXPECT_EQ(t.setRate(rate), noErr);
    EXPECT_EQ(formatRate(t), rate);
    EXPECT_EQ(engineRate(t), int(rate));
  }
}

// Echoes, chorus and filter memories made at one rate do not sound at the next: after the keys are up
// and the rate has changed the unit is silent, and a note then played is finite.
TEST(VexanoRates_Change, NothingOfTheOldRateCarriesOver) {
  const Settings ringing = {{77, 1},   {78, 0}, {79, 127}, {65, 1},   {35, 12}, {36, 120},
                            {37, 100}, {66, 1}, {55, 127}, {56, 127}, {28, 10}};
  const double path[] = {44100, 8000, 44100, 16000, 96000, 44100};
  CTestUnit t(path[0]);
  apply(t, ringing);
  for (size_t step = 1; step < std::size(path); ++step) {
    SCOPED_TRACE(std::to_string(int(path[step - 1])) + " to " + std::to_string(int(path[step])));
    chord(t, true);
    renderSeconds(t, path[step - 1], 0.2);
    chord(t, false);
    renderSeconds(t, path[step - 1], 0.3);  // the voices have ended; the echoes still ring
    ASSERT_GT(peakOf(t.m_left, t.m_left.size() - kBlock, t.m_left.size()), 1e-3)
        << "echoes before the change";
    ASSERT_EQ(t.setRate(path[step]), noErr);
    const size_t from = t.m_left.size();
    renderSeconds(t, path[step], 0.1);
    // The devices' tails ring on tiny constants (1e-6 and below); the echoes were near full scale.
    EXPECT_LT(peakOf(t.m_left, from, t.m_left.size()), 1e-5);
    EXPECT_LT(peakOf(t.m_right, from, t.m_right.size()), 1e-5);
    ASSERT_EQ(firstNonFinite(t), -1);
  }
}

}  // namespace
