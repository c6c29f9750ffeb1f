// One voice on its real stages: the pitch it renders, the portamento auto mode, its status through a
// release, and a disabled voice that pulls nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/tonekit/support/fx_measure.h"
#include "tonekit/lfo/CLFO.h"
#include "tonekit/voice/CVoice.h"

namespace {

constexpr int kRates[] = {44100, 48000, 96000};
constexpr int kBlock = 64;

double noteHz(int note) {
  return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// A voice set up the engine's way, playing a plain sine through an open filter at full sustain.
struct tagSineVoice {
  CLFO lfo[2];
  CVoice voice;
  explicit tagSineVoice(int fs) {
    voice.setLfo(&lfo[0], &lfo[1]);
    voice.enable(1);
    voice.m_vco.setVoiceNo(0);
    voice.m_vco.init();
    voice.m_vco.setShape(CVco::kShapeSine);
    voice.m_vco.setMix(0.0f);
    voice.m_vcf.setFreq(1.0f);
    voice.m_vcf.setAmount(0.0f);
    voice.m_vca.setSustain(1.0f);
    voice.m_vco.setSamplingFreq(fs);
    voice.m_vcf.setSamplingFreq(fs);
    voice.m_vca.setSamplingFreq(fs);
  }
  void play(int note, int velocity) {
    voice.setNoteInfo(note, velocity);
    voice.trigger();
  }
  // n frames in blocks; silent blocks count as zeros.
  std::vector<float> render(int n) {
    std::vector<float> out(n);
    for (int at = 0; at < n; at += kBlock) {
      int k = std::min(kBlock, n - at), silent = 0;
      voice.processSignal(k, out.data() + at, &silent);
      if (silent) std::fill(out.begin() + at, out.begin() + at + k, 0.0f);
    }
    return out;
  }
};

}  // namespace

TEST(Voice_Pitch, PlaysItsNoteAtEveryRate) {
  for (int fs : kRates) {
    for (int note : {33, 57, 69, 81, 96}) {
      SCOPED_TRACE(testing::Message() << fs << " Hz, note " << note);
      tagSineVoice v(fs);
      v.play(note, 127);
      std::vector<float> out = v.render(fs / 4);
      EXPECT_EQ(fxtest::countNonFinite(out), 0);
      EXPECT_NEAR(fxtest::zeroCrossingFreq(out, fs, fs / 20) / noteHz(note), 1.0, 0.002);
      EXPECT_GT(fxtest::peak(out, fs / 20), 0.3);
    }
  }
}

TEST(Voice_Portamento, AutoModeGlidesOnlyIntoAHeldVoice) {
  struct Case {
    int autoMode;
    bool legato;  // the second note re-pitches the held voice instead of a new trigger
    bool glides;
  };
  const Case cases[] = {
      {0, false, true},
      {0, true, true},
      {1, false, false},
      {1, true, true},
  };
  const int fs = 44100;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "auto mode " << c.autoMode
                                    << (c.legato ? ", legato" : ", retriggered"));
    tagSineVoice v(fs);
    v.voice.m_nPortamentAutoMode = c.autoMode;
    v.voice.m_vco.setPortamentTime(0.5f);
    v.play(57, 127);  // 220 Hz
    v.render(fs / 10);
    if (c.legato) {
      v.voice.setNoteInfo(69, 127);  // 440 Hz
    } else {
      v.voice.release(0);
      v.play(69, 127);
    }
    // The first 30 ms: a glide has covered little of its octave there.
    const double hz = fxtest::zeroCrossingFreq(v.render(fs * 3 / 100), fs);
    if (c.glides) {
      EXPECT_LT(hz, 330.0);
    } else {
      EXPECT_NEAR(hz, 440.0, 2.0);
    }
  }
}

TEST(Voice_Status, HeldThenReleasingUntilTheAmplifierEnds) {
  struct Case {
    int fs;
    float release;  // seconds
  };
  const Case cases[] = {{44100, 1.0f}, {48000, 0.1f}, {96000, 0.25f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fs << " Hz, release " << c.release << " s");
    tagSineVoice v(c.fs);
    v.voice.m_vca.setRelease(c.release);
    EXPECT_EQ(v.voice.getCurStatus(), CVoice::kStatusIdle);
    v.play(69, 100);
    EXPECT_EQ(v.voice.getCurStatus(), CVoice::kStatusHeld);
    v.render(c.fs / 10);
    EXPECT_EQ(v.voice.getCurStatus(), CVoice::kStatusHeld);
    v.voice.release(0);
    EXPECT_EQ(v.voice.m_bNoteOn, 0);
    int frames = 0;
    while (v.voice.getCurStatus() == CVoice::kStatusReleasing && frames < 4 * c.fs) {
      std::vector<float> out = v.render(kBlock);
      ASSERT_EQ(fxtest::countNonFinite(out), 0);
      frames += kBlock;
    }
    EXPECT_EQ(v.voice.getCurStatus(), CVoice::kStatusIdle);
    // The amplifier's release ends once it has fallen to nothing, at 90 % of its time at the latest.
    const double seconds = double(frames) / c.fs;
    EXPECT_GT(seconds, 0.75 * c.release);
    EXPECT_LE(seconds, 0.9 * c.release + double(kBlock) / c.fs);
    // Idle from then on: silence without pulling the stages.
    int silent = 0;
    float buf[kBlock];
    v.voice.processSignal(kBlock, buf, &silent);
    EXPECT_EQ(silent, 1);
  }
}

TEST(Voice_Disabled, RendersSilenceWithoutPullingItsStages) {
  tagSineVoice v(44100);
  v.play(69, 127);
  v.render(300);
  v.voice.enable(0);
  EXPECT_EQ(v.voice.getCurStatus(), CVoice::kStatusDisabled);
  const uint32_t phase = v.voice.m_vco.m_nOsc1Phase;
  const int ampPos = v.voice.m_vca.m_nPos, ampStage = v.voice.m_vca.getEnvStatus();
  float buf[kBlock];
  for (float& s : buf) s = 7.0f;
  int silent = 0;
  EXPECT_EQ(v.voice.processSignal(kBlock, buf, &silent), kBlock);
  EXPECT_EQ(silent, 1);
  EXPECT_EQ(v.voice.m_vco.m_nOsc1Phase, phase);
  EXPECT_EQ(v.voice.m_vca.m_nPos, ampPos);
  EXPECT_EQ(v.voice.m_vca.getEnvStatus(), ampStage);
  EXPECT_EQ(buf[0], 7.0f);
  // Enabled again, it sounds on from where it stood.
  v.voice.enable(1);
  std::vector<float> out = v.render(kBlock);
  EXPECT_GT(fxtest::peak(out), 0.1);
}

TEST(Voice_Pan, CentredUntilUnisonPlacesIt) {
  CVoice v;
  EXPECT_EQ(v.getPanVal(), 0.0f);
  v.m_fPanVal = -0.25f;
  EXPECT_EQ(v.getPanVal(), -0.25f);
}
