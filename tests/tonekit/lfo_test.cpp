#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "tonekit/lfo/CLFO.h"

namespace {

// Tempo source standing in for the engine: anything with getBaseTempo().
struct CTestTempo {
  float m_fTempo = 120.0f;
  float getBaseTempo() { return m_fTempo; }
};

constexpr int kRates[] = {44100, 48000, 96000};

// An LFO that has finished gliding to its speed, at the start of its cycle.
void setUp(CLFO& lfo, int fs, int type, int dest, int amount, int speed) {
  lfo.setSamplingFreq(fs);
  lfo.setDestination(dest);
  lfo.setAmountDial(amount);
  lfo.setType(type);
  lfo.setSpeedDial(speed);
  lfo.incCurTime(fs);  // one second glides far more than the whole 0.08..125 Hz range
  lfo.reset();
}

// The value at every sample of one cycle, asked by offset from the cycle's start.
std::vector<int> cycleValues(const CLFO& lfo) {
  std::vector<int> v(lfo.m_nCycle);
  int run;
  for (int t = 0; t < lfo.m_nCycle; ++t) v[t] = lfo.getSameValAndTime(&run, t);
  return v;
}

// The wave's ideal value at phase x (0..1) between the ends: -1 maps to m_nFirst, +1 to m_nSecond.
double ideal(int type, double x, int first, int second) {
  double w = 0;
  switch (type) {
    case CLFO::kSawDown:
      w = 1 - 2 * x;
      break;
    case CLFO::kTriangle:
      w = x < 0.5 ? -1 + 4 * x : 3 - 4 * x;
      break;
    case CLFO::kSquare:
      w = x < 0.5 ? 1 : -1;
      break;
    case CLFO::kSine:
      w = std::sin(2 * std::numbers::pi * x);
      break;
  }
  return first + (second - first) * (w + 1) / 2;
}

struct tagDest {
  int dest;
  int first, second;  // ends at amount 127
};
// Full-amount ends per destination (pitch uses (10^(a/127) - 1) / 9, which is 1 at 127).
constexpr tagDest kDests[] = {{1, -640, 640}, {2, -640, 640}, {3, 0, 1024}, {4, 2048, 0},
                              {5, -128, 128}, {6, 0, 512},    {7, -64, 64}};

}  // namespace

TEST(LFO_Amount, FullAmountEndsPerDestinationAndPitchCurve) {
  for (const tagDest& d : kDests) {
    CLFO lfo;
    lfo.setDestination(d.dest);
    lfo.setAmountDial(127);
    EXPECT_EQ(lfo.m_nFirst, d.first) << "destination " << d.dest;
    EXPECT_EQ(lfo.m_nSecond, d.second) << "destination " << d.dest;
  }
  CLFO lfo;
  lfo.setDestination(2);
  lfo.setAmountDial(64);
  // (10^(64/127) - 1) / 9 = 0.2132 of 5 octaves
  EXPECT_EQ(lfo.m_nSecond, int(5 * 128 * (std::pow(10.0, 64 / 127.0) - 1) / 9));
  lfo.setDestination(4);  // linear elsewhere
  EXPECT_EQ(lfo.m_nFirst, int(2048 * 64 / 127.0));
  lfo.setDestination(0);
  EXPECT_EQ(lfo.m_nFirst, 0);
  EXPECT_EQ(lfo.m_nSecond, 0);
}

TEST(LFO_Value, AmountZeroIsConstantForGood) {
  for (int type = 0; type <= 5; ++type) {
    CLFO lfo;
    setUp(lfo, 44100, type, 3, 0, 64);
    int run = 0;
    EXPECT_EQ(lfo.getSameValAndTime(&run, 100), 0);
    EXPECT_EQ(run, -1);
  }
}

