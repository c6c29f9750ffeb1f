// The equalizer and the tone filters, measured on their output: responses from impulse responses, the
// bypass rules on bit-identical blocks, the tail in frames, and finiteness over every setting and rate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "tests/tonekit/support/fxsignal.h"
#include "tonekit/effects/CEq.h"

using fxtest::CPlayer;

namespace {

// The engine's curves from parameter values to the equalizer's units.
float eqFreq(int v) {
  return float(std::pow(320.0, double(float(v) / 127.0f)) * 50.0);
}
float eqGain(int v) {
  return float(v - 64) / 127.0f * 50.0f;
}
float eqQ(int v) {
  return float(std::pow(10.0, double(float(v) / 127.0f)));
}

struct tagPeak {
  int fs;
  float hz, dB, q;
  double tolerance = 2e-5;  // relative error of the centre gain
};

CEq& peaking(CEq& eq, const tagPeak& p) {
  eq.setSamplingFreq(p.fs);
  eq.setMode(CEq::kModePeaking);
  eq.setFreq(p.hz);
  eq.setQ(p.q);
  eq.setGain(p.dB);
  return eq;
}

CEq& onePole(CEq& eq, int fs, int mode, float hz) {
  eq.setSamplingFreq(fs);
  eq.setMode(mode);
  eq.setFreq(hz);
  return eq;
}

// The device's impulse response, taken through its stereo entry (left channel).
std::vector<float> impulseResponse(CEq& eq, long frames) {
  CPlayer player;
  player.setMono(fxtest::impulse(frames));
  eq.inputDeviceIs(&player);
  std::vector<float> h = fxtest::render(eq, frames).left;
  eq.inputDeviceIs(nullptr);
  return h;
}

double magnitudeAt(const std::vector<float>& h, double hz, int fs) {
  return std::abs(fxtest::dft(h, hz, fs));
}

// Output of a block of noise through the device, and whether it came out bit-identical.
bool passesUnchanged(CEq& eq, bool mono = false) {
  const std::vector<float> left = fxtest::noise(2048, 7), right = fxtest::noise(2048, 8);
  CPlayer player;
  player.setStereo(left, right);
  eq.inputDeviceIs(&player);
  const fxtest::tagRender out = fxtest::render(eq, 2048, 256, mono);
  eq.inputDeviceIs(nullptr);
  const bool sameLeft = std::memcmp(out.left.data(), left.data(), left.size() * sizeof(float)) == 0;
  const bool sameRight =
      std::memcmp(out.right.data(), (mono ? left : right).data(), left.size() * sizeof(float)) == 0;
  return sameLeft && sameRight;
}

constexpr long kResponseFrames = 1 << 17;

}  // namespace

// The gain at the centre is the set gain, whatever the centre, Q (both root branches) and rate.
TEST(Eq_Peaking, CentreGainIsTheSetGain) {
  const tagPeak cases[] = {
      {44100, 1000, 12, 8},
      {48000, 1000, -12, 8},
      // The lowest centre at the highest Q: the single-precision design is least exact here.
      {44100, 50, 25.2f, 10, 3e-4},
      {48000, 50, -25.2f, 10, 3e-4},
      {44100, 16000, 9, 1},
      {48000, 16000, -9, 3},
      {44100, 440, 3, 0.3f},
      {48000, 440, -3, 0.3f},
      {44100, 2500, 0.4f, 1.5f},
      {48000, 6000, -24.8f, 2},
      {22050, 8000, 18, 4},
      {192000, 16000, -18, 10},
  };
  for (const tagPeak& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fs << " Hz: " << c.hz << " Hz " << c.dB << " dB Q " << c.q);
    CEq eq;
    const std::vector<float> h = impulseResponse(peaking(eq, c), kResponseFrames);
    const double expected = std::pow(10.0, c.dB / 20.0);
    EXPECT_NEAR(magnitudeAt(h, c.hz, c.fs) / expected, 1.0, c.tolerance);
  }
}

