#include "tonekit/tables/osctables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "tonekit/util/vxutil.h"

namespace {

constexpr int kN = vxtables::kTableSize;
constexpr double kPi = std::numbers::pi;

// Harmonic amplitudes 0..1023 of one 2048-sample period (radix-2 FFT).
std::vector<double> harmonics(const float* table) {
  std::vector<std::complex<double>> x(table, table + kN);
  for (int i = 1, j = 0; i < kN; ++i) {
    int bit = kN >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (int len = 2; len <= kN; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2 * kPi / len);
    for (int i = 0; i < kN; i += len) {
      std::complex<double> wk = 1;
      for (int k = 0; k < len / 2; ++k, wk *= w) {
        auto a = x[i + k], b = x[i + k + len / 2] * wk;
        x[i + k] = a + b;
        x[i + k + len / 2] = a - b;
      }
    }
  }
  std::vector<double> amp(kN / 2);
  for (int h = 0; h < kN / 2; ++h) amp[h] = 2 * std::abs(x[h]) / kN;
  return amp;
}

// Highest harmonic above the tables' float noise (below 1e-7); the weakest real partial, the triangle's
// 801st, stands at 1.3e-6.
int highestPartial(const std::vector<double>& amp) {
  for (int h = int(amp.size()) - 1; h > 0; --h)
    if (amp[h] > 3e-7) return h;
  return 0;
}

int tableIndex(int row, float f) {
  const float* t = getWaveTablePointerSize(row, f);
  return int((t - g_waveTablesPointer[row]) / kN);
}

const float kTops[37] = {27.5f,    32.70f,  38.89f,   46.25f,   55.0f,   65.41f,   77.78f,   92.50f,
                         110.0f,   130.81f, 155.56f,  185.0f,   220.0f,  261.63f,  311.13f,  369.99f,
                         440.0f,   523.25f, 622.25f,  739.99f,  880.0f,  1046.5f,  1244.51f, 1575.0f,
                         1696.15f, 1837.5f, 2004.55f, 2205.0f,  2450.0f, 2756.25f, 3150.0f,  3675.0f,
                         4410.0f,  5512.5f, 7350.0f,  11025.0f, 22050.0f};

class OscTables : public testing::Test {
 protected:
  static void SetUpTestSuite() { initWaveTables(); }
};

}  // namespace

TEST_F(OscTables, TopsAndBorder) {
  ASSERT_EQ(g_tableNum, 37);
  EXPECT_EQ(g_freqAliasBorder, 1575);
  for (int j = 0; j < 37; ++j) {
    EXPECT_NEAR(g_tableInfoSaw[j].top, kTops[j], 0.01) << j;
    EXPECT_EQ(g_tableInfoTri[j].offset, j * kN);
    EXPECT_EQ(g_tableInfoSqu[j].size, kN);
  }
  EXPECT_EQ(g_waveTablesPointer[0], sinTable);
  EXPECT_EQ(g_waveTablesPointer[1], sawTable);
  EXPECT_EQ(g_waveTablesPointer[2], sawTable);
  EXPECT_EQ(g_waveTablesPointer[3], triTable);
  EXPECT_EQ(g_waveTablesPointer[4], nullptr);
  EXPECT_EQ(g_waveTablesPointer[5], squTable);
}

