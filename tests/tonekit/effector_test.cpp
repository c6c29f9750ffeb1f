#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "tests/tonekit/support/fx_measure.h"
#include "tonekit/effects/CEffector.h"

namespace {

// A player of an interleaved stereo signal.
fxtest::CPlayer player(const std::vector<float>& frames) {
  fxtest::CPlayer p;
  p.setStereo(fxtest::channel(frames, 0), fxtest::channel(frames, 1));
  return p;
}

// A stereo test signal with different channels: a chord on the left, noise on the right.
std::vector<float> testSignal(int frames, int rate, double amp = 0.8) {
  std::vector<float> l(frames), r = fxtest::noise(frames, 108u, amp);
  for (double f : {110.0, 277.0, 1630.0}) {
    std::vector<float> s = fxtest::sine(frames, f, rate, amp / 3.0);
    for (int i = 0; i < frames; ++i) l[i] += s[i];
  }
  return fxtest::interleave(l, r);
}

// The same signal on both channels.
std::vector<float> monoSignal(int frames, int rate) {
  std::vector<float> l = fxtest::channel(testSignal(frames, rate), 0);
  return fxtest::interleave(l, l);
}

// Pulls the slot in blocks through its stereo (channels 2) or mono (channels 1) entry.
std::vector<float> pull(CEffector& slot, int frames, int channels, int block = 256) {
  std::vector<float> out(size_t(frames) * channels);
  for (int at = 0; at < frames;) {
    int silent = 0;
    int n = std::min(block, frames - at);
    int got = channels == 2 ? slot.processSignalW(n, out.data() + 2 * at, &silent)
                            : slot.processSignal(n, out.data() + at, &silent);
    at += got;
  }
  return out;
}

// Knob 0 is control 1, 1 control 2, 2 the level.
void setKnob(CEffector& slot, int knob, int v) {
  if (knob == 0) slot.setCont1(v);
  if (knob == 1) slot.setCont2(v);
  if (knob == 2) slot.setLevel(v);
}

void configure(CEffector& slot, int type, int c1, int c2, int level) {
  slot.setType(type);
  slot.setCont1(c1);
  slot.setCont2(c2);
  slot.setLevel(level);
}

}  // namespace

// Switched off, the slot hands on its input bit for bit, whatever the type and whatever the devices
// did before; in mono the stereo input (both channels alike) comes out as it went in.
TEST(Effector_Enable, OffIsBitIdenticalToTheInput) {
  for (int type = 0; type <= 10; ++type) {
    SCOPED_TRACE(type);
    const std::vector<float> in = testSignal(4096, 44100);
    fxtest::CPlayer src = player(in);
    CEffector slot;
    slot.inputDeviceIs(&src);
    configure(slot, type, 100, 90, 110);
    pull(slot, 1024, 2);
    slot.setEnable(0);
    std::vector<float> out = pull(slot, 3072, 2);
    EXPECT_EQ(out, std::vector<float>(in.begin() + 2048, in.end()));

    const std::vector<float> same = monoSignal(4096, 44100);
    fxtest::CPlayer monoSrc = player(same);
    slot.inputDeviceIs(&monoSrc);
    EXPECT_EQ(pull(slot, 4096, 1), fxtest::channel(same, 0));
  }
}

