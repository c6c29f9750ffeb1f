#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "tonekit/lfo/CLFO.h"
#include "tonekit/voice/CMixDevice.h"
#include "tonekit/voice/CVoice.h"

namespace {

// A voice stand-in: a mono source of one constant sample value (or silence) at a fixed pan, counting how
// often it is pulled.
class CConstVoice : public CSignalDevice {
 public:
  CConstVoice(float value, float pan, bool silent = false)
      : m_fValue(value), m_fPan(pan), m_bSilent(silent) {}
  int processSignal(int n, float* buf, int* silent) override {
    ++m_nPulls;
    *silent = m_bSilent ? 1 : 0;
    if (!m_bSilent)
      for (int i = 0; i < n; ++i) buf[i] = m_fValue;
    return n;
  }
  float getPanVal() override { return m_fPan; }
  float m_fValue;
  float m_fPan;
  bool m_bSilent;
  int m_nPulls = 0;
};

constexpr float kGarbage = 12345.0f;

}  // namespace

TEST(MixDevice_Pan, AttenuatesOnlyTheFarSideLinearly) {
  struct Case {
    float pan, left, right;
  };
  const Case cases[] = {
      {0.0f, 1.0f, 1.0f},       {0.5f, 0.5f, 1.0f},
      {-0.5f, 1.0f, 0.5f},      {0.25f, 0.75f, 1.0f},
      {-1.0f, 1.0f, 0.000001f}, {1.0f, 0.000001f, 1.0f},
      {2.0f, 0.000001f, 1.0f},  {-0.9999995f, 1.0f, 0.000001f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pan);
    CConstVoice v(0.8f, c.pan);
    CMixDevice mix;
    mix.setChannelNum(1);
    mix.inputMixDeviceIs(0, &v);
    mix.setEnableVoiceNum(1);
    // 63 frames: four at a time, then a tail one by one
    std::vector<float> out(2 * 63 + 2, kGarbage);
    int silent = 0;
    ASSERT_EQ(mix.processSignalW(63, out.data(), &silent), 63);
    EXPECT_EQ(silent, 0);
    EXPECT_EQ(out[2 * 63], kGarbage);
    for (int k = 0; k < 63; ++k) {
      EXPECT_FLOAT_EQ(out[2 * k], 0.8f * c.left);
      EXPECT_FLOAT_EQ(out[2 * k + 1], 0.8f * c.right);
    }
    // A centred voice reaches both sides bit for bit; a panned one its near side bit for bit.
    if (c.pan >= 0.0f) {
      EXPECT_EQ(out[1], 0.8f);
    }
    if (c.pan <= 0.0f) {
      EXPECT_EQ(out[0], 0.8f);
    }
  }
}

TEST(MixDevice_Enabled, PullsOnlyTheLeadingEnabledInputs) {
  struct Case {
    int enabled;
    std::vector<bool> silent;  // per input, 5 inputs
    float left, right;         // expected sums (pans: 0, 0.5, -0.5, 0, 0)
    int outSilent;
  };
  // Values 1, 2, 4, 8, 16 so every sum names its contributors.
  const Case cases[] = {
      {0, {false, false, false, false, false}, 0, 0, 1},
      {3, {true, true, false, false, false}, 4.0f, 2.0f, 0},  // only the third sounds: exactly it
      {3, {true, true, true, false, false}, 0, 0, 1},
      {5, {false, false, false, false, false}, 1 + 1 + 4 + 8 + 16, 1 + 2 + 2 + 8 + 16, 0},
      {2, {false, false, false, false, false}, 1 + 1, 1 + 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.enabled);
    std::vector<CConstVoice> voices;
    const float pans[] = {0.0f, 0.5f, -0.5f, 0.0f, 0.0f};
    for (int i = 0; i < 5; ++i) voices.emplace_back(float(1 << i), pans[i], c.silent[i]);
    CMixDevice mix;
    mix.setChannelNum(32);
    for (int i = 0; i < 5; ++i) mix.inputMixDeviceIs(i, &voices[i]);
    mix.setEnableVoiceNum(c.enabled);
    std::vector<float> out(2 * 256, kGarbage);
    int silent = -1;
    ASSERT_EQ(mix.processSignalW(256, out.data(), &silent), 256);
    EXPECT_EQ(silent, c.outSilent);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(voices[i].m_nPulls, i < c.enabled ? 1 : 0) << "input " << i;
    for (int k = 0; k < 256; ++k) {
      if (c.outSilent) {
        // A silent mix leaves the buffer as it was.
        ASSERT_EQ(out[2 * k], kGarbage);
        ASSERT_EQ(out[2 * k + 1], kGarbage);
      } else {
        ASSERT_EQ(out[2 * k], c.left);
        ASSERT_EQ(out[2 * k + 1], c.right);
      }
    }
  }
}

