#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <thread>
#include <vector>

#include "tests/tonekit/support/fx_measure.h"
#include "tonekit/lfo/CLFO.h"
#include "tonekit/tables/cutofftable.h"
#include "tonekit/voice/CVca.h"
#include "tonekit/voice/CVcf.h"
#include "tonekit/voice/CVco.h"

namespace {

using vxtables::kCutoffNum;
using vxtables::kCutoffTop;

constexpr double kPi = std::numbers::pi;
constexpr float kProbe = 0.01f;  // impulse height: every response stays far below the limiter's 1.1

// Every sampling rate the filter must work at, with 24 to 32 kHz where the kernels' top cutoff would be
// unstable.
constexpr int kAllRates[] = {22050, 24000, 30000, 32000, 44100, 48000, 88200, 96000, 176400, 192000};

// Oscillator stand-in: plays a signal, then zeros. It never reports silence, so the filter rings out.
class CSource : public CSignalDevice {
 public:
  std::vector<float> m_signal;
  size_t m_nPos = 0;
  void play(std::vector<float> x) {
    m_signal = std::move(x);
    m_nPos = 0;
  }
  int processSignal(int n, float* buf, int* silent) override {
    for (int i = 0; i < n; ++i, ++m_nPos) buf[i] = m_nPos < m_signal.size() ? m_signal[m_nPos] : 0.0f;
    *silent = 0;
    return n;
  }
};

// The knob value that selects cutoff index i.
float knob(int i) {
  return (float(i) + 0.5f) / float(kCutoffTop);
}

double cutoffHz(int i) {
  return double(vcfFreqTable()[i]);
}

// One filter fed by a source. The constructor's note puts the cutoff where the settings say, without the
// glide a setting change starts.
struct tagRig {
  CSource src;
  CVcf vcf;
  int fs;
  tagRig(int rate, int type, float resonance, int index, int note = 48) : fs(rate) {
    vcf.inputDeviceIs(&src);
    vcf.setSamplingFreq(rate);
    vcf.setType(type);
    vcf.setResonance(resonance);
    vcf.setFreq(knob(index));
    vcf.noteOn(note, 0);
  }
  // The filter envelope at an amount, with the velocity switch off so that the amount is used whole.
  void envelope(float amount, float attack, float decay, float sustain, float release) {
    vcf.setVelocitySensEnable(0);
    vcf.setAmount(amount);
    vcf.setAttack(attack);
    vcf.setDecay(decay);
    vcf.setSustain(sustain);
    vcf.setRelease(release);
  }
  // Renders n samples in blocks, each through the filter's block entry.
  std::vector<float> render(long n, int block = 256) {
    std::vector<float> out;
    out.reserve(n);
    alignas(16) float buf[256];
    while (long(out.size()) < n) {
      const int want = int(std::min<long>(block, n - long(out.size())));
      int silent = 1;
      EXPECT_EQ(vcf.processSignal(want, buf, &silent), want);
      EXPECT_EQ(silent, 0);
      out.insert(out.end(), buf, buf + want);
    }
    return out;
  }
  std::vector<float> play(std::vector<float> x, long n = -1) {
    const long length = n < 0 ? long(x.size()) : n;
    src.play(std::move(x));
    return render(length);
  }
  // Impulse response, scaled back to a unit impulse.
  std::vector<float> impulseResponse(long n) {
    std::vector<float> h = play(fxtest::impulse(n, kProbe));
    for (float& v : h) v /= kProbe;
    return h;
  }
};

double gainAt(const std::vector<float>& h, double hz, int fs) {
  return std::abs(fxtest::dft(h, hz, fs));
}

// Frequency of the largest response between lo and hi Hz, refined by a parabola through the peak bin.
double peakHz(const std::vector<float>& h, int fs, double lo, double hi) {
  const size_t n = size_t(1) << 17;
  const std::vector<double> m = fxtest::magnitudeResponse(h, n);
  const double binHz = double(fs) / double(n);
  size_t best = size_t(lo / binHz) + 1;
  for (size_t k = best; k < m.size() - 1 && double(k) * binHz <= hi; ++k)
    if (m[k] > m[best]) best = k;
  const double a = std::log(m[best - 1]), b = std::log(m[best]), c = std::log(m[best + 1]);
  return (double(best) + 0.5 * (a - c) / (a - 2 * b + c)) * binHz;
}

double rms(const std::vector<float>& x, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += double(x[i]) * x[i];
  return std::sqrt(sum / double(to - from));
}

// The four-pole kernel's feedback per unit of resonance at cutoff index i and rate fs.
double fourPoleFeedback(int i, int fs) {
  const double f = double(float(2.0 * cutoffHz(i) / fs));
  return double(float(std::exp((1 - 0.5 * (-2.5 * f * f + 4.3 * f)) * 1.386249)));
}

}  // namespace

// The scale runs exponentially from 15 Hz through 489.9 Hz at the middle to 15.9 kHz, an octave every
// 101.8 steps.
TEST(CutoffTable_Scale, EntriesFollowTheExponentialScale) {
  const float* t = vcfFreqTable();
  ASSERT_EQ(t, vcfFreqTable());
  EXPECT_EQ(t[0], 15.0f);
  EXPECT_NEAR(t[512], 489.9, 0.05);
  EXPECT_NEAR(t[1023], 15891.4, 0.1);
  for (int i : {1, 100, 333, 511, 777, 1000})
    EXPECT_FLOAT_EQ(t[i], float(15.0 * std::exp(6.972293761972735 * i / 1024.0))) << "index " << i;
  const double stepsPerOctave = 1024.0 * std::log(2.0) / 6.972293761972735;
  EXPECT_NEAR(stepsPerOctave, 101.8, 0.05);
  for (int i = 1; i < kCutoffNum; ++i) ASSERT_GT(t[i], t[i - 1]);
  for (int i = 0; i + 102 < kCutoffNum; i += 97) EXPECT_NEAR(t[i + 102] / t[i], 2.0, 0.004);
}

