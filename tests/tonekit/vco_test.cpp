#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "tests/tonekit/support/fx_measure.h"
#include "tests/tonekit/support/fxsignal.h"
#include "tonekit/lfo/CLFO.h"
#include "tonekit/util/vxutil.h"
#include "tonekit/voice/CVco.h"

namespace {

constexpr int kRates[] = {44100, 48000, 96000};

// An oscillator stage at rate fs playing pure sines on both oscillators, only oscillator 1 heard, no sub,
// phases restarting at 0 on each note; the note is set but not yet started.
void prepare(CVco& v, int fs, int note = 69) {
  v.setSamplingFreq(fs);
  v.setShape(CVco::kShapeSine);
  v.setShape2(CVco::kShapeSine);
  v.setMix(0.0f);
  v.setPhaseShift(1);
  v.setNote(note, 0);
}

// The modulation envelope to a destination at an amount (64 = none), held at its peak after the note on.
void holdModEnv(CVco& v, int dest, int amount) {
  v.setOscModEnvDest(dest);
  v.setOsc2PitchAmount(amount);
  v.setSustain(1.0f);
}

std::vector<float> render(CVco& v, long frames, int block = 256) {
  return fxtest::render(v, frames, block, true).left;
}

double amplitudeAt(const std::vector<float>& y, double hz, int fs, size_t begin = 0) {
  return fxtest::toneAmplitude(y, hz, fs, begin, y.size());
}

double noteHz(int note) {
  return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// ---------------------------------------------------------------------------------------------------
// Pitch

struct tagPitchCase {
  int rate;
  int note, keyShift, commonTune;  // semitones, cents
  float mix;                       // 0: oscillator 1 heard, 1: oscillator 2 heard
  int osc2Track, osc2Tune;         // oscillator 2 keyboard tracking, cents
  int bend;                        // 1/128 octave
  double hz;
};

TEST(Vco, PitchFollowsNoteShiftTuneAndTracking) {
  const tagPitchCase cases[] = {
      {44100, 69, 0, 0, 0.0f, 1, 0, 0, 440.0},
      {48000, 60, 0, 0, 0.0f, 1, 0, 0, 261.6256},
      {96000, 69, 0, 0, 0.0f, 1, 0, 0, 440.0},
      {44100, 57, 12, 0, 0.0f, 1, 0, 0, 440.0},         // key shift
      {48000, 68, 0, 100, 0.0f, 1, 0, 0, 440.0},        // common tune
      {96000, 120, 12, 0, 0.0f, 1, 0, 0, noteHz(127)},  // shifted above 127 plays 127
      {44100, 5, -12, 0, 0.0f, 1, 0, 0, noteHz(0)},     // shifted below 0 plays 0
      {44100, 69, 0, 0, 0.0f, 1, 0, 128, 880.0},        // bend of one octave
      {44100, 69, 0, 0, 1.0f, 1, 0, 0, 440.0},          // oscillator 2 tracks the key
      {48000, 69, 0, 0, 1.0f, 1, 700, 0, 440.0 * std::pow(2.0, 700.0 / 1200.0)},
      {44100, 69, 0, 100, 1.0f, 1, 0, -128, 220.0 * std::pow(2.0, 100.0 / 1200.0)},
      {44100, 30, 0, 0, 1.0f, 0, 0, 0, 220.0},     // untracked: half A whatever the key
      {48000, 100, 7, 0, 1.0f, 0, 0, 256, 220.0},  // ... and whatever the bend
      {96000, 69, 0, 50, 1.0f, 0, 50, 0, 220.0 * std::pow(2.0, 100.0 / 1200.0)},
  };
  for (const tagPitchCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "rate " << c.rate << " note " << c.note << " mix " << c.mix);
    CVco v;
    prepare(v, c.rate);
    v.setKeyShift(c.keyShift);
    v.setCommonTune(c.commonTune);
    v.setOsc2KbdTrack(c.osc2Track);
    v.setOsc2Tune(c.osc2Tune);
    v.setMix(c.mix);
    v.setNote(c.note, 0);
    v.m_nBend = c.bend;
    v.noteOn();
    const std::vector<float> y = render(v, c.rate);  // one second
    EXPECT_NEAR(fxtest::zeroCrossingFreq(y, c.rate), c.hz, 1e-4 * c.hz);
  }
}

TEST(Vco, MasterTuneMovesEveryNote) {
  CVco v;
  CVco::makeFreqTable(1200);
  prepare(v, 44100);
  v.noteOn();
  const double hz = fxtest::zeroCrossingFreq(render(v, 44100), 44100);
  CVco::makeFreqTable(0);
  EXPECT_NEAR(hz, 880.0, 0.1);
}

// ---------------------------------------------------------------------------------------------------
// Spectrum

// Magnitude spectrum of y[begin .. begin + n), Blackman-Harris windowed (sidelobes below -92 dB), bins
// k fs / n for k = 0 .. n/2.
std::vector<double> windowedSpectrum(const std::vector<float>& y, size_t begin, size_t n) {
  std::vector<float> w(n);
  for (size_t i = 0; i < n; ++i) {
    const double x = 2.0 * std::numbers::pi * double(i) / double(n);
    const double win =
        0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
    w[i] = float(win * y[begin + i]);
  }
  return fxtest::magnitudeResponse(w, n);
}

// Loudest component above `hz` relative to the loudest of all, in dB.
double loudestAbove(const std::vector<double>& spec, double hz, int fs) {
  const size_t n = 2 * (spec.size() - 1);
  double all = 0.0, above = 1e-30;
  for (size_t k = 1; k < spec.size(); ++k) {
    all = std::max(all, spec[k]);
    if (double(k) * fs / double(n) > hz) above = std::max(above, spec[k]);
  }
  return fxtest::db(above / all);
}

TEST(Vco, NoPartialAboveTheHarmonicLimitOverTheAliasBorder) {
  // At 96 kHz a partial above 22050 Hz shows where it is instead of folding back.
  constexpr int kFs = 96000;
  constexpr size_t kN = 16384;
  for (int shape : {CVco::kShapeSaw, CVco::kShapePulse, CVco::kShapeTriangle}) {
    for (int note : {92, 96, 101, 106, 113, 120, 127}) {  // 1661 .. 12544 Hz
      SCOPED_TRACE(testing::Message() << "shape " << shape << " note " << note);
      CVco v;
      prepare(v, kFs, note);
      v.setShape(shape);
      v.setPW(0.7f);
      v.noteOn();
      const std::vector<float> y = render(v, 2048 + kN);
      // the table's own edge: 2 % above the limit leaves room for the window's main lobe
      EXPECT_LT(loudestAbove(windowedSpectrum(y, 2048, kN), 22050.0 * 1.02, kFs), -75.0);
    }
  }
  // The sub octave picks its table for its own pitch: under a 3951 Hz sine its 1975.5 Hz saw keeps all
  // eleven partials below the limit and none above.
  {
    CVco v;
    prepare(v, kFs, 107);
    v.setSubOscGain(1.0f);
    v.setSubWaveForm(2);
    v.noteOn();
    const std::vector<float> y = render(v, 2048 + kN);
    EXPECT_LT(loudestAbove(windowedSpectrum(y, 2048, kN), 22050.0 * 1.02, kFs), -75.0);
    const double sub = noteHz(107) / 2;
    EXPECT_NEAR(amplitudeAt(y, 11 * sub, kFs, 2048), 0.5 * 2.0 / std::numbers::pi / 11, 0.003);
  }
  // Below the border the table choice lets the top partials pass the limit a little: the measure sees them.
  CVco v;
  prepare(v, kFs, 90);  // 1480 Hz plays the 1244.51 Hz table with 17 partials, the top one at 25.2 kHz
  v.setShape(CVco::kShapeSaw);
  v.noteOn();
  const std::vector<float> y = render(v, 2048 + kN);
  EXPECT_GT(loudestAbove(windowedSpectrum(y, 2048, kN), 22050.0 * 1.02, kFs), -40.0);
}

struct tagPulseCase {
  float pw;
  int envAmount;  // modulation envelope to the pulse width, held at its peak; 64 = none
  int offset;     // expected pulse offset of 2048 table steps
};

TEST(Vco, PulseWidthSetsTheDutyCycle) {
  const tagPulseCase cases[] = {
      {1.0f, 64, 1024},                      // a square
      {0.5f, 64, 512},   {1.0f, 127, 2037},  // +128: width limited to 1.99
      {1.0f, 0, 10},                         // -128: width limited to 0.01
      {0.5f, 127, 2037},                     // modulation reaches the limit from any setting
  };
  constexpr int kFs = 48000;
  for (const tagPulseCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "pw " << c.pw << " env " << c.envAmount);
    CVco v;
    prepare(v, kFs, 45);  // 110 Hz: long flat pulse segments
    v.setShape(CVco::kShapePulse);
    v.setPW(c.pw);
    holdModEnv(v, CVco::kModEnvPW, c.envAmount);
    v.noteOn();
    const std::vector<float> y = render(v, kFs);
    // saw minus the saw shifted by o = offset/2048, halved: +o for 1 - o of the period, o - 1 for the rest
    const double o = c.offset / 2048.0;
    long high = 0;
    for (float s : y) high += s > o - 0.5;
    EXPECT_NEAR(double(high) / double(y.size()), 1.0 - o, 0.01);
    if (c.offset == 1024) {
      // height +-0.5: most samples sit on the two levels, the band limit overshoots the edges by 9 %
      std::vector<float> level(y.size());
      std::transform(y.begin(), y.end(), level.begin(), [](float s) { return std::fabs(s); });
      std::nth_element(level.begin(), level.begin() + level.size() / 2, level.end());
      EXPECT_NEAR(level[level.size() / 2], 0.5, 0.005);
      EXPECT_NEAR(fxtest::peak(y), 0.5, 0.1);
      // a square: odd harmonics at 2 / (pi h) of its height 1, no even ones
      const double f = noteHz(45);
      EXPECT_NEAR(amplitudeAt(y, f, kFs), 2.0 / std::numbers::pi, 0.01);
      EXPECT_NEAR(amplitudeAt(y, 3 * f, kFs), 2.0 / (3 * std::numbers::pi), 0.01);
      EXPECT_LT(amplitudeAt(y, 2 * f, kFs), 1e-3);
      EXPECT_LT(amplitudeAt(y, 4 * f, kFs), 1e-3);
    }
  }
}

