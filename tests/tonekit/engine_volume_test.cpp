// The engine's master volume: the gain curve of common parameter 254, MIDI volume (controller 7) setting
// it with the editor's panel told, and the notification rule of the common parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/platform/support/pump.h"
#include "tonekit/params/paramids.h"
#include "tonekit/vexano.h"

namespace {

double toDb(double gain) {
  return 20.0 * std::log10(gain);
}

// The panel: records the messages the main thread delivers to it.
class CTestPanel : public vx::Object, public IMessageReceiver {
 public:
  std::vector<std::vector<uint64_t>> m_received;
  void recieveEvent(MSMessageParam* m) override {
    m_received.push_back({m->message(), m->wparam(), m->lparam()});
  }
};

}  // namespace

TEST(EngineVolume_MasterGain, FollowsTheVolumeCurve) {
  struct {
    int volume;
    double wantDb;
  } const cases[] = {{1, -65.59}, {64, -1.667}, {127, 9.210}};
  CVexanotron e;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.volume);
    e.setCommonParam(kParamMasterVolume, c.volume, 0);
    EXPECT_EQ(e.masterVolume, c.volume);
    EXPECT_NEAR(toDb(e.masterGain), c.wantDb, 0.01);
  }
  e.setCommonParam(kParamMasterVolume, 0, 0);
  EXPECT_EQ(e.masterVolume, 0);
  EXPECT_EQ(e.masterGain, 0.0f);
  // Every step up is louder, and the whole range follows 20p - 1/p - 10 dB.
  float last = 0.0f;
  for (int v = 1; v <= 127; ++v) {
    e.setCommonParam(kParamMasterVolume, v, 0);
    ASSERT_GT(e.masterGain, last) << v;
    const double p = v / 127.0 + 0.01;
    ASSERT_NEAR(toDb(e.masterGain), 20.0 * p - 1.0 / p - 10.0, 1e-4) << v;
    last = e.masterGain;
  }
}

// Controller 7 on any channel sets the master volume and tells the panel (parameter 254); the sound
// library's requests (251, 252) never notify; other ids notify when asked and a panel is set.
TEST(EngineVolume_Notification, PostedToThePanelWhenAsked) {
  struct {
    const char* name;
    bool panel;
    int id, v, notify;           // id -1: controller 7 with value v
    std::vector<uint64_t> want;  // the message the panel receives (empty: none)
    int wantVolume;
  } const cases[] = {
      {"controller 7", true, -1, 100, 0, {WM_USER_SOUNDPARAM_CHANGED, 254, 100}, 100},
      {"controller 7 to 0", true, -1, 0, 0, {WM_USER_SOUNDPARAM_CHANGED, 254, 0}, 0},
      {"controller 7, no panel", false, -1, 90, 0, {}, 90},
      {"volume from the editor", true, 254, 30, 0, {}, 30},
      {"volume restored, notified", true, 254, 31, 1, {WM_USER_SOUNDPARAM_CHANGED, 254, 31}, 31},
      {"bank request", true, 251, 3, 1, {}, 64},
      {"program request", true, 252, 7, 1, {}, 64},
      {"reserved id", true, 253, 5, 1, {WM_USER_SOUNDPARAM_CHANGED, 253, 5}, 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CVexanotron e;
    vx::Ref<CTestPanel> panel = vx::adopt(new CTestPanel);
    e.setSynWin(c.panel ? panel.get() : nullptr);
    if (c.id < 0)
      e.processMIDIShortData(0xB3, 7, c.v);
    else
      e.setCommonParam(c.id, c.v, c.notify);
    EXPECT_EQ(e.masterVolume, c.wantVolume);
    EXPECT_EQ(e.masterGain, CVexanotron::masterGainFor(c.wantVolume));
    if (!c.want.empty()) {
      ASSERT_TRUE(vxtest::pumpUntil([&] { return !panel->m_received.empty(); }));
    }
    vxtest::pumpPending();
    if (c.want.empty()) {
      EXPECT_TRUE(panel->m_received.empty());
    } else {
      ASSERT_EQ(panel->m_received.size(), 1u);
      EXPECT_EQ(panel->m_received[0], c.want);
    }
  }
}
