// The tempo delay, measured at the end of the chain it lives in (delay, then the chorus switched off,
// which brings the echoes to the output): echo times in samples, the level of every pass, the routings,
// the glide, the tail in frames, and finiteness at every setting and rate.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/tonekit/support/fxsignal.h"
#include "tonekit/effects/CChorus.h"
#include "tonekit/effects/CDelay.h"
#include "tonekit/effects/CEq.h"

using fxtest::CPlayer;

namespace {

// 24ths of a quarter note for each delay-time value, as the engine's table gives them.
constexpr int kDelayBeat[20] = {0, 1, 2, 3, 4, 6, 8, 9, 12, 16, 18, 21, 24, 32, 36, 42, 48, 72, 84, 96};

// The engine's delay time for a value: beats x 60 / (tempo x 24), the product in integers, the quotient
// in single precision.
float delaySeconds(int index, int tempo = 120) {
  return float(kDelayBeat[index] * 60) / float(tempo * 24);
}

// Player -> delay -> chorus (off) -> output: the output is the dry signal plus the echoes.
struct tagRig {
  CPlayer in;
  CDelay delay;
  CEq tone;  // the delay tone, inserted but off unless a test enables it
  CChorus out;

  explicit tagRig(int fs, float seconds, float feedback = 0.0f, int type = CDelay::kTypeStereo) {
    delay.setSamplingFreq(fs);
    tone.setSamplingFreq(fs);
    out.setSamplingFreq(fs);
    delay.inputDeviceIs(&in);
    out.inputDeviceIs(&delay);
    out.setDelaySigPointer(delay.m_pWetBuf, &delay.m_bWetValid);
    out.setEnable(0);
    tone.m_bEnable = 0;
    tone.setMode(CEq::kModeLowPass);
    tone.setFreq(10000);
    delay.setInsertionFilter(&tone, nullptr, nullptr, nullptr);
    delay.setTimeBalance(0.0f);
    delay.setType(type);
    delay.setFeedback(feedback);
    delay.setDelayLevel(64);
    delay.setDelayTime(seconds);
  }
  fxtest::tagRender run(long frames) { return fxtest::render(out, frames); }
};

constexpr long kAt = 100;  // frame of the test impulse

struct tagEcho {
  long frame;
  double left, right;
};

// The frames at which either channel holds more than a trace, with both channels' values there.
std::vector<tagEcho> echoes(const fxtest::tagRender& r, double threshold = 1e-4) {
  std::vector<tagEcho> found;
  for (long t = 0; t < long(r.left.size()); ++t)
    if (std::fabs(r.left[t]) > threshold || std::fabs(r.right[t]) > threshold)
      found.push_back({t, r.left[t], r.right[t]});
  return found;
}

}  // namespace

// With feedback 0 an impulse comes back once, exactly one delay later, on both channels; the delay is
// the tempo delay in samples rounded down to a multiple of 4, and at least int(fs x 0.0001).
TEST(Delay_Time, EchoArrivesExactlyOneDelayLater) {
  struct {
    int fs;
    long samples[20];
  } const table[] = {
      {44100, {4,     916,   1836,  2756,  3672,  5512,  7348,  8268,  11024, 14700,
               16536, 19292, 22048, 29400, 33072, 38584, 44100, 66148, 77172, 88200}},
      {48000, {4,     1000,  2000,  3000,  4000,  6000,  8000,  9000,  12000, 16000,
               18000, 21000, 24000, 32000, 36000, 42000, 48000, 72000, 84000, 96000}},
  };
  for (const auto& row : table) {
    for (int i = 0; i < 20; ++i) {
      SCOPED_TRACE(testing::Message() << row.fs << " Hz, delay time " << i);
      tagRig rig(row.fs, delaySeconds(i));
      rig.in.setMono(fxtest::impulse(kAt + 1, 0.8f, kAt));
      const std::vector<tagEcho> heard = echoes(rig.run(kAt + row.samples[i] + 4096));
      ASSERT_EQ(heard.size(), 2u);
      EXPECT_EQ(heard[0].frame, kAt);
      EXPECT_EQ(heard[1].frame, kAt + row.samples[i]);
      EXPECT_FLOAT_EQ(heard[1].left, 0.8f);
      EXPECT_FLOAT_EQ(heard[1].right, 0.8f);
    }
  }
}