struct tagSubCase {
  int subOct, subWave;
  double fundamental;  // amplitude of the sub's first partial for a full-scale wave
  double second;       // and of its second, which adds to oscillator 1 in phase
};

TEST(Vco, SubOscillatorPlaysItsWaveAnOctaveDown) {
  const tagSubCase cases[] = {
      {1, 0, 1.0, 0.0},                                          // sine
      {1, 1, 8.0 / (std::numbers::pi * std::numbers::pi), 0.0},  // triangle
      {1, 2, 2.0 / std::numbers::pi, 1.0 / std::numbers::pi},    // saw
      {1, 3, 2.0 / std::numbers::pi, 0.0},                       // square of height 0.5
      {0, 0, 1.0, 0.0},                                          // at oscillator 1's octave
  };
  constexpr int kFs = 44100;
  for (const tagSubCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "octave " << c.subOct << " wave " << c.subWave);
    CVco v;
    prepare(v, kFs);
    v.setSubOscGain(4.0f);  // oscillator 1 at 0.2, the sub at 0.8
    v.setSubOct(c.subOct);
    v.setSubWaveForm(c.subWave);
    v.noteOn();
    const std::vector<float> y = render(v, kFs);
    if (c.subOct) {
      EXPECT_NEAR(amplitudeAt(y, 220.0, kFs), 0.8 * c.fundamental, 0.01);
      EXPECT_NEAR(amplitudeAt(y, 440.0, kFs), 0.2 + 0.8 * c.second, 0.01);
    } else {
      EXPECT_LT(amplitudeAt(y, 220.0, kFs), 1e-3);
      EXPECT_NEAR(amplitudeAt(y, 440.0, kFs), 1.0, 0.01);
    }
  }
}

