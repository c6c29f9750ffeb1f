// Host automation inside 0..1 through the real component: however the parameters move while notes
// play, the output stays finite and below a bound set by the loudest steady sound; the devices carry
// their state over a change instead of jumping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/audiounit/support/au_host.h"

namespace {

using autest::CTestUnit;

constexpr int kBlock = 512;
constexpr double kRate = 44100;

struct tagSet {
  int block;
  int id;
  float value;
};

void setParam(CTestUnit& t, int id, float value) {
  ASSERT_EQ(AudioUnitSetParameter(t.m_unit, id, kAudioUnitScope_Global, 0, value, 0), noErr);
}

double peakOf(const CTestUnit& t) {
  double peak = 0;
  for (size_t k = 0; k < t.m_left.size(); ++k) {
    if (!std::isfinite(t.m_left[k]) || !std::isfinite(t.m_right[k])) return INFINITY;
    peak = std::max({peak, double(std::fabs(t.m_left[k])), double(std::fabs(t.m_right[k]))});
  }
  return peak;
}

// LFO 1 aimed at the amplitude with the smooth random wave, then turned to the pan while it runs: the
// random levels drawn in attenuation units (up to 2048) were read as pan units (64 at the ends).
// One voice of the initial sound peaks near 0.37 and the pan at most doubles a channel, so 1.0 is
// above anything the sequence can play steadily.
TEST(VexanoAutomation_Lfo, ChangingTheDestinationOfARunningRandomLfoKeepsTheLevel) {
  const tagSet sets[] = {
      {0, 41, 0.517187774f}, {1, 42, 0.954548478f}, {2, 44, 0.831820905f}, {50, 41, 0.939148724f}};
  CTestUnit t(kRate);
  for (int block = 0; block < 120; ++block) {
    for (const tagSet& s : sets) {
      if (s.block == block) setParam(t, s.id, s.value);
    }
    if (block % 20 == 0) {
      ASSERT_EQ(t.midi(0x90, 60, 100, 0), noErr);
    } else if (block % 20 == 15) {
      ASSERT_EQ(t.midi(0x80, 60, 0, 0), noErr);
    }
    ASSERT_EQ(t.render(kBlock), noErr);
  }
  const double peak = peakOf(t);
  EXPECT_LT(peak, 1.0);
  EXPECT_GT(peak, 0.05) << "the note is heard";
}

// A step of one host value under held settings: a low note at full velocity, the step after 40
// blocks, 60 blocks after it. The steady peaks are those of the same render without the step, held at
// the value before and at the value after.
struct tagHostValue {
  int id;
  float value;
};

struct tagStepPeaks {
  double steadyBefore, steadyAfter, step;
  double factor() const { return step / std::max(steadyBefore, steadyAfter); }
};

constexpr int kStepBlock = 40;
constexpr int kStepRunBlocks = 100;

// Peak of a render from the note on; with a step, only the part from the step on.
double renderPeak(const std::vector<tagHostValue>& settings, const tagHostValue* step) {
  CTestUnit t(kRate);
  for (const tagHostValue& h : settings) setParam(t, h.id, h.value);
  EXPECT_EQ(t.midi(0x90, 28, 127, 0), noErr);
  for (int block = 0; block < kStepRunBlocks; ++block) {
    if (step && block == kStepBlock) setParam(t, step->id, step->value);
    EXPECT_EQ(t.render(kBlock), noErr);
  }
  double peak = 0;
  for (size_t k = step ? size_t(kStepBlock * kBlock) : 0; k < t.m_left.size(); ++k) {
    if (!std::isfinite(t.m_left[k]) || !std::isfinite(t.m_right[k])) return INFINITY;
    peak = std::max({peak, double(std::fabs(t.m_left[k])), double(std::fabs(t.m_right[k]))});
  }
  return peak;
}

tagStepPeaks stepPeaks(std::vector<tagHostValue> settings, int id, float from, float to) {
  settings.push_back({id, from});
  tagStepPeaks p;
  p.steadyBefore = renderPeak(settings, nullptr);
  const tagHostValue step{id, to};
  p.step = renderPeak(settings, &step);
  settings.back().value = to;
  p.steadyAfter = renderPeak(settings, nullptr);
  return p;
}

// No step may make the output louder than this many times the steady peaks of the values before and
// after it. Measured after the mends, the loudest step under the loud settings below came to 1.5
// (the filter's key tracking moving a resonant peak across the equalizer's boost); a memory meeting
// new poles gave 13 to 700.
constexpr double kStepFactor = 2.0;

// The equalizer's frequency thrown from 10 kHz to 50 Hz under a high, full-gain boost and a resonant
// filter: the memory built at 10 kHz, read by the new poles, rang at +50 dB over the steady sound.
TEST(VexanoAutomation_Step, EqualizerFrequencyStepStaysNearTheSteadyPeaks) {
  const tagStepPeaks p = stepPeaks({{19, 0.964f}, {20, 1.0f}, {29, 1.0f}, {62, 1.0f}}, 61, 0.9228f, 0.0f);
  EXPECT_LT(p.factor(), kStepFactor) << "steady " << p.steadyBefore << " and " << p.steadyAfter << ", step "
                                     << p.step;
  EXPECT_GT(p.steadyAfter, 0.1) << "the note is heard";
}

// The loudest equalizer, resonance and feedback settings; oscillator phases restart from fixed values,
// so that the renders compare.
const std::vector<tagHostValue> kLoud = {{19, 0.964f}, {20, 1.0f}, {29, 1.0f}, {61, 0.9228f}, {62, 1.0f},
                                         {63, 1.0f},   {36, 1.0f}, {55, 1.0f}, {91, 0.25f}};

std::vector<tagHostValue> loudWith(std::initializer_list<tagHostValue> more) {
  std::vector<tagHostValue> settings = kLoud;
  settings.insert(settings.end(), more);
  return settings;
}

// Steps in the effect slot whose devices hold gains that their memories must follow: the compressor
// brought into a sounding chain at its deepest setting and full level (an envelope that had followed
// nothing met the sound with the full makeup of +40 dB), and the amplifier simulation's drive thrown
// down (the makeup for the low drive met memories swinging at the saturated level).
TEST(VexanoAutomation_Step, EffectSlotStepsStayNearTheSteadyPeaks) {
  struct tagCase {
    const char* what;
    std::vector<tagHostValue> settings;
    int id;
    float from, to;
  } cases[] = {
      {"compressor from the phaser", {{77, 1.0f}, {79, 1.0f}, {81, 1.0f}}, 78, 0.95f, 0.55f},
      {"compressor switched on", {{78, 0.55f}, {79, 1.0f}, {81, 1.0f}}, 77, 0.0f, 1.0f},
      {"amplifier drive thrown down", loudWith({{77, 1.0f}, {78, 0.05f}}), 79, 1.0f, 0.0f},
  };
  for (const tagCase& c : cases) {
    const tagStepPeaks p = stepPeaks(c.settings, c.id, c.from, c.to);
    EXPECT_LT(p.factor(), kStepFactor)
        << c.what << ": steady " << p.steadyBefore << " and " << p.steadyAfter << ", step " << p.step;
  }
}

// Every host parameter from 0 to 1 and from 1 to 0 under the loud settings.
TEST(VexanoAutomation_Step, EveryHostParameterStepStaysNearTheSteadyPeaks) {
  for (int id = 0; id < 99; ++id) {
    for (const auto& [from, to] : {std::pair{0.0f, 1.0f}, std::pair{1.0f, 0.0f}}) {
      const tagStepPeaks p = stepPeaks(kLoud, id, from, to);
      EXPECT_LT(p.factor(), kStepFactor) << "id " << id << " from " << from << " to " << to << ": steady "
                                         << p.steadyBefore << " and " << p.steadyAfter << ", step " << p.step;
    }
  }
}

// What a seeded run of the battery reached: its peak, and the last parameter set before it.
struct tagRunPeak {
  double peak = 0;
  int lastId = -1;
};

// Feedback and resonance ids, drawn a third of the time in the long runs: delay feedback and time,
// chorus feedback and level, delay and chorus on, filter resonance, the equalizer's level.
constexpr int kFeedbackIds[] = {36, 35, 55, 56, 65, 66, 20, 62};

// One seeded run: random parameters at random values (a third of them at the ends 0 and 1) at random
// block boundaries, blocks of random length, up to four notes held and released.
tagRunPeak automationRun(uint32_t seed, double seconds, bool feedbackOften) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> param(0, 98), note(24, 96), block(1, 700), chance(0, 99);
  std::uniform_real_distribution<float> value(0.0f, 1.0f);
  CTestUnit t(kRate);
  std::vector<int> held;
  tagRunPeak result;
  int lastId = -1;
  for (int frames = 0; frames < int(kRate * seconds);) {
    for (int k = chance(rng) % 4; k > 0; --k) {
      lastId = param(rng);
      if (feedbackOften && chance(rng) < 33) lastId = kFeedbackIds[lastId % std::size(kFeedbackIds)];
      const int end = chance(rng);
      setParam(t, lastId, end < 17 ? 0.0f : end < 34 ? 1.0f : value(rng));
    }
    if (chance(rng) < 15 && held.size() < 4) {
      held.push_back(note(rng));
      EXPECT_EQ(t.midi(0x90, held.back(), 1 + chance(rng) * 126 / 99, 0), noErr);
    } else if (chance(rng) < 10 && !held.empty()) {
      EXPECT_EQ(t.midi(0x80, held.front(), 0, 0), noErr);
      held.erase(held.begin());
    }
    const int n = block(rng);
    const size_t from = t.m_left.size();
    EXPECT_EQ(t.render(n), noErr);
    frames += n;
    for (size_t k = from; k < t.m_left.size(); ++k) {
      const double a = std::max(std::fabs(double(t.m_left[k])), std::fabs(double(t.m_right[k])));
      if (!(a <= result.peak)) {
        result.peak = std::isfinite(a) ? a : INFINITY;
        result.lastId = lastId;
      }
    }
    t.m_left.clear();
    t.m_right.clear();
  }
  return result;
}

