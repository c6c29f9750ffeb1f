#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "tonekit/lfo/CLFO.h"
#include "tonekit/voice/CEnvelopedObject.h"

namespace {

constexpr int kRates[] = {44100, 48000, 96000};

// Test stage: a generator whose output is the envelope level it is handed, so the rendered samples are the
// envelope. It records every chunk with the state it was rendered in and its position in the whole run.
class CProbeStage : public CEnvelopedObject {
 public:
  struct tagChunk {
    int level, n, lfo1, lfo2, state;
    long start;  // sample index since the probe was created
  };
  std::vector<tagChunk> m_chunks;
  long m_nRendered = 0;  // samples of finished blocks
  float* m_pBlock = nullptr;
  bool m_bSilentAtZero = false;  // report level 0 (or lfo1 0 when m_bSilentAtLfoZero) as silence
  bool m_bSilentAtLfoZero = false;
  int m_nReleaseEnds = 0;
  long m_nReleaseEndAt = -1;
  int m_nVoiceEnds = 0;

  CProbeStage() {
    m_bGenerator = 1;
    m_bAlwaysProcess = 1;
  }
  int processEnvelopedSignal(int level, float* buf, int n, int lfo1, int lfo2) override {
    if (n <= 0) throw std::runtime_error("empty chunk: the block loop would not move");
    const long start = m_nRendered + long(buf - m_pBlock);
    m_chunks.push_back({level, n, lfo1, lfo2, m_nEnvStatus, start});
    if ((m_bSilentAtZero && level == 0) || (m_bSilentAtLfoZero && lfo1 == 0)) return 1;
    std::fill(buf, buf + n, float(level));
    return 0;
  }
  void releaseEnd() override {
    ++m_nReleaseEnds;
    m_nReleaseEndAt = m_chunks.empty() ? 0 : m_chunks.back().start + m_chunks.back().n;
  }
  void onVoiceEnd() override { ++m_nVoiceEnds; }

  // Renders n samples in blocks of `block`; unwritten (silent) samples read as NaN in the result.
  std::vector<float> render(long n, int block = 256) {
    std::vector<float> out;
    std::vector<float> buf(block);
    while (n > 0) {
      const int want = int(std::min<long>(block, n));
      std::fill(buf.begin(), buf.end(), std::numeric_limits<float>::quiet_NaN());
      m_pBlock = buf.data();
      int silent = 0;
      const int got = processSignal(want, buf.data(), &silent);
      EXPECT_EQ(got, want);
      out.insert(out.end(), buf.begin(), buf.begin() + got);
      m_nRendered += got;
      n -= got;
    }
    return out;
  }
};

struct tagCase {
  float attack, decay, sustain, release;
  int coarse, decayType, max;
};

// Attack at its chunk end: min(peak, pos x peak / time).
long attackLevel(long pos, long time, long peak) {
  return std::min(peak, pos * peak / time);
}

// Decay or release level at position pos of time: linear from start to target, or target +
// f e^(8 (f - 1)) x range with f the fraction of the time left.
double fallLevel(long pos, long time, double start, double target, bool linear) {
  const double range = start - target;
  if (linear) return std::max(target, start - std::trunc(double(pos) * range / double(time)));
  const double f = double(time - pos) / double(time);
  return target + std::nearbyint(f * std::exp(8 * (f - 1)) * range);
}

}  // namespace