// Per-rate coefficients against their closed forms; the stable top is the last index whose cutoff stands
// no higher against the rate than index 1023 does against 44.1 kHz.
TEST(CutoffTable_Coefs, PerRateEntriesMatchTheClosedForms) {
  for (int fs : kAllRates) {
    SCOPED_TRACE(testing::Message() << fs << " Hz");
    const tagVcfCoefs& c = vcfCoefs(fs);
    EXPECT_EQ(&c, &vcfCoefs(fs));
    EXPECT_EQ(c.samplingFreq, fs);
    EXPECT_EQ(c.ladderOversampling, fs <= 48000 ? 2 : 1);
    const double limit = cutoffHz(kCutoffTop) / 44100.0;
    if (fs >= 44100) {
      EXPECT_EQ(c.stableTop, kCutoffTop);
    } else {
      EXPECT_LE(cutoffHz(c.stableTop) / fs, limit);
      EXPECT_GT(cutoffHz(c.stableTop + 1) / fs, limit);
    }
    for (int i : {0, 255, 600, 901, 1023}) {
      const double fc = cutoffHz(i);
      EXPECT_NEAR(c.svfF[i], 2 * std::sin(kPi * fc / (2.0 * fs)), 1e-6);
      const double f4 = 2 * fc / fs;
      EXPECT_NEAR(c.fourPoleK[i], -1.6 * f4 * f4 + 3.6 * f4 - 1, 1e-5);
      EXPECT_NEAR(c.fourPoleP[i], (-1.6 * f4 * f4 + 3.6 * f4) / 2, 1e-5);
      EXPECT_NEAR(c.fourPoleR[i], fourPoleFeedback(i, fs), 1e-5);
      const double n = fs <= 48000 ? 2 : 1;
      const double fl = std::min(1.5 * fc, 0.45 * fs);
      const double fh = fl < 100    ? 30
                        : fl >= 300 ? 120
                                    : 30 * std::pow(4.0, std::log(fl / 100) / std::log(3.0));
      EXPECT_NEAR(c.ladderG[i], std::tan(kPi * fl / (fs * n)), 1e-12 * (1 + c.ladderG[i]));
      EXPECT_NEAR(c.ladderH[i], std::tan(kPi * fh / (fs * n)), 1e-12);
      // the ladder's derived values, from g and h: a = g / (1 + g), t = a / 2, the integrator gains
      const double g = c.ladderG[i], h = c.ladderH[i], a = g / (1 + g), t = a / 2, u = 1 - t * t;
      const double w = t * t / u, A = t / (1 - w), C = 1 / (1 - t * A);
      const tagVcfCoefs::tagLadderPoint& p = c.ladderPoint[i];
      const double want[] = {a,
                             1 / (1 + g),
                             t,
                             t / u,
                             w,
                             A,
                             2 * t / (1 - 2 * t * A),
                             2 * t * C,
                             w * A,
                             t / u,
                             t / (1 - w),
                             1 / ((1 + g) * u),
                             1 / ((1 + g) * (1 - w)),
                             C / (1 + g),
                             1 / (1 + h),
                             2 * h / (1 + h)};
      const double got[] = {p.a, p.c0, p.t, p.v,  p.w,  p.A,  p.B, p.D,
                            p.E, p.F,  p.G, p.Pc, p.Rc, p.Sc, p.I, p.hp};
      for (size_t k = 0; k < std::size(want); ++k)
        EXPECT_NEAR(got[k], want[k], 1e-12 * std::fabs(want[k])) << k;
    }
  }
}

// Filters of many voices come up on several threads at once: every one gets the same tables.
TEST(CutoffTable_Coefs, ConcurrentRequestsShareOneTablePerRate) {
  constexpr int kThreads = 8;
  const int rates[] = {11025, 37800, 64000};
  const tagVcfCoefs* seen[kThreads][3];
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int r = 0; r < 3; ++r) seen[t][r] = &vcfCoefs(rates[(r + t) % 3]);
    });
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t)
    for (int r = 0; r < 3; ++r) EXPECT_EQ(seen[t][r], &vcfCoefs(rates[(r + t) % 3]));
}

// LP12, HP12 and BP12 follow the analog two-pole prototype g H(s), H = 1, s^2 or s over s^2 + q s + 1, with
// input gain g = 1 - 0.7 r and damping q = 1 - r: the low-pass passband is 1 - 0.7 r, the gain at the
// cutoff g / q, and the slopes 12 dB per octave.
TEST(Vcf_Response, StateVariableFollowsItsTwoPolePrototype) {
  struct tagCase {
    int type, fs, index;
    float r;
  };
  const tagCase cases[] = {
      {CVcf::kLP12, 44100, 512, 0.0f},  {CVcf::kLP12, 44100, 512, 0.5f},  {CVcf::kLP12, 44100, 400, 0.9f},
      {CVcf::kLP12, 96000, 600, 0.3f},  {CVcf::kLP12, 192000, 700, 0.7f}, {CVcf::kLP12, 22050, 300, 0.2f},
      {CVcf::kLP12, 48000, 200, 0.8f},  {CVcf::kHP12, 44100, 512, 0.0f},  {CVcf::kHP12, 48000, 450, 0.6f},
      {CVcf::kHP12, 96000, 600, 0.9f},  {CVcf::kBP12, 44100, 512, 0.0f},  {CVcf::kBP12, 22050, 250, 0.5f},
      {CVcf::kBP12, 192000, 650, 0.85f}};
  for (const tagCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " " << c.fs << " Hz index " << c.index << " r "
                                    << c.r);
    tagRig rig(c.fs, c.type, c.r, c.index);
    const std::vector<float> h = rig.impulseResponse(1 << 16);
    const double fc = cutoffHz(c.index), g = 1 - 0.7 * c.r, q = 1 - c.r;
    for (double ratio : {0.25, 0.5, 1.0, 2.0, 4.0}) {
      const std::complex<double> s(0.0, ratio);
      const std::complex<double> num = c.type == CVcf::kLP12 ? 1.0 : c.type == CVcf::kHP12 ? s * s : s;
      const double expected = g * std::abs(num / (s * s + q * s + 1.0));
      EXPECT_NEAR(gainAt(h, fc * ratio, c.fs), expected, 0.04 * expected) << "at " << ratio << " fc";
    }
    if (c.type == CVcf::kLP12) {
      EXPECT_NEAR(gainAt(h, 0.0, c.fs), g, 0.002);
    }
  }
}