struct tagGainCase {
  float mix, sub, ssDetune;
  double a440, a220, a880;  // oscillator 1, sub (octave down), oscillator 2 (an octave up)
};

TEST(Vco, MixGainsSumToOne) {
  const tagGainCase cases[] = {
      {0.5f, 1.0f, 0.0f, 1.0 / 3, 1.0 / 3, 1.0 / 3},
      {0.0f, 4.0f, 0.0f, 0.2, 0.8, 0.0},
      {1.0f, 4.0f, 0.0f, 0.0, 0.0, 1.0},
      {0.25f, 0.0f, 0.0f, 0.75, 0.0, 0.25},
      {0.5f, 1.0f, 20.0f, 0.1, 0.1, 1.0 / 3},  // copies on: oscillator 1 and sub at 0.3 each, 9 of them
  };
  constexpr int kFs = 44100;
  for (const tagGainCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "mix " << c.mix << " sub " << c.sub << " detune " << c.ssDetune);
    CVco v;
    prepare(v, kFs);
    v.setMix(c.mix);
    v.setSubOscGain(c.sub);
    v.setSubWaveForm(0);
    v.setSSDetune(c.ssDetune);
    v.setOsc2Pitch(1.0f);  // idle: applies at once
    v.setNote(69, 0);
    v.noteOn();
    const std::vector<float> y = render(v, 2 * kFs);  // copies 2.5 Hz apart stay apart
    EXPECT_NEAR(amplitudeAt(y, 440.0, kFs), c.a440, 0.01);
    EXPECT_NEAR(amplitudeAt(y, 220.0, kFs), c.a220, 0.01);
    EXPECT_NEAR(amplitudeAt(y, 880.0, kFs), c.a880, 0.01);
    if (c.ssDetune > 0.0f) {
      // the nearest copy, one detune step above
      EXPECT_NEAR(amplitudeAt(y, 440.0 * std::pow(2.0, 20.0 / 1200.0), kFs), 0.1, 0.01);
    }
  }
}

