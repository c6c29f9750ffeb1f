#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tonekit/voice/CMixDevice.h"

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
    std::vector<float> out(2 * 64, kGarbage);
    int silent = 0;
    ASSERT_EQ(mix.processSignalW(64, out.data(), &silent), 64);
    EXPECT_EQ(silent, 0);
    for (int k = 0; k < 64; ++k) {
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