// Sample entries against the closed forms, in double.
TEST_F(OscTables, EntriesMatchTheirFormulas) {
  const int samples[] = {0, 1, 100, 511, 512, 1023, 1024, 1500, 2047};
  for (int j : {0, 10, 22, 23, 30, 36}) {
    const int hMax = int(std::max(1.0f, 22050.0f / g_tableInfoSaw[j].top));
    for (int m : samples) {
      const double x = 2 * kPi * m / kN;
      double saw = 0, tri = 0;
      for (int h = 1; h <= hMax; ++h) saw += std::sin(h * x) / h;
      for (int h = 1; h <= hMax; h += 2) tri += (h % 4 == 1 ? 1 : -1) * std::sin(h * x) / (double(h) * h);
      saw *= 2 / kPi;
      tri *= 8 / (kPi * kPi);
      const double shifted = [&] {
        double s = 0;
        for (int h = 1; h <= hMax; ++h) s += std::sin(h * (x + kPi)) / h;
        return s * 2 / kPi;
      }();
      SCOPED_TRACE(testing::Message() << "table " << j << " m " << m);
      EXPECT_NEAR(sinTable[m], std::sin(x), 1e-7);
      EXPECT_NEAR(sawTable[j * kN + m], saw, 2e-4);
      EXPECT_NEAR(triTable[j * kN + m], tri, 1e-5);
      EXPECT_NEAR(squTable[j * kN + m], (saw - shifted) / 2, 2e-4);
    }
  }
  // shapes: the saw starts at 0 and falls from about +1 to -1; the triangle peaks at a quarter period
  EXPECT_EQ(sawTable[0], 0.0f);
  EXPECT_GT(sawTable[4], 0.9f);  // lowest table, just after the jump
  EXPECT_LT(sawTable[kN - 4], -0.9f);
  EXPECT_NEAR(triTable[kN / 4], 1.0, 0.01);
  EXPECT_NEAR(triTable[3 * kN / 4], -1.0, 0.01);
  EXPECT_NEAR(squTable[kN / 4], 0.5, 0.01);
  EXPECT_NEAR(squTable[3 * kN / 4], -0.5, 0.01);
  for (int i = 0; i < vxtables::kSmoothCosSize; ++i)
    EXPECT_DOUBLE_EQ(g_smoothCosTable[i], (std::cos(i * kPi / 257) + 1) / 2);
  EXPECT_GT(g_smoothCosTable[255], 0.0);
}

// Each table's spectrum: harmonics 1..H at 2/(pi h) for the saw, the same on odd h only for the square,
// 8/(pi h)^2 on odd h for the triangle, nothing above.
TEST_F(OscTables, SpectraAreBandLimited) {
  for (int j = 0; j < g_tableNum; ++j) {
    SCOPED_TRACE(testing::Message() << "table " << j);
    const int hMax = int(std::max(1.0f, 22050.0f / g_tableInfoSaw[j].top));
    const auto saw = harmonics(sawTable + j * kN);
    const auto tri = harmonics(triTable + j * kN);
    const auto squ = harmonics(squTable + j * kN);
    EXPECT_EQ(highestPartial(saw), hMax);
    const int oddMax = hMax % 2 ? hMax : hMax - 1;
    EXPECT_EQ(highestPartial(tri), oddMax);
    EXPECT_EQ(highestPartial(squ), oddMax);
    for (int h : {1, 2, 3, hMax}) {
      if (h > hMax) continue;
      EXPECT_NEAR(saw[h], 2 / (kPi * h), 1e-5) << "h " << h;
      EXPECT_NEAR(tri[h], h % 2 ? 8 / (kPi * kPi * h * h) : 0, 1e-5) << "h " << h;
      EXPECT_NEAR(squ[h], h % 2 ? 2 / (kPi * h) : 0, 1e-5) << "h " << h;
    }
  }
}

// The table chosen for a fundamental: above 1575 Hz no partial passes 22050 Hz; at or below it the
// nearest table at or below f, whose top partials pass the limit by at most the neighbour step.
TEST_F(OscTables, ChoiceKeepsPartialsBelowTheLimit) {
  for (int row : {1, 2, 3, 5}) {
    std::vector<int> partial(g_tableNum);  // measured once per table
    for (int j = 0; j < g_tableNum; ++j)
      partial[j] = highestPartial(harmonics(g_waveTablesPointer[row] + j * kN));
    for (float f = 20.0f; f < 30000.0f; f *= 1.013f) {
      const float highest = f * float(partial[tableIndex(row, f)]);
      SCOPED_TRACE(testing::Message() << "row " << row << " f " << f);
      if (f > 1575.0f && f <= 22050.0f) {
        EXPECT_LE(highest, 22050.0f);
      } else if (f >= 27.5f && f <= 1575.0f) {
        EXPECT_LE(highest, 22050.0f * (f > 1244.51f ? 1.27f : 1.19f));
      }
    }
  }
}

