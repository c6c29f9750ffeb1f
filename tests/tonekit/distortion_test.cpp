#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/tonekit/support/fx_measure.h"
#include "tonekit/effects/CDistortion.h"

namespace {

using fxtest::dft;

// The fold-back kind is linear while |x x drive| stays below 0.7, so an impulse of 1 at the lowest
// drive (0.32) measures the speaker tone itself, scaled by drive x gain x level.
std::vector<float> speakerToneImpulseResponse(CDistortion& d, int n) {
  std::vector<float> h(n, 0.0f);
  h[0] = 1.0f;
  fxtest::runInPlace(d, h, 1, 256);
  const double scale = double(d.m_fDrive) * d.m_waveShaper.m_fGain * d.m_fLevel;
  for (float& v : h) v = float(v / scale);
  return h;
}

}  // namespace

// The low-pass peaks at its corner with the gain of its Q (3), falls 12 dB per octave above it, and
// the high-pass resonates at 100 Hz (Q 2.3) and falls below it. Below 32 kHz the 16 kHz corner of
// tone 127 would sit at or above half the rate, where the low-pass poles leave the unit circle and
// the output grows without bound; the corner is held at 0.45 fs there.
TEST(Distortion_SpeakerTone, ResonatesAtItsCornerAndStaysStableAtEveryRate) {
  struct Case {
    int rate, tone;
    double corner;
  } cases[] = {
      {44100, 0, 400.0},          {44100, 64, 400.0 * std::pow(40.0, 64.0 / 127.0)},
      {44100, 127, 16000.0},      {48000, 127, 16000.0},
      {192000, 127, 16000.0},     {32000, 127, 14400.0},
      {22050, 127, 9922.5},       {22050, 0, 400.0},
      {22050, 115, 0.45 * 22050},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, tone " << c.tone);
    CDistortion d;
    d.setSamplingFreq(c.rate);
    d.setType(2);
    d.setDrive(0);
    d.setLevel(127);
    d.setSpeakerTone(c.tone);
    const size_t size = 1 << 16;
    std::vector<float> h = speakerToneImpulseResponse(d, int(size));
    ASSERT_EQ(fxtest::countNonFinite(h), 0);
    EXPECT_LT(fxtest::peak(h, h.size() - 4096), 1e-6) << "the response decays";

    const double atCorner = std::abs(dft(h, c.corner, c.rate));
    EXPECT_NEAR(atCorner, 3.0, 0.25);
    const std::vector<double> m = fxtest::magnitudeResponse(h, size);
    const double bin = double(c.rate) / size;
    auto from = m.begin() + long(0.7 * c.corner / bin),
         to = m.begin() + long(std::min(1.2 * c.corner / bin, m.size() - 1.0));
    const double peakF = double(std::max_element(from, to) - m.begin()) * bin;
    EXPECT_NEAR(peakF / c.corner, 1.0, 0.04) << "resonance at the corner";
    if (2.0 * c.corner < 0.499 * c.rate) {
      EXPECT_LT(std::abs(dft(h, 2.0 * c.corner, c.rate)), 0.45);
    }
    if (4.0 * c.corner < 0.499 * c.rate) {
      EXPECT_LT(std::abs(dft(h, 4.0 * c.corner, c.rate)), 0.1);
    }
    if (c.corner > 2000.0) {
      EXPECT_NEAR(std::abs(dft(h, 100.0, c.rate)), 2.3, 0.15) << "high-pass resonance";
    }
    if (c.corner > 9000.0) {
      EXPECT_NEAR(std::abs(dft(h, 1000.0, c.rate)), 1.0, 0.03) << "pass band";
    }
    EXPECT_LT(std::abs(dft(h, 25.0, c.rate)), 0.1) << "below the high-pass";
  }
}

// A loud signal through the amplifier kind at the top tone, at rates where the corner had to be
// held: the output stays finite and bounded over seconds.
TEST(Distortion_SpeakerTone, LoudSignalStaysBoundedBelow32kHz) {
  for (int rate : {22050, 24000, 31999, 32000}) {
    SCOPED_TRACE(rate);
    CDistortion d;
    d.setSamplingFreq(rate);
    d.setDrive(127);
    d.setSpeakerTone(127);
    std::vector<float> x = fxtest::noise(3 * rate, 102u, 1.0);
    fxtest::runInPlace(d, x, 1, 256);
    ASSERT_EQ(fxtest::countNonFinite(x), 0);
    EXPECT_LT(fxtest::peak(x), 50.0);
    EXPECT_GT(fxtest::peak(x, x.size() - rate), 0.1) << "still sounding";
  }
}

