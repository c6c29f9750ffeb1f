// What a host's validator asks of an instrument before trusting it, through the plug-in interface only:
// many instances opened and closed, initialise-render-uninitialise cycles at every common rate and at
// host block lengths from 1 to 4096, hostile automation of every parameter while notes play, tails that
// end after all notes off, a state that survives a round trip byte for byte, damaged states that change
// nothing, and silence out when nothing plays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/audiounit/support/au_host.h"
#include "tonekit/params/paramids.h"

namespace {

using autest::CTestUnit;
using Bytes = std::vector<uint8_t>;

constexpr int kMaxBlock = 4096;  // the unit's default frame limit

// What a stretch of rendered audio held.
struct tagTally {
  size_t samples = 0, nonFinite = 0, subnormal = 0;
  double peak = 0;
  void add(const float* x, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      if (!std::isfinite(x[i])) {
        ++nonFinite;
        continue;
      }
      if (std::fpclassify(x[i]) == FP_SUBNORMAL) ++subnormal;
      peak = std::max(peak, double(std::fabs(x[i])));
    }
    samples += n;
  }
};

// Renders one host block into scratch buffers and tallies both channels.
OSStatus renderBlock(CTestUnit& t, int frames, tagTally& tally) {
  std::vector<float> left(static_cast<size_t>(frames)), right(left.size());
  OSStatus status = t.renderInto(frames, left.data(), right.data());
  tally.add(left.data(), left.size());
  tally.add(right.data(), right.size());
  return status;
}

std::vector<AudioUnitParameterID> parameterIds(AudioUnit unit) {
  uint32_t size = 0;
  int writable = 0;
  EXPECT_EQ(AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, &size,
                                     &writable),
            noErr);
  std::vector<AudioUnitParameterID> ids(size / sizeof(AudioUnitParameterID));
  EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0,
                                 ids.data(), &size),
            noErr);
  return ids;
}

// The "data" bytes of the unit's saved state.
Bytes savedData(AudioUnit unit) {
  VXPlistRef state = autest::saveState(unit);
  VXPlistRef data = VXPlistDictionaryGet(state, "data");
  EXPECT_EQ(VXPlistGetKind(data), kVXPlistData);
  const auto* p = static_cast<const uint8_t*>(VXPlistGetDataBytes(data));
  Bytes bytes(p, p + VXPlistGetDataLength(data));
  VXPlistRelease(state);
  return bytes;
}

OSStatus restoreData(AudioUnit unit, const Bytes& bytes) {
  VXPlistRef state = autest::saveState(unit);
  VXPlistRef data = VXPlistCreateData(bytes.data(), bytes.size());
  EXPECT_TRUE(VXPlistDictionarySet(state, "data", data));
  VXPlistRelease(data);
  OSStatus status = autest::restoreState(unit, state);
  VXPlistRelease(state);
  return status;
}

// A hostile value: the range's ends, a value inside it, outside it, or no number at all.
float hostileValue(std::mt19937& rng) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const float kinds[] = {0.0f, 1.0f, std::numeric_limits<float>::quiet_NaN(), kInf, -kInf, -1.0f, 1e30f};
  std::uniform_int_distribution<int> pick(0, int(std::size(kinds)) + 2);
  const int k = pick(rng);
  if (k < int(std::size(kinds))) return kinds[k];
  return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
}

// Plays a few notes and controllers at random offsets inside the next block.
void playSome(CTestUnit& t, std::mt19937& rng, int frames) {
  std::uniform_int_distribution<unsigned> byte(0, 127), offset(0, unsigned(frames - 1)), kind(0, 5);
  for (int i = 0; i < 3; ++i) {
    const unsigned k = kind(rng);
    if (k < 3)
      t.midi(0x90, 36 + byte(rng) % 48, 1 + byte(rng) % 127, offset(rng));
    else if (k == 3)
      t.midi(0x80, 36 + byte(rng) % 48, 0, offset(rng));
    else if (k == 4)
      t.midi(0xB0, byte(rng) % 120, byte(rng), offset(rng));
    else
      t.midi(0xE0, byte(rng), byte(rng), offset(rng));
  }
}

// Renders blocks of 4096 frames until one is all zeros, at most maxBlocks; gives each block's peak (the
// silent one last) and stops early at a non-finite sample, whose block's peak is then NaN.
std::vector<double> renderUntilSilent(CTestUnit& t, int maxBlocks) {
  std::vector<double> peaks;
  for (int b = 0; b < maxBlocks; ++b) {
    tagTally tally;
    EXPECT_EQ(renderBlock(t, kMaxBlock, tally), noErr);
    EXPECT_LT(tally.subnormal, tally.samples / 1000 + 1) << "block " << b;
    peaks.push_back(tally.nonFinite ? std::nan("") : tally.peak);
    if (tally.nonFinite || tally.peak == 0) break;
  }
  return peaks;
}

// ---- Instances ----