// Every chunk's level against the envelope's formulas, the state changes at int(fs x seconds), through a
// whole note at every rate; short linear decays shorter than their level range included.
TEST(Envelope_Chunks, LevelsAtEveryChunkEndFollowTheFormulas) {
  const tagCase cases[] = {
      {0.01f, 0.1f, 0.5f, 0.2f, 0, 0, 1024},      {0.005f, 0.05f, 0.0f, 0.05f, 1, 0, 2048},
      {0.02f, 0.03f, 0.25f, 0.1f, 0, 1, 512},     {0.0f, 0.01f, 0.3f, 0.005f, 0, 1, 2048},
      {0.001f, 0.002f, 0.0f, 0.001f, 0, 1, 2048}, {0.3f, 1.0f, 0.8f, 1.5f, 1, 1, 2048},
      {0.0f, 0.0f, 1.0f, 0.0f, 0, 0, 640},        {0.002f, 0.5f, 0.1f, 0.3f, 0, 0, 128},
  };
  for (int fs : kRates)
    for (const tagCase& c : cases)
      for (int block : {256, 100}) {
        SCOPED_TRACE(testing::Message() << fs << " Hz, A " << c.attack << " D " << c.decay << " S "
                                        << c.sustain << " R " << c.release << " coarse " << c.coarse
                                        << " type " << c.decayType << " max " << c.max << " block " << block);
        CProbeStage st;
        st.setSamplingFreq(fs);
        st.setMax(c.max);
        st.m_bCoarse = c.coarse;
        st.setDecayType(c.decayType);
        st.setAttack(c.attack);
        st.setDecay(c.decay);
        st.setSustain(c.sustain);
        st.setRelease(c.release);
        const long a = long(float(fs) * c.attack), d = long(float(fs) * c.decay),
                   r = long(float(fs) * c.release);
        const long peak = c.max, sustain = long(float(c.max) * c.sustain);
        st.envelopeOn();
        const long hold = 300;
        std::vector<float> out = st.render(a + d + hold, block);
        const long offAt = st.m_nRendered;
        st.envelopeOff();
        std::vector<float> rel = st.render(r + 3 * block, block);
        out.insert(out.end(), rel.begin(), rel.end());

        long decayStart = -1, sustainStart = -1;
        int lastLevel = 0;
        for (const auto& ch : st.m_chunks) {
          const long end = ch.start + ch.n;
          if (ch.state == CEnvelopedObject::kAttack) {
            ASSERT_LE(end, a);
            ASSERT_EQ(ch.level, attackLevel(end, a, peak)) << "attack chunk at " << ch.start;
            ASSERT_GE(ch.level, lastLevel);
          } else if (ch.state == CEnvelopedObject::kDecay) {
            if (decayStart < 0) {
              decayStart = ch.start;
              lastLevel = int(peak);
            }
            ASSERT_NEAR(ch.level, fallLevel(end - decayStart, d, peak, sustain, c.decayType == 1), 1)
                << "decay chunk at " << ch.start;
            ASSERT_LE(ch.level, lastLevel);
          } else if (ch.state == CEnvelopedObject::kSustain) {
            if (sustainStart < 0) sustainStart = ch.start;
            ASSERT_EQ(ch.level, sustain);
          } else if (ch.state == CEnvelopedObject::kRelease) {
            ASSERT_NEAR(ch.level, fallLevel(end - offAt, r, sustain, 0, false), 1)
                << "release chunk at " << ch.start;
            ASSERT_LE(ch.level, lastLevel);
          }
          lastLevel = ch.level;
        }
        // the attack ends at int(fs x attack), the decay at int(fs x decay) later unless its level
        // reached the sustain level first
        if (decayStart >= 0) {
          EXPECT_EQ(decayStart, a);
        }
        ASSERT_GE(sustainStart, 0);
        if (c.decayType == 1 || d == 0) {
          EXPECT_EQ(sustainStart, a + d);
        }
        EXPECT_LE(sustainStart, a + d);
        // the release is over by its time, a coarse one by the end of the block passing 90 % of it
        EXPECT_EQ(st.getEnvStatus(), CEnvelopedObject::kIdle);
        EXPECT_EQ(st.m_nReleaseEnds, 1);
        const long releaseLen = st.m_nReleaseEndAt - offAt;
        EXPECT_LE(releaseLen, r);
        if (c.coarse) {
          const long ninety = std::lrint(0.9f * float(r));
          EXPECT_LE(releaseLen, (ninety + block - 1) / block * block);
        }
        for (float v : out) ASSERT_TRUE(std::isfinite(v));
      }
}