// Each type runs its device, with the kind or stage count of the type: the slot's output equals that
// device run directly on the input. A type outside 0..9 is stored and leaves the device running.
TEST(Effector_Type, RunsTheDeviceOfEachType) {
  struct Case {
    int type;
    std::function<CSignalDevice&(CEffector&)> device;
    int kindOrStages;
  } cases[] = {
      {0, [](CEffector& e) -> CSignalDevice& { return e.m_distortion; }, 0},
      {1, [](CEffector& e) -> CSignalDevice& { return e.m_distortion; }, 1},
      {2, [](CEffector& e) -> CSignalDevice& { return e.m_distortion; }, 2},
      {3, [](CEffector& e) -> CSignalDevice& { return e.m_decimator; }, -1},
      {4, [](CEffector& e) -> CSignalDevice& { return e.m_ringMod; }, -1},
      {5, [](CEffector& e) -> CSignalDevice& { return e.m_compressor; }, -1},
      {6, [](CEffector& e) -> CSignalDevice& { return e.m_phaser; }, 1},
      {7, [](CEffector& e) -> CSignalDevice& { return e.m_phaser; }, 2},
      {8, [](CEffector& e) -> CSignalDevice& { return e.m_phaser; }, 4},
      {9, [](CEffector& e) -> CSignalDevice& { return e.m_phaser; }, 6},
  };
  const std::vector<float> in = testSignal(2048, 44100);
  for (const Case& c : cases) {
    for (int later : {c.type, 10, -1}) {
      SCOPED_TRACE(testing::Message() << "type " << c.type << " then " << later);
      fxtest::CPlayer src = player(in);
      CEffector slot, ref;
      slot.inputDeviceIs(&src);
      configure(slot, c.type, 77, 55, 99);
      configure(ref, c.type, 77, 55, 99);
      slot.setType(later);
      EXPECT_EQ(slot.m_nEfxType, later);
      std::vector<float> got = pull(slot, 2048, 2), want = in;
      fxtest::runInPlace(c.device(ref), want, 2, 256);
      EXPECT_EQ(got, want);
      if (c.type <= 2) {
        EXPECT_EQ(slot.m_distortion.m_nKind, c.kindOrStages);
      }
      if (c.type >= 6) {
        EXPECT_EQ(slot.m_phaser.m_nStage, c.kindOrStages);
      }
    }
  }
}