// LP24: a unity-gain four-pole ladder with feedback r = R(f) x resonance has a DC gain of 1 / (1 + r); it
// falls at nearly 24 dB per octave above the cutoff, and a high resonance raises a peak near the cutoff.
TEST(Vcf_Response, FourPoleDcGainAndSteepSlope) {
  struct tagCase {
    int fs, index;
    float r;
  };
  const tagCase cases[] = {{44100, 512, 0.0f}, {44100, 512, 0.5f},  {44100, 800, 0.9f}, {48000, 300, 0.3f},
                           {96000, 700, 0.7f}, {192000, 900, 0.2f}, {22050, 400, 0.6f}, {32000, 650, 0.8f}};
  for (const tagCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fs << " Hz index " << c.index << " r " << c.r);
    tagRig rig(c.fs, CVcf::kLP24, c.r, c.index);
    const std::vector<float> h = rig.impulseResponse(1 << 17);
    const double fc = cutoffHz(c.index);
    const double dc = 1 / (1 + c.r * fourPoleFeedback(c.index, c.fs));
    EXPECT_NEAR(gainAt(h, 0.0, c.fs), dc, 0.002 * dc);
    if (c.r == 0.0f) {
      EXPECT_LT(fxtest::db(gainAt(h, 4 * fc, c.fs) / gainAt(h, 2 * fc, c.fs)), -18.0);
      EXPECT_LT(fxtest::db(gainAt(h, 4 * fc, c.fs)), -40.0);
    }
    if (c.r >= 0.7f) {
      const double at = peakHz(h, c.fs, fc / 2, 2 * fc);
      EXPECT_GT(at, 0.95 * fc);
      EXPECT_LT(at, 1.25 * fc);
      EXPECT_GT(gainAt(h, at, c.fs), 4 * dc);
    }
  }
}

// The diode ladder is one design at every rate: up to 48 kHz it runs two passes per sample and its output
// gain carries the factor 2, above it one pass. Its passband, cutoff region and resonance peak (at about
// 1.14 times the table frequency) agree with those at 44.1 kHz.
TEST(Vcf_Response, LadderIsAlikeAtEveryRate) {
  struct tagProbe {
    int index;
    float r;
  };
  const tagProbe probes[] = {{300, 0.0f}, {600, 0.0f}, {600, 0.8f}, {500, 1.0f}};
  for (const tagProbe& p : probes) {
    const double fc = cutoffHz(p.index);
    tagRig ref(44100, CVcf::kLPDL, p.r, p.index);
    const std::vector<float> href = ref.impulseResponse(1 << 16);
    for (int fs : {22050, 48000, 88200, 96000, 192000}) {
      SCOPED_TRACE(testing::Message() << fs << " Hz index " << p.index << " r " << p.r);
      tagRig rig(fs, CVcf::kLPDL, p.r, p.index);
      const std::vector<float> h = rig.impulseResponse(fs / 2);
      for (double ratio : {0.125, 0.25, 1.0}) {
        const double expected = gainAt(href, fc * ratio, 44100);
        EXPECT_NEAR(gainAt(h, fc * ratio, fs), expected, 0.05 * expected) << "at " << ratio << " fc";
      }
      if (p.r == 1.0f) {
        EXPECT_NEAR(peakHz(h, fs, fc / 2, 2 * fc) / fc, 1.14, 0.03);
      }
    }
  }
}

// Below 44.1 kHz the state-variable and four-pole kernels stop at the stable top, where their response is
// the one the top index has at 44.1 kHz, scaled to the rate; from 44.1 kHz up the cutoff in hertz is the
// table's at every index.
TEST(Vcf_Response, ResonancePeakSitsAtTheCutoffUpToTheStableTop) {
  tagRig ref(44100, CVcf::kLP12, 0.95f, kCutoffTop);
  const double refAt = peakHz(ref.impulseResponse(1 << 17), 44100, 8000, 22000) / 44100;
  for (int fs : kAllRates)
    for (int index : {300, 900, 1023}) {
      SCOPED_TRACE(testing::Message() << fs << " Hz index " << index);
      tagRig rig(fs, CVcf::kLP12, 0.95f, index);
      const std::vector<float> h = rig.impulseResponse(1 << 17);
      const double fc = cutoffHz(std::min(index, vcfCoefs(fs).stableTop));
      const double at = peakHz(h, fs, fc / 2, std::min(2 * fc, 0.49 * fs));
      if (fc <= fs / 8.0) {
        EXPECT_NEAR(at / fc, 1.0, 0.01);
      } else if (fs >= 44100) {
        EXPECT_NEAR(at / fc, 1.0, 0.02);  // close to the rate's quarter the kernel's tuning bends a little
      } else if (index == kCutoffTop) {
        // at most one index step (0.68 %) below the relative cutoff of 44.1 kHz
        EXPECT_LE(at / fs, refAt * 1.001);
        EXPECT_GT(at / fs, refAt * 0.992);
      }
      EXPECT_LT(at, 0.45 * fs);
    }
}