TEST(VexanoValidation_Instances, FiveHundredOpenedAndClosedInARow) {
  AudioComponent component = autest::loadComponent();
  ASSERT_NE(component, nullptr);
  for (int i = 0; i < 500; ++i) {
    // Every tenth one is initialised and plays a note, so the closing of a working unit is seen too.
    CTestUnit t(i % 10 == 0 ? 44100.0 : 0.0, component);
    ASSERT_NE(t.m_unit, nullptr) << i;
    if (i % 10 == 0) {
      tagTally tally;
      ASSERT_EQ(t.midi(0x90, 60, 100, 0), noErr);
      ASSERT_EQ(renderBlock(t, 256, tally), noErr) << i;
      ASSERT_GT(tally.peak, 0.0) << i;
    }
  }
}

// ---- Rendering ----

// Three initialise-render-uninitialise cycles at each rate, host blocks of random length, notes and
// controllers all the while: every call succeeds and every sample is finite.
TEST(VexanoValidation_Render, EveryRateAndBlockLengthStaysFinite) {
  std::mt19937 rng(2026);
  std::uniform_int_distribution<int> length(1, kMaxBlock);
  for (double rate : {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0}) {
    CTestUnit t(0);
    tagTally tally;
    int blocks = 0;
    for (int cycle = 0; cycle < 3; ++cycle) {
      ASSERT_EQ(t.setRate(rate), noErr) << rate;
      ASSERT_EQ(AudioUnitInitialize(t.m_unit), noErr) << rate;
      // About a second of audio per cycle, in blocks from 1 to 4096 frames.
      for (int frames = 0; frames < int(rate);) {
        const int n = length(rng);
        playSome(t, rng, n);
        ASSERT_EQ(renderBlock(t, n, tally), noErr) << rate << " block of " << n;
        frames += n;
        ++blocks;
      }
      ASSERT_EQ(AudioUnitUninitialize(t.m_unit), noErr) << rate;
    }
    EXPECT_EQ(tally.nonFinite, 0u) << rate << " Hz, " << blocks << " blocks";
    EXPECT_GT(tally.peak, 0.0) << rate << " Hz: the notes should have sounded";
    EXPECT_LT(tally.peak, 100.0) << rate;
  }
}

// Silence in, silence out: with no note played the output stays below -100 dBFS over three seconds, at
// every rate and block length, and is all zeros by their end.
TEST(VexanoValidation_Render, NoNotesRenderSilence) {
  for (double rate : {22050.0, 48000.0, 192000.0}) {
    CTestUnit t(rate);
    tagTally tally, last;
    for (int n : {1, 13, 512}) ASSERT_EQ(renderBlock(t, n, tally), noErr);
    for (int b = 0; b < 3 * int(rate) / kMaxBlock; ++b) ASSERT_EQ(renderBlock(t, kMaxBlock, tally), noErr);
    ASSERT_EQ(renderBlock(t, kMaxBlock, last), noErr);
    EXPECT_LT(tally.peak, 1e-5) << rate;
    EXPECT_EQ(last.peak, 0.0) << rate;
    EXPECT_EQ(tally.nonFinite, 0u) << rate;
  }
}

// ---- Automation ----

// Rounds of hostile values for every parameter while notes and controllers play; then all notes off
// and the sound must die away and end.
TEST(VexanoValidation_Automation, HostileValuesStayFiniteAndTailsEnd) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> length(1, 1024);
  constexpr int kRounds = 40;
  // Twenty seconds at 44.1 kHz: far longer than a middle release under middle feedback.
  constexpr int kTailBlocks = 20 * 44100 / kMaxBlock;
  int tailsHeard = 0;  // passes whose sound still rang at all notes off: hostile values may mute it
  for (int pass = 0; pass < 3; ++pass) {
    CTestUnit t(44100.0);
    const std::vector<AudioUnitParameterID> ids = parameterIds(t.m_unit);
    ASSERT_GT(ids.size(), 90u);
    tagTally tally;
    for (int round = 0; round < kRounds; ++round) {
      for (AudioUnitParameterID id : ids) {
        // Values land between blocks and inside them.
        const float v = hostileValue(rng);
        ASSERT_EQ(AudioUnitSetParameter(t.m_unit, id, kAudioUnitScope_Global, 0, v, unsigned(round % 64)),
                  noErr)
            << id << " = " << v;
        AudioUnitParameterValue back = 0;
        ASSERT_EQ(AudioUnitGetParameter(t.m_unit, id, kAudioUnitScope_Global, 0, &back), noErr);
        EXPECT_TRUE(std::isfinite(back)) << id << " read back after " << v;
      }
      for (int b = 0; b < 4; ++b) {
        const int n = length(rng);
        playSome(t, rng, n);
        ASSERT_EQ(renderBlock(t, n, tally), noErr);
      }
    }
    EXPECT_EQ(tally.nonFinite, 0u) << "pass " << pass;
    EXPECT_LT(tally.subnormal, tally.samples / 1000 + 1) << "pass " << pass << ": " << tally.subnormal;

    // A release and feedback at their ends may ring on for good, as they should: the tails are given a
    // finite length before all notes off.
    for (int i = 0; i < 8; ++i) t.midi(0x90, 40 + 5 * unsigned(i), 100, 0);
    for (AudioUnitParameterID id : {kParamAmpRelease, kParamDelayFeedback, kParamChorusFeedback})
      ASSERT_EQ(AudioUnitSetParameter(t.m_unit, id, kAudioUnitScope_Global, 0, 0.5f, 0), noErr);
    ASSERT_EQ(renderBlock(t, kMaxBlock, tally), noErr);
    t.midi(0xB0, 64, 0, 0);  // a held pedal would keep the notes
    t.midi(0xB0, 123, 0, 0);
    const std::vector<double> peaks = renderUntilSilent(t, kTailBlocks);
    ASSERT_FALSE(peaks.empty());
    if (peaks[0] > 0) ++tailsHeard;
    EXPECT_EQ(peaks.back(), 0.0) << "pass " << pass << ": still sounding after " << peaks.size() << " blocks";
    // The level comes down: no block of the tail's second half is louder than its first block.
    for (size_t b = peaks.size() / 2; b < peaks.size(); ++b)
      EXPECT_LE(peaks[b], peaks[0]) << "pass " << pass << ", block " << b;
    // Once silent it stays silent.
    tagTally after;
    ASSERT_EQ(renderBlock(t, kMaxBlock, after), noErr);
    EXPECT_EQ(after.peak, 0.0) << "pass " << pass;
  }
  EXPECT_GE(tailsHeard, 2);
}

