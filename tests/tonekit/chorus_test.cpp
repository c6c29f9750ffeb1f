// The chorus and flanger, measured on its output: the comb of a tap held at its delay, the read-speed
// cap seen through a ramp, the line length at high rates, the delay's echoes with the chorus on and off,
// the tail in frames, and finiteness at every setting and rate.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/tonekit/support/fxsignal.h"
#include "tonekit/effects/CChorus.h"
#include "tonekit/effects/CDelay.h"

using fxtest::CPlayer;

namespace {

constexpr float kDelay = 1.0f / 64;  // seconds: 689 samples at 44.1 kHz, 750 at 48 kHz
constexpr long kAt = 100;            // frame of the test impulse

// Player -> delay -> chorus; the delay is off unless a test switches it on.
struct tagRig {
  CPlayer in;
  CDelay delay;
  CChorus chorus;

  explicit tagRig(int fs, int kind = 1, float seconds = kDelay, float depth = 0.0f, float feedback = 0.0f) {
    delay.setSamplingFreq(fs);
    chorus.setSamplingFreq(fs);
    delay.inputDeviceIs(&in);
    chorus.inputDeviceIs(&delay);
    chorus.setDelaySigPointer(delay.m_pWetBuf, &delay.m_bWetValid);
    delay.setEnable(0);
    delay.setFeedback(0.0f);
    delay.setTimeBalance(0.0f);
    delay.setDelayLevel(64);
    chorus.setKind(kind);
    chorus.setDelayTime(seconds);
    chorus.setDepth(depth);
    chorus.setRate(1.0f);
    chorus.setFeedback(feedback);
    chorus.setLevel(1.0f);
  }
  fxtest::tagRender run(long frames) { return fxtest::render(chorus, frames); }
};

}  // namespace

// Chorus and delay off: the block passes bit-identical.
TEST(Chorus_Off, PassesTheBlockUnchanged) {
  tagRig rig(44100);
  rig.chorus.setEnable(0);
  const std::vector<float> left = fxtest::noise(4096, 1), right = fxtest::noise(4096, 2);
  rig.in.setStereo(left, right);
  const fxtest::tagRender out = rig.run(4096);
  EXPECT_EQ(out.left, left);
  EXPECT_EQ(out.right, right);
}

// Chorus off, delay on: the output is the dry signal plus the delay's echoes; once the input is silent
// it is exactly the echoes.
TEST(Chorus_Off, GivesDryPlusTheDelaysEchoes) {
  for (int fs : {44100, 48000}) {
    SCOPED_TRACE(testing::Message() << fs << " Hz");
    tagRig rig(fs);
    rig.chorus.setEnable(0);
    rig.delay.setEnable(1);
    rig.delay.setFeedback(0.5f);
    rig.delay.setDelayTime(0.5f);
    const long echo = fs / 2 - (fs / 2) % 4;
    const std::vector<float> x = fxtest::noise(2048, 3);
    rig.in.setMono(x);
    const fxtest::tagRender out = rig.run(2 * echo + 2048);
    for (long t = 0; t < 2048; ++t) {
      ASSERT_EQ(out.left[t], x[t]) << t;
      ASSERT_EQ(out.left[echo + t], x[t]) << t;
      ASSERT_FLOAT_EQ(out.right[2 * echo + t], 0.5f * x[t]) << t;
    }
    EXPECT_EQ(fxtest::peak(out.left, 2048, echo), 0.0);
  }
}

// Depth 0 holds every tap at the delay: with feedback the chorus is a comb with teeth every delay, each
// scaled by the feedback once more (four taps sum two pairs that coincide). Negative feedback inverts
// every pass.
TEST(Chorus_Comb, DepthZeroIsACombAtTheDelay) {
  const struct {
    int fs;
    long delay;
  } rates[] = {{44100, 689}, {48000, 750}};
  for (const auto& rate : rates) {
    for (int kind : {1, 2, 4}) {
      for (float feedback : {0.5f, -0.7f}) {
        SCOPED_TRACE(testing::Message() << rate.fs << " Hz, kind " << kind << ", feedback " << feedback);
        tagRig rig(rate.fs, kind, kDelay, 0.0f, feedback);
        rig.in.setMono(fxtest::impulse(kAt + 1, 1.0f, kAt));
        const fxtest::tagRender out = rig.run(kAt + 5 * rate.delay + 2);
        const double taps = kind == 4 ? 2.0 : 1.0;
        EXPECT_EQ(out.left[kAt], 1.0f);
        for (int tooth = 1; tooth <= 5; ++tooth) {
          const long t = kAt + tooth * rate.delay;
          EXPECT_NEAR(out.left[t], taps * std::pow(feedback, tooth - 1), 1e-6) << "tooth " << tooth;
          EXPECT_NEAR(out.right[t], out.left[t], 1e-6) << "tooth " << tooth;
          EXPECT_LT(std::fabs(out.left[t - 1]), 1e-6) << "tooth " << tooth;
          EXPECT_LT(std::fabs(out.left[t + 1]), 1e-6) << "tooth " << tooth;
        }
      }
    }
  }
}