TEST(MixDevice_Mono, SumsTheSetSlotsWithoutPan) {
  CConstVoice a(0.25f, 1.0f), b(0.5f, -1.0f), quiet(9.0f, 0.0f, true), beyond(100.0f, 0.0f);
  CMixDevice mix;
  mix.inputMixDeviceIs(0, &a);
  mix.inputMixDeviceIs(2, &b);  // slot 1 left unset
  mix.inputMixDeviceIs(3, &quiet);
  mix.inputMixDeviceIs(4, &beyond);
  mix.setChannelNum(4);
  mix.setEnableVoiceNum(0);  // the mono sum does not look at the enabled count
  std::vector<float> out(300, kGarbage);
  int silent = -1;
  EXPECT_EQ(mix.processSignal(300, out.data(), &silent), 256);  // at most one request per call
  EXPECT_EQ(silent, 0);
  EXPECT_EQ(beyond.m_nPulls, 0);
  for (int k = 0; k < 256; ++k) ASSERT_EQ(out[k], 0.75f);
  EXPECT_EQ(out[256], kGarbage);

  CMixDevice empty;
  empty.setChannelNum(32);
  EXPECT_EQ(empty.processSignal(64, out.data(), &silent), 64);
  EXPECT_EQ(silent, 1);
}

TEST(MixDevice_Request, NeverWritesPastItsScratchSize) {
  CConstVoice v(1.0f, 0.0f);
  CMixDevice mix;
  mix.inputMixDeviceIs(0, &v);
  mix.setEnableVoiceNum(1);
  std::vector<float> out(2 * 400, kGarbage);
  int silent = 1;
  const int done = mix.processSignalW(400, out.data(), &silent);
  EXPECT_EQ(done, vxlimits::kMixScratchFrames);
  EXPECT_EQ(silent, 0);
  EXPECT_EQ(out[2 * done - 1], 1.0f);
  EXPECT_EQ(out[2 * done], kGarbage);
}

namespace {

// Renders a voice whole, the one-voice way: the mixer does not see a voice behind it.
class CWholeVoice : public CSignalDevice {
 public:
  explicit CWholeVoice(CVoice* v) : m_pVoice(v) {}
  int processSignal(int n, float* buf, int* silent) override {
    return m_pVoice->processSignal(n, buf, silent);
  }
  float getPanVal() override { return m_pVoice->getPanVal(); }
  CVoice* m_pVoice;
};

constexpr int kBankVoices = 11;  // not a whole number of lanes

// Eleven voices on one filter type (two of them on other types, so that kernel families mix in one
// block, and the last at another rate), with different notes, cutoffs, envelopes and pans, a cutoff LFO on
// some, and releases that reach their end and start again.
struct tagVoiceBank {
  CLFO lfo[2];
  CVoice voices[kBankVoices];
  CMixDevice mix;
  std::vector<std::unique_ptr<CWholeVoice>> whole;