struct tagRouteCase {
  const char* name;
  std::function<void(CVco&)> setup;
  double hz, amplitude, tolerance;
};

TEST(Vco, RingSyncAndNoiseShapeTheOutput) {
  constexpr int kFs = 48000;
  const double fifth = 440.0 * std::pow(2.0, 7.0 / 12.0);
  const tagRouteCase cases[] = {
      // ring: oscillator 1 plus oscillator 2 times oscillator 1, half of each
      {"ring keeps oscillator 1", [](CVco& v) { v.setRing(1), v.setMix(0.5f), v.setOsc2Pitch(7 / 12.0f); },
       440.0, 0.5, 0.01},
      {"ring difference", [](CVco& v) { v.setRing(1), v.setMix(0.5f), v.setOsc2Pitch(7 / 12.0f); },
       fifth - 440.0, 0.25, 0.01},
      {"ring sum", [](CVco& v) { v.setRing(1), v.setMix(0.5f), v.setOsc2Pitch(7 / 12.0f); }, fifth + 440.0,
       0.25, 0.01},
      // oscillator 2 a fifth up, heard alone: free it plays its own pitch, synced only harmonics of 440
      {"free saw", [](CVco& v) { v.setShape2(1), v.setMix(1.0f), v.setOsc2Pitch(7 / 12.0f); }, fifth,
       2.0 / std::numbers::pi, 0.01},
      {"synced saw", [](CVco& v) { v.setShape2(1), v.setMix(1.0f), v.setOsc2Pitch(7 / 12.0f), v.setSync(1); },
       fifth, 0.0, 0.01},
      {"synced saw fundamental",
       [](CVco& v) { v.setShape2(1), v.setMix(1.0f), v.setOsc2Pitch(7 / 12.0f), v.setSync(1); }, 440.0, 0.5,
       0.25},
  };
  for (const tagRouteCase& c : cases) {
    SCOPED_TRACE(c.name);
    CVco v;
    prepare(v, kFs);
    c.setup(v);
    v.setNote(69, 0);
    v.noteOn();
    EXPECT_NEAR(amplitudeAt(render(v, kFs), c.hz, kFs), c.amplitude, c.tolerance);
  }
}

TEST(Vco, NoiseIsTheShiftRegisterAtItsLevel) {
  CVco v;
  prepare(v, 44100);
  v.setShape2(CVco::kShapeNoise);
  v.setMix(1.0f);
  v.noteOn();
  const std::vector<float> y = render(v, 44100);
  // from the start value 10, bit 3 reaches the tested bit 19 at the 17th step
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(y[i], -0.65f) << i;
  EXPECT_FLOAT_EQ(y[16], 0.65f);
  long plus = 0;
  for (float s : y) {
    ASSERT_FLOAT_EQ(std::fabs(s), 0.65f);
    plus += s > 0.0f;
  }
  EXPECT_NEAR(double(plus) / double(y.size()), 0.5, 0.02);
}

// ---------------------------------------------------------------------------------------------------
// Glide

struct tagGlideCase {
  int rate;
  int firstStep;  // samples: (T / 128) / 10
};

