// The panel's window handle set on the main thread while the audio thread posts to it: a post retains
// the panel it finds, so the handle must not be seen before the panel behind it is whole. Each round
// builds a new panel and hands it to the engine while another thread, holding the engine's lock as the
// render does, makes the engine post to whatever panel it has.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "tests/platform/support/pump.h"
#include "tests/tonekit/support/test_panel.h"
#include "tonekit/params/paramids.h"
#include "tonekit/vexano.h"
#include "tonekit/vxg.h"

TEST(EngineWindow_Publish, PostsFromTheAudioThreadOnlyReachWholePanels) {
  constexpr int kRounds = 300;
  vxg = &vxgArea;
  auto engine = std::make_unique<CVexanotron>();
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    for (int v = 0; !stop.load(std::memory_order_relaxed); v = (v + 1) & 127) {
      std::lock_guard<CEngineLock> hold(engine->m_lock);
      engine->setCommonParam(kParamMasterVolume, v, 1);  // posts to the panel, if any
    }
  });
  for (int round = 0; round < kRounds; ++round) {
    vx::Ref<vxtest::CTestPanel> panel = vx::adopt(new vxtest::CTestPanel);
    engine->setSynWin(panel.get());
    ASSERT_TRUE(vxtest::pumpUntil([&] { return !panel->m_received.empty(); })) << "round " << round;
    engine->setSynWin(nullptr);
    vxtest::pumpPending();
    for (const auto& m : panel->m_received) ASSERT_EQ(m[0], uint64_t(WM_USER_SOUNDPARAM_CHANGED));
  }
  stop = true;
  audio.join();
  vxtest::pumpPending();
}