// Measured, not derived: the ranges allow 0.999 round the delay and 0.99 round the chorus, and held
// settings of the feedback loops sustain 1,350, so no bound derived from the ranges lies below the
// transients. Over 20,000 runs of 2 s (seeds 20001 to 40000) and 500 of 30 s with the feedback ids
// drawn often (seeds 200001 to 200500), the loudest run peaked at 427 (a note's attack through the
// chorus at 0.05 ms and feedback -0.99) and the next at 394 and 389; the bound sits close above them,
// and below the transients it guards against: the LFO's random level read in pan units (943), the
// equalizer's coefficient jump (1,200 to 12,900) and the compressor brought in at full makeup (1,377).
// VX_AUTOMATION_SEED=n replays one run from seed n; with VX_AUTOMATION_RUNS=m it runs m seeds from n,
// VX_AUTOMATION_SECONDS sets the length of a run, VX_AUTOMATION_FEEDBACK=1 draws the feedback ids
// often and VX_AUTOMATION_LOG=1 prints every run's peak.
constexpr double kAutomationBound = 600.0;

// Runs that once broke the bound, kept beside the counted seeds: 2 s runs that threw the equalizer's
// frequency down under its boost, and a 30 s feedback run that brought the compressor in at full makeup.
struct tagKnownRun {
  uint32_t seed;
  double seconds;
  bool feedbackOften;
};
constexpr tagKnownRun kKnownRuns[] = {
    {25873, 2.0, false}, {26970, 2.0, false}, {34087, 2.0, false}, {34355, 2.0, false}, {200260, 30.0, true}};