// ---- State ----

// A state saved after random edits, restored into a fresh instance and saved again gives the same bytes.
TEST(VexanoValidation_State, RoundTripGivesTheSameBytes) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int trial = 0; trial < 5; ++trial) {
    CTestUnit a(48000.0);
    for (AudioUnitParameterID id : parameterIds(a.m_unit))
      if (rng() % 2) {
        ASSERT_EQ(AudioUnitSetParameter(a.m_unit, id, kAudioUnitScope_Global, 0, unit(rng), 0), noErr);
      }
    const Bytes saved = savedData(a.m_unit);
    ASSERT_FALSE(saved.empty());
    CTestUnit b(48000.0);
    VXPlistRef state = autest::saveState(a.m_unit);
    ASSERT_EQ(autest::restoreState(b.m_unit, state), noErr);
    VXPlistRelease(state);
    EXPECT_EQ(savedData(b.m_unit), saved) << "trial " << trial;
  }
}

// Random bytes, every cut of a real state and a real state with bytes flipped: each restore reports an
// error or leaves the state it had; none crashes, and the unit still renders.
TEST(VexanoValidation_State, DamagedStatesChangeNothing) {
  std::mt19937 rng(13);
  CTestUnit source(48000.0);
  for (AudioUnitParameterID id : parameterIds(source.m_unit))
    ASSERT_EQ(AudioUnitSetParameter(source.m_unit, id, kAudioUnitScope_Global, 0, 0.3f, 0), noErr);
  const Bytes real = savedData(source.m_unit);
  ASSERT_GT(real.size(), 16u);

  std::vector<Bytes> damaged;
  for (size_t cut = 0; cut < real.size(); cut += 1 + cut / 8)
    damaged.emplace_back(real.begin(), real.begin() + cut);
  for (int i = 0; i < 40; ++i) {
    Bytes b(rng() % 2048);
    for (uint8_t& x : b) x = uint8_t(rng());
    damaged.push_back(b);
  }
  // A real header with a damaged body: the readers must check what they read, not only the header.
  for (int i = 0; i < 40; ++i) {
    Bytes b = real;
    for (int k = 0; k < 8; ++k) b[8 + rng() % (b.size() - 8)] = uint8_t(rng());
    damaged.push_back(b);
  }

  CTestUnit t(48000.0);
  int refused = 0, kept = 0;
  for (size_t i = 0; i < damaged.size(); ++i) {
    const Bytes before = savedData(t.m_unit);
    const OSStatus status = restoreData(t.m_unit, damaged[i]);
    const bool header =
        damaged[i].size() >= 8 && std::equal(real.begin(), real.begin() + 8, damaged[i].begin());
    if (status != noErr) {
      ++refused;
    } else if (!header || damaged[i].size() < real.size()) {
      // Only a whole chunk under our header may change the state.
      EXPECT_EQ(savedData(t.m_unit), before) << "case " << i << ", " << damaged[i].size() << " bytes";
      ++kept;
    }
    tagTally tally;
    t.midi(0x90, 60, 100, 0);
    ASSERT_EQ(renderBlock(t, 512, tally), noErr);
    t.midi(0x80, 60, 0, 0);
    EXPECT_EQ(tally.nonFinite, 0u) << "case " << i;
  }
  EXPECT_GT(refused + kept, 0);
}

}  // namespace
