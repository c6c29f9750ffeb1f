#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/tonekit/support/fx_measure.h"
#include "tonekit/effects/CCompressor.h"

namespace {

double levelGain(int l) {
  return std::pow(10.0, (30.0 * l / 127.0 - 20.0) / 20.0);
}
double thresholdOf(int depth) {
  return std::pow(10.0, (-40.0 * (depth / 127.0) - 20.0) / 20.0);
}
double makeupOf(int depth) {
  return depth == 0 ? 1.0 : 1.0 / (10.0 * thresholdOf(depth));
}

// A square wave has a constant magnitude, so once the envelope has settled every sample sees the
// same gain and the steady state can be read off any sample.
std::vector<float> square(int n, double period, double amp) {
  std::vector<float> y(n);
  for (int i = 0; i < n; ++i) y[i] = float(std::fmod(i, period) < period / 2 ? amp : -amp);
  return y;
}

CCompressor makeCompressor(int depth, int attack, int level, int rate = 44100) {
  CCompressor c;
  c.setSamplingFreq(rate);
  c.setDepth(float(depth) / 127.0f);
  c.setAttack(float(attack) / 127.0f);
  c.setLevel(level);
  return c;
}

}  // namespace

// Above the threshold the output is held at the threshold, raised by the makeup to -20 dB whatever
// the depth, times the output level; below it the signal passes scaled by makeup and level only.
TEST(Compressor_SteadyState, HoldsTheThresholdTimesMakeupAndLevel) {
  struct Case {
    int depth, level;
    double amp;
  } cases[] = {{0, 64, 1.0},   {0, 0, 0.5},   {64, 127, 1.0},  {127, 127, 1.0},
               {127, 64, 4.0}, {0, 64, 0.05}, {127, 64, 5e-4}, {64, 100, 0.002}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << c.depth << " level " << c.level << " amp " << c.amp);
    CCompressor comp = makeCompressor(c.depth, 0, c.level);
    std::vector<float> x = square(44100 / 5, 441.0, c.amp);
    fxtest::runInPlace(comp, x, 1, 256);
    const double t = thresholdOf(c.depth);
    const double held = c.amp > t ? 0.1 * levelGain(c.level) : c.amp * makeupOf(c.depth) * levelGain(c.level);
    for (size_t i = 2205; i < x.size(); ++i) ASSERT_NEAR(std::fabs(x[i]), held, 1e-4 * held) << i;
  }
}

// The envelope moves toward the excess over the threshold with one time constant, 0.1 ms to 200 ms
// along control 2, rising and falling alike; the time is kept in seconds across rates.
TEST(Compressor_Envelope, AttackAndReleaseFollowTheControlTime) {
  struct Case {
    int attack, rate;
  } cases[] = {{0, 44100}, {32, 44100}, {127, 44100}, {64, 96000}, {127, 22050}};
  for (const Case& c : cases) {
    const double tauMs = 0.1 * std::pow(2000.0, std::sqrt(c.attack / 127.0));
    const double tau = tauMs * 0.001 * c.rate;
    SCOPED_TRACE(testing::Message() << "attack " << c.attack << " (" << tauMs << " ms) at " << c.rate);
    CCompressor comp = makeCompressor(0, c.attack, 127, c.rate);
    const double t = 0.1, g = levelGain(127), amp = 1.0, quiet = 0.05;
    const int len = int(8 * tau) + 64;
    std::vector<float> x(2 * len, float(amp));
    std::fill(x.begin() + len, x.end(), float(quiet));
    fxtest::runInPlace(comp, x, 1, 256);
    // Envelope from the gain: y = x T / (T + env) x g.
    auto env = [&](size_t i, double in) { return in * t * g / x[i] - t; };
    double rise = -1.0, fall = -1.0;
    for (size_t i = 0; i < size_t(len) && rise < 0; ++i)
      if (env(i, amp) / (amp - t) >= 1.0 - std::exp(-1.0)) rise = double(i + 1);
    const double top = env(len - 1, amp);
    for (size_t i = len; i < x.size() && fall < 0; ++i)
      if (env(i, quiet) <= top * std::exp(-1.0)) fall = double(i - len + 1);
    EXPECT_NEAR(rise, tau, 0.02 * tau + 1.0);
    EXPECT_NEAR(fall, tau, 0.02 * tau + 1.0);
  }
}

// The channels are not linked, and a silent block is left as it is but clears the envelope: the next
// loud block starts as on a fresh compressor. The mono entry clears the left channel only.
TEST(Compressor_Channels, UnlinkedAndClearedBySilence) {
  CCompressor comp = makeCompressor(0, 100, 64);
  const int n = 4410;
  std::vector<float> loud = square(n, 200.0, 1.0), quiet = square(n, 200.0, 0.05);
  std::vector<float> lr = fxtest::interleave(loud, quiet);
  fxtest::runInPlace(comp, lr, 2, 256);
  const std::vector<float> right = fxtest::channel(lr, 1);
  for (int i = 0; i < n; ++i) ASSERT_NEAR(std::fabs(right[i]), 0.05 * levelGain(64), 1e-6) << i;

  std::vector<float> silent(512, std::numeric_limits<float>::quiet_NaN());
  int flag = 1;
  EXPECT_EQ(comp.processSignalW(256, silent.data(), &flag), 256);
  EXPECT_EQ(flag, 1);
  for (float v : silent) EXPECT_TRUE(std::isnan(v));

  CCompressor fresh = makeCompressor(0, 100, 64);
  std::vector<float> a = fxtest::interleave(loud, loud), b = a;
  fxtest::runInPlace(comp, a, 2, 256);
  fxtest::runInPlace(fresh, b, 2, 256);
  EXPECT_EQ(a, b);

  // Mono: left cleared, right envelope kept.
  CCompressor mono = makeCompressor(0, 100, 64);
  std::vector<float> warm = fxtest::interleave(loud, loud);
  fxtest::runInPlace(mono, warm, 2, 256);
  flag = 1;
  mono.processSignal(256, silent.data(), &flag);
  EXPECT_EQ(mono.m_comp[0].m_fEnv, 0.0f);
  EXPECT_GT(mono.m_comp[1].m_fEnv, 0.5f);
}