// A note on during the release resumes the attack where its line passes the current level: no jump, also
// with a 28 s attack near full level, whose position overflows 32-bit products at every rate.
TEST(Envelope_Retrigger, DuringReleaseContinuesWithoutAJump) {
  for (int fs : kRates)
    for (float attack : {0.05f, 28.0f}) {
      SCOPED_TRACE(testing::Message() << fs << " Hz attack " << attack);
      CProbeStage st;
      st.setSamplingFreq(fs);
      st.setMax(2048);
      st.setAttack(attack);
      st.setDecay(0.01f);
      st.setSustain(0.99f);
      st.setRelease(5.0f);
      st.envelopeOn();
      st.render(long(fs * attack) + fs / 50);  // through the attack and the decay
      ASSERT_EQ(st.getEnvStatus(), CEnvelopedObject::kSustain);
      st.envelopeOff();
      std::vector<float> before = st.render(fs / 100);
      const float last = before.back();
      ASSERT_GT(last, 1900.0f);
      st.envelopeOn();
      std::vector<float> after = st.render(fs / 100);
      EXPECT_GE(after.front(), last);
      EXPECT_LE(after.front() - last, 2.0f);
      for (size_t i = 1; i < after.size() && after[i - 1] < 2048.0f; ++i) ASSERT_GE(after[i], after[i - 1]);
    }
}

// A rate change rescales the times and the position in the stage in progress, so the rest of the stage
// lasts the same time in seconds.
TEST(Envelope_Rate, RateChangeRescalesTimesAndPosition) {
  for (int from : kRates)
    for (int to : kRates) {
      if (from == to) continue;
      SCOPED_TRACE(testing::Message() << from << " to " << to);
      CProbeStage st;
      st.setSamplingFreq(from);
      st.setMax(2048);
      st.setAttack(0.1f);
      st.setDecay(0.2f);
      st.setSustain(0.5f);
      st.setRelease(0.3f);
      const int a = int(float(from) * 0.1f);
      st.envelopeOn();
      st.render(a / 2, 64);
      const int levelBefore = st.m_nLevel;
      st.setSamplingFreq(to);
      const int a2 = int(float(a) / float(from) * float(to));
      EXPECT_EQ(st.m_nAttackTime, a2);
      EXPECT_EQ(st.m_nDecayTime, int(float(int(float(from) * 0.2f)) / float(from) * float(to)));
      const long restart = st.m_nRendered;
      st.render(a2, 64);
      long decayAt = -1;
      for (const auto& ch : st.m_chunks)
        if (ch.state == CEnvelopedObject::kDecay && decayAt < 0) decayAt = ch.start;
      // half the attack was left: half the new attack time
      EXPECT_NEAR(decayAt - restart, a2 / 2, 1);
      const auto first = std::find_if(st.m_chunks.begin(), st.m_chunks.end(),
                                      [&](const auto& ch) { return ch.start >= restart; });
      EXPECT_NEAR(first->level, levelBefore, 2048.0 * 64 / a2 + 2);  // within one chunk of the old level
    }
}

// Zero times and full sustain: stages end in the same step and the rest of the frames carry on at once.
TEST(Envelope_Chunks, ZeroTimesAndFullSustainEndStagesAtOnce) {
  CProbeStage st;
  st.setMax(1000);
  st.setAttack(0);
  st.setDecay(0.1f);
  st.setSustain(1.0f);
  st.setRelease(0);
  st.envelopeOn();
  std::vector<float> out = st.render(64);
  // no attack piece, no decay piece: the decay is over before its first chunk
  ASSERT_EQ(st.m_chunks.size(), 1u);
  EXPECT_EQ(st.m_chunks[0].state, CEnvelopedObject::kSustain);
  EXPECT_EQ(out[0], 1000.0f);
  st.envelopeOff();
  out = st.render(64);
  EXPECT_EQ(st.getEnvStatus(), CEnvelopedObject::kIdle);
  EXPECT_EQ(st.m_nReleaseEnds, 1);
  EXPECT_EQ(out[0], 0.0f);  // released in the same step; the rest at 0

  CProbeStage z;
  z.setMax(1000);
  z.setAttack(0.01f);
  z.setDecay(0);
  z.setSustain(0.4f);
  z.envelopeOn();
  out = z.render(441 + 10);
  EXPECT_EQ(out[440], 1000.0f);
  EXPECT_EQ(out[441], 400.0f);  // a zero decay drops to the sustain level at once
}