// A time of 0 plays at the shortest delay, one sample at the least: even below 10 kHz the delay makes
// progress and echoes.
TEST(Delay_Time, ShortestDelayIsAtLeastOneSample) {
  const struct {
    int fs;
    long samples;
  } table[] = {{8000, 1}, {22050, 2}, {44100, 4}, {48000, 4}, {96000, 9}, {192000, 19}};
  for (const auto& row : table) {
    SCOPED_TRACE(testing::Message() << row.fs << " Hz");
    tagRig rig(row.fs, 0.0f);
    rig.in.setMono(fxtest::impulse(kAt + 1, 1.0f, kAt));
    const std::vector<tagEcho> heard = echoes(rig.run(4096));
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1].frame - heard[0].frame, row.samples);
  }
}

// Every pass round the loop is scaled by the feedback once; 1.0 is held at 0.999.
TEST(Delay_Feedback, EachPassIsScaledByTheFeedback) {
  for (int fs : {44100, 48000}) {
    for (float feedback : {0.25f, 0.5f, 0.9f, 1.0f}) {
      SCOPED_TRACE(testing::Message() << fs << " Hz, feedback " << feedback);
      const long length = fs == 44100 ? 3672 : 4000;
      tagRig rig(fs, delaySeconds(4), feedback);
      rig.in.setMono(fxtest::impulse(kAt + 1, 1.0f, kAt));
      const fxtest::tagRender r = rig.run(kAt + 6 * length + 2);
      const double f = std::min(feedback, 0.999f);
      for (int pass = 1; pass <= 6; ++pass) {
        const long t = kAt + pass * length;
        EXPECT_NEAR(r.left[t], std::pow(f, pass - 1), 1e-5) << "pass " << pass;
        EXPECT_EQ(r.left[t], r.right[t]);
        EXPECT_EQ(r.left[t - 1], 0.0f);
        EXPECT_EQ(r.left[t + 1], 0.0f);
      }
    }
  }
}

// The dry/wet knob: up to the centre it brings the echoes in, beyond it takes the dry signal out.
TEST(Delay_Level, DryAndWetFollowTheKnob) {
  const struct {
    int value;
    double dry, wet;
  } table[] = {{0, 1, 0},          {1, 1, 0},          {32, 1, 31.0 / 63}, {64, 1, 1},
               {65, 62.0 / 63, 1}, {96, 31.0 / 63, 1}, {127, 0, 1}};
  for (const auto& row : table) {
    SCOPED_TRACE(testing::Message() << "level " << row.value);
    tagRig rig(48000, delaySeconds(4), 0.5f);
    rig.delay.setDelayLevel(row.value);
    rig.in.setMono(fxtest::impulse(kAt + 1, 1.0f, kAt));
    const fxtest::tagRender r = rig.run(kAt + 2 * 4000 + 1);
    EXPECT_NEAR(r.left[kAt], row.dry, 1e-6);
    EXPECT_NEAR(r.left[kAt + 4000], row.wet, 1e-6);
    EXPECT_NEAR(r.right[kAt + 8000], 0.5 * row.wet, 1e-6);
  }
}

// Spread lengthens one side: +0.1 s at 44.1 kHz delays the left 4410 samples more than the right,
// -0.1 s the right; the engine's smallest spread step is 4 samples.
TEST(Delay_Spread, LengthensOneChannel) {
  const struct {
    float spread;
    long left, right;
  } table[] = {
      {0.1f, 3672 + 4410, 3672}, {-0.1f, 3672, 3672 + 4410}, {0.000112f, 3672 + 4, 3672}, {0.0f, 3672, 3672}};
  for (const auto& row : table) {
    SCOPED_TRACE(testing::Message() << "spread " << row.spread);
    tagRig rig(44100, delaySeconds(4));
    rig.delay.setTimeBalance(row.spread);
    rig.in.setMono(fxtest::impulse(kAt + 1, 1.0f, kAt));
    const fxtest::tagRender r = rig.run(kAt + 3672 + 4410 + 512);
    EXPECT_EQ(fxtest::framesAbove(r.left, 1e-4), (std::vector<long>{kAt, kAt + row.left}));
    EXPECT_EQ(fxtest::framesAbove(r.right, 1e-4), (std::vector<long>{kAt, kAt + row.right}));
  }
}