// The kernels at their top cutoff stay stable at every rate: noise in, then silence, and the output
// dies away. (Unclamped, the state-variable kernel diverges below about 37.5 kHz and the four-pole kernel
// where 2 fc / fs passes 1, or earlier with resonance.)
TEST(Vcf_Stability, TopCutoffDiesAwayAtLowRates) {
  for (int fs : kAllRates)
    for (int type : {CVcf::kLP12, CVcf::kHP12, CVcf::kBP12, CVcf::kLP24})
      for (float r : {0.0f, 0.5f, 0.9f}) {
        SCOPED_TRACE(testing::Message() << fs << " Hz type " << type << " r " << r);
        tagRig rig(fs, type, r, kCutoffTop);
        const std::vector<float> y = rig.play(fxtest::noise(fs / 4, 7, 0.5), fs / 2);
        EXPECT_EQ(fxtest::countNonFinite(y), 0);
        EXPECT_LT(fxtest::peak(y), 5.0);
        EXPECT_LT(rms(y, fs / 2 - fs / 20, fs / 2), 1e-6);
      }
}

// Every type, at every rate and resonance, with the envelope sweeping the whole index range up and down,
// a cutoff LFO, key tracking at the keyboard's ends and saturation, gives finite, bounded output.
TEST(Vcf_Stability, EveryTypeStaysFiniteForEveryParameterValue) {
  for (int fs : kAllRates)
    for (int type = 0; type <= 5; ++type)
      for (float r : {0.0f, 0.5f, 0.9f, 0.95f, 1.0f}) {
        SCOPED_TRACE(testing::Message() << fs << " Hz type " << type << " r " << r);
        CLFO lfo;
        lfo.setSamplingFreq(fs);
        lfo.setDestination(CLFO::kDestCutoff);
        lfo.setAmountDial(127);
        lfo.setType(CLFO::kSine);
        lfo.setSpeedDial(110);
        tagRig rig(fs, type, r, 0);
        rig.vcf.setLfo(0, &lfo);
        rig.vcf.changeLfoSetting(0, 1, CLFO::kDestCutoff);
        rig.envelope(1.0f, 0.01f, 0.02f, 1.0f, 0.02f);
        rig.vcf.setDistortion(r >= 0.9f ? 1.0f : 0.0f);
        std::vector<float> x = fxtest::noise(fs / 5, 3, 0.6);
        for (size_t i = 0; i < x.size(); ++i) x[i] += float(0.4 * std::fmod(110.0 * double(i) / fs, 1.0));
        rig.src.play(x);
        // up from index 0 to the top and a held peak; down from the top; key tracking at both ends
        struct tagStep {
          float knob, amount, track;
          int note;
        };
        const tagStep steps[] = {{0.0f, 1.0f, 0.0f, 60},
                                 {1.0f, -1.0f, 0.0f, 60},
                                 {1.0f, 1.0f, 1.0f, 127},
                                 {0.0f, -1.0f, 1.0f, 0},
                                 {0.5f, 0.5f, 0.5f, 96}};
        for (const tagStep& s : steps) {
          rig.vcf.setFreq(s.knob);
          rig.vcf.setAmount(s.amount);
          rig.vcf.setKbdTrack(s.track);
          rig.vcf.noteOn(s.note, 127);
          std::vector<float> y = rig.render(fs / 40);
          rig.vcf.noteOff();
          const std::vector<float> tail = rig.render(fs / 80);
          lfo.incCurTime(fs / 40 + fs / 80);
          y.insert(y.end(), tail.begin(), tail.end());
          ASSERT_EQ(fxtest::countNonFinite(y), 0);
          ASSERT_LT(fxtest::peak(y), 50.0);
        }
      }
}

// Key tracking moves the cutoff by (1 + amount) per octave from note 48: one octave per octave at 1.
// Measured at the resonance peak, which sits on the cutoff.
TEST(Vcf_KeyTrack, OneOctavePerOctaveAroundNote48) {
  struct tagCase {
    float track;
    int note;
    double ratio;
  };
  const tagCase cases[] = {
      {1.0f, 48, 1.0}, {1.0f, 60, 2.0}, {1.0f, 36, 0.5},      {1.0f, 72, 4.0},
      {0.0f, 72, 1.0}, {0.5f, 60, 1.5}, {0.5f, 24, 1 / 2.25}, {0.25f, 84, std::pow(1.25, 3)}};
  constexpr int kIndex = 450;
  for (const tagCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "track " << c.track << " note " << c.note);
    tagRig rig(44100, CVcf::kLP12, 0.9f, kIndex);
    rig.vcf.setKbdTrack(c.track);
    rig.vcf.noteOn(c.note, 0);
    const double expected = cutoffHz(kIndex) * c.ratio;
    const double at = peakHz(rig.impulseResponse(1 << 17), 44100, expected / 1.5, expected * 1.5);
    // truncated to a whole index step (0.68 %)
    EXPECT_LE(at, expected * 1.002);
    EXPECT_GT(at, expected / std::exp(6.972293761972735 / 1024) / 1.002);
  }
}

// The tracked index saturates at the ends of the scale: 1024 above (the kernel then takes 1023), 0 below.
TEST(Vcf_KeyTrack, TrackedCutoffSaturatesAtTheEndsOfTheScale) {
  struct tagCase {
    int index, note, offset;
  };
  const tagCase cases[] = {{1000, 96, 24}, {1000, 127, 24}, {50, 0, -50}, {10, 36, -10}, {512, 48, 0}};
  for (const tagCase& c : cases) {
    tagRig rig(96000, CVcf::kLP12, 0.9f, c.index);
    rig.vcf.setKbdTrack(1.0f);
    rig.vcf.noteOn(c.note, 0);
    EXPECT_EQ(rig.vcf.m_nKbdTrackOffset, c.offset) << "index " << c.index << " note " << c.note;
    rig.render(256);
    EXPECT_EQ(rig.vcf.m_nCurIndex, std::min(c.index + c.offset, kCutoffTop));
  }
  // at the top the resonance peak is the table's last frequency
  tagRig rig(96000, CVcf::kLP12, 0.9f, 1000);
  rig.vcf.setKbdTrack(1.0f);
  rig.vcf.noteOn(127, 0);
  EXPECT_NEAR(peakHz(rig.impulseResponse(1 << 17), 96000, 10000, 30000) / cutoffHz(kCutoffTop), 1.0, 0.02);
}