TEST(Envelope_Chunks, NoteOffDuringAttackReleasesFromTheLevelReached) {
  CProbeStage st;
  st.setMax(2048);
  st.setAttack(0.1f);
  st.setRelease(0.1f);
  st.envelopeOn();
  st.render(2205);
  const int reached = st.m_nLevel;
  EXPECT_EQ(reached, 1024);
  st.envelopeOff();
  EXPECT_EQ(st.m_nReleaseStartLevel, reached);
  std::vector<float> out = st.render(4410 + 256);
  EXPECT_LE(out.front(), float(reached));
  EXPECT_NEAR(out.front(), reached, 20);
  EXPECT_EQ(st.getEnvStatus(), CEnvelopedObject::kIdle);
  // off while idle or releasing changes nothing
  st.envelopeOff();
  EXPECT_EQ(st.getEnvStatus(), CEnvelopedObject::kIdle);
  st.envelopeOn();
  st.render(1000);
  st.envelopeOff();
  st.render(100);
  const int pos = st.m_nPos, level = st.m_nLevel, startLevel = st.m_nReleaseStartLevel;
  st.envelopeOff();
  EXPECT_EQ(st.m_nPos, pos);
  EXPECT_EQ(st.m_nLevel, level);
  EXPECT_EQ(st.m_nReleaseStartLevel, startLevel);
}

TEST(Envelope_Gain, NegativeGainNegatesLevelsAndDisabledPassesZero) {
  CProbeStage st;
  st.setMax(640);
  st.setGain(-0.5f);
  st.setAttack(0.001f);
  st.setDecay(0.01f);
  st.setSustain(0.5f);
  EXPECT_EQ(st.m_nPeak, 320);
  st.envelopeOn();
  std::vector<float> out = st.render(2000);
  EXPECT_EQ(out[43], -320.0f);  // end of the 44-sample attack
  EXPECT_EQ(out.back(), -160.0f);
  for (float v : out) ASSERT_LE(v, 0.0f);
  EXPECT_GT(st.m_nLevel, 0);  // the envelope itself runs on positive levels

  CProbeStage off;
  off.setEnvelopEnable(0);
  off.setAttack(0.01f);
  off.envelopeOn();
  out = off.render(1000);
  for (float v : out) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(off.getEnvStatus(), CEnvelopedObject::kAttack);
  EXPECT_EQ(off.m_nPos, 0);
}

// A gain change rescales the current level in proportion to the peak, and snaps to the new sustain level
// in sustain; a full-scale change rescales it likewise.
TEST(Envelope_Gain, GainAndFullScaleChangesRescaleTheLevel) {
  CProbeStage st;
  st.setMax(1024);
  st.setAttack(0);
  st.setDecay(0.5f);
  st.setSustain(0.25f);
  st.envelopeOn();
  st.render(2000);
  ASSERT_EQ(st.getEnvStatus(), CEnvelopedObject::kDecay);
  const int level = st.m_nLevel;
  st.setGain(0.5f);
  EXPECT_EQ(st.m_nPeak, 512);
  EXPECT_EQ(st.m_nLevel, int(512.0f * float(level) / 1024.0f));
  st.setMax(2048);
  EXPECT_EQ(st.m_nPeak, 1024);
  EXPECT_EQ(st.m_nLevel, int(int64_t(1024) * int(512.0f * float(level) / 1024.0f) / 512));
  st.render(44100);
  ASSERT_EQ(st.getEnvStatus(), CEnvelopedObject::kSustain);
  EXPECT_EQ(st.m_nLevel, 256);
  st.setGain(1.0f);
  EXPECT_EQ(st.m_nLevel, 512);
  st.setSustain(0.5f);
  EXPECT_EQ(st.m_nLevel, 1024);
}