// Each waveform against its ideal shape, every destination (mirrored amplitude included), a long cycle
// whose steps last many samples and a short one with a step per sample.
TEST(LFO_Value, WaveformsFollowTheirShapeBetweenTheEnds) {
  const int types[] = {CLFO::kSawDown, CLFO::kTriangle, CLFO::kSquare, CLFO::kSine};
  const int speeds[] = {40, 127};  // 1.61 Hz (27,000+ samples) and 125 Hz (352 samples)
  for (int type : types)
    for (const tagDest& d : kDests)
      for (int speed : speeds) {
        SCOPED_TRACE(testing::Message() << "type " << type << " dest " << d.dest << " speed " << speed);
        CLFO lfo;
        setUp(lfo, 44100, type, d.dest, 127, speed);
        std::vector<int> v = cycleValues(lfo);
        const int n = lfo.m_nCycle;
        const int lo = std::min(d.first, d.second), hi = std::max(d.first, d.second);
        // one level of quantisation, plus a sample's travel where the cycle is short, plus the sine's
        // phase step of 1/2048 period (no interpolation)
        const double slope = type == CLFO::kSawDown ? 1 : type == CLFO::kTriangle ? 2 : 0;
        const double tol =
            1 + slope * (hi - lo) / n + (type == CLFO::kSine ? (hi - lo) * std::numbers::pi / 2048 : 0);
        for (int t = 0; t < n; ++t) {
          ASSERT_GE(v[t], lo);
          ASSERT_LE(v[t], hi);
          if (type == CLFO::kSquare && std::abs(t - n / 2) <= 1) continue;  // the edge itself
          ASSERT_LE(std::abs(v[t] - ideal(type, double(t) / n, d.first, d.second)), tol) << "t " << t;
        }
        if (type != CLFO::kSine) {
          EXPECT_EQ(v[0], type == CLFO::kTriangle ? d.first : d.second);
        }
      }
}

// The run is the exact time to the next change of value (or the cycle end), raised to the minimum run.
TEST(LFO_Run, RunEndsAtTheNextChangeOrTheCycleEnd) {
  const int types[] = {CLFO::kSawDown, CLFO::kTriangle, CLFO::kSquare, CLFO::kSampleHold};
  for (int fs : kRates)
    for (int type : types)
      for (int speed : {40, 127})
        for (int dest : {1, 4, 7}) {
          SCOPED_TRACE(testing::Message()
                       << fs << " Hz type " << type << " dest " << dest << " speed " << speed);
          CLFO lfo;
          setUp(lfo, fs, type, dest, 127, speed);
          std::vector<int> v = cycleValues(lfo);
          const int n = lfo.m_nCycle;
          std::vector<int> next(n, n);  // first later time with another value, or the cycle end
          for (int t = n - 2; t >= 0; --t) next[t] = v[t + 1] != v[t] ? t + 1 : next[t + 1];
          for (int t = 0; t < n; ++t) {
            int run;
            lfo.getSameValAndTime(&run, t);
            ASSERT_EQ(run, std::max(next[t] - t, lfo.m_nMinRun)) << "t " << t;
          }
        }
}

TEST(LFO_Run, SquareAtOneHzHoldsItsMinimumRun) {
  CLFO lfo;
  lfo.setSamplingFreq(44100);  // the LFO starts at 1 Hz: a cycle of 44100 samples
  lfo.setDestination(3);
  lfo.setAmountDial(127);
  lfo.setType(CLFO::kSquare);
  ASSERT_EQ(lfo.m_nCycle, 44100);
  int run;
  EXPECT_EQ(lfo.getSameValAndTime(&run, 22000), 1024);
  EXPECT_EQ(run, 64);  // the value changes after 50 samples, but no run is shorter than 64 at 1 Hz
  EXPECT_EQ(lfo.getSameValAndTime(&run, 22050), 0);
  EXPECT_EQ(run, 22050);
  EXPECT_EQ(lfo.getSameValAndTime(&run, 44090), 0);
  EXPECT_EQ(run, 64);  // held past the cycle end
}