// A cut of x dB undoes a boost of x dB at the same centre and Q, across the whole band.
TEST(Eq_Peaking, CutAndBoostAreReciprocal) {
  const tagPeak cases[] = {{44100, 1000, 12, 8},
                           {48000, 300, 20, 2},
                           {44100, 5000, 6, 0.4f},
                           {48000, 120, 25, 10},
                           {44100, 12000, 3, 1}};
  for (const tagPeak& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fs << " Hz: " << c.hz << " Hz +-" << c.dB << " dB Q " << c.q);
    CEq boost, cut;
    const std::vector<float> hb = impulseResponse(peaking(boost, c), kResponseFrames);
    const std::vector<float> hc = impulseResponse(peaking(cut, {c.fs, c.hz, -c.dB, c.q}), kResponseFrames);
    for (double ratio : {0.1, 0.5, 0.9, 1.0, 1.1, 2.0, 3.0}) {
      const double hz = std::min(c.hz * ratio, 0.45 * c.fs);
      const double boostDb = fxtest::db(magnitudeAt(hb, hz, c.fs));
      EXPECT_NEAR(boostDb + fxtest::db(magnitudeAt(hc, hz, c.fs)), 0.0, 0.02) << "at " << hz << " Hz";
      if (ratio == 1.0) {
        EXPECT_NEAR(boostDb, c.dB, 0.01);
      }
    }
  }
}

// Q 0.5 is where the damping passes 1 and the design changes from complex to real roots: the response
// moves smoothly through it.
TEST(Eq_Peaking, ResponseIsContinuousWhereTheRootsTurnReal) {
  for (float dB : {12.0f, -12.0f}) {
    // The response off centre changes with Q at a steady rate: no step stands out from the one before.
    std::vector<double> at;
    for (int step = 0; step <= 100; ++step) {
      const float q = 0.45f + 0.001f * float(step);
      CEq eq;
      const std::vector<float> h = impulseResponse(peaking(eq, {44100, 1000, dB, q}), 8192);
      at.push_back(fxtest::db(magnitudeAt(h, 300.0, 44100)));
      EXPECT_NEAR(fxtest::db(magnitudeAt(h, 1000.0, 44100)), dB, 1e-3) << "Q " << q;
    }
    for (size_t i = 2; i < at.size(); ++i)
      EXPECT_NEAR(at[i] - at[i - 1], at[i - 1] - at[i - 2], 1e-3)
          << "Q " << 0.45 + 0.001 * double(i) << ", " << dB << " dB";
  }
}

// 0 dB passes the block bit-identical in every entry; the smallest audible setting does not.
TEST(Eq_Peaking, ZeroDecibelsIsABypass) {
  for (int stereo : {1, 0}) {
    for (bool mono : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << "stereo mode " << stereo << (mono ? ", mono entry" : ", stereo entry"));
      CEq eq;
      peaking(eq, {44100, 1000, 0, 8}).setStereoMode(stereo);
      if (!stereo && !mono) continue;  // the mono-mode stereo entry is checked in MonoModeSpreadsTheMonoPath
      EXPECT_TRUE(passesUnchanged(eq, mono));
      eq.setGain(0.01f);
      EXPECT_FALSE(passesUnchanged(eq, mono));
    }
  }
}

// With the front of the chain in mono, the stereo entry pulls the mono path and copies it to both sides.
TEST(Eq_Peaking, MonoModeSpreadsTheMonoPath) {
  const std::vector<float> x = fxtest::noise(4096, 3);
  CEq mono, reference;
  peaking(mono, {48000, 2000, 9, 2}).setStereoMode(0);
  peaking(reference, {48000, 2000, 9, 2});
  CPlayer monoIn, referenceIn;
  monoIn.setStereo(x, fxtest::noise(4096, 99));  // the right channel must not be heard
  referenceIn.setMono(x);
  mono.inputDeviceIs(&monoIn);
  reference.inputDeviceIs(&referenceIn);
  const fxtest::tagRender out = fxtest::render(mono, 4096);
  const fxtest::tagRender expected = fxtest::render(reference, 4096, 256, true);
  EXPECT_EQ(out.left, expected.left);
  EXPECT_EQ(out.right, expected.left);
}