// The envelope's peak reaches the top of the index range and no further (and, negative, the bottom);
// velocity scales the amount by up to 116/127 when the velocity switch is on.
TEST(Vcf_Envelope, PeakReachesTheTopAndNoFurther) {
  struct tagCase {
    int index;
    float amount;
    int velocity, velSens;
    int peakIndex;
  };
  const tagCase cases[] = {{512, 1.0f, 127, 0, 1023}, {512, -1.0f, 127, 0, 0},    {512, 0.25f, 127, 0, 768},
                           {0, 1.0f, 127, 1, 935},    {0, 1.0f, 64, 1, 596},      {0, 1.0f, 0, 1, 0},
                           {200, -0.5f, 127, 0, 0},   {1023, 1.0f, 127, 0, 1023}, {700, -0.25f, 90, 0, 444},
                           {300, 0.0f, 127, 0, 300}};
  for (const tagCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "index " << c.index << " amount " << c.amount << " velocity "
                                    << c.velocity);
    tagRig rig(48000, CVcf::kLP24, 0.3f, c.index);
    rig.vcf.setVelocitySensEnable(c.velSens);
    rig.vcf.setAmount(c.amount);
    rig.vcf.setAttack(0.005f);
    rig.vcf.setDecay(0.1f);
    rig.vcf.setSustain(1.0f);
    rig.vcf.noteOn(60, c.velocity);
    rig.render(2048);
    EXPECT_EQ(rig.vcf.getEnvStatus(), CEnvelopedObject::kSustain);
    EXPECT_EQ(rig.vcf.m_nCurIndex, c.peakIndex);
  }
}

// The cutoff follows the envelope in time: a straight rise over the attack, the sustain level, and an
// exponential fall in the release. A 3 kHz tone through LP24 opens and closes with it.
TEST(Vcf_Envelope, CutoffFollowsTheEnvelopeInTime) {
  constexpr int fs = 48000;
  const int attack = int(float(fs) * 0.1f);
  tagRig rig(fs, CVcf::kLP24, 0.0f, 0);
  rig.envelope(1.0f, 0.1f, 0.2f, 0.5f, 0.1f);
  rig.src.play(fxtest::sine(fs * 2, 3000, fs, 0.5));
  rig.vcf.noteOn(48, 127);
  std::vector<int> index;  // per 64-sample block
  std::vector<float> y;
  auto run = [&](int blocks) {
    for (int b = 0; b < blocks; ++b) {
      const std::vector<float> out = rig.render(64, 64);
      y.insert(y.end(), out.begin(), out.end());
      index.push_back(rig.vcf.m_nCurIndex);
    }
  };
  run(fs / 64);                          // one second: attack, decay, sustain
  for (int b = 0; b < attack / 64; ++b)  // the level of the block's last chunk: within two steps of the line
    ASSERT_NEAR(index[b], 1024.0 * (b + 1) * 64 / attack, 2.0) << "block " << b;
  EXPECT_EQ(index[attack / 64 - 1], kCutoffTop);
  EXPECT_EQ(index.back(), 512);
  rig.vcf.noteOff();
  run(fs / 64 / 2);
  const size_t rel = fs / 64;
  EXPECT_LT(index[rel + 20], 512 * 0.5);  // 0.27 of the release: an exponential fall is far down
  EXPECT_LT(index.back(), 5);
  for (size_t b = rel + 1; b < index.size(); ++b) ASSERT_LE(index[b], index[b - 1]);
  // the tone: closed at the start, open at the peak, half-open in sustain, closed after the release
  auto level = [&](size_t at) { return fxtest::toneAmplitude(y, 3000, fs, at, at + 960); };
  EXPECT_LT(level(0), 0.01);
  EXPECT_GT(level(size_t(attack) - 480), 0.4);
  EXPECT_LT(level(size_t(fs) - 960), 0.1);
  EXPECT_GT(level(size_t(fs) - 960), level(0) * 10);
  EXPECT_LT(level(y.size() - 960), 0.01);
}