// An input that reports silence stops the block at once and the envelope does not move.
TEST(Envelope_Block, SilentInputHoldsTheEnvelope) {
  class CSilentSource : public CSignalDevice {
   public:
    int processSignal(int n, float*, int* silent) override {
      *silent = 1;
      return n;
    }
  } source;
  CProbeStage st;
  st.m_bGenerator = 0;
  st.inputDeviceIs(&source);
  st.setAttack(0.01f);
  st.envelopeOn();
  std::vector<float> buf(256);
  int silent = 0;
  EXPECT_EQ(st.processSignal(256, buf.data(), &silent), 256);
  EXPECT_EQ(silent, 1);
  EXPECT_EQ(st.m_nPos, 0);
  EXPECT_TRUE(st.m_chunks.empty());
  // no input at all, or idle without always-process: silence without pulling
  CProbeStage lone;
  lone.m_bGenerator = 0;
  EXPECT_EQ(lone.processSignal(64, buf.data(), &silent), 64);
  EXPECT_EQ(silent, 1);
  st.m_bAlwaysProcess = 0;
  st.envelopeReset();
  EXPECT_EQ(st.processSignal(64, buf.data(), &silent), 64);
  EXPECT_EQ(silent, 1);
}

// Pieces are cut exactly where an enabled LFO changes value, and each piece carries both LFOs' values.
TEST(Envelope_Block, PiecesAreCutWhereTheLfosChange) {
  for (int fs : kRates) {
    CLFO lfo1, lfo2;
    lfo1.setSamplingFreq(fs);
    lfo2.setSamplingFreq(fs);
    lfo1.setDestination(3);
    lfo1.setAmountDial(127);
    lfo1.setType(CLFO::kSquare);
    lfo1.setSpeedDial(127);  // 125 Hz
    lfo2.setDestination(4);
    lfo2.setAmountDial(127);
    lfo2.setType(CLFO::kSawDown);
    lfo2.setSpeedDial(100);
    lfo1.incCurTime(fs);
    lfo2.incCurTime(fs);
    CProbeStage st;
    st.setSamplingFreq(fs);
    st.setLfo(0, &lfo1);
    st.setLfo(1, &lfo2);
    st.enableLfo(0, 1);
    st.enableLfo(1, 1);
    st.setAttack(0.5f);
    st.envelopeOn();
    for (int b = 0; b < 50; ++b) {
      st.m_chunks.clear();
      const long blockStart = st.m_nRendered;
      st.render(256);
      int covered = 0;
      for (const auto& ch : st.m_chunks) {
        const int offset = int(ch.start - blockStart);
        ASSERT_EQ(offset, covered);
        int run1, run2;
        ASSERT_EQ(ch.lfo1, lfo1.getSameValAndTime(&run1, offset));
        ASSERT_EQ(ch.lfo2, lfo2.getSameValAndTime(&run2, offset));
        // a piece never outlasts the run of either LFO that was in force where it began
        covered += ch.n;
      }
      ASSERT_EQ(covered, 256);
      // every run boundary inside the block starts a piece
      for (int off = 0; off < 256;) {
        int run;
        lfo1.getSameValAndTime(&run, off);
        off += run;
        if (off >= 256) break;
        ASSERT_TRUE(std::any_of(st.m_chunks.begin(), st.m_chunks.end(),
                                [&](const auto& ch) { return ch.start - blockStart == off; }))
            << "LFO 1 change at " << off;
      }
      lfo1.incCurTime(256);
      lfo2.incCurTime(256);
    }
    // a disabled slot passes 0 and cuts nothing
    st.enableLfo(0, 0);
    st.enableLfo(1, 0);
    st.envelopeReset();
    st.m_chunks.clear();
    st.render(256);
    ASSERT_EQ(st.m_chunks.size(), 1u);
    EXPECT_EQ(st.m_chunks[0].lfo1, 0);
    EXPECT_EQ(st.m_chunks[0].lfo2, 0);
  }
}

