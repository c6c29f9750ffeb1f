// The whole engine under arbitrary MIDI bytes, block lengths and tempos: every call makes progress, never
// returns more than asked, and what it renders stays finite and bounded at every supported rate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tonekit/vexano.h"

namespace {

// Deterministic stream, so a failure replays.
struct Lcg {
  uint32_t s;
  uint32_t next() { return s = s * 1664525u + 1013904223u; }
  int below(int n) { return int((uint64_t(next()) * uint64_t(n)) >> 32); }
};

constexpr float kBound = 1000.0f;  // far above any real level; catches blow-ups, not loudness

}  // namespace

TEST(Engine_Robustness, ArbitraryMidiBlocksAndTemposRenderFiniteAudio) {
  CheckSSEFunc();
  std::vector<float> buf(2 * 1024 + 8);
  for (int rate : {22050, 44100, 48000, 96000, 192000}) {
    SCOPED_TRACE(testing::Message() << rate << " Hz");
    CVexanotron e;
    e.setSamplingFreq(rate);
    e.m_voiceCtl.setPolyNum(32);
    Lcg rnd{uint32_t(rate)};
    long rendered = 0, loud = 0;
    for (int step = 0; step < 1500; ++step) {
      // A burst of raw messages: any status byte, any data bytes (also 128 and above).
      for (int k = rnd.below(6); k > 0; --k) {
        unsigned char status = (unsigned char)rnd.below(256);
        if (rnd.below(3) == 0) status = (unsigned char)(0x90 | rnd.below(16));  // plenty of notes
        e.processMIDIShortData(status, (unsigned char)rnd.below(256), (unsigned char)rnd.below(256));
      }
      if (rnd.below(50) == 0) e.setBaseTempo(float(1 + rnd.below(999)));

      const int n = rnd.below(1025);
      int done = 0;
      while (done < n) {
        int silent = -1;
        const int g = e.processSignalW(n - done, buf.data(), &silent);
        ASSERT_GT(g, 0) << "no progress at step " << step;
        ASSERT_LE(g, n - done) << "step " << step;
        ASSERT_TRUE(silent == 0 || silent == 1);
        if (!silent) {
          for (int i = 0; i < 2 * g; ++i) {
            ASSERT_TRUE(std::isfinite(buf[i])) << "step " << step << " sample " << i;
            ASSERT_LT(std::fabs(buf[i]), kBound) << "step " << step << " sample " << i;
            loud += std::fabs(buf[i]) > 1e-3f;
          }
        }
        done += g;
      }
      rendered += n;
    }
    EXPECT_GT(rendered, 100000);
    EXPECT_GT(loud, 0) << "the random notes were never heard";
  }
}