// Ping-pong: a mono input comes back on the left after L, on the right L + R after the input, and so on
// alternately, the feedback acting once per round trip.
TEST(Delay_PingPong, EchoesAlternateBetweenTheChannels) {
  for (float spread : {0.0f, 0.05f}) {
    SCOPED_TRACE(testing::Message() << "spread " << spread);
    const long left = 3672 + (spread > 0 ? 2205 : 0), right = 3672;
    tagRig rig(44100, delaySeconds(4), 0.5f, CDelay::kTypePingPong);
    rig.delay.setTimeBalance(spread);
    rig.in.setMono(fxtest::impulse(kAt + 1, 1.0f, kAt));
    const fxtest::tagRender r = rig.run(kAt + 3 * (left + right) + 1);
    const std::vector<tagEcho> heard = echoes(r);
    ASSERT_EQ(heard.size(), 7u);
    long t = kAt;
    for (int k = 0; k < 6; ++k) {
      const tagEcho& e = heard[k + 1];
      const bool onLeft = k % 2 == 0;
      t += onLeft ? left : right;
      const double level = std::pow(0.5, k / 2);
      EXPECT_EQ(e.frame, t) << "echo " << k;
      EXPECT_NEAR(onLeft ? e.left : e.right, level, 1e-6) << "echo " << k;
      EXPECT_EQ(onLeft ? e.right : e.left, 0.0) << "echo " << k;
    }
  }
}

// Cross: the channels swap on every pass, so a left input is first heard on the right.
TEST(Delay_Cross, ChannelsSwapOnEveryPass) {
  tagRig rig(44100, delaySeconds(4), 0.5f, CDelay::kTypeCross);
  rig.delay.setTimeBalance(0.05f);  // left 3672 + 2205, right 3672
  rig.in.setStereo(fxtest::impulse(kAt + 1, 1.0f, kAt), std::vector<float>(kAt + 1, 0.0f));
  const fxtest::tagRender r = rig.run(kAt + 2 * 3672 + 5877 + 1);
  EXPECT_EQ(fxtest::framesAbove(r.right, 1e-4), (std::vector<long>{kAt + 3672, kAt + 2 * 3672 + 5877}));
  EXPECT_EQ(fxtest::framesAbove(r.left, 1e-4), (std::vector<long>{kAt, kAt + 3672 + 5877}));
  EXPECT_NEAR(r.right[kAt + 3672], 1.0, 1e-6);
  EXPECT_NEAR(r.left[kAt + 3672 + 5877], 0.5, 1e-6);
  EXPECT_NEAR(r.right[kAt + 2 * 3672 + 5877], 0.25, 1e-6);
}

// The tone filter sits in the loop: every pass goes through it once more.
TEST(Delay_Tone, EveryPassIsFilteredOnceMore) {
  const int fs = 48000;
  tagRig rig(fs, delaySeconds(4), 0.9f);  // 4000 samples
  rig.tone.m_bEnable = 1;
  rig.tone.setMode(CEq::kModeLowPass);
  rig.tone.setFreq(2000);
  rig.in.setMono(fxtest::impulse(1, 1.0f));
  const fxtest::tagRender r = rig.run(3 * 4000);
  auto pass = [&](int k) {
    return std::vector<float>(r.left.begin() + k * 4000, r.left.begin() + (k + 1) * 4000);
  };
  for (double hz : {500.0, 2000.0, 8000.0}) {
    // The bilinear low-pass: |H| = 1 / sqrt(1 + (2 fs tan(pi f / fs) / (2 pi fc))^2).
    const double omega = 2.0 * fs * std::tan(std::numbers::pi * hz / fs) / (2.0 * std::numbers::pi * 2000.0);
    const double h = 1.0 / std::sqrt(1.0 + omega * omega);
    EXPECT_NEAR(std::abs(fxtest::dft(pass(1), hz, fs)), h, 1e-3) << hz << " Hz";
    EXPECT_NEAR(std::abs(fxtest::dft(pass(2), hz, fs)), 0.9 * h * h, 1e-3) << hz << " Hz";
  }
}