// Bilinear one-pole sections without prewarping: the -3 dB point of a corner f lies at
// fs/pi atan(pi f / fs); the low-pass passes DC and closes at the half rate, the high-pass the reverse.
TEST(Tone_OnePole, CornersAndEndsMatchTheBilinearSection) {
  for (int fs : {44100, 48000}) {
    for (float corner : {200.0f, 1000.0f, 5000.0f, 10000.0f, 20000.0f}) {
      for (int mode : {CEq::kModeLowPass, CEq::kModeHighPass}) {
        SCOPED_TRACE(testing::Message() << fs << " Hz, mode " << mode << " at " << corner << " Hz");
        CEq tone;
        const std::vector<float> h = impulseResponse(onePole(tone, fs, mode, corner), 1 << 15);
        const double minus3 = fs / std::numbers::pi * std::atan(std::numbers::pi * corner / fs);
        EXPECT_NEAR(magnitudeAt(h, minus3, fs), std::sqrt(0.5), 1e-4);
        const bool low = mode == CEq::kModeLowPass;
        EXPECT_NEAR(magnitudeAt(h, 0.0, fs), low ? 1.0 : 0.0, 1e-4);
        EXPECT_NEAR(magnitudeAt(h, fs / 2.0, fs), low ? 0.0 : 1.0, 1e-4);
      }
    }
  }
}

// The tone filter's own gain setting scales the one-pole output linearly.
TEST(Tone_OnePole, GainScalesTheOutput) {
  CEq tone;
  onePole(tone, 44100, CEq::kModeLowPass, 1000).setGain(-6.0f);
  const std::vector<float> h = impulseResponse(tone, 1 << 14);
  EXPECT_NEAR(fxtest::db(magnitudeAt(h, 0.0, 44100)), -6.0, 1e-4);
}

// Bypass rules: the low-pass against the integer half rate, inclusive; the high-pass at 1 Hz.
TEST(Tone_OnePole, BypassAtTheDocumentedSettings) {
  struct {
    int fs, mode;
    float hz;
    bool bypassed;
  } const cases[] = {
      {44100, CEq::kModeLowPass, 22000.0f, false}, {44100, CEq::kModeLowPass, 22050.0f, true},
      {44000, CEq::kModeLowPass, 22000.0f, true},  {44101, CEq::kModeLowPass, 22050.2f, true},
      {48000, CEq::kModeLowPass, 23999.0f, false}, {48000, CEq::kModeLowPass, 24000.0f, true},
      {22050, CEq::kModeLowPass, 11024.0f, false}, {22050, CEq::kModeLowPass, 11025.0f, true},
      {44100, CEq::kModeHighPass, 1.0f, true},     {44100, CEq::kModeHighPass, 1.0001f, false},
      {48000, CEq::kModeHighPass, 0.2f, true},     {48000, CEq::kModeHighPass, 11.1f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fs << " Hz, mode " << c.mode << " at " << c.hz << " Hz");
    CEq tone;
    EXPECT_EQ(passesUnchanged(onePole(tone, c.fs, c.mode, c.hz)), c.bypassed);
  }
}

// After the input falls silent the filter rings on for the blocks that begin within 0.2 s, decaying onto
// 1e-6, then reports silence until the input sounds again.
TEST(Tone_OnePole, TailRingsForTwoTenthsOfASecondThenSilence) {
  for (int fs : {44100, 48000}) {
    for (int mode : {CEq::kModeLowPass, CEq::kModeHighPass}) {
      SCOPED_TRACE(testing::Message() << fs << " Hz, mode " << mode);
      CEq tone;
      onePole(tone, fs, mode, 1000);
      CPlayer player;
      player.setMono(fxtest::sine(2048, 440, fs));
      tone.inputDeviceIs(&player);
      const fxtest::tagRender out = fxtest::render(tone, fs);
      const long tail = out.lastSoundFrame + 1 - 2048;
      const long length = long(fs * 0.2);
      EXPECT_GE(tail, length);
      EXPECT_LT(tail, length + 2 * 256);
      EXPECT_EQ(out.silentFrames, fs - 2048 - tail);
      // The decay has settled onto the floor: 1e-6 through the low-pass, nothing through the high-pass.
      const double floor = mode == CEq::kModeLowPass ? 1e-6 : 0.0;
      EXPECT_NEAR(out.left[out.lastSoundFrame], floor, 1e-8);
      EXPECT_EQ(out.left[out.lastSoundFrame], out.right[out.lastSoundFrame]);
      // A decay that reaches the denormal range is cleared within the block.
      EXPECT_LE(fxtest::longestSubnormalRun(out.left), fxtest::kDenormalRunLimit);
      EXPECT_LE(fxtest::longestSubnormalRun(out.right), fxtest::kDenormalRunLimit);
    }
  }
}

