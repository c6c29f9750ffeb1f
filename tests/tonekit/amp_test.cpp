#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tonekit/lfo/CLFO.h"
#include "tonekit/voice/CVca.h"

namespace {

constexpr int kRates[] = {44100, 48000, 96000};

// Oscillator stand-in: a generator stage writing a constant 1.0, so the amplifier's output is its gain.
// It counts the blocks it is pulled for and the voice ends it is told of.
class CUnitSource : public CEnvelopedObject {
 public:
  int m_nPulls = 0;
  int m_nVoiceEnds = 0;
  CUnitSource() {
    m_bGenerator = 1;
    m_bAlwaysProcess = 1;
    setEnvelopEnable(0);
  }
  int processSignal(int n, float* buf, int* silent) override {
    ++m_nPulls;
    return CEnvelopedObject::processSignal(n, buf, silent);
  }
  int processEnvelopedSignal(int, float* buf, int n, int, int) override {
    for (int i = 0; i < n; ++i) buf[i] = 1.0f;
    return 0;
  }
  void onVoiceEnd() override { ++m_nVoiceEnds; }
};

// Filter stand-in: passes its input through and counts the voice ends it is told of.
class CPassStage : public CEnvelopedObject {
 public:
  int m_nVoiceEnds = 0;
  CPassStage() {
    m_bAlwaysProcess = 1;
    setEnvelopEnable(0);
  }
  int processEnvelopedSignal(int, float*, int, int, int) override { return 0; }
  void onVoiceEnd() override { ++m_nVoiceEnds; }
};

// One voice's chain: amplifier <- filter stand-in <- oscillator stand-in.
struct tagVoice {
  CUnitSource osc;
  CPassStage filter;
  CVca amp;
  explicit tagVoice(int fs) {
    filter.inputDeviceIs(&osc);
    amp.inputDeviceIs(&filter);
    osc.setSamplingFreq(fs);
    filter.setSamplingFreq(fs);
    amp.setSamplingFreq(fs);
    amp.setGain(1.0f);
  }
  // Renders n samples in blocks; silent blocks come out as zeros, and count in `silentSamples`.
  std::vector<float> render(long n, int block = 256, long* silentSamples = nullptr) {
    std::vector<float> out;
    alignas(16) float buf[256];
    while (n > 0) {
      const int want = int(std::min<long>(block, n));
      int silent = 0;
      const int got = amp.processSignal(want, buf, &silent);
      EXPECT_EQ(got, want);
      for (int i = 0; i < got; ++i) {
        EXPECT_TRUE(silent || std::isfinite(buf[i]));
        out.push_back(silent ? 0.0f : buf[i]);
      }
      if (silent && silentSamples) *silentSamples += got;
      n -= got;
    }
    return out;
  }
};

}  // namespace

// The whole attack is one coarse chunk, so the gain is one straight line from 0 to the peak, whatever the
// block size and with the 4-wide ramp on or off.
TEST(Amp_Attack, AttackIsAnExactRamp) {
  for (int fs : kRates)
    for (int block : {256, 100, 7, 3})
      for (int sse : {0, 1}) {
        SCOPED_TRACE(testing::Message() << fs << " Hz block " << block << " sse " << sse);
        tagVoice v(fs);
        CSignalDevice::m_bSSE = sse;  // after construction: every device constructor sets it again
        v.amp.setGain(0.8f);
        v.amp.setAttack(0.02f);
        v.amp.setDecay(0.5f);
        v.amp.setSustain(0.5f);
        const int a = int(float(fs) * 0.02f);
        v.amp.noteOn(127);
        std::vector<float> out = v.render(a + 50, block);
        // on the line from 0 to the peak, within the one level unit (of 2048) that ends each cut piece
        for (int i = 0; i < a; ++i)
          ASSERT_NEAR(out[i], 0.8 * (i + 1) / a, 0.8 / 2048 + 1e-6) << "sample " << i;
        // and exactly straight between the cuts: equal steps inside every block
        for (int i = 2; i < a; ++i)
          if (i % block >= 2) {
            ASSERT_NEAR(out[i] - out[i - 1], out[i - 1] - out[i - 2], 1e-6) << "sample " << i;
          }
        // the one-at-a-time ramp accumulates its step, so it ends within float rounding of the peak
        EXPECT_NEAR(out[a - 1], 0.8f, 2e-5);
        EXPECT_LE(out[a + 10], 0.8f);  // into the decay
      }
  CSignalDevice::m_bSSE = 1;
}