// Offsets past the cycle end, long cycles at high rates and one-sample cycles must all read inside the
// sine table and give values inside the range.
TEST(LFO_Value, PositionsWrapFullyAtEveryCycleLength) {
  CTestTempo tempo;
  for (int fs : kRates) {
    for (int speed : {0, 64, 127}) {
      CLFO lfo;
      setUp(lfo, fs, CLFO::kSine, 1, 127, speed);
      for (int offset : {0, 1, 255, lfo.m_nCycle - 1, lfo.m_nCycle, 3 * lfo.m_nCycle + 5, (1 << 30)}) {
        int run;
        int v = lfo.getSameValAndTime(&run, offset);
        EXPECT_GE(v, -640);
        EXPECT_LE(v, 640);
        EXPECT_GE(run, lfo.m_nMinRun);
      }
    }
    // the last samples of the longest cycles (free dial 0: 12 s; synced dial 0: 16 bars, 32 s) read the
    // table's end, where the sine is back near 0, not past it
    for (int sync : {0, 1}) {
      CLFO lfo;
      lfo.setTempoSync(sync);
      setUp(lfo, fs, CLFO::kSine, 1, 127, 0);
      EXPECT_EQ(lfo.m_nCycle, int(float(fs) * (sync ? 32.0f : 12.0f)));
      int run;
      EXPECT_NEAR(lfo.getSameValAndTime(&run, lfo.m_nCycle - 1), 0, 2);
      EXPECT_NEAR(lfo.getSameValAndTime(&run, lfo.m_nCycle - 1 + 3 * lfo.m_nCycle), 0, 2);
      EXPECT_EQ(lfo.getSameValAndTime(&run, lfo.m_nCycle / 4), 640);
    }
    CLFO fast;
    fast.setVexano(&tempo);
    tempo.m_fTempo = 1e7f;  // a synced cycle far shorter than one sample
    fast.setSamplingFreq(fs);
    fast.setDestination(4);
    fast.setAmountDial(127);
    fast.setTempoSync(1);
    fast.setSpeedDial(127);
    fast.incCurTime(1 << 30);  // long enough to glide to 4 MHz
    EXPECT_EQ(fast.m_nCycle, 1);
    for (int type = 0; type <= 5; ++type) {
      fast.setType(type);
      for (int offset = 0; offset < 4; ++offset) {
        int run;
        int v = fast.getSameValAndTime(&run, offset);
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 2048);
        EXPECT_GE(run, 1);
      }
      fast.incCurTime(1000);
      EXPECT_EQ(fast.m_nCurTime, 0);
      EXPECT_EQ(fast.getNextCycleRestTime(), 1);
    }
  }
}

// Tempo-synced periods at 120 bpm, measured as the distance between rising edges of the square.
TEST(LFO_Speed, SyncedPeriodsAt120Bpm) {
  struct tagCase {
    int dial;
    int entry;  // 1/96 bar
  };
  const tagCase cases[] = {{0, 1536}, {40, 192}, {60, 48}, {64, 42}, {100, 9}, {127, 1}};
  CTestTempo tempo;
  for (int fs : kRates)
    for (const tagCase& c : cases) {
      SCOPED_TRACE(testing::Message() << fs << " Hz dial " << c.dial);
      CLFO lfo;
      lfo.setVexano(&tempo);
      lfo.setTempoSync(1);
      setUp(lfo, fs, CLFO::kSquare, 3, 127, c.dial);
      const double seconds = 2.5 * c.entry / 120.0;
      EXPECT_NEAR(lfo.m_nCycle, seconds * fs, 1.0);
      if (c.dial == 127) {
        EXPECT_FLOAT_EQ(lfo.m_fFreq, 48.0f);
      }
      if (lfo.m_nCycle > 200000) continue;  // the long ones are checked by their cycle only
      // render three cycles in engine-sized blocks and find the rising edges
      std::vector<int> edges;
      int prev = -1, pos = 0;
      while (edges.size() < 3) {
        int block = 256;
        for (int i = 0; i < block; ++i) {
          int run;
          int v = lfo.getSameValAndTime(&run, i);
          if (prev == 0 && v == 1024) edges.push_back(pos + i);
          prev = v;
        }
        lfo.incCurTime(block);
        pos += block;
      }
      EXPECT_EQ(edges[1] - edges[0], lfo.m_nCycle);
      EXPECT_EQ(edges[2] - edges[1], lfo.m_nCycle);
    }
  // a tempo change takes effect on the engine's recalcSpeed
  CLFO lfo;
  lfo.setVexano(&tempo);
  lfo.setTempoSync(1);
  setUp(lfo, 44100, CLFO::kSquare, 3, 127, 60);  // half a bar: 1 s at 120 bpm
  ASSERT_EQ(lfo.m_nCycle, 44100);
  tempo.m_fTempo = 60.0f;
  lfo.recalcSpeed();
  lfo.incCurTime(44100);
  EXPECT_EQ(lfo.m_nCycle, 88200);
}

