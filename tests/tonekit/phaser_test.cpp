#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "tests/tonekit/support/fx_measure.h"
#include "tonekit/effects/CPhaser.h"

namespace {

constexpr size_t kFftSize = 1 << 16;

// A phaser held at sweep frequency f (range f..f, so the multiplier is 1) with the given feedback.
CPhaser heldPhaser(int rate, int stages, float f, float feedback) {
  CPhaser p;
  p.setSamplingFreq(rate);
  p.setStage(stages);
  p.setRange(f, f);
  p.m_fCurFreq = f;
  p.setFeedback(feedback);
  return p;
}

std::vector<double> response(CPhaser& p) {
  std::vector<float> h(kFftSize, 0.0f);
  h[0] = 1.0f;
  fxtest::runInPlace(p, h, 1, 256);
  return fxtest::magnitudeResponse(h, kFftSize);
}

// Notches: dips below 0.05 between returns above 0.9, from the lowest bin to half the rate.
int countNotches(const std::vector<double>& m) {
  int notches = 0;
  bool armed = true;
  for (double v : m) {
    if (armed && v < 0.05) ++notches, armed = false;
    if (v > 0.9) armed = true;
  }
  return notches;
}

}  // namespace

// With the dry half, each stage of two all-pass sections makes one notch, and between notches the
// response returns to full level.
TEST(Phaser_Notches, OneNotchPerStage) {
  for (int rate : {22050, 44100, 96000}) {
    for (int stages : {1, 2, 4, 6}) {
      for (float f : {300.0f, 1000.0f}) {
        SCOPED_TRACE(testing::Message() << rate << " Hz, " << stages << " stages, sweep at " << f);
        CPhaser p = heldPhaser(rate, stages, f, 0.0f);
        std::vector<double> m = response(p);
        EXPECT_EQ(countNotches(m), stages);
        EXPECT_NEAR(m[0], 1.0, 1e-4) << "DC passes";
      }
    }
  }
}

// Each section is the all-pass (z^-1 - d) / (1 - d z^-1), d = (1 - 4f/fs) / (1 + 4f/fs): its phase
// is -pi/2 where tan(w/2) = 4f/fs, so the one notch of a single stage lies at fs/pi atan(4f/fs).
TEST(Phaser_Notches, SingleStageNotchPosition) {
  for (int rate : {22050, 44100, 192000}) {
    for (float f : {100.0f, 200.0f, 1000.0f, 4000.0f, 10000.0f}) {
      const double want = rate / std::numbers::pi * std::atan(4.0 * f / rate);
      SCOPED_TRACE(testing::Message() << rate << " Hz, sweep at " << f << ", notch expected at " << want);
      CPhaser p = heldPhaser(rate, 1, f, 0.0f);
      std::vector<double> m = response(p);
      size_t k = std::min_element(m.begin() + 1, m.end()) - m.begin();
      const double bin = double(rate) / kFftSize;
      EXPECT_NEAR(k * bin, want, 1.5 * bin + 2e-4 * want);
      EXPECT_LT(m[k], 0.02);
    }
  }
}

// Feedback from -0.99 to +0.99 keeps every stage count stable while the sweep runs at its fastest
// over the widest range, at the lowest and highest rates; 25 ms after the input stops the device
// reports silence.
TEST(Phaser_Feedback, StableAtExtremeFeedback) {
  for (int rate : {22050, 192000}) {
    for (int stages : {1, 2, 4, 6}) {
      for (float fb : {-0.99f, 0.9745f, 0.99f}) {
        SCOPED_TRACE(testing::Message() << rate << " Hz, " << stages << " stages, feedback " << fb);
        CPhaser p;
        p.setSamplingFreq(rate);
        p.setStage(stages);
        p.setRange(100.0f, 10000.0f);
        p.setRate(20.0f);
        p.setFeedback(fb);
        std::vector<float> x = fxtest::noise(rate, 106u, 1.0);
        std::vector<float> s = fxtest::sine(rate, 997.0, rate, 1.0);
        x.insert(x.end(), s.begin(), s.end());
        fxtest::runInPlace(p, x, 1, 256);
        ASSERT_EQ(fxtest::countNonFinite(x), 0);
        EXPECT_LT(fxtest::peak(x), 60.0);

        int sounding = 0;
        std::vector<float> buf(256);
        for (int guard = 0; guard < 1000; ++guard) {
          std::fill(buf.begin(), buf.end(), std::numeric_limits<float>::quiet_NaN());
          int silent = 1;
          p.processSignal(256, buf.data(), &silent);
          if (silent) break;
          ASSERT_EQ(fxtest::countNonFinite(buf), 0);
          sounding += 256;
        }
        EXPECT_EQ(sounding, (int(rate * 0.025) / 256 + 1) * 256);
      }
    }
  }
}

// The sweep runs exponentially from the low to the high limit in half a period and back, turning at
// most one block past a limit: at 0.01 Hz over 100..10000 Hz one rise takes 50 s.
TEST(Phaser_Sweep, RisesInHalfAPeriodAndTurnsWithinOneBlock) {
  const int rate = 22050, block = 256;
  CPhaser p;
  p.setSamplingFreq(rate);
  p.setRange(100.0f, 10000.0f);
  p.setRate(0.01f);
  const double m = std::exp(std::log(100.0) / (rate / 0.01 * 0.5));
  const double overshoot = std::pow(m, block) * 1.0001;
  std::vector<float> buf(block);
  double lowest = 1e9, highest = 0.0;
  long lowAt = 0, highAt = 0;
  for (long at = 0; at < 60L * rate; at += block) {
    fxtest::sine(block, 500.0, rate, 0.5).swap(buf);
    int silent = 0;
    p.processSignal(block, buf.data(), &silent);
    const double f = p.m_fCurFreq;
    if (f < lowest) lowest = f, lowAt = at + block;
    if (f > highest) highest = f, highAt = at + block;
  }
  EXPECT_GE(lowest, 100.0 / overshoot);
  EXPECT_LE(highest, 10000.0 * overshoot);
  // The per-sample multiplier is single precision: 1 + 4.2e-6 rounds to within 0.2%.
  EXPECT_NEAR(double(highAt - lowAt) / rate, 50.0, 0.1);
}

// The stereo entry runs both channels through the same sweep with their own memories.
TEST(Phaser_Stereo, EachChannelMatchesTheMonoPath) {
  CPhaser mono[2], stereo;
  for (CPhaser* p : {&mono[0], &mono[1], &stereo}) {
    p->setStage(4);
    p->setRange(200.0f, 5000.0f);
    p->setRate(3.0f);
    p->setFeedback(0.6f);
  }
  EXPECT_TRUE(fxtest::stereoMatchesMono(mono[0], mono[1], stereo, fxtest::sine(20000, 440.0, 44100.0, 0.9),
                                        fxtest::noise(20000, 107u, 0.7), 128));
}