TEST_F(OscTables, ChoiceEdgeCases) {
  struct tagCase {
    float f;
    int table;
  };
  const tagCase cases[] = {{22050.0f, 36}, {30000.0f, 36}, {11025.0f, 36}, {11024.0f, 35}, {1575.0f, 23},
                           {1500.0f, 22},  {1600.0f, 24},  {27.5f, 0},     {10.0f, 0},     {0.0f, 0},
                           {440.0f, 16},   {441.0f, 16},   {1244.51f, 22}, {1696.0f, 24},  {1697.0f, 25}};
  for (int row : {1, 2, 3, 5})
    for (const tagCase& c : cases) EXPECT_EQ(tableIndex(row, c.f), c.table) << "row " << row << " f " << c.f;
  EXPECT_EQ(getWaveTablePointerSize(0, 5000.0f), sinTable);
  EXPECT_EQ(getWaveTablePointerSize(4, 440.0f), nullptr);
  EXPECT_EQ(getWaveTablePointerSize(9, 440.0f), nullptr);
  EXPECT_EQ(tableIndex(1, std::nanf("")), 36);  // no read outside the tables
}

TEST(PitchTables, RatioTablesMatchTheirFormulas) {
  const tagPitchTables& t = pitchTables();
  for (int i = 0; i <= 256; ++i) EXPECT_FLOAT_EQ(t.fineRatio[i], float(std::exp2((i - 128) / 128.0)));
  for (int i = 0; i <= 20; ++i) EXPECT_EQ(t.octaveRatio[i], float(std::exp2(i - 10)));
}

TEST(PitchTables, NoteTableFollowsTheMasterTune) {
  struct tagCase {
    int cents;
    float a4;
  };
  const tagCase cases[] = {
      {0, 440.0f}, {1200, 880.0f}, {-1200, 220.0f}, {50, float(440 * std::exp2(50 / 1200.0))}};
  const tagPitchTables& t = pitchTables();
  for (const tagCase& c : cases) {
    makeFreqTable(c.cents);
    EXPECT_EQ(t.masterTune.load(), c.cents);
    EXPECT_FLOAT_EQ(t.note(69), c.a4);
    EXPECT_FLOAT_EQ(t.halfTunedA(), c.a4 / 2);
    for (int n = 0; n < 128; ++n)
      ASSERT_NEAR(t.note(n), c.a4 * std::exp2((n - 69) / 12.0), t.note(n) * 1e-6) << "note " << n;
  }
  makeFreqTable(0);
  const float c4 = t.note(60);
  makeFreqTable(0);  // already in force: nothing changes
  EXPECT_EQ(t.note(60), c4);
  EXPECT_NEAR(c4, 261.6256, 1e-3);
}

TEST(PitchTables, CalcFreqModMovesByOctaveAndFineSteps) {
  struct tagCase {
    float f;
    int p;
    double expected;
  };
  const tagCase cases[] = {
      {10.0f, 1280, 10240.0},                               // +10 octaves: x 1024
      {440.0f, -129, 440.0 * 0.5 * std::exp2(-1 / 128.0)},  // octave[9] x fine[127]
      {440.0f, 0, 440.0},
      {440.0f, 64, 440.0 * std::sqrt(2.0)},
      {440.0f, -64, 440.0 / std::sqrt(2.0)},
      {440.0f, 128, 880.0},
      {440.0f, 1, 440.0 * std::exp2(1 / 128.0)},
      {1000.0f, 5000, 22000.0},           // clamped to +1280, then capped
      {20000.0f, -5000, 20000.0 / 1024},  // clamped to -1280
      {15000.0f, 128, 22000.0},           // 30000 Hz is returned as 22000
      {30000.0f, 0, 22000.0},             // the cap holds without modulation too
  };
  for (const tagCase& c : cases)
    EXPECT_NEAR(calcFreqMod(c.f, c.p), c.expected, c.expected * 1e-6) << c.f << " Hz, " << c.p;
}

// The first oscillator's initVco builds every table and tunes the notes from "mastertune", once.
TEST(OscTables_Init, InitVcoTunesFromTheMasterTuneSetting) {
  setIniInt("mastertune", 50);
  initVco();
  const tagPitchTables& t = pitchTables();
  EXPECT_EQ(t.masterTune.load(), 50);
  EXPECT_FLOAT_EQ(t.note(69), float(440 * std::exp2(50 / 1200.0)));
  EXPECT_FLOAT_EQ(t.halfTunedA(), float(220 * std::exp2(50 / 1200.0)));
  EXPECT_EQ(g_tableNum, 37);
  EXPECT_NE(sawTable, nullptr);
  setIniInt("mastertune", -100);
  initVco();  // later oscillators find the tables ready
  EXPECT_EQ(t.masterTune.load(), 50);
}