// A setting change while a note sounds glides the index over fs/20 samples in single steps; the next note
// starts at its target at once.
TEST(Vcf_Glide, SettingChangesGlideInSingleStepsOver50ms) {
  enum { kKnob, kAmount, kTrack, kSustain };
  struct tagCase {
    int fs, setting;
    int from, to;  // index before and after the change
  };
  // amount 0.5 on index 300 adds a peak of 512; key track 1 at note 60 adds an octave (101 steps)
  const tagCase cases[] = {{44100, kKnob, 300, 800},  {96000, kKnob, 300, 100},
                           {22050, kKnob, 300, 1023}, {48000, kAmount, 300, 812},
                           {48000, kTrack, 300, 401}, {44100, kSustain, 812, 300}};
  for (const tagCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fs << " Hz setting " << c.setting);
    tagRig rig(c.fs, CVcf::kLP12, 0.5f, 300);
    rig.envelope(c.setting == kSustain ? 0.5f : 0.0f, 0.0f, 0.0f, 1.0f, 0.1f);
    rig.vcf.noteOn(60, 127);
    rig.src.play(fxtest::noise(c.fs, 5, 0.3));
    rig.render(512);
    ASSERT_EQ(rig.vcf.m_nCurIndex, c.from);
    switch (c.setting) {
      case kKnob:
        rig.vcf.setFreq(knob(c.to));
        break;
      case kAmount:
        rig.vcf.setAmount(0.5f);
        break;
      case kTrack:
        rig.vcf.setKbdTrack(1.0f);
        break;
      case kSustain:
        rig.vcf.setSustain(0.0f);
        break;
    }
    const int glide = c.fs / 20;
    std::vector<int> path;
    for (int i = 0; i < glide + 64; ++i) {
      rig.render(1, 1);
      path.push_back(rig.vcf.m_nCurIndex);
    }
    for (size_t i = 1; i < path.size(); ++i) ASSERT_LE(std::abs(path[i] - path[i - 1]), 1) << "sample " << i;
    EXPECT_EQ(path.back(), c.to);
    const auto reached = std::find(path.begin(), path.end(), c.to) - path.begin();
    EXPECT_LE(reached, glide);
    EXPECT_GT(reached, glide * 9 / 10);
    EXPECT_NEAR(path[glide / 2], c.from + (c.to - c.from) / 2.0, 2.0);
  }
  // a new note is not glided into
  tagRig rig(44100, CVcf::kLP12, 0.5f, 300);
  rig.render(512);
  rig.vcf.setFreq(knob(900));
  rig.vcf.noteOn(48, 0);
  rig.render(1, 1);
  EXPECT_EQ(rig.vcf.m_nCurIndex, 900);
}

// An LFO aimed at the cutoff bends the index into the room above it: i + m (1024 - i) / 1024, capped at
// 1023. Square waves hold their high value for the first half cycle.
TEST(Vcf_Lfo, CutoffLfoBendsIntoTheRoomAboveTheIndex) {
  struct tagCase {
    int index, dial1, dial2, dest2;
    int bent;
  };
  const tagCase cases[] = {{512, 127, 0, 3, 1023}, {512, 64, 0, 3, 770},    {200, 64, 64, 3, 1023},
                           {0, 32, 0, 3, 258},     {1023, 127, 0, 3, 1023}, {512, 0, 127, 4, 512},
                           {300, 16, 16, 3, 482}};
  for (const tagCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "index " << c.index << " dials " << c.dial1 << ", " << c.dial2);
    CLFO lfo[2];
    const int dials[2] = {c.dial1, c.dial2}, dests[2] = {CLFO::kDestCutoff, c.dest2};
    tagRig rig(44100, CVcf::kLP12, 0.5f, c.index);
    for (int k = 0; k < 2; ++k) {
      lfo[k].setSamplingFreq(44100);
      lfo[k].setDestination(dests[k]);
      lfo[k].setAmountDial(dials[k]);
      lfo[k].setType(CLFO::kSquare);
      lfo[k].setSpeedDial(0);  // a 12-second cycle
      rig.vcf.setLfo(k, &lfo[k]);
      rig.vcf.changeLfoSetting(k, 1, dests[k]);
    }
    rig.render(256);
    EXPECT_EQ(rig.vcf.m_nCurIndex, c.bent);
    for (CLFO& l : lfo) l.incCurTime(l.m_nCycle / 2 + 64);  // into the low half: back to the knob at once
    rig.render(256);
    EXPECT_EQ(rig.vcf.m_nCurIndex, c.index);
  }
}

// The unison detune moves the cutoff by the detune's ratio in index steps, truncated.
TEST(Vcf_Unison, DetuneShiftsTheCutoffByItsRatio) {
  struct tagCase {
    float cents;
    int offset;
  };
  const tagCase cases[] = {{0, 0}, {1200, 101}, {-1200, -101}, {100, 8}, {-50, -4}, {7, 0}, {2400, 203}};
  for (const tagCase& c : cases) {
    tagRig rig(44100, CVcf::kLP12, 0.9f, 500);
    rig.vcf.setUnisonDetunedMod(c.cents);
    EXPECT_EQ(rig.vcf.m_nUnisonOffset, c.offset) << c.cents << " cents";
    rig.render(64);
    EXPECT_EQ(rig.vcf.m_nCurIndex, 500 + c.offset);
  }
  tagRig rig(44100, CVcf::kLP12, 0.9f, 500);
  rig.vcf.setUnisonDetunedMod(1200);
  rig.render(64);
  const double at = peakHz(rig.impulseResponse(1 << 17), 44100, 500, 2000);
  EXPECT_NEAR(at / cutoffHz(500), 2.0, 0.02);
}

// Steady levels above 1.1 settle at 1.1; a sine far faster than the 5 ms envelope keeps its shape, so its
// peaks settle at up to 1.1 x pi/2, its peak over its mean level.
TEST(Vcf_Limiter, LoudLevelsSettleAtTheCeiling) {
  for (int fs : {44100, 96000})
    for (double amplitude : {1.5, 3.0, 10.0, 100.0}) {
      SCOPED_TRACE(testing::Message() << fs << " Hz amplitude " << amplitude);
      const long n = fs / 10;
      std::vector<float> square(n);
      for (long i = 0; i < n; ++i) square[i] = float((i / 50) % 2 ? -amplitude : amplitude);
      tagRig rig(fs, 5, 0.0f, 0);
      const std::vector<float> y = rig.play(square);
      EXPECT_NEAR(fxtest::peak(y, n / 2), 1.1, 1e-3);
      // the envelope after k samples holds 1 - e^(-k / 5 ms) of the excess: one sample, one time constant
      const double tau = 0.005 * fs;
      for (int k : {1, fs / 200}) {
        const double env = (amplitude - 1.1) * (1 - std::exp(-k / tau));
        EXPECT_NEAR(std::fabs(y[k - 1]), amplitude * 1.1 / (env + 1.1), 0.005 * amplitude) << k << " samples";
      }
      tagRig sineRig(fs, 5, 0.0f, 0);
      const std::vector<float> s = sineRig.play(fxtest::sine(n, 1000, fs, amplitude));
      EXPECT_GT(fxtest::peak(s, n / 2), 1.1);
      EXPECT_LT(fxtest::peak(s, n / 2), 1.1 * kPi / 2 * 1.01);
    }
}