// After the input falls silent the echoes ring on for the time they take to fall by 90 dB plus two
// passes (doubled for the ping-pong round trip), then the chain reports silence.
TEST(Delay_Tail, RingsForItsReleaseTimeThenSilence) {
  const struct {
    int fs, type;
    float feedback;
    long passes;  // trunc(ln 2^-15 / ln f) + 2
  } table[] = {{44100, CDelay::kTypeStereo, 0.7f, 31},
               {48000, CDelay::kTypeStereo, 0.0f, 2},
               {48000, CDelay::kTypeCross, 0.3f, 10},
               {44100, CDelay::kTypePingPong, 0.7f, 62}};
  for (const auto& row : table) {
    SCOPED_TRACE(testing::Message() << row.fs << " Hz, type " << row.type << ", feedback " << row.feedback);
    const long length = row.fs == 44100 ? 3672 : 4000;
    tagRig rig(row.fs, delaySeconds(4), row.feedback, row.type);
    rig.in.setMono(fxtest::sine(1024, 440, row.fs));
    const long release = length * row.passes;
    const fxtest::tagRender r = rig.run(1024 + release + 8192);
    const long tail = r.lastSoundFrame + 1 - 1024;
    EXPECT_GE(tail, release);
    EXPECT_LE(tail, release + 256);
    EXPECT_EQ(r.silentFrames, long(r.left.size()) - 1024 - tail);
    // What rings in the last pass has fallen by 90 dB from the sine's 0.5.
    const long pass = row.type == CDelay::kTypePingPong ? 2 * length : length;
    EXPECT_LT(fxtest::peak(r.left, r.lastSoundFrame + 1 - pass, r.lastSoundFrame + 1),
              1.05 * 0.5 * std::pow(2.0, -15));
  }
}

// Ping-pong at the longest delay with feedback 0.999 rings for more than 2^31 samples: the tail neither
// wraps nor ends early.
TEST(Delay_Tail, LongestPingPongRingsPastTwoToThe31) {
  tagRig rig(44100, 10.0f, 1.0f, CDelay::kTypePingPong);
  EXPECT_GT(rig.delay.m_nReleaseTime, int64_t(1) << 31);
  rig.in.setMono(fxtest::impulse(1, 1.0f));
  const long longest = CDelay::kMaxDelay;
  const fxtest::tagRender r = rig.run(4 * longest + 1);
  EXPECT_EQ(r.silentFrames, 0);
  EXPECT_NEAR(r.left[longest], 1.0, 1e-6);
  EXPECT_NEAR(r.right[2 * longest], 1.0, 1e-6);
  EXPECT_NEAR(r.left[3 * longest], 0.999, 1e-6);
  EXPECT_NEAR(r.right[4 * longest], 0.999, 1e-6);
}

// A time change while echoes ring glides the delay in use to the new time with a 0.15 s half-life,
// reading only frames already written; after the tail has ended the change takes effect at once.
TEST(Delay_Glide, TimeChangeGlidesWhileRingingAndJumpsWhenQuiet) {
  const int fs = 48000;
  const long before = 8000, after = 3 * fs;
  tagRig rig(fs, delaySeconds(4));  // 4000 samples
  // A ramp shows the delay in use directly: the echo at t is the ramp's value at t minus the delay.
  const double slope = 1e-5;
  std::vector<float> ramp(before + after);
  for (long t = 0; t < long(ramp.size()); ++t) ramp[t] = float(slope * t);
  rig.in.setMono(ramp);
  const fxtest::tagRender first = rig.run(before);
  rig.delay.setDelayTime(delaySeconds(2));  // 2000 samples
  const fxtest::tagRender second = rig.run(after);
  auto delayAt = [&](long t) {  // t counted from the change
    const double echo = double(second.left[t]) - double(ramp[before + t]);
    return double(before + t) - echo / slope;
  };
  EXPECT_NEAR(double(before - 1) - (double(first.left[before - 1]) - ramp[before - 1]) / slope, 4000.0, 0.1);
  double previous = delayAt(0);
  for (long t = 1; t < after; ++t) {
    const double now = delayAt(t);
    ASSERT_LE(now, previous + 0.05) << "the delay only shortens, t " << t;
    ASSERT_GE(now, previous - 0.5) << "no jump, t " << t;
    previous = now;
  }
  for (int halfLives = 1; halfLives <= 4; ++halfLives)
    EXPECT_NEAR(delayAt(long(halfLives * 0.15 * fs)), 2000.0 + 2000.0 * std::pow(0.5, halfLives), 5.0)
        << halfLives << " half-lives";
  EXPECT_NEAR(delayAt(after - 1), 2000.0, 0.05);
  EXPECT_EQ(rig.delay.m_bGlide, 0);

  // Quiet: the next change is a jump.
  rig.in.setMono(std::vector<float>(1, 0.0f));
  rig.run(fs);                              // the tail of the ramp ends
  rig.delay.setDelayTime(delaySeconds(1));  // 1000 samples
  rig.in.setMono(fxtest::impulse(kAt + 1, 1.0f, kAt));
  EXPECT_EQ(fxtest::framesAbove(rig.run(4096).left, 1e-4), (std::vector<long>{kAt, kAt + 1000}));
}