// A delay longer than the 8192-frame line wraps: 0.2 s at 44.1 kHz (8820 samples) sounds after 628.
TEST(Chorus_Comb, DelayLongerThanTheLineWraps) {
  tagRig rig(44100, 1, 0.2f);
  rig.in.setMono(fxtest::impulse(kAt + 1, 1.0f, kAt));
  EXPECT_EQ(fxtest::framesAbove(rig.run(12000).left, 1e-4), (std::vector<long>{kAt, kAt + 628}));
}

// However fast and deep the sweep, a tap moves by at most one sample per sample: its pitch never rises
// more than an octave and it never runs backwards. A ramp input shows the tap's delay directly.
TEST(Chorus_Sweep, ReadSpeedIsCappedAtOneSamplePerSample) {
  for (int fs : {44100, 48000, 192000}) {
    for (float rate : {400.0f, 40.0f, 4.0f}) {
      for (int kind : {1, 2}) {
        SCOPED_TRACE(testing::Message() << fs << " Hz, " << rate << " Hz sweep, kind " << kind);
        tagRig rig(fs, kind, 0.03f, 1.0f);
        rig.chorus.setRate(rate);
        const long frames = fs / 4;
        const double slope = 1e-5;
        std::vector<float> ramp(frames);
        for (long t = 0; t < frames; ++t) ramp[t] = float(slope * t);
        rig.in.setMono(ramp);
        const fxtest::tagRender out = rig.run(frames);
        const long settled = fs / 10;  // the line has filled past the deepest read
        double previous = 0.0, fastest = 0.0;
        for (long t = settled; t < frames; ++t) {
          const double delay = double(t) - (double(out.right[t]) - double(ramp[t])) / slope;
          if (t > settled) fastest = std::max(fastest, std::fabs(delay - previous));
          previous = delay;
        }
        // The coupled sine's orbit is slightly elliptical at the fastest rates (radius up to 1/sqrt(1 - k/2))
        // and the cap is computed for a round one: a few percent over one sample per sample.
        EXPECT_LE(fastest, 1.05);
        // Uncapped, the slowest of these sweeps would already move the tap by 0.03 x fs x 2 pi x 4 / fs.
        EXPECT_GT(fastest, std::min(0.5, 0.5 * 0.03 * 2.0 * std::numbers::pi * rate));
      }
    }
  }
}

// The line holds the delay, the same again of depth and a block at every rate: at 192 kHz the four-tap
// kind's mirrored tap at twice 30 ms (11520 samples) is heard there, not wrapped onto a frame 8192 later.
TEST(Chorus_Line, HoldsDelayPlusDepthPlusABlockAtEveryRate) {
  EXPECT_EQ(CChorus::lineLengthFor(44100), 8192);
  EXPECT_EQ(CChorus::lineLengthFor(96000), 8192);
  EXPECT_EQ(CChorus::lineLengthFor(192000), 16384);
  for (int fs : {96000, 132000, 176400, 192000}) {
    SCOPED_TRACE(testing::Message() << fs << " Hz");
    tagRig rig(fs, 4, 0.03f, 1.0f);
    rig.chorus.setRate(0.01f);  // the taps stand nearly still: at the delay, at 0 and at twice the delay
    rig.in.setMono(fxtest::impulse(1, 1.0f));
    const long twice = 2 * long(fs * 0.03);
    const fxtest::tagRender out = rig.run(twice + 512);
    EXPECT_GT(fxtest::peak(out.right, twice - 3, twice + 3), 0.2);
    // Where an 8192-frame line would have put it.
    if (twice > 8192) {
      EXPECT_LT(fxtest::peak(out.right, twice - 8192 - 8, twice - 8192 + 8), 1e-6);
    }
  }
}

// Kinds other than 1, 2 and 4 play as kind 2.
TEST(Chorus_Kind, UnknownKindsPlayAsTwoTaps) {
  auto play = [](int kind) {
    tagRig rig(44100, kind, 0.01f, 0.5f, 0.3f);
    rig.chorus.setRate(3.0f);
    rig.in.setStereo(fxtest::noise(8192, 5), fxtest::noise(8192, 6));
    return rig.run(8192);
  };
  const fxtest::tagRender two = play(2);
  for (int kind : {0, 3, 7, -1}) {
    const fxtest::tagRender other = play(kind);
    EXPECT_EQ(other.left, two.left) << "kind " << kind;
    EXPECT_EQ(other.right, two.right) << "kind " << kind;
  }
  EXPECT_NE(play(1).right, two.right);
  EXPECT_NE(play(4).left, two.left);
}