// A block that never passes 1.1 leaves the limiter untouched. One loud sample starts the envelope, which
// decays in 5 ms steps and snaps to rest at the end of the block in which it falls below 1e-5; from then
// on the samples pass exactly.
TEST(Vcf_Limiter, QuietBlocksPassAndTheEnvelopeSnapsToRest) {
  constexpr int fs = 44100;
  tagRig rig(fs, 5, 0.0f, 0);
  std::vector<float> x = fxtest::noise(fs, 11, 1.1);
  EXPECT_EQ(rig.play(x, 4096), std::vector<float>(x.begin(), x.begin() + 4096));
  EXPECT_EQ(rig.vcf.m_fLimitEnv, 0.0f);
  constexpr int kAt = 4096 + 100;
  x[kAt] = 5.0f;
  rig.src.play(x);
  rig.render(4096);
  std::vector<float> y;
  int restBlock = -1;
  for (int b = 0; b < 40; ++b) {
    const std::vector<float> out = rig.render(256);
    y.insert(y.end(), out.begin(), out.end());
    if (restBlock < 0 && rig.vcf.m_fLimitEnv == 0.0f) restBlock = b;
  }
  // 3.9 x (1 - c) after the loud sample, times c per sample, with c = e^(-1/220.5)
  const double c = std::exp(-1.0 / (0.005 * fs));
  const double below = std::log(1e-5 / (3.9 * (1 - c))) / std::log(c);
  EXPECT_EQ(restBlock, int((100 + std::ceil(below)) / 256));
  EXPECT_LT(std::fabs(y[101]), std::fabs(x[kAt + 1]));
  const int clear = (restBlock + 1) * 256;
  for (int i = clear; i < int(y.size()); ++i) ASSERT_EQ(y[i], x[4096 + i]) << "sample " << i;
}

// Saturation shapes what the limiter gives by (1 + s) x / (1 + s |x|), s = 100 x amount; 0 is off.
TEST(Vcf_Saturation, ShapesTheSignalByItsCurve) {
  const std::vector<float> x = fxtest::sine(4096, 300, 44100, 1.0);
  for (float amount : {0.0f, 0.001f, 0.05f, 0.3f, 1.0f}) {
    tagRig rig(44100, 5, 0.0f, 0);
    rig.vcf.setDistortion(amount);
    const std::vector<float> y = rig.play(x);
    const double s = 100.0 * amount;
    for (size_t i = 0; i < x.size(); ++i) {
      if (amount == 0.0f) {
        ASSERT_EQ(y[i], x[i]);
      } else {
        ASSERT_NEAR(y[i], (1 + s) * x[i] / (1 + s * std::fabs(x[i])), 2e-6 * (1 + s)) << "amount " << amount;
      }
    }
    if (amount > 0.0f) {
      EXPECT_LT(fxtest::peak(y), (1 + s) / s + 1e-6);
    }
  }
}

// The 4-wide forms of the limiter scan and the saturation give the per-sample results exactly, at every
// length and alignment, idle and busy.
TEST(Vcf_Saturation, WideFormsMatchThePlainForms) {
  const std::vector<float> loud = fxtest::noise(80, 21, 2.0);
  for (int off = 0; off < 4; ++off)
    for (int n = 1; n <= 70; ++n)
      for (float distortion : {0.0f, 0.4f}) {
        alignas(16) float buf[2][80];
        float env[2];
        for (int sse : {0, 1}) {
          CVcf vcf;
          CSignalDevice::m_bSSE = sse;  // after construction, which sets it
          vcf.setType(5);
          vcf.setDistortion(distortion);
          vcf.m_fLimitEnv = n % 3 == 0 ? 0.5f : 0.0f;
          float* p = buf[sse] + off;
          for (int i = 0; i < n; ++i) p[i] = n % 2 ? loud[i] * 0.5f : loud[i];
          int silent = 0;
          vcf.postProcessSignal(p, n, &silent);
          env[sse] = vcf.m_fLimitEnv;
        }
        for (int i = 0; i < n; ++i) ASSERT_EQ(buf[0][off + i], buf[1][off + i]) << "n " << n << " i " << i;
        ASSERT_EQ(env[0], env[1]);
      }
  CSignalDevice::m_bSSE = 1;
}

// Types outside 0..4 pass the signal to the limiter and saturation unfiltered. Changing the type keeps the
// kernels' memory: a ringing state-variable filter rings on as a high-pass.
TEST(Vcf_Type, UnknownTypesPassAndTypeChangesKeepTheMemory) {
  const std::vector<float> x = fxtest::noise(1024, 4, 1.0);
  for (int type : {5, 6, 100, -1}) {
    tagRig rig(44100, type, 0.5f, 300);
    EXPECT_EQ(rig.play(x), x) << "type " << type;
  }
  tagRig rig(44100, CVcf::kLP12, 0.95f, 400);
  rig.play(fxtest::impulse(64, 0.5f));
  rig.vcf.setType(CVcf::kHP12);
  const std::vector<float> ring = rig.render(256);
  EXPECT_GT(fxtest::peak(ring), 1e-3);
}