// Velocity sets the gain by the sensitivity: up to -30 dB for velocity 0 at full sensitivity.
TEST(Amp_Gain, VelocityAndSensitivityScaleTheNote) {
  struct tagCase {
    int velocity;
    float sens;
    double gain;
  };
  const tagCase cases[] = {{127, 1.0f, 1.0},
                           {127, 0.0f, 1.0},
                           {0, 1.0f, std::pow(10.0, -1.5)},
                           {0, 0.0f, 1.0},
                           {64, 0.0f, 1.0},
                           {64, 1.0f, std::pow(10.0, -63 * 1.5 / 127)},
                           {100, 0.5f, std::pow(10.0, -27 * 0.75 / 127)}};
  for (const tagCase& c : cases) {
    tagVoice v(44100);
    v.amp.setGain(1.0f);
    v.amp.setVelocitySens(c.sens);
    v.amp.setAttack(0);
    v.amp.setSustain(1.0f);
    v.amp.noteOn(c.velocity);
    std::vector<float> out = v.render(512);
    EXPECT_NEAR(out.back(), c.gain, 1e-6) << "velocity " << c.velocity << " sens " << c.sens;
  }
}

// Gain per piece: level x amp gain x velocity gain / 2048, times (2048 - lfo1)(2048 - lfo2) / 2^22.
TEST(Amp_Gain, PieceGainFromLevelAndAmplitudeLfos) {
  struct tagCase {
    int level, lfo1, lfo2;
    double gain;
  };
  const tagCase cases[] = {{2048, 0, 0, 0.5},    {1024, 0, 0, 0.25},        {2048, 2048, 0, 0.0},
                           {2048, 0, 2048, 0.0}, {2048, 1024, 1024, 0.125}, {2048, 512, 0, 0.375},
                           {0, 0, 0, 0.0}};
  for (const tagCase& c : cases) {
    CVca amp;
    amp.setGain(0.5f);
    alignas(16) float buf[64];
    std::fill(buf, buf + 64, 1.0f);
    EXPECT_EQ(amp.processEnvelopedSignal(c.level, buf, 64, c.lfo1, c.lfo2), 0);  // the ramp itself is sound
    EXPECT_NEAR(buf[63], c.gain, 1e-6);
    EXPECT_NEAR(buf[31], c.gain * 32 / 64, 1e-6);  // from the last gain (0) in a straight line
    std::fill(buf, buf + 64, 1.0f);
    const int silent = amp.processEnvelopedSignal(c.level, buf, 64, c.lfo1, c.lfo2);
    EXPECT_EQ(silent, c.gain == 0.0 ? 1 : 0);
    for (float s : buf) {
      if (silent) {
        ASSERT_EQ(s, 1.0f);  // a silent piece leaves the buffer alone
      } else {
        ASSERT_NEAR(s, c.gain, 1e-6);
      }
    }
  }
}

// A real LFO on the amplitude: the saw starts at full gain and falls to silence over its cycle.
TEST(Amp_Gain, AmplitudeLfoSweepsTheGain) {
  CLFO lfo;
  lfo.setSamplingFreq(44100);
  lfo.setDestination(4);
  lfo.setAmountDial(127);
  lfo.setType(CLFO::kSawDown);  // 1 Hz: 44100 samples
  tagVoice v(44100);
  v.amp.setLfo(0, &lfo);
  v.amp.changeLfoSetting(0, 1, 3);  // another destination: no effect
  EXPECT_EQ(v.amp.m_bLfoEnable[0], 0);
  v.amp.changeLfoSetting(0, 1, 4);
  v.amp.setAttack(0);
  v.amp.setSustain(1.0f);
  v.amp.noteOn(127);
  std::vector<float> out;
  for (int b = 0; b < 44100 / 256; ++b) {
    std::vector<float> blk = v.render(256);
    out.insert(out.end(), blk.begin(), blk.end());
    lfo.incCurTime(256);
  }
  // the piece gains join in straight segments: sample t is within one run's travel of the ideal
  for (size_t t = 256; t < out.size(); t += 97)
    ASSERT_NEAR(out[t], 1.0 - double(t) / 44100, 64.0 / 44100 + 2.0 / 2048) << "t " << t;
}

// Sustain 0: once the decay is over, pieces with the same inputs report silence while the voice is still
// busy; with the release over the chain is no longer pulled.
TEST(Amp_Release, SustainZeroIsSilentButBusyAndTheEndStopsPulling) {
  for (int fs : kRates) {
    tagVoice v(fs);
    v.amp.setAttack(0.001f);
    v.amp.setDecay(0.01f);
    v.amp.setSustain(0.0f);
    v.amp.setRelease(0.1f);
    v.amp.noteOn(127);
    long silent = 0;
    v.render(fs / 10, 256, &silent);
    EXPECT_EQ(v.amp.getEnvStatus(), CEnvelopedObject::kSustain);
    silent = 0;
    v.render(2560, 256, &silent);
    EXPECT_EQ(silent, 2560);
    EXPECT_EQ(v.amp.getEnvStatus(), CEnvelopedObject::kSustain);
    v.amp.noteOff();
    v.render(256);
    EXPECT_EQ(v.amp.getEnvStatus(), CEnvelopedObject::kIdle);  // released from 0 at once
    const int pulls = v.osc.m_nPulls;
    v.render(2560);
    EXPECT_EQ(v.osc.m_nPulls, pulls);
  }
}