TEST(Vco, GlideOfOneOctaveOverOneSecond) {
  const tagGlideCase cases[] = {{44100, 34}, {48000, 37}, {96000, 75}};
  for (const tagGlideCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "rate " << c.rate);
    CVco v;
    prepare(v, c.rate, 57);
    v.setPortamentTime(1.0f);
    v.noteOn();
    render(v, 1000);
    v.setNote(69, 1);  // an octave up: starts 128 units below the new note
    // the offset in force for each sample, one sample per render
    std::vector<int> offset;
    std::vector<float> y;
    for (int i = 0; i < c.rate + 2000; ++i) {
      const std::vector<float> s = render(v, 1, 1);
      y.push_back(s[0]);
      offset.push_back(v.m_nGlideOffset);
    }
    EXPECT_EQ(offset[0], -128);
    const double t = c.rate;
    std::vector<int> changes;
    for (int i = 1; i < int(offset.size()); ++i) {
      if (offset[i] == offset[i - 1]) continue;
      changes.push_back(i);
      EXPECT_GT(offset[i], offset[i - 1]) << "moves toward the note at " << i;
      if (i >= c.rate) continue;
      // each step takes (1 - u) e^(-4u) of the distance at its first sample
      const double u = i / t;
      EXPECT_EQ(offset[i], int((1.0 - u) * std::exp(-4.0 * u) * -128.0)) << "at " << i;
    }
    // early steps are one step size long and start at its multiples; the glide ends after T samples
    ASSERT_GE(changes.size(), 3u);
    EXPECT_EQ(changes[0], c.firstStep);
    for (int i : changes)
      if (i < c.rate / 10) {
        EXPECT_EQ(i % c.firstStep, 0) << i;
      }
    EXPECT_EQ(offset[c.rate], 0);
    EXPECT_EQ(offset.back(), 0);
    // the audio: an octave below at the start, the curve halfway, the note after the glide
    auto pitchOver = [&](int from, int len) {
      return fxtest::zeroCrossingFreq(std::vector<float>(y.begin() + from, y.begin() + from + len), c.rate);
    };
    EXPECT_NEAR(pitchOver(0, c.rate / 100), 220.0, 5.0);  // rising through the first 10 ms
    EXPECT_NEAR(pitchOver(c.rate / 2, c.rate / 50), 440.0 * std::pow(2.0, -8.0 / 128.0), 2.0);
    EXPECT_NEAR(pitchOver(c.rate, 2000), 440.0, 0.5);
  }
}

TEST(Vco, GlideIsOffWithoutTimeOrWithoutGlideRequest) {
  for (float time : {0.0f, 1.0f}) {
    CVco v;
    prepare(v, 44100, 57);
    v.setPortamentTime(time);
    v.noteOn();
    render(v, 256);
    v.setNote(69, time == 0.0f ? 1 : 0);
    const std::vector<float> y = render(v, 44100);
    EXPECT_EQ(v.m_nGlideOffset, 0);
    EXPECT_NEAR(fxtest::zeroCrossingFreq(y, 44100), 440.0, 0.05);
  }
}

// ---------------------------------------------------------------------------------------------------
// FM

struct tagFMCase {
  int amount;      // FM dial
  int envAmount;   // modulation envelope to the FM depth, held at its peak; 64 = none
  int mod;         // the envelope level that arrives: its peak of 512 times the amount's gain
  bool sidebands;  // oscillator 1 carries FM partials
};

TEST(Vco, FMDepthTargetsFollowDialAndModulation) {
  const tagFMCase cases[] = {
      {0, 64, 0, false},     {127, 64, 0, true},   {64, 64, 0, true},
      {0, 127, 512, true},    // lifts the dial to the top
      {127, 0, -512, false},  // takes it to 0
      {64, 96, 260, true},   {64, 32, -256, true}, {100, 127, 512, true},
  };
  constexpr int kFs = 44100;
  for (const tagFMCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "dial " << c.amount << " env " << c.envAmount);
    CVco v;
    prepare(v, kFs);
    v.setFMAmount(c.amount);
    holdModEnv(v, CVco::kModEnvFM, c.envAmount);
    v.noteOn();
    const std::vector<float> y = render(v, kFs);
    // modulation moves the dial toward 127 (up) or 0 (down) by its share of 512
    const double f = c.amount, m = c.mod;
    const double x = (f + (m > 0 ? m * (127 - f) / 512 : m * f / 512)) / 127;
    const int expected = int((std::pow(1000.0, x) - 1.0) / 999.0 * double(1 << 26));
    EXPECT_NEAR(v.m_nFMTarget, expected, 1 + expected * 1e-6);
    EXPECT_EQ(v.m_nFMDepth, v.m_nFMTarget) << "the first depth of a note applies at once";
    if (c.amount == 127 && c.mod == 0) {
      EXPECT_EQ(v.m_nFMTarget, 1 << 26);
    }
    // oscillator 2 at the same pitch modulates oscillator 1: FM puts energy on its harmonics
    if (c.sidebands)
      EXPECT_GT(amplitudeAt(y, 880.0, kFs), 0.01);
    else
      EXPECT_LT(amplitudeAt(y, 880.0, kFs), 1e-4);
  }
}