// Silent pieces after sound, and silent pieces before the first sound, come out as zeros; a block of
// silent pieces only is reported silent and left unwritten.
TEST(Envelope_Block, SilenceOfPiecesMergesIntoTheBlock) {
  CLFO lfo;
  lfo.setDestination(3);
  lfo.setAmountDial(127);
  lfo.setType(CLFO::kSquare);  // 1024 for the first half cycle, 0 for the second: 22050 samples each
  CProbeStage st;
  st.setLfo(0, &lfo);
  st.enableLfo(0, 1);
  st.m_bSilentAtLfoZero = true;
  st.setAttack(0);
  st.setSustain(1.0f);
  st.envelopeOn();
  struct tagStart {
    int time;     // LFO position at the block start
    int soundAt;  // first sample with sound, -1 none
    int quietAt;  // first silent sample after sound, -1 none
  };
  const tagStart cases[] = {{22050 - 100, 0, 100}, {44100 - 100, 100, -1}, {30000, -1, -1}};
  for (const tagStart& c : cases) {
    lfo.reset();
    lfo.incCurTime(c.time);
    std::vector<float> buf(256, std::numeric_limits<float>::quiet_NaN());
    int silent = 0;
    st.m_pBlock = buf.data();
    st.processSignal(256, buf.data(), &silent);
    SCOPED_TRACE(c.time);
    EXPECT_EQ(silent, c.soundAt < 0 ? 1 : 0);
    if (c.soundAt < 0) continue;
    for (int i = 0; i < 256; ++i) {
      const bool sound = i >= c.soundAt && (c.quietAt < 0 || i < c.quietAt);
      ASSERT_EQ(buf[i], sound ? 100.0f : 0.0f) << "sample " << i;
    }
  }
}

// The linear rule with a decay shorter than its level range would step by 0 samples; every rule moves.
TEST(Envelope_Chunks, ShortLinearDecaysAndReleasesAlwaysMove) {
  for (int fs : kRates)
    for (int coarse : {0, 1}) {
      CProbeStage st;
      st.setSamplingFreq(fs);
      st.setMax(2048);
      st.m_bCoarse = coarse;
      st.setDecayType(CEnvelopedObject::kCurveLinear);
      st.setAttack(0.0001f);
      st.setDecay(0.0005f);  // 22..48 samples for a range of 2048
      st.setSustain(0.0f);
      st.setRelease(0.0005f);
      st.envelopeOn();
      st.render(200, 7);
      EXPECT_EQ(st.getEnvStatus(), CEnvelopedObject::kSustain);
      st.setSustain(0.0f);
      st.envelopeReset();
      st.envelopeOn();
      st.render(10, 7);
      st.envelopeOff();
      st.render(200, 7);
      EXPECT_EQ(st.getEnvStatus(), CEnvelopedObject::kIdle);
    }
}

// A coarse stage ends its exponential release at the end of the first block whose position passes 90 %
// of the release time, even with the level still above 0 (a full scale large enough to keep it there).
TEST(Envelope_Chunks, CoarseReleaseEndsAtNinetyPercent) {
  for (int fs : kRates)
    for (int block : {256, 100}) {
      SCOPED_TRACE(testing::Message() << fs << " Hz block " << block);
      CProbeStage st;
      st.setSamplingFreq(fs);
      st.setMax(1 << 20);
      st.m_bCoarse = 1;
      st.setAttack(0);
      st.setDecay(0);
      st.setSustain(1.0f);
      st.setRelease(0.5f);
      st.envelopeOn();
      st.render(block, block);
      st.envelopeOff();
      const long offAt = st.m_nRendered;
      const long r = long(float(fs) * 0.5f), ninety = std::lrint(0.9f * float(r));
      st.render(r, block);
      ASSERT_EQ(st.m_nReleaseEnds, 1);
      EXPECT_EQ(st.m_nReleaseEndAt - offAt, (ninety + block - 1) / block * block);
      // the last release chunk still had a level above 0
      int lastRelease = -1;
      for (const auto& ch : st.m_chunks)
        if (ch.state == CEnvelopedObject::kRelease) lastRelease = ch.level;
      EXPECT_GT(lastRelease, 0);
    }
}