// The voice is freed by 90 % of its release; at the end the stages behind the amplifier forget the note
// and the next note starts its ramp from 0.
TEST(Amp_Release, VoiceFreedByNinetyPercentOfTheRelease) {
  for (int fs : kRates)
    for (float release : {0.05f, 0.5f, 3.0f}) {
      SCOPED_TRACE(testing::Message() << fs << " Hz release " << release);
      tagVoice v(fs);
      v.amp.setAttack(0);
      v.amp.setSustain(1.0f);
      v.amp.setRelease(release);
      v.amp.noteOn(127);
      v.render(1024);
      v.amp.noteOff();
      const long r = long(float(fs) * release);
      const long ninety = std::lrint(0.9f * float(r));
      long busy = 0;
      std::vector<float> tail;
      while (v.amp.getEnvStatus() != CEnvelopedObject::kIdle && busy < 2 * r) {
        std::vector<float> blk = v.render(256);
        tail.insert(tail.end(), blk.begin(), blk.end());
        busy += 256;
      }
      EXPECT_LE(busy, (ninety + 255) / 256 * 256);
      EXPECT_GT(busy, r / 2);
      // the release falls without a jump and ends in silence
      EXPECT_NEAR(tail.front(), 1.0, 0.05);
      for (size_t i = 1; i < tail.size(); ++i) ASSERT_LE(tail[i], tail[i - 1] + 1e-6f);
      EXPECT_NEAR(tail.back(), 0.0f, 1e-6);
      EXPECT_EQ(v.filter.m_nVoiceEnds, 1);
      EXPECT_EQ(v.osc.m_nVoiceEnds, 1);
      EXPECT_EQ(v.amp.m_fLastGain, 0.0f);
      // the next note ramps from silence
      v.amp.setAttack(0.01f);
      v.amp.noteOn(127);
      std::vector<float> next = v.render(64);
      EXPECT_NEAR(next[1] - next[0], next[0], 1e-7);  // the first step up from 0
      EXPECT_NEAR(next[63], 64.0 / int(float(fs) * 0.01f), 1.0 / 2048);
    }
}

// A note retriggered in the release ramps from the gain it had, not from 0.
TEST(Amp_Release, RetriggerRampsFromTheCurrentGain) {
  tagVoice v(48000);
  v.amp.setAttack(0.05f);
  v.amp.setSustain(1.0f);
  v.amp.setRelease(1.0f);
  v.amp.noteOn(127);
  v.render(48000 / 10);
  v.amp.noteOff();
  std::vector<float> rel = v.render(4800);
  const float last = rel.back();
  ASSERT_GT(last, 0.05f);
  ASSERT_LT(last, 0.9f);
  v.amp.noteOn(127);
  std::vector<float> again = v.render(256);
  EXPECT_GT(again[0], last);
  EXPECT_LT(again[0] - last, 0.01f);
  for (size_t i = 1; i < again.size(); ++i) ASSERT_GT(again[i], again[i - 1]);
}

// A change of the amplifier gain while a note sustains ramps to the new gain over the next piece.
TEST(Amp_Gain, GainChangeRampsInsteadOfJumping) {
  tagVoice v(44100);
  v.amp.setAttack(0);
  v.amp.setSustain(1.0f);
  v.amp.noteOn(127);
  v.render(512);
  v.amp.setGain(0.25f);
  std::vector<float> out = v.render(256);
  EXPECT_NEAR(out[0], 1.0 - 0.75 / 256, 1e-6);
  EXPECT_NEAR(out[127], 1.0 - 0.75 * 128 / 256, 1e-6);
  EXPECT_NEAR(out[255], 0.25, 1e-6);
  out = v.render(256);
  for (float s : out) ASSERT_FLOAT_EQ(s, 0.25f);
  // the same gain again is no change
  v.amp.setGain(0.25f);
  EXPECT_EQ(v.amp.m_bGainDirty, 0);
}

// The 4-wide ramp agrees with the one-at-a-time ramp at every length and alignment.
TEST(Amp_Gain, WideRampMatchesThePlainRamp) {
  alignas(16) float wide[80], plain[80];
  for (int off = 0; off < 4; ++off)
    for (int n = 1; n <= 70; ++n) {
      float lastWide = 0, lastPlain = 0;
      for (int sse : {1, 0}) {
        CVca amp;
        CSignalDevice::m_bSSE = sse;  // after construction: every device constructor sets it again
        amp.setGain(0.7f);
        amp.m_fLastGain = 0.1f;
        float* buf = (sse ? wide : plain) + off;
        for (int i = 0; i < n; ++i) buf[i] = 1.0f - 0.01f * float(i);
        amp.processEnvelopedSignal(1500, buf, n, 100, 0);
        (sse ? lastWide : lastPlain) = amp.m_fLastGain;
      }
      for (int i = 0; i < n; ++i) ASSERT_NEAR(wide[off + i], plain[off + i], 1e-6) << "n " << n << " i " << i;
      ASSERT_NEAR(lastWide, lastPlain, 1e-6);
    }
  CSignalDevice::m_bSSE = 1;
}