TEST(Vco, FMDepthGlidesAfterDialMoveAndJumpsAfterVoiceEnd) {
  constexpr int kFs = 44100;
  CVco v;
  prepare(v, kFs);
  v.noteOn();
  render(v, 1024);
  ASSERT_EQ(v.m_nFMDepth, 0);
  v.setFMAmount(127);
  // the dial move glides over 100 ms
  render(v, kFs / 20);
  EXPECT_GT(v.m_nFMDepth, (1 << 26) / 4);
  EXPECT_LT(v.m_nFMDepth, 3 * (1 << 26) / 4);
  render(v, kFs / 20 + 64);
  EXPECT_EQ(v.m_nFMDepth, 1 << 26);
  v.setFMAmount(0);
  render(v, kFs / 5);
  v.setFMAmount(127);
  v.onVoiceEnd();  // the amplifier ended the voice: the next note starts with its depth at once
  v.noteOn();
  render(v, 1);
  EXPECT_EQ(v.m_nFMDepth, 1 << 26);
}

// ---------------------------------------------------------------------------------------------------
// Phases

struct tagShiftCase {
  int shift;         // phase shift dial
  double amplitude;  // of oscillator 1 plus oscillator 2 at the same pitch, half each
};

TEST(Vco, PhaseShiftStartsOscillator2UpToHalfAPeriodLate) {
  const tagShiftCase cases[] = {{1, 1.0}, {64, std::sqrt(0.5)}, {127, 0.0}};
  for (const tagShiftCase& c : cases) {
    SCOPED_TRACE(c.shift);
    CVco v;
    prepare(v, 44100);
    v.setPhaseShift(c.shift);
    v.setMix(0.5f);
    v.noteOn();
    EXPECT_NEAR(amplitudeAt(render(v, 44100), 440.0, 44100), c.amplitude, 1e-3);
  }
}

TEST(Vco, RestartModeRepeatsEachNoteFreeModeRunsOn) {
  for (int shift : {0, 1}) {
    SCOPED_TRACE(shift);
    CVco v, reference;
    for (CVco* o : {&v, &reference}) {
      prepare(*o, 44100, 64);  // 329.6 Hz: not a whole number of periods per block
      o->setPhaseShift(shift);
      o->setMix(0.5f);
      o->setShape2(CVco::kShapeSaw);
      o->setOsc2Tune(30);
    }
    v.noteOn();
    reference.noteOn();
    // free mode drew random start phases: both run on from the same ones
    reference.m_nOsc1Phase = v.m_nOsc1Phase;
    reference.m_nOsc2Phase = v.m_nOsc2Phase;
    const std::vector<float> first = render(v, 1000);
    render(reference, 1000);
    v.noteOn();
    const std::vector<float> again = render(v, 1000);
    const std::vector<float> runOn = render(reference, 1000);
    if (shift == 1)
      EXPECT_EQ(again, first) << "restart mode begins every note at the same phases";
    else
      EXPECT_EQ(again, runOn) << "free mode carries its phases through a note on";
  }
}

// The value a free-running start phase was drawn from: phase = nearest(r / 32767 x 2^27).
int drawnValue(uint32_t phase) {
  return int(std::lround(double(phase) * 32767.0 / double(1 << 27)));
}

