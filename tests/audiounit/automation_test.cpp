// Host automation inside 0..1 through the real component: however the parameters move while notes
// play, the output stays finite and below a bound set by the loudest steady sound; the devices carry
// their state over a change instead of jumping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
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

// One seeded run: random parameters at random values (a third of them at the ends 0 and 1) at random
// block boundaries, blocks of random length, up to four notes held and released.
double automationRun(uint32_t seed, int* worstId) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> param(0, 98), note(24, 96), block(1, 700), chance(0, 99);
  std::uniform_real_distribution<float> value(0.0f, 1.0f);
  CTestUnit t(kRate);
  std::vector<int> held;
  double peak = 0;
  *worstId = -1;
  int lastId = -1;
  for (int frames = 0; frames < int(kRate * 2.0);) {
    for (int k = chance(rng) % 4; k > 0; --k) {
      lastId = param(rng);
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
      if (!(a <= peak)) {
        peak = std::isfinite(a) ? a : INFINITY;
        *worstId = lastId;
      }
    }
    t.m_left.clear();
    t.m_right.clear();
  }
  return peak;
}

// The loudest steady sounds the battery reaches (the equalizer's +25 dB on a low note, fed round the
// delay and chorus feedback) peak near 250; the bound leaves four times that. The jumps it guards
// against went from 1,700 to 47,000. VX_AUTOMATION_SEED=n replays one run.
constexpr double kAutomationBound = 1000.0;

TEST(VexanoAutomation_Battery, RandomInRangeAutomationStaysBelowTheBound) {
  const char* fixed = std::getenv("VX_AUTOMATION_SEED");
  const uint32_t first = fixed ? uint32_t(std::strtoul(fixed, nullptr, 0)) : 1u;
  const int runs = fixed ? 1 : 200;
  for (int r = 0; r < runs; ++r) {
    const uint32_t seed = first + uint32_t(r);
    int lastId;
    const double peak = automationRun(seed, &lastId);
    EXPECT_LT(peak, kAutomationBound) << "seed " << seed << " (replay with VX_AUTOMATION_SEED=" << seed
                                      << "), last parameter set before the peak: " << lastId;
  }
}

}  // namespace