TEST(LFO_Speed, FreeSpeedsFromTheDial) {
  const struct {
    int dial;
    double hz;
  } cases[] = {{0, 1.0 / 12}, {127, 125.0}, {64, std::pow(1500.0, 64 / 127.0) / 12}};
  for (const auto& c : cases) {
    CLFO lfo;
    setUp(lfo, 48000, CLFO::kSawDown, 3, 127, c.dial);
    EXPECT_NEAR(lfo.m_fFreq, c.hz, c.hz * 1e-6);
    EXPECT_EQ(lfo.m_nCycle, int(float(48000) / lfo.m_fFreq));
  }
}

// A speed change glides at 1 Hz per millisecond of rendered audio; the minimum run follows the target.
TEST(LFO_Speed, SpeedGlidesOneHzPerMillisecond) {
  CTestTempo tempo;
  for (int fs : kRates) {
    SCOPED_TRACE(fs);
    CLFO lfo;
    lfo.setVexano(&tempo);
    lfo.setSamplingFreq(fs);
    lfo.setTempoSync(1);
    setUp(lfo, fs, CLFO::kSquare, 3, 127, 60);  // 1 Hz at 120 bpm
    ASSERT_FLOAT_EQ(lfo.m_fFreq, 1.0f);
    ASSERT_EQ(lfo.m_nMinRun, 64);
    lfo.setSpeedDial(111);  // 1/24 bar: 12 Hz
    EXPECT_EQ(lfo.m_nMinRun, 32);
    const double perSample = 1000.0 / fs;
    int rendered = 1;  // the speed setter takes one sample's step
    EXPECT_NEAR(lfo.m_fFreq, 1.0 + perSample, 1e-5);
    while (rendered + 64 < fs / 100) {  // 10 ms covers the first 10 Hz
      lfo.incCurTime(64);
      rendered += 64;
      ASSERT_NEAR(lfo.m_fFreq, 1.0 + rendered * perSample, 1e-3);
      ASSERT_EQ(lfo.m_nCycle, int(float(fs) / lfo.m_fFreq));
    }
    lfo.incCurTime(fs / 1000 + fs / 100 - rendered + 2);  // to 11 ms and a little
    EXPECT_FLOAT_EQ(lfo.m_fFreq, 12.0f);
    lfo.incCurTime(fs);
    EXPECT_FLOAT_EQ(lfo.m_fFreq, 12.0f);  // and stays there
  }
}

TEST(LFO_Speed, PositionKeepsItsFractionOnARateChange) {
  CLFO lfo;
  setUp(lfo, 44100, CLFO::kSawDown, 3, 127, 64);
  lfo.incCurTime(lfo.m_nCycle / 4);
  const double before = double(lfo.m_nCurTime) / lfo.m_nCycle;
  lfo.setSamplingFreq(96000);
  EXPECT_EQ(lfo.m_nCycle, int(96000.0f / lfo.m_fFreq));
  EXPECT_NEAR(double(lfo.m_nCurTime) / lfo.m_nCycle, before, 1e-4);
}