// A state of the shared generator (s = s x 214013 + 2531011, value bits 16..30) whose outputs are r,
// found by trying every unseen bit of the first state; 0 when none fits.
uint32_t generatorState(const std::vector<int>& r) {
  for (uint32_t low = 0; low < (1u << 16); ++low) {
    uint32_t s = (uint32_t(r[0]) << 16) | low;
    bool fits = true;
    for (size_t i = 1; i < r.size() && fits; ++i) {
      s = s * 214013u + 2531011u;
      fits = int((s >> 16) & 0x7FFF) == r[i];
    }
    if (fits) return s;
  }
  return 0;
}

TEST(Vco, FreePhasesAreDrawnFromTheSharedGenerator) {
  CVco a, b;
  for (CVco* o : {&a, &b}) {
    prepare(*o, 44100);
    o->setVoiceNo(0);  // free-running, to be randomised
  }
  a.noteOn();
  b.noteOn();
  std::vector<int> r;
  for (CVco* o : {&a, &b}) {
    r.push_back(drawnValue(o->m_nOsc1Phase));
    r.push_back(drawnValue(o->m_nOsc2Phase));
    for (uint32_t ph : o->m_nSSPhase) r.push_back(drawnValue(ph));
  }
  // twenty consecutive values of one generator: oscillator 1, 2 and the copies of a, then of b
  EXPECT_NE(generatorState(r), 0u);
  // only the next note after initFreePhase draws; later notes run on
  const uint32_t ph = a.m_nOsc1Phase;
  render(a, 100);
  const uint32_t ran = a.m_nOsc1Phase;
  a.noteOn();
  EXPECT_EQ(a.m_nOsc1Phase, ran);
  EXPECT_NE(ran, ph);
  a.initFreePhase();
  a.noteOn();
  EXPECT_NE(a.m_nOsc1Phase, ran);
}

TEST(Vco, RestartPhasesSpreadCopiesAndUnisonVoices) {
  constexpr double kPeriod = double(1 << 27);
  auto nearestPhase = [&](double x) { return uint32_t(std::lrint(x * kPeriod)) & ((1u << 27) - 1); };
  CVco v;
  prepare(v, 44100);
  v.setPhaseShift(64);  // shift 63/126
  v.setUnisonInfo(1, 0, 0.5f);
  v.noteOn();
  EXPECT_EQ(v.m_nOsc1Phase, 0u);
  EXPECT_EQ(v.m_nOsc2Phase, nearestPhase(0.25));
  for (int k = 0; k < CVco::kCopies; ++k) EXPECT_EQ(v.m_nSSPhase[k], nearestPhase(g_rnd[k] * 0.5f)) << k;
  // the third voice of a unison group adds its own ten random values, scaled by the spread
  v.setUnisonInfo(4, 2, 0.5f);
  v.noteOn();
  EXPECT_EQ(v.m_nOsc1Phase, nearestPhase(g_rnd[20] * 0.5f));
  EXPECT_EQ(v.m_nOsc2Phase, nearestPhase(0.25) + nearestPhase(g_rnd[21] * 0.5f));
  for (int k = 0; k < CVco::kCopies; ++k)
    EXPECT_EQ(v.m_nSSPhase[k], nearestPhase(g_rnd[k] * 0.5f) + nearestPhase(g_rnd[22 + k] * 0.5f)) << k;
}

// ---------------------------------------------------------------------------------------------------
// Oscillator 2 offset

struct tagMoveCase {
  int rate;
  float octaves;
};

TEST(Vco, Osc2OffsetMovesOver50msAndLandsOnTheTarget) {
  const tagMoveCase cases[] = {{44100, 1.0f}, {48000, -7 / 12.0f}, {96000, 5.0f / 12.0f}, {44100, -5.0f}};
  for (const tagMoveCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "rate " << c.rate << " octaves " << c.octaves);
    CVco v;
    prepare(v, c.rate);
    v.setMix(1.0f);
    v.noteOn();
    render(v, 1000);
    v.setOsc2Pitch(c.octaves);
    const double target = 440.0 * std::pow(2.0, double(c.octaves));
    // a straight line in octaves: half way after 25 ms
    render(v, c.rate / 40);
    EXPECT_NEAR(std::log2(v.m_fOsc2Freq / 440.0), c.octaves / 2, std::fabs(c.octaves) / 64 + 1e-3);
    render(v, c.rate / 20 - c.rate / 40);
    EXPECT_NEAR(v.m_fOsc2Freq, target, 1e-5 * target) << "on the target after 50 ms";
    EXPECT_NEAR(fxtest::zeroCrossingFreq(render(v, c.rate), c.rate), target, 1e-4 * target);
  }
}