void expectBelowTheBound(const tagRunPeak& run, uint32_t seed, double seconds, bool feedbackOften) {
  EXPECT_LT(run.peak, kAutomationBound)
      << "seed " << seed << " (replay with VX_AUTOMATION_SEED=" << seed
      << " VX_AUTOMATION_SECONDS=" << seconds << " VX_AUTOMATION_FEEDBACK=" << feedbackOften
      << "), last parameter set before the peak: " << run.lastId;
}

TEST(VexanoAutomation_Battery, RandomInRangeAutomationStaysBelowTheBound) {
  const char* fixed = std::getenv("VX_AUTOMATION_SEED");
  const char* runsSet = std::getenv("VX_AUTOMATION_RUNS");
  const char* secondsSet = std::getenv("VX_AUTOMATION_SECONDS");
  const char* feedbackSet = std::getenv("VX_AUTOMATION_FEEDBACK");
  const uint32_t first = fixed ? uint32_t(std::strtoul(fixed, nullptr, 0)) : 1u;
  const int runs = runsSet ? std::atoi(runsSet) : fixed ? 1 : 300;
  const double seconds = secondsSet ? std::atof(secondsSet) : 2.0;
  const bool feedbackOften = feedbackSet && std::atoi(feedbackSet) != 0;
  const bool log = std::getenv("VX_AUTOMATION_LOG") != nullptr;
  tagRunPeak worst;
  uint32_t worstSeed = first;
  for (int r = 0; r < runs; ++r) {
    const uint32_t seed = first + uint32_t(r);
    const tagRunPeak run = automationRun(seed, seconds, feedbackOften);
    if (log) std::printf("seed %u peak %.3f last %d\n", seed, run.peak, run.lastId);
    expectBelowTheBound(run, seed, seconds, feedbackOften);
    if (!(run.peak <= worst.peak)) {
      worst = run;
      worstSeed = seed;
    }
  }
  std::printf("loudest run: seed %u, peak %.2f, last parameter set before it: %d\n", worstSeed, worst.peak,
              worst.lastId);
  if (fixed) return;
  for (const tagKnownRun& known : kKnownRuns)
    expectBelowTheBound(automationRun(known.seed, known.seconds, known.feedbackOften), known.seed,
                        known.seconds, known.feedbackOften);
}

}  // namespace