// The three controls reach all five devices at once, each on its own scale.
TEST(Effector_Controls, FanOutToEveryDevice) {
  enum Knob { kCont1, kCont2, kLevel };  // as setKnob counts them
  struct Expect {
    const char* what;
    std::function<double(const CEffector&)> get;
    double want;
  };
  struct Row {
    Knob knob;
    int value;
    std::vector<Expect> expects;
  };
  auto x = [](int c) { return double(float(c) / 127.0f); };
  auto drive = [](const CEffector& e) { return double(e.m_distortion.m_fDrive); };
  auto threshDb = [](const CEffector& e) { return double(e.m_compressor.m_comp[1].m_fThreshDb); };
  auto makeup = [](const CEffector& e) { return double(e.m_compressor.m_fMakeup); };
  auto ringHz = [](const CEffector& e) { return double(e.m_ringMod.m_fFreq); };
  auto hold = [](const CEffector& e) { return double(e.m_decimator.m_nHoldCount); };
  auto low = [](const CEffector& e) { return double(e.m_phaser.m_fLowFreq); };
  auto high = [](const CEffector& e) { return double(e.m_phaser.m_fHighFreq); };
  auto tone = [](const CEffector& e) { return double(e.m_distortion.m_nSpeakerTone); };
  auto attackMs = [](const CEffector& e) { return double(e.m_compressor.m_comp[0].m_attack.m_fTimeMs); };
  auto releaseMs = [](const CEffector& e) { return double(e.m_compressor.m_comp[1].m_release.m_fTimeMs); };
  auto bits = [](const CEffector& e) { return double(e.m_decimator.m_nBitReduction); };
  auto rate = [](const CEffector& e) { return double(e.m_phaser.m_fRate); };
  auto distLevel = [](const CEffector& e) { return double(e.m_distortion.m_fLevel); };
  auto compLevel = [](const CEffector& e) { return double(e.m_compressor.m_fLevelGain); };
  auto ringMix = [](const CEffector& e) { return double(e.m_ringMod.m_fMix); };
  auto decMix = [](const CEffector& e) { return double(e.m_decimator.m_fMix); };
  auto feedback = [](const CEffector& e) { return double(e.m_phaser.m_fFeedback); };
  const Row rows[] = {
      {kCont1,
       0,
       {{"drive", drive, std::pow(10.0, -0.5)},
        {"threshold", threshDb, -20},
        {"makeup", makeup, 1},
        {"ring", ringHz, 1},
        {"hold", hold, 0},
        {"low", low, 1000},
        {"high", high, 1000}}},
      {kCont1,
       127,
       {{"drive", drive, 1000},
        {"threshold", threshDb, -60},
        {"makeup", makeup, 100},
        {"ring", ringHz, 8000},
        {"hold", hold, 127},
        {"low", low, 100},
        {"high", high, 10000}}},
      {kCont1,
       64,
       {{"drive", drive, std::pow(10.0, (x(64) * 70 - 10) / 20)},
        {"threshold", threshDb, -40 * x(64) - 20},
        {"makeup", makeup, std::pow(10.0, 40 * x(64) / 20)},
        {"ring", ringHz, std::pow(8000.0, x(64))},
        {"hold", hold, 64},
        {"low", low, 100 * std::pow(10.0, 1 - x(64))},
        {"high", high, 1000 * std::pow(10.0, x(64))}}},
      {kCont2,
       0,
       {{"tone", tone, 0},
        {"attack", attackMs, 0.1},
        {"release", releaseMs, 0.1},
        {"bits", bits, 0},
        {"rate", rate, 0.01}}},
      {kCont2,
       1,
       {{"tone", tone, 1},
        {"attack", attackMs, 0.1 * std::pow(2000.0, std::sqrt(x(1)))},
        {"bits", bits, 0},
        {"rate", rate, 0.02 * std::pow(1000.0, x(1))}}},
      {kCont2, 15, {{"bits", bits, 1}}},
      {kCont2, 16, {{"bits", bits, 2}}},
      {kCont2,
       127,
       {{"tone", tone, 127},
        {"attack", attackMs, 200},
        {"release", releaseMs, 200},
        {"bits", bits, 15},
        {"rate", rate, 20}}},
      {kLevel,
       0,
       {{"distortion", distLevel, 2.0 / 129},
        {"compressor", compLevel, 0.1},
        {"ring", ringMix, 0},
        {"decimator", decMix, 0},
        {"feedback", feedback, -0.99}}},
      {kLevel,
       64,
       {{"distortion", distLevel, 66.0 / 129},
        {"compressor", compLevel, std::pow(10.0, (30 * x(64) - 20) / 20)},
        {"ring", ringMix, x(64)},
        {"decimator", decMix, x(64)},
        {"feedback", feedback, 0}}},
      {kLevel,
       127,
       {{"distortion", distLevel, 1},
        {"compressor", compLevel, std::pow(10.0, 0.5)},
        {"ring", ringMix, 1},
        {"decimator", decMix, 1},
        {"feedback", feedback, 63.0 / 64 * 0.99}}},
  };
  for (const Row& r : rows) {
    CEffector slot;
    setKnob(slot, r.knob, r.value);
    for (const Expect& e : r.expects) {
      SCOPED_TRACE(testing::Message() << "knob " << r.knob << " = " << r.value << ": " << e.what);
      EXPECT_NEAR(e.get(slot), e.want, 2e-6 * std::max(1.0, std::fabs(e.want)));
    }
  }
}

// A new rate reaches every device: the ring carrier keeps its frequency in hertz through the slot.
TEST(Effector_Rate, ReachesEveryDevice) {
  for (int r : {22050, 96000, 192000}) {
    SCOPED_TRACE(r);
    CEffector slot;
    slot.setSamplingFreq(r);
    for (const CSignalDevice* d : std::initializer_list<const CSignalDevice*>{
             &slot.m_distortion, &slot.m_compressor, &slot.m_ringMod, &slot.m_decimator, &slot.m_phaser})
      EXPECT_EQ(d->m_nSamplingFreq, r);
    std::vector<float> ones(2 * r, 1.0f);
    fxtest::CPlayer src = player(ones);
    slot.inputDeviceIs(&src);
    configure(slot, 4, 100, 0, 127);
    EXPECT_NEAR(fxtest::zeroCrossingFreq(fxtest::channel(pull(slot, r, 2), 0), r),
                std::pow(8000.0, double(100.0f / 127.0f)), 0.05);
  }
}