TEST(Vco, Osc2OffsetAppliesAtOnceWhileIdleAndAtTheNextNote) {
  CVco v;
  prepare(v, 44100);
  v.setMix(1.0f);
  v.setOsc2Pitch(1.0f);  // idle: at once
  EXPECT_NEAR(v.m_fOsc2Freq, 880.0f, 1e-3);
  v.noteOn();
  EXPECT_NEAR(fxtest::zeroCrossingFreq(render(v, 4410), 44100), 880.0, 0.05);
  v.setOsc2Pitch(0.0f);  // sounding: a move, finished for good by the next note at the latest
  render(v, 100);
  v.noteOn();
  EXPECT_NEAR(v.m_fOsc2Freq, 440.0f, 1e-3);
  EXPECT_NEAR(fxtest::zeroCrossingFreq(render(v, 4410), 44100), 440.0, 0.05);
}

// ---------------------------------------------------------------------------------------------------
// Robustness

struct tagStressCase {
  const char* name;
  std::function<void(CVco&, CLFO&, CLFO&)> setup;
};

TEST(Vco, EveryFeatureStaysFiniteAtEveryRate) {
  const tagStressCase cases[] = {
      {"FM, sync and pulses",
       [](CVco& v, CLFO&, CLFO&) {
         v.setShape(2), v.setShape2(2), v.setSync(1), v.setFMAmount(127), v.setMix(0.6f), v.setPW(0.3f);
       }},
      {"ring and noise with copies and sub",
       [](CVco& v, CLFO&, CLFO&) {
         v.setShape(1), v.setShape2(4), v.setRing(1), v.setSSDetune(20.0f), v.setSubOscGain(4.0f),
             v.setMix(0.5f);
       }},
      {"LFOs on pitch, width and FM; envelope and glide",
       [](CVco& v, CLFO& l1, CLFO& l2) {
         v.setShape(2), v.setShape2(1), v.setSync(1), v.setSSDetune(7.0f), v.setSubOct(0),
             v.setSubWaveForm(3);
         l1.setDestination(CLFO::kDestPitch), l1.setAmountDial(127), l1.setSpeedDial(127),
             l1.setType(CLFO::kSine);
         l2.setDestination(CLFO::kDestFM), l2.setAmountDial(127), l2.setSpeedDial(100),
             l2.setType(CLFO::kSawDown);
         v.changeLfoSetting(0, 1, CLFO::kDestPitch), v.changeLfoSetting(1, 1, CLFO::kDestFM);
         v.setOscModEnvDest(CVco::kModEnvPW), v.setOsc2PitchAmount(0), v.setOsc2PitchAttack(0.3f);
         v.setPortamentTime(0.5f), v.setFMAmount(40);
       }},
      {"values outside their ranges",
       [](CVco& v, CLFO&, CLFO&) {
         v.setShape(9), v.setShape2(-3), v.setSubWaveForm(17), v.setSubOscGain(4.0f), v.setFMAmount(500);
         v.setPW(5.0f), v.setKeyShift(100), v.setOsc2Pitch(40.0f), v.setCommonTune(-5000), v.m_nBend = 99999;
       }},
  };
  for (int fs : kRates) {
    for (const tagStressCase& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << " at " << fs);
      CVco v;
      CLFO lfo1, lfo2;
      lfo1.setSamplingFreq(fs);
      lfo2.setSamplingFreq(fs);
      v.setLfo(0, &lfo1);
      v.setLfo(1, &lfo2);
      prepare(v, fs, 40);
      c.setup(v, lfo1, lfo2);
      v.noteOn();
      std::vector<float> y;
      // blocks of 1, 7 and 256 frames, the LFOs advanced as the engine does; notes and moves on the way
      for (int block : {1, 7, 256}) {
        for (int at = 0; at < fs / 2; at += block) {
          const std::vector<float> s = render(v, block, block);
          y.insert(y.end(), s.begin(), s.end());
          lfo1.incCurTime(block);
          lfo2.incCurTime(block);
        }
        v.setNote(40 + 17 * block % 50, 1);
        v.setOsc2Pitch(block / 100.0f);
        v.noteOn();
      }
      EXPECT_EQ(fxtest::countNonFinite(y), 0);
      EXPECT_LT(fxtest::peak(y), 8.0);
    }
  }
}

}  // namespace