// Switching the delay off passes the dry signal only; switching it on again starts from an empty line.
TEST(Delay_Enable, OffIsDryAndOnAgainForgetsOldEchoes) {
  tagRig rig(48000, delaySeconds(4), 0.9f);
  rig.in.setMono(fxtest::impulse(kAt + 1, 1.0f, kAt));
  EXPECT_EQ(fxtest::framesAbove(rig.run(6000).left, 1e-4), (std::vector<long>{kAt, kAt + 4000}));
  rig.delay.setEnable(0);
  const std::vector<float> x = fxtest::noise(4096, 21);
  rig.in.setMono(x);
  EXPECT_EQ(rig.run(4096).left, x);
  rig.delay.setEnable(1);
  rig.in.setMono(std::vector<float>(1, 0.0f));
  EXPECT_EQ(fxtest::peak(rig.run(3 * 4000).left), 0.0);
}

// Every delay setting the engine can make, at every rate: finite, no denormal run, and a tail that ends
// when the feedback lets it.
TEST(Delay_AllSettings, FiniteWithoutDenormalsAtEveryRate) {
  const std::vector<float> burst = fxtest::noise(2048, 13, 1.0);
  for (int fs : fxtest::allRates()) {
    // The longest time rings out only without feedback; the tests run it with full feedback for a while.
    const struct {
      int time;
      float feedback;
    } settings[] = {{0, 0.0f}, {0, 0.5f}, {0, 0.7f}, {0, 1.0f}, {19, 0.0f}, {19, 1.0f}};
    for (const auto [time, feedback] : settings) {
      {
        for (int type : {CDelay::kTypeStereo, CDelay::kTypeCross, CDelay::kTypePingPong}) {
          for (int tone : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << fs << " Hz: time " << time << " feedback " << feedback
                                            << " type " << type << " tone " << tone);
            tagRig rig(fs, delaySeconds(time), feedback, type);
            rig.delay.setTimeBalance(type == CDelay::kTypeCross ? -0.1f : 0.1f);
            rig.tone.m_bEnable = tone != 0;
            rig.tone.setMode(tone == 2 ? CEq::kModeHighPass : CEq::kModeLowPass);
            rig.tone.setFreq(tone == 2 ? 8000.0f : 200.0f);
            rig.in.setMono(burst);
            const long longest = std::max(rig.delay.m_nDelayL, rig.delay.m_nDelayR);
            const long frames = feedback < 1.0f ? 2048 + rig.delay.m_nReleaseTime + 1024 : 2048 + 2 * longest;
            const fxtest::tagRender r = rig.run(frames);
            ASSERT_EQ(fxtest::countNonFinite(r.left) + fxtest::countNonFinite(r.right), 0);
            EXPECT_LT(fxtest::peak(r.left), 30.0);
            EXPECT_LE(fxtest::longestSubnormalRun(r.left), fxtest::kDenormalRunLimit);
            EXPECT_LE(fxtest::longestSubnormalRun(r.right), fxtest::kDenormalRunLimit);
            if (feedback < 1.0f) {
              EXPECT_GT(r.silentFrames, 0) << "the tail never ended";
            }
          }
        }
      }
    }
  }
}