// A device keeps its state while another runs: switching from the ring modulator to the compressor
// and back continues the carrier where it stopped.
TEST(Effector_Type, DeviceStateSurvivesSwitching) {
  std::vector<float> ones(2 * 3000, 1.0f);
  fxtest::CPlayer src = player(ones);
  CEffector slot, ref;
  slot.inputDeviceIs(&src);
  configure(slot, 4, 60, 0, 127);
  configure(ref, 4, 60, 0, 127);
  std::vector<float> a = pull(slot, 1000, 2);
  slot.setType(5);
  pull(slot, 1000, 2);
  slot.setType(4);
  std::vector<float> b = pull(slot, 1000, 2);
  a.insert(a.end(), b.begin(), b.end());
  std::vector<float> want(2 * 2000, 1.0f);
  fxtest::runInPlace(ref.m_ringMod, want, 2, 256);
  EXPECT_EQ(a, want);
}

// The mono entry takes the input's stereo render and folds it to mono: with equal channels it gives
// the stereo entry's left channel bit for bit, with different ones their mean; at most 256 frames a
// call. The stereo flag off makes the stereo entry run the mono path and widen its result.
TEST(Effector_Mono, FoldsTheStereoInputAndMatchesTheStereoPath) {
  for (int type = 0; type <= 9; ++type) {
    SCOPED_TRACE(type);
    const std::vector<float> same = monoSignal(3000, 44100);
    fxtest::CPlayer a = player(same), b = player(same), c = player(same);
    CEffector mono, stereo, flagged;
    mono.inputDeviceIs(&a);
    stereo.inputDeviceIs(&b);
    flagged.inputDeviceIs(&c);
    for (CEffector* e : {&mono, &stereo, &flagged}) configure(*e, type, 90, 70, 100);
    flagged.setStereoMode(0);
    const std::vector<float> s = pull(stereo, 3000, 2, 200);
    EXPECT_EQ(pull(mono, 3000, 1, 200), fxtest::channel(s, 0));
    EXPECT_EQ(pull(flagged, 3000, 2, 200), s);
  }

  const std::vector<float> in = testSignal(600, 44100);
  fxtest::CPlayer src = player(in);
  CEffector slot;
  slot.inputDeviceIs(&src);
  slot.setEnable(0);
  std::vector<float> out(600);
  int silent = 0;
  EXPECT_EQ(slot.processSignal(600, out.data(), &silent), 256);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(out[i], (in[2 * i] + in[2 * i + 1]) * 0.5f) << i;
}

// Every type renders finite, bounded audio while each control is swept through all its values with
// the others at either end, at every rate from 22050 to 192000 Hz, from a loud input (peaks of 2)
// and through silence.
TEST(Effector_Render, EveryTypeFiniteAndBoundedForEveryControlValue) {
  // Largest gain from the input's peak to the output's, per type. The distortions' shapers give at
  // most about 3 (16 for the amplifier at the lowest drive) and the resonant speaker tone rings on
  // knob steps (measured peaks up to 25 per unit of input); decimator and ring modulator never
  // exceed the input; the compressor passes a new signal with its makeup and level (316) until its
  // envelope has risen; the phaser's feedback resonance stays below 12.
  const double kBound[10] = {50, 50, 50, 1.0001, 1.0001, 317, 15, 15, 15, 15};
  for (int rate : {22050, 32000, 44100, 48000, 96000, 192000}) {
    const std::vector<float> signal = testSignal(rate / 4, rate, 2.0);
    for (int type = 0; type <= 9; ++type) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, type " << type);
      CEffector slot;
      slot.setSamplingFreq(rate);
      slot.setType(type);
      fxtest::CPlayer src = player(signal);
      slot.inputDeviceIs(&src);
      std::vector<float> buf(2 * 64);
      double peak = 0.0;
      for (int knob = 0; knob < 3; ++knob) {
        for (int others : {0, 127}) {
          configure(slot, type, others, others, others);
          for (int v = 0; v <= 127; ++v) {
            setKnob(slot, knob, v);
            if (src.m_nPos >= long(signal.size() / 2) + rate / 20) src.m_nPos = 0;  // play, then silence
            int silent = 0;
            slot.processSignalW(64, buf.data(), &silent);
            if (silent) continue;
            ASSERT_EQ(fxtest::countNonFinite(buf), 0)
                << "knob " << knob << " = " << v << ", others " << others;
            peak = std::max(peak, fxtest::peak(buf));
          }
        }
      }
      EXPECT_LT(peak, kBound[type] * 2.0);
    }
  }
}