// Sample and hold: one new level per cycle, drawn where the cycle ends, however long the block.
TEST(LFO_Random, SampleAndHoldRedrawsOncePerCycle) {
  CLFO lfo;
  setUp(lfo, 44100, CLFO::kSampleHold, 3, 127, 100);
  const int n = lfo.m_nCycle;
  std::vector<int> levels;
  double sum = 0;
  for (int cycle = 0; cycle < 400; ++cycle) {
    int run;
    int v = lfo.getSameValAndTime(&run, 0);
    EXPECT_EQ(run, n);
    int w = lfo.getSameValAndTime(&run, n - 1);
    EXPECT_EQ(v, w);  // held through the cycle
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 1024);
    levels.push_back(v);
    sum += v;
    const int before = lfo.m_nRandom;
    lfo.incCurTime(n - 1);
    EXPECT_EQ(lfo.m_nRandom, before);  // not yet
    lfo.incCurTime(1);
    EXPECT_EQ(lfo.m_nPrevRandom, before);
  }
  EXPECT_GT(std::set<int>(levels.begin(), levels.end()).size(), 300u);
  EXPECT_NEAR(sum / levels.size(), 512, 60);  // spread over the range
  // a block passing five cycle ends draws once: the previous level is the one just held
  const int held = lfo.m_nRandom;
  lfo.incCurTime(5 * n);
  EXPECT_EQ(lfo.m_nPrevRandom, held);
}

// Smooth random runs in a straight line from the previous level to the new one across each cycle.
TEST(LFO_Random, SmoothRandomJoinsSuccessiveLevels) {
  for (int dest : {3, 4}) {
    CLFO lfo;
    setUp(lfo, 44100, CLFO::kSmoothRandom, dest, 127, 100);
    for (int cycle = 0; cycle < 20; ++cycle) {
      const int p = lfo.m_nPrevRandom, c = lfo.m_nRandom;
      const int from = dest == 4 ? c : p, to = dest == 4 ? p : c;
      std::vector<int> v = cycleValues(lfo);
      const int n = lfo.m_nCycle;
      EXPECT_EQ(v[0], from);
      EXPECT_NEAR(v[n - 1], to, std::abs(to - from) / double(n) + 1);
      for (int t = 1; t < n; ++t) ASSERT_TRUE(to >= from ? v[t] >= v[t - 1] : v[t] <= v[t - 1]);
      lfo.incCurTime(n);
    }
  }
}

// A destination or depth change while a random wave runs: every value of the cycle lies between the
// new ends, and a level keeps its place between the ends (a level half way up stays half way up).
TEST(LFO_Random, LevelsFollowADestinationOrDepthChange) {
  struct Case {
    const char* name;
    int fromDest, fromAmount, toDest, toAmount;
  };
  const Case cases[] = {
      {"amplitude to pan", 4, 105, 7, 105},
      {"amplitude to pitch", 4, 127, 2, 127},
      {"cutoff to pulse width", 3, 127, 5, 64},
      {"pan to FM", 7, 127, 6, 127},
      {"pitch, full depth to a little", 1, 127, 1, 10},
      {"cutoff to no destination", 3, 127, 0, 127},
  };
  for (const Case& c : cases) {
    for (int type : {CLFO::kSampleHold, CLFO::kSmoothRandom}) {
      SCOPED_TRACE(std::string(c.name) +
                   (type == CLFO::kSampleHold ? ", sample and hold" : ", smooth random"));
      CLFO lfo;
      setUp(lfo, 44100, type, c.fromDest, c.fromAmount, 100);
      lfo.incCurTime(lfo.m_nCycle / 3);
      const double place = double(lfo.m_nRandom - lfo.m_nFirst) / double(lfo.m_nSecond - lfo.m_nFirst);
      lfo.setDestination(c.toDest);
      lfo.setAmountDial(c.toAmount);
      const int lo = std::min(lfo.m_nFirst, lfo.m_nSecond), hi = std::max(lfo.m_nFirst, lfo.m_nSecond);
      for (int v : cycleValues(lfo)) {
        ASSERT_GE(v, lo);
        ASSERT_LE(v, hi);
      }
      if (hi > lo) {
        EXPECT_NEAR(double(lfo.m_nRandom - lfo.m_nFirst) / double(lfo.m_nSecond - lfo.m_nFirst), place,
                    2.0 / (hi - lo) + 0.02);
      }
    }
  }
}