// The fold-back's remainder equals fmod bit for bit on the float values it is given: around every
// multiple of the period (where a rounded quotient lands on the next integer), at zero, at both signs,
// across magnitudes up to beyond the exact range, and for non-finite values.
TEST(Distortion_FoldBack, RemainderIsFmodBitForBit) {
  const float periods[] = {4.0f * 0.7f, 2.8f, 0.001f, 1.0f, 3.0e5f};
  uint32_t seed = 7;
  for (float period : periods) {
    SCOPED_TRACE(period);
    const double y = double(period);
    std::vector<double> xs = {0.0, -0.0, y, -y, double(1e30f), double(-1e30f), INFINITY, -INFINITY, NAN};
    for (int k = 1; k < 2000; ++k) {
      const float m = float(double(k) * y);  // at and next to multiples of the period
      for (float x : {m, std::nextafter(m, 0.0f), std::nextafter(m, 1e38f)}) {
        xs.push_back(double(x));
        xs.push_back(-double(x));
      }
    }
    for (int k = 0; k < 20000; ++k) {
      seed = seed * 1664525u + 1013904223u;
      const float mag = std::ldexp(float(seed >> 8) / float(1 << 24), int(seed % 64) - 20);
      xs.push_back(seed & 1 ? double(mag) : -double(mag));
    }
    for (double x : xs) {
      const double want = std::fmod(x, y), got = CWaveShaper::floatRemainder(x, y);
      if (std::isnan(want)) {
        ASSERT_TRUE(std::isnan(got)) << x;
      } else {
        ASSERT_EQ(std::fabs(want), std::fabs(got)) << x;  // the sign of a zero is not used
        ASSERT_EQ(std::signbit(want) && want != 0.0, std::signbit(got) && got != 0.0) << x;
      }
    }
  }
}

// A rising ramp into the fold-back shaper reflects between -0.7 and 0.7 (times the output factor),
// continuously, once for every 1.4 of drive-scaled input beyond the threshold.
TEST(Distortion_FoldBack, ReflectsWithinThresholdTimesFactor) {
  struct Case {
    float drive, factor, top;
  } cases[] = {
      {0.5f, 1.0f, 1.0f}, {1.0f, 2.0f, 1.0f}, {3.0f, 1.0f, 2.0f}, {31.6f, 0.5f, 1.0f}, {1000.0f, 1.2f, 2.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "drive " << c.drive << " factor " << c.factor);
    CWaveShaper w(2, c.drive);
    const int n = 400001;
    const double step = double(c.top) / (n - 1);
    double bound = 0.0, maxJump = 0.0;
    int reversals = 0, dir = 0;
    float prev = w.foldBack(0.0f, c.factor);
    for (int i = 1; i < n; ++i) {
      float y = w.foldBack(float(i * step), c.factor);
      bound = std::max(bound, std::fabs(double(y)));
      maxJump = std::max(maxJump, std::fabs(double(y) - prev));
      int d = y > prev ? 1 : (y < prev ? -1 : 0);
      if (d != 0 && dir != 0 && d != dir) ++reversals;
      if (d != 0) dir = d;
      prev = y;
    }
    const double vmax = double(c.top) * c.drive;
    const int folds = vmax > 0.7 ? int(std::floor((vmax - 0.7) / 1.4)) + 1 : 0;
    EXPECT_LE(bound, 0.7 * c.factor * (1.0 + 1e-6) + (folds == 0 ? vmax * c.factor : 0.0));
    EXPECT_EQ(reversals, folds);
    // A step of the ramp, plus the rounding of the drive-scaled input.
    const double stepOut = (step + 2.0 * c.top * 6e-8) * c.drive * c.factor;
    EXPECT_LE(maxJump, 1.01 * stepOut) << "no jump at a fold";
  }
}

// At drive 1 the gain normalisation maps a full-scale input to the level, and the clip is monotonic
// and never passes the factor; the device level scales the output by (l + 2) / 129.
TEST(Distortion_SoftClip, FullScaleAtDriveOneGivesTheLevel) {
  for (float level : {2.0f / 129.0f, 66.0f / 129.0f, 1.0f}) {
    SCOPED_TRACE(level);
    CWaveShaper w(1, 1.0f);
    const float factor = level * w.m_fGain;
    EXPECT_NEAR(w.softClip(1.0f, factor), level, 1e-4 * level);
    EXPECT_NEAR(w.softClip(-1.0f, factor), -level, 1e-4 * level);
    float prev = w.softClip(-100.0f, factor);
    for (int i = -9999; i <= 10000; ++i) {
      float y = w.softClip(float(i) * 0.01f, factor);
      EXPECT_GE(y, prev);
      EXPECT_LT(std::fabs(y), factor);
      prev = y;
    }
  }

  std::vector<float> in = fxtest::sine(4096, 440.0, 44100.0, 1.5);
  auto render = [&](int level) {
    CDistortion d;
    d.setType(1);
    d.setDrive(40);
    d.setLevel(level);
    std::vector<float> y = in;
    fxtest::runInPlace(d, y, 1, 256);
    return y;
  };
  auto rms = [](const std::vector<float>& y) {
    double e = 0.0;
    for (float v : y) e += double(v) * v;
    return std::sqrt(e / double(y.size()));
  };
  const double full = rms(render(127));
  for (int level : {0, 1, 64, 126})
    EXPECT_NEAR(rms(render(level)) / full, (level + 2) / 129.0, 1e-4) << level;
}