// The delay's tone filter works through the forced entries: it filters even at a setting that the chain
// would bypass, and does nothing at all while disabled.
TEST(DelayTone_ForcedEntry, FiltersWhateverTheBypassRuleAndNotWhileDisabled) {
  CEq tone;
  onePole(tone, 44100, CEq::kModeLowPass, 22050.0f);  // bypassed in the chain at this rate
  const std::vector<float> x = fxtest::noise(512, 5);
  for (int enable : {1, 0}) {
    tone.m_bEnable = enable;
    std::vector<float> stereo = x, mono(x.begin(), x.begin() + 256);
    int silent = 1;
    EXPECT_EQ(tone.processSignalWForced(256, stereo.data(), &silent), 256);
    EXPECT_EQ(tone.processSignalForced(256, mono.data(), &silent), 256);
    EXPECT_EQ(stereo == x, !enable) << "enable " << enable;
    EXPECT_EQ(mono == std::vector<float>(x.begin(), x.begin() + 256), !enable) << "enable " << enable;
  }
}

// Every equalizer and tone setting the engine can make, at every rate, keeps a loud noise burst finite
// and bounded, and settles after it.
TEST(Eq_AllSettings, FiniteAndBoundedAtEveryRate) {
  const std::vector<float> burst = fxtest::noise(2048, 11, 1.0);
  for (int fs : fxtest::allRates()) {
    for (int f : {0, 40, 80, 127}) {
      for (int g : {0, 1, 63, 65, 127}) {
        for (int q : {0, 64, 127}) {
          SCOPED_TRACE(testing::Message() << fs << " Hz: freq " << f << " gain " << g << " Q " << q);
          CEq eq;
          peaking(eq, {fs, eqFreq(f), eqGain(g), eqQ(q)});
          CPlayer player;
          player.setMono(burst);
          eq.inputDeviceIs(&player);
          const fxtest::tagRender out = fxtest::render(eq, 16384);
          ASSERT_EQ(fxtest::countNonFinite(out.left), 0);
          EXPECT_LT(fxtest::peak(out.left), 40.0);  // at most +25 dB on a full-scale burst, plus ringing
        }
      }
    }
    for (int v = 0; v <= 127; ++v) {
      SCOPED_TRACE(testing::Message() << fs << " Hz: tone " << v);
      CEq tone;
      // The engine's tone curve: low-pass 200..22000 Hz up to 64, high-pass 11..7207 Hz above.
      if (v <= 64)
        onePole(tone, fs, CEq::kModeLowPass, float(std::pow(110.0, double(float(v) * 0.015625f)) * 200.0));
      else
        onePole(tone, fs, CEq::kModeHighPass,
                float(std::pow(800.0, double(float(v - 64) * 0.015625f)) * 10.0));
      CPlayer player;
      player.setMono(burst);
      tone.inputDeviceIs(&player);
      const fxtest::tagRender out =
          fxtest::render(tone, 2048 + fs / 4);  // the burst, its 0.2 s tail, silence
      ASSERT_EQ(fxtest::countNonFinite(out.left), 0);
      EXPECT_LE(fxtest::peak(out.left), 2.0);
      EXPECT_LE(fxtest::longestSubnormalRun(out.left), fxtest::kDenormalRunLimit);
      EXPECT_GT(out.silentFrames, 0) << "the tail never ended";
    }
  }
}
