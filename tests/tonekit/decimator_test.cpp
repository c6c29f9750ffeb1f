#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "tests/tonekit/support/fx_measure.h"
#include "tonekit/effects/CDecimator.h"

namespace {

constexpr double kLsb = 1.0 / 65536.0;

std::vector<float> ramp(int n, double from, double step) {
  std::vector<float> y(n);
  for (int i = 0; i < n; ++i) y[i] = float(from + step * i);
  return y;
}

}  // namespace

// A new value is taken every hold + 1 samples, counted across blocks of any size, and repeated.
TEST(Decimator_Hold, RepeatsEachTakenValueForHoldPlusOneSamples) {
  struct Case {
    int hold, block;
  } cases[] = {{0, 256}, {1, 100}, {7, 33}, {127, 256}, {127, 1}, {126, 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "hold " << c.hold << " block " << c.block);
    CDecimator d;
    d.setSample(c.hold);
    d.setBit(0);
    d.setLevel(1.0f);
    const std::vector<float> x = ramp(20000, -0.95, 9e-5);
    std::vector<float> y = x;
    fxtest::runInPlace(d, y, 1, c.block);
    const int period = c.hold + 1;
    for (size_t i = 0; i < y.size(); ++i) {
      const size_t start = i - i % period;
      ASSERT_EQ(y[i], y[start]) << i;
      ASSERT_LE(y[start], x[start] + 0.5 * kLsb) << i;
      ASSERT_GT(y[start], x[start] - 2.5 * kLsb) << i;
      if (start > 0) {
        ASSERT_NE(y[start], y[start - 1]) << "a new value at " << start;
      }
    }
  }
}

// The taken value keeps 16 fractional bits with the lowest bit + 1 of them cleared, rounding down,
// so a ramp over -1..1 comes out on a grid of 2^(bit + 1) / 65536 steps; at bit 15 only 0 and -1.
TEST(Decimator_Bits, ClearsTheLowFractionalBits) {
  for (int bit : {0, 1, 4, 9, 15}) {
    SCOPED_TRACE(bit);
    CDecimator d;
    d.setSample(0);
    d.setBit(bit);
    d.setLevel(1.0f);
    const std::vector<float> x = ramp(400001, -1.0, 2.0 / 400000 * 0.99999);
    std::vector<float> y = x;
    fxtest::runInPlace(d, y, 1, 256);
    const double step = std::ldexp(kLsb, bit + 1);
    std::set<float> levels;
    for (size_t i = 0; i < y.size(); ++i) {
      const double q = y[i] / step;
      ASSERT_EQ(q, std::floor(q)) << i;
      ASSERT_LE(y[i], x[i] + 0.5 * kLsb) << i;
      ASSERT_GT(y[i], x[i] - step - 0.5 * kLsb) << i;
      levels.insert(y[i]);
    }
    EXPECT_EQ(levels.size(), size_t(std::llround(2.0 / step)));
    if (bit == 15) {
      EXPECT_EQ(levels, (std::set<float>{-1.0f, 0.0f}));
    }
  }
}

// The mix blends held and dry: 0 passes the input bit for bit, 0.5 averages them. Both channels are
// taken at the same frames; a silent block is left alone and does not advance the hold.
TEST(Decimator_Mix, BlendsHeldAndDryAndSkipsSilentBlocks) {
  const std::vector<float> l = fxtest::sine(3000, 310.0, 44100.0, 0.9), r = fxtest::noise(3000, 104u, 0.8);
  const std::vector<float> in = fxtest::interleave(l, r);
  {
    CDecimator d;
    d.setSample(5);
    d.setBit(7);
    d.setLevel(0.0f);
    std::vector<float> y = in;
    fxtest::runInPlace(d, y, 2, 256);
    EXPECT_EQ(y, in);
  }
  CDecimator full, half;
  for (CDecimator* d : {&full, &half}) {
    d->setSample(5);
    d->setBit(7);
  }
  full.setLevel(1.0f);
  half.setLevel(0.5f);
  std::vector<float> yf = in, yh = in;
  fxtest::runInPlace(full, yf, 2, 256);
  fxtest::runInPlace(half, yh, 2, 256);
  for (size_t i = 0; i < in.size(); ++i) ASSERT_FLOAT_EQ(yh[i], 0.5f * yf[i] + 0.5f * in[i]) << i;
  for (size_t f = 0; f < yf.size() / 2; ++f) {
    const size_t start = f - f % 6;
    ASSERT_EQ(yf[2 * f], yf[2 * start]) << f;
    ASSERT_EQ(yf[2 * f + 1], yf[2 * start + 1]) << f;
  }

  std::vector<float> silent(64, std::numeric_limits<float>::quiet_NaN());
  int flag = 1;
  const uint32_t counter = full.m_uCounter;
  EXPECT_EQ(full.processSignalW(32, silent.data(), &flag), 32);
  EXPECT_EQ(flag, 1);
  for (float v : silent) EXPECT_TRUE(std::isnan(v));
  EXPECT_EQ(full.m_uCounter, counter);
}