// After the input falls silent the device processes zeros while at most 25 ms of tail have run at a
// block's start, then reports silence and leaves the buffer alone; a sounding block restarts the tail.
TEST(Distortion_Tail, RingsOnFor25msThenReportsSilence) {
  struct Case {
    int rate, block, kind;
  } cases[] = {{44100, 256, 0},  {44100, 64, 1}, {22050, 256, 2},
               {192000, 100, 0}, {48000, 1, 1},  {96000, 37, 2}};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, block " << c.block << ", kind " << c.kind);
    CDistortion d;
    d.setSamplingFreq(c.rate);
    d.setType(c.kind);
    d.setDrive(90);
    const int length = int(c.rate * 0.025);
    const int expected = (length / c.block + 1) * c.block;
    for (int round = 0; round < 2; ++round) {
      std::vector<float> x = fxtest::sine(c.rate / 10, 330.0, c.rate, 0.8);
      fxtest::runInPlace(d, x, 1, c.block);
      int sounding = 0;
      double firstPeak = -1.0, lastPeak = 0.0;
      std::vector<float> buf(c.block);
      for (int guard = 0; guard < 100000; ++guard) {
        std::fill(buf.begin(), buf.end(), nan);  // a silent block's samples are undefined
        int silent = 1;
        ASSERT_EQ(d.processSignal(c.block, buf.data(), &silent), c.block);
        if (silent) {
          EXPECT_TRUE(std::isnan(buf[0])) << "left untouched";
          break;
        }
        ASSERT_EQ(fxtest::countNonFinite(buf), 0);
        lastPeak = fxtest::peak(buf);
        if (firstPeak < 0.0) firstPeak = lastPeak;
        sounding += c.block;
      }
      EXPECT_EQ(sounding, expected);
      EXPECT_GE(sounding, length);
      EXPECT_LE(lastPeak, firstPeak + 1e-9) << "the tail decays";
    }
  }
}

// The amplifier simulation is nearly linear at the lowest drive, and at full drive saturates into a
// square-like wave whose level no longer follows the input; with a zero input it settles to silence
// once its bias followers and DC blocks have settled, at every drive.
TEST(Distortion_AmpSim, SaturatesWithDriveAndSettlesToSilence) {
  const double fs = 44100.0, f0 = 220.5;
  struct Tone {
    double fundamental, harmonics;  // amplitude of the fundamental; harmonics 2..8 over it
  };
  auto measure = [&](int drive, double amp) {
    CDistortion d;
    d.setDrive(drive);
    d.setSpeakerTone(127);
    d.setLevel(127);
    std::vector<float> x = fxtest::sine(44100, f0, fs, amp);
    fxtest::runInPlace(d, x, 1, 256);
    EXPECT_EQ(fxtest::countNonFinite(x), 0);
    const size_t b = 22050, e = 44100;
    double fund = fxtest::toneAmplitude(x, f0, fs, b, e), harm = 0.0;
    for (int k = 2; k <= 8; ++k) harm += fxtest::toneAmplitude(x, k * f0, fs, b, e);
    return Tone{fund, harm / fund};
  };
  for (double amp : {0.05, 0.2}) {
    Tone t = measure(0, amp);
    EXPECT_LT(t.harmonics, 0.05) << amp;
    EXPECT_NEAR(t.fundamental / amp, 0.92, 0.03) << amp;
  }
  const double saturated = measure(127, 1.0).fundamental;
  for (double amp : {0.05, 0.2, 0.5}) {
    Tone t = measure(127, amp);
    EXPECT_NEAR(t.fundamental, saturated, 0.02 * saturated) << amp;
    EXPECT_GT(t.harmonics, 0.5) << amp;
  }

  for (int drive : {0, 64, 127}) {
    CDistortion d;
    d.setDrive(drive);
    std::vector<float> z(88200, 0.0f);
    fxtest::runInPlace(d, z, 1, 256);
    EXPECT_LT(fxtest::peak(z, z.size() - 4410), 1e-4) << drive;
  }
}

// The stereo entry runs each channel through its own memories with the mono arithmetic.
TEST(Distortion_Stereo, EachChannelMatchesTheMonoPath) {
  for (int kind : {0, 1, 2}) {
    SCOPED_TRACE(kind);
    CDistortion mono[2], stereo;
    for (CDistortion* d : {&mono[0], &mono[1], &stereo}) {
      d->setType(kind);
      d->setDrive(70);
      d->setSpeakerTone(90);
    }
    EXPECT_TRUE(fxtest::stereoMatchesMono(mono[0], mono[1], stereo, fxtest::sine(3000, 200.0, 44100.0, 0.9),
                                          fxtest::noise(3000, 103u, 0.7), 128));
  }
}