// With the chorus on, the delay's echoes enter the line and are heard only through the taps; at level 0
// only they do.
TEST(Chorus_DelayEchoes, EnterTheLineAndSoundThroughTheTaps) {
  for (float level : {0.0f, 1.0f}) {
    SCOPED_TRACE(testing::Message() << "level " << level);
    tagRig rig(48000);  // tap at 750 samples
    rig.chorus.setLevel(level);
    rig.delay.setEnable(1);
    rig.delay.setDelayTime(0.25f);  // 12000 samples
    rig.in.setMono(fxtest::impulse(kAt + 1, 1.0f, kAt));
    const std::vector<long> heard = fxtest::framesAbove(rig.run(16384).left, 1e-4);
    const std::vector<long> expected = level == 0.0f ? std::vector<long>{kAt, kAt + 12000 + 750}
                                                     : std::vector<long>{kAt, kAt + 750, kAt + 12000 + 750};
    EXPECT_EQ(heard, expected);
  }
}

// After the input and the delay fall silent the chorus rings on for the time its recirculation takes to
// fall by 90 dB plus two passes (|f| for negative feedback), then reports silence.
TEST(Chorus_Tail, RingsForItsReleaseTimeThenSilence) {
  const struct {
    int fs;
    float feedback;
    long delay, passes;  // trunc(ln 2^-15 / ln |f|) + 2
  } table[] = {
      {44100, 0.7f, 689, 31}, {48000, -0.7f, 750, 31}, {48000, 0.0f, 750, 2}, {44100, 0.9f, 689, 100}};
  for (const auto& row : table) {
    SCOPED_TRACE(testing::Message() << row.fs << " Hz, feedback " << row.feedback);
    tagRig rig(row.fs, 2, kDelay, 0.2f, row.feedback);
    rig.in.setMono(fxtest::sine(1024, 330, row.fs));
    const long release = row.delay * row.passes;
    const fxtest::tagRender out = rig.run(1024 + release + 4096);
    const long tail = out.lastSoundFrame + 1 - 1024;
    EXPECT_GE(tail, release);
    EXPECT_LE(tail, release + 256);
    EXPECT_EQ(out.silentFrames, long(out.left.size()) - 1024 - tail);
    EXPECT_LT(fxtest::peak(out.left, out.lastSoundFrame + 1 - row.delay, out.lastSoundFrame + 1), 1e-4);
  }
}

// Every chorus setting the engine can make, at every rate: finite, bounded, no denormal run, and a tail
// that ends.
TEST(Chorus_AllSettings, FiniteWithoutDenormalsAtEveryRate) {
  const std::vector<float> burst = fxtest::noise(2048, 17, 1.0);
  for (int fs : fxtest::allRates()) {
    for (int kind : {1, 2, 4}) {
      for (float seconds : {0.00005f, 0.03f}) {
        for (float depth : {0.0f, 1.0f}) {
          for (float rate : {0.01f, 400.0f}) {
            for (float feedback : {-0.99f, 0.0f, 0.9745f}) {
              SCOPED_TRACE(testing::Message()
                           << fs << " Hz: kind " << kind << " time " << seconds << " depth " << depth
                           << " rate " << rate << " feedback " << feedback);
              tagRig rig(fs, kind, seconds, depth, feedback);
              rig.chorus.setRate(rate);
              rig.in.setMono(burst);
              const long frames = 2048 + std::min<long>(rig.chorus.m_nReleaseTime + 1024, 1 << 16);
              const fxtest::tagRender out = rig.run(frames);
              ASSERT_EQ(fxtest::countNonFinite(out.left) + fxtest::countNonFinite(out.right), 0);
              EXPECT_LT(fxtest::peak(out.left), 1000.0);
              EXPECT_LE(fxtest::longestSubnormalRun(out.left), fxtest::kDenormalRunLimit);
              EXPECT_LE(fxtest::longestSubnormalRun(out.right), fxtest::kDenormalRunLimit);
              if (rig.chorus.m_nReleaseTime + 1024 <= (1 << 16)) {
                EXPECT_GT(out.silentFrames, 0) << "the tail never ended";
              }
            }
          }
        }
      }
    }
  }
}

// A short line with strong feedback, held open by a long delay's echoes (the chorus keeps running while
// the delay's wet buffer is valid): its recirculation decays through the denormal range instead of
// sitting on the smallest denormal until the delay's tail ends.
TEST(Chorus_DelayEchoes, ShortLineHeldOpenByTheDelayDecaysToZero) {
  for (float feedback : {0.99f, -0.99f, 0.6f}) {
    SCOPED_TRACE(testing::Message() << "feedback " << feedback);
    tagRig rig(44100, 2, 0.00005f, 0.0f, feedback);  // a 2-sample line
    rig.delay.setEnable(1);
    rig.delay.setDelayTime(3.0f);  // the longest delay, 130816 samples
    rig.in.setMono(fxtest::noise(2048, 23, 1.0));
    const fxtest::tagRender out = rig.run(2 * CDelay::kMaxDelay);
    EXPECT_EQ(out.silentFrames, 0);
    EXPECT_LE(fxtest::longestSubnormalRun(out.left), fxtest::kDenormalRunLimit);
    EXPECT_LE(fxtest::longestSubnormalRun(out.right), fxtest::kDenormalRunLimit);
  }
}
