#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "tests/tonekit/support/fx_measure.h"
#include "tonekit/effects/CRingMod.h"

namespace {

// The carrier itself: a constant 1 through pure ring modulation.
std::vector<float> carrier(CRingMod& r, int n, int block = 256) {
  std::vector<float> y(n, 1.0f);
  fxtest::runInPlace(r, y, 1, block);
  return y;
}

}  // namespace

// Control 1 tunes the carrier to 8000^x Hz (1 Hz to 8 kHz) at unit amplitude, at every rate; a
// rate change keeps the frequency in hertz.
TEST(RingMod_Carrier, RunsAt8000PowXHzWithUnitAmplitude) {
  for (int rate : {22050, 44100, 192000}) {
    for (int c : {0, 1, 40, 64, 100, 127}) {
      const double hz = float(std::pow(8000.0, double(float(c) / 127.0f)));
      SCOPED_TRACE(testing::Message() << rate << " Hz rate, control " << c << ": " << hz << " Hz");
      CRingMod r;
      r.setSamplingFreq(rate);
      r.setLevel(1.0f);
      r.setFreq(float(hz));
      const int n = int(std::min(double(rate) * 4.0, 400.0 * rate / hz));
      std::vector<float> y = carrier(r, n);
      EXPECT_NEAR(fxtest::zeroCrossingFreq(y, rate), hz, 1e-4 * hz);
      EXPECT_NEAR(fxtest::peak(y), 1.0, 2e-3);
    }
  }
  CRingMod r;
  r.setLevel(1.0f);
  r.setFreq(1000.0f);
  carrier(r, 1000);
  r.setSamplingFreq(96000);
  std::vector<float> y = carrier(r, 96000);
  EXPECT_NEAR(fxtest::zeroCrossingFreq(y, 96000), 1000.0, 0.1);
  EXPECT_NEAR(fxtest::peak(y), 1.0, 1e-3);
}

// A frequency change at any phase continues the carrier from where it was: no step larger than the
// fastest of the two sines can make, and the amplitude stays at one.
TEST(RingMod_Carrier, FrequencyChangeDoesNotClick) {
  struct Case {
    double from, to;
    int rate;
  } cases[] = {{1000, 2000, 44100}, {8000, 1, 22050},    {1, 8000, 22050},
               {440, 7000, 48000},  {8000, 7999, 22050}, {3000, 8000, 44100}};
  for (const Case& c : cases) {
    for (int at : {1, 2, 3, 5, 8, 13, 21, 100, 101, 1237}) {
      SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " Hz at " << c.rate << ", after " << at);
      CRingMod r;
      r.setSamplingFreq(c.rate);
      r.setLevel(1.0f);
      r.setFreq(float(c.from));
      std::vector<float> before = carrier(r, at, 64);
      r.setFreq(float(c.to));
      const int tail = int(2.0 * c.rate / std::min(c.from, c.to)) + 64;
      std::vector<float> after = carrier(r, std::min(tail, c.rate), 64);
      const double maxStep =
          2.0 * std::sin(std::numbers::pi * std::max(c.from, c.to) / c.rate) * 1.002 + 1e-6;
      before.insert(before.end(), after.begin(), after.end());
      for (size_t i = 1; i < before.size(); ++i)
        ASSERT_LE(std::fabs(before[i] - before[i - 1]), maxStep) << i;
      EXPECT_LE(fxtest::peak(after), 1.0 + 2e-3);
      if (c.to >= 100) {
        EXPECT_GE(fxtest::peak(after), 0.98) << "back at full amplitude";
      }
    }
  }
}

// Mix 0 passes the signal bit for bit; a 1 Hz carrier at mix 0.5 is a tremolo between silence and
// full level; a silent block is left alone.
TEST(RingMod_Mix, BlendsDryAndModulated) {
  const std::vector<float> in = fxtest::noise(4096, 105u, 1.0);
  CRingMod dry;
  dry.setLevel(0.0f);
  std::vector<float> y = in;
  fxtest::runInPlace(dry, y, 1, 256);
  EXPECT_EQ(y, in);

  CRingMod trem;
  trem.setFreq(1.0f);
  trem.setLevel(0.5f);
  std::vector<float> t = carrier(trem, 44100);
  EXPECT_LT(*std::min_element(t.begin(), t.end()), 1e-4);
  EXPECT_GT(*std::max_element(t.begin(), t.end()), 0.9999);

  std::vector<float> silent(512, std::numeric_limits<float>::quiet_NaN());
  int flag = 1;
  EXPECT_EQ(trem.processSignalW(256, silent.data(), &flag), 256);
  EXPECT_EQ(flag, 1);
  for (float v : silent) EXPECT_TRUE(std::isnan(v));
}