// LP24's coefficients in use glide toward new targets, 98 % of the way in 1 ms; after a reset or a type
// change the first piece starts on the new coefficients at once.
TEST(Vcf_FourPole, CoefficientsGlideWithinAMillisecondAndJumpAfterAReset) {
  constexpr int fs = 44100;
  const std::vector<float> dc(fs / 10, 0.5f);
  const double settled = 0.5 / (1 + 0.8 * fourPoleFeedback(kCutoffTop, fs));
  tagRig fresh(fs, CVcf::kLP24, 0.8f, kCutoffTop);
  const std::vector<float> a = fresh.play(dc);
  EXPECT_NEAR(a.back(), settled, 1e-4);
  // a resonance change reaches the output over about a millisecond
  tagRig changed(fs, CVcf::kLP24, 0.0f, kCutoffTop);
  changed.src.play(dc);
  changed.render(fs / 20);
  changed.vcf.setResonance(0.8f);
  const std::vector<float> b = changed.render(fs / 20);
  EXPECT_GT(b[1] - settled, 0.7 * (0.5 - settled));
  EXPECT_NEAR(b[fs / 1000 * 2], settled, 0.03 * settled);
  EXPECT_NEAR(b.back(), settled, 1e-4);
  // after a reset and a new type the response is the fresh filter's, sample for sample
  tagRig switched(fs, CVcf::kLP12, 0.3f, 700);
  switched.play(fxtest::noise(2048, 9, 0.5));
  switched.vcf.resetFilterBuf();
  switched.vcf.setType(CVcf::kLP24);
  switched.vcf.setResonance(0.8f);
  switched.vcf.setFreq(knob(kCutoffTop));
  switched.vcf.noteOn(48, 0);
  EXPECT_EQ(switched.play(dc), a);
}

// When the amplifier's release ends, the filter forgets the note: a ringing filter falls silent and the
// next note starts from clear memory. A note retriggered before that keeps the memory.
TEST(Vcf_Reset, VoiceEndClearsTheFilterMemory) {
  for (bool releaseEnds : {true, false}) {
    SCOPED_TRACE(releaseEnds ? "voice ended" : "retriggered in the release");
    CSource src;
    CVcf vcf;
    CVca amp;
    vcf.inputDeviceIs(&src);
    amp.inputDeviceIs(&vcf);
    vcf.setType(CVcf::kLP12);
    vcf.setResonance(0.97f);
    vcf.setFreq(knob(350));
    amp.setGain(1.0f);
    amp.setAttack(0.0f);
    amp.setSustain(1.0f);
    amp.setRelease(0.01f);
    alignas(16) float buf[256];
    int silent;
    src.play(fxtest::impulse(64, 1.0f));
    amp.noteOn(127);
    vcf.noteOn(48, 0);
    amp.processSignal(256, buf, &silent);
    amp.noteOff();
    vcf.noteOff();
    const int releaseBlocks = releaseEnds ? 8 : 1;
    for (int b = 0; b < releaseBlocks; ++b) amp.processSignal(256, buf, &silent);
    EXPECT_EQ(amp.getEnvStatus() == CEnvelopedObject::kIdle, releaseEnds);
    amp.noteOn(127);
    vcf.noteOn(48, 0);
    ASSERT_EQ(amp.processSignal(256, buf, &silent), 256);
    ASSERT_EQ(silent, 0);
    const double level = fxtest::peak(std::vector<float>(buf, buf + 256));
    if (releaseEnds) {
      EXPECT_EQ(level, 0.0);
    } else {
      EXPECT_GT(level, 1e-4);
    }
  }
}

// A real voice chain: the oscillator stage's band-limited saw (note 36, 65.4 Hz) through the filter at
// 489.9 Hz into the amplifier. Against the unfiltered type, the low-passes keep the second harmonic and
// take the 31st (2 kHz, two octaves above the cutoff) far down; the high-pass does the reverse.
TEST(Vcf_Voice, RealOscillatorLosesTheHarmonicsTheTypeRejects) {
  constexpr int fs = 48000;
  const double f0 = 440.0 * std::pow(2.0, (36 - 69) / 12.0);
  auto harmonics = [&](int type) {
    CVco vco;
    CVcf vcf;
    CVca amp;
    vcf.inputDeviceIs(&vco);
    amp.inputDeviceIs(&vcf);
    vco.setSamplingFreq(fs);
    vcf.setSamplingFreq(fs);
    amp.setSamplingFreq(fs);
    vco.setShape(CVco::kShapeSaw);
    vco.setMix(0.0f);
    vco.setPhaseShift(1);
    vco.setNote(36, 0);
    vcf.setType(type);
    vcf.setResonance(0.0f);
    vcf.setFreq(knob(512));
    amp.setGain(0.5f);
    amp.setAttack(0.0f);
    amp.setSustain(1.0f);
    amp.noteOn(127);
    vcf.noteOn(36, 127);
    vco.noteOn();
    const std::vector<float> y = fxtest::render(amp, fs, 256, true).left;
    EXPECT_EQ(fxtest::countNonFinite(y), 0);
    return std::pair<double, double>{fxtest::toneAmplitude(y, 2 * f0, fs, fs / 4, fs),
                                     fxtest::toneAmplitude(y, 31 * f0, fs, fs / 4, fs)};
  };
  const auto [low, high] = harmonics(5);
  ASSERT_GT(low, 0.05);
  ASSERT_GT(high, 0.004);
  struct tagCase {
    int type;
    double lowMin, lowMax, highMaxDb;  // gain of the second harmonic; the 31st at most this many dB
  };
  const tagCase cases[] = {
      {CVcf::kLP12, 0.95, 1.1, -20}, {CVcf::kLP24, 0.85, 1.0, -40}, {CVcf::kHP12, 0.0, 0.1, 0.5}};
  for (const tagCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type);
    const auto [l, h] = harmonics(c.type);
    EXPECT_GE(l / low, c.lowMin);
    EXPECT_LE(l / low, c.lowMax);
    EXPECT_LT(fxtest::db(h / high), c.highMaxDb);
    if (c.type == CVcf::kHP12) {
      EXPECT_GT(fxtest::db(h / high), -0.5);
    }
  }
}