  tagVoiceBank(int fs, int type, float resonance, bool sideBySide) {
    for (CLFO& l : lfo) {
      l.setSamplingFreq(fs);
      l.setDestination(CLFO::kDestCutoff);
      l.setType(CLFO::kTriangle);
      l.setSpeedDial(110);
      l.setAmountDial(70);
    }
    mix.setChannelNum(kBankVoices);
    mix.setEnableVoiceNum(kBankVoices);
    for (int i = 0; i < kBankVoices; ++i) {
      CVoice& v = voices[i];
      v.setLfo(&lfo[0], &lfo[1]);
      v.enable(1);
      v.m_vco.setVoiceNo(i);
      v.m_vco.init();
      v.m_vco.setPhaseShift(1 + 9 * i);  // fixed start phases: both banks start alike
      v.m_vco.setShape(i % 3 == 0 ? CVco::kShapePulse : CVco::kShapeSaw);
      if (i % 4 == 1) v.m_vco.setSSDetune(9.0f);
      const int other = i == 3 ? (type == CVcf::kLP24 ? CVcf::kLP12 : CVcf::kLP24)
                               : (type == CVcf::kLPDL ? CVcf::kHP12 : CVcf::kLPDL);
      v.m_vcf.setType(i == 3 || i == 7 ? other : type);
      v.m_vcf.setFreq(0.15f + 0.07f * float(i));
      v.m_vcf.setResonance(resonance);
      v.m_vcf.setAmount(i % 2 ? 0.8f : -0.5f);
      v.m_vcf.setDecay(0.01f * float(i + 1));
      v.m_vcf.setSustain(0.3f);
      v.m_vcf.setDistortion(i % 5 == 0 ? 0.2f : 0.0f);
      if (i % 3 == 2) v.m_vcf.changeLfoSetting(i % 2, 1, CLFO::kDestCutoff);
      v.m_vca.setSustain(1.0f);
      v.m_vca.setRelease(0.004f);
      v.m_fPanVal = float(i - 5) / 6.0f;
      // the last voice at another rate: its kernels cannot share the others' table and run alone
      const int rate = i == kBankVoices - 1 ? (fs == 44100 ? 48000 : 44100) : fs;
      for (CEnvelopedObject* s :
           {static_cast<CEnvelopedObject*>(&v.m_vco), static_cast<CEnvelopedObject*>(&v.m_vcf),
            static_cast<CEnvelopedObject*>(&v.m_vca)})
        s->setSamplingFreq(rate);
      if (sideBySide) {
        mix.inputMixDeviceIs(i, &v);
      } else {
        whole.push_back(std::make_unique<CWholeVoice>(&v));
        mix.inputMixDeviceIs(i, whole.back().get());
      }
    }
  }
  void play(int i) {
    voices[i].setNoteInfo(30 + 7 * i, 40 + 8 * i);
    voices[i].trigger();
  }
  // Blocks of varying length; even voices released after a while and played again after their end.
  std::vector<float> render() {
    const int lengths[] = {256, 17, 1, 100, 272, 3, 64, 255};
    std::vector<float> out;
    for (int i = 0; i < kBankVoices; ++i) play(i);
    for (int block = 0; block < 160; ++block) {
      if (block == 50)
        for (int i = 0; i < kBankVoices; i += 2) voices[i].release(0);
      if (block == 100)
        for (int i = 0; i < kBankVoices; i += 2) play(i);
      const int n = lengths[block % 8];
      std::vector<float> buf(2 * n, 0.0f);
      int silent = 1;
      mix.processSignalW(n, buf.data(), &silent);
      if (silent) std::fill(buf.begin(), buf.end(), 0.0f);
      out.insert(out.end(), buf.begin(), buf.end());
      for (CLFO& l : lfo) l.incCurTime(n);
    }
    return out;
  }
};

}  // namespace

// Voices mixed with their filter kernels side by side sound exactly as voices rendered one by one, for
// every filter type, rate and resonance range, on every instruction set the processor has.
TEST(MixDevice_Voices, SideBySideKernelsGiveTheOneVoiceResult) {
  const int types[] = {CVcf::kLP12, CVcf::kLP24, CVcf::kHP12, CVcf::kBP12, CVcf::kLPDL};
  const float resonances[] = {0.0f, 0.5f, 0.95f, 1.0f};
  const int previous = vcfLaneIsa();
  for (int isa : {kVcfLanesBaseline, kVcfLanesAvx, kVcfLanesAvx512}) {
    if (setVcfLaneIsa(isa) != isa) continue;  // the processor lacks it
    for (int fs : {44100, 48000, 96000})
      for (int type : types)
        for (float resonance : resonances) {
          SCOPED_TRACE(testing::Message()
                       << "isa " << isa << " rate " << fs << " type " << type << " resonance " << resonance);
          tagVoiceBank one(fs, type, resonance, false), side(fs, type, resonance, true);
          const std::vector<float> a = one.render(), b = side.render();
          ASSERT_EQ(a.size(), b.size());
          size_t differ = 0, first = a.size();
          double level = 0.0;
          for (size_t k = 0; k < a.size(); ++k) {
            level = std::max(level, double(std::fabs(a[k])));
            if (std::memcmp(&a[k], &b[k], sizeof(float)) != 0 && differ++ == 0) first = k;
          }
          EXPECT_EQ(differ, 0u) << "first at " << first;
          EXPECT_GT(level, 0.01);  // the bank sounds
        }
  }
  setVcfLaneIsa(previous);
}
