// The two LFO speed read-outs ask the engine whether their LFO runs tempo-synced while the panel paints
// the value slider or drags a knob, and the audio thread switches that in a program change. Run under
// ThreadSanitizer with the "concurrency" label: only the engine's lock orders the read with the writes.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "editor/CSynthWin.h"
#include "editor/notevalues.h"
#include "tonekit/params/paramids.h"
#include "tonekit/vexano.h"

namespace {

constexpr int kReads = 2000;  // per read-out, at the least
constexpr int kMostReads = 200000;

TEST(Readout_Concurrency, LFOSpeedReadoutsWhileTheAudioThreadSwitchesTempoSync) {
  CVexanotron engine;
  std::atomic<bool> stop{false};
  // Relaxed, so that nothing but the engine's lock orders the panel's reads with the audio thread.
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    float buf[2 * 256];
    for (int b = 0; !stop.load(std::memory_order_relaxed); ++b) {
      {
        std::lock_guard<CEngineLock> hold(engine.m_lock);
        // What a program change applies to the LFOs, then the block it is rendered in.
        engine.setSoundParam(kParamLfo1TempoSync, b & 1, 0);
        engine.setSoundParam(kParamLfo2TempoSync, (b >> 1) & 1, 0);
        int silent = 0;
        engine.processSignalW(256, buf, &silent);
      }
      blocks.fetch_add(1, std::memory_order_relaxed);
      std::this_thread::yield();  // lets the panel take the lock between blocks
    }
  });
  // From the audio thread's first switch on, so that every run reads across its writes.
  while (blocks.load(std::memory_order_relaxed) == 0) std::this_thread::yield();
  int synced = 0, unsynced = 0, reads = 0;
  for (; reads < kMostReads && (reads < kReads || synced == 0 || unsynced == 0); ++reads) {
    const int value = reads % 128;
    for (int id : {1043, 1048}) {
      char text[64];
      if (CSynthWin::convertVal(text, id, value, &engine)) {
        ++synced;
        ASSERT_EQ(std::string(text), g_nLFOTimeString[(value * 15) >> 6]) << id << " " << value;
      } else {
        ++unsynced;
        ASSERT_EQ(text[0], 0) << id << " " << value;
      }
    }
  }
  stop = true;
  audio.join();
  EXPECT_GT(synced, 0) << "read-outs while synced, after " << reads << " reads";
  EXPECT_GT(unsynced, 0) << "read-outs while free-running, after " << reads << " reads";
}

}  // namespace
