// The engine's render frame driven with small devices of the test's own: a chain end that plays a known
// signal and logs the sub-blocks it is asked for, and an arpeggiator, LFOs, voices and a delay shaped like
// the engine's members, reached through the frame's adapters.
#include "tonekit/vexano.h"

#include "platform/foundation/mainthread.h"
#include "tonekit/lfo/CLFO.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Chain end: frame k of the stream (counted over all calls) plays k + 1 on the left and -(k + 1) on the
// right. It logs every request and the bend that the voice oscillators held when it was asked.
class CTestChain : public CSignalDevice {
 public:
  std::vector<int> m_requests;
  std::vector<int> m_bends;
  int m_nSilentFrom = std::numeric_limits<int>::max();  // frames after which it falls silent
  int m_nMostPerCall = std::numeric_limits<int>::max();
  int m_nPlayed = 0;
  const int* m_pBend = nullptr;
  float m_fLevel = 0.0f;  // 0: the counting signal; otherwise this constant on both channels

  int processSignal(int n, float*, int* silent) override {
    *silent = 1;
    return n;
  }
  int processSignalW(int n, float* buf, int* silent) override {
    m_requests.push_back(n);
    m_bends.push_back(m_pBend ? *m_pBend : 0);
    int g = std::min(n, m_nMostPerCall);
    *silent = m_nPlayed >= m_nSilentFrom;
    if (!*silent)
      for (int k = 0; k < g; ++k) {
        float v = m_fLevel != 0.0f ? m_fLevel : float(m_nPlayed + k + 1);
        buf[2 * k] = v;
        buf[2 * k + 1] = m_fLevel != 0.0f ? v : -v;
      }
    m_nPlayed += g;
    return g;
  }
};

// Arpeggiator shaped like the engine's: events at fixed frame positions of its own clock.
struct tagTestArp {
  int m_bPlaying = 1;
  std::vector<int> m_events;  // positions at which an event is due, ascending
  std::vector<int> m_played;  // clock positions at which processArpeggiator ran
  int m_nNow = 0;
  float m_fTempo = 120.0f;
  int m_nSamplingFreq = 44100;

  int isPlaying() { return m_bPlaying; }
  int untilNext(int from) {
    for (int e : m_events)
      if (e >= from) return e - from;
    return 1 << 20;
  }
  int getNextWaitTime() { return untilNext(m_nNow); }
  int processArpeggiator() {
    m_played.push_back(m_nNow);
    return untilNext(m_nNow + 1) + 1;
  }
  void incCurTime(int n) { m_nNow += n; }
  void setTempo(float t) { m_fTempo = t; }
  void setSamplingFreq(int fs) { m_nSamplingFreq = fs; }
};

// LFO shaped like the engine's: a cycle of m_nCycle frames, counting the cycle ends it passes.
struct tagTestLfo {
  int m_bEnable = 0;
  int m_nType = 0;
  int m_bTempoSync = 0;
  int m_nCycle = 1000;
  int m_nCurTime = 0;
  int m_nCycleEnds = 0;
  int m_nAdvanced = 0;
  int m_nRecalcs = 0;
  int m_nSamplingFreq = 44100;

  int getNextCycleRestTime() { return m_nCycle - m_nCurTime; }
  void incCurTime(int n) {
    m_nAdvanced += n;
    m_nCurTime += n;
    if (m_nCurTime >= m_nCycle) {
      m_nCurTime %= m_nCycle;
      ++m_nCycleEnds;
    }
  }
  void recalcSpeed() { ++m_nRecalcs; }
  void setSamplingFreq(int fs) { m_nSamplingFreq = fs; }
};

struct tagTestStage {
  int m_nBend = 0;
  int m_nRate = 0;
  void setSamplingFreq(int fs) { m_nRate = fs; }
};

struct tagTestVoice {
  tagTestStage m_vco, m_vcf, m_vca;
};

struct tagTestVoiceCtl {
  int m_nTriggers = 0;
  int m_nStatusAsked = 0;
  int m_bChanged = 0;
  void controlVoiceTrigger() { ++m_nTriggers; }
  int isVoicesStatusChanged() {
    ++m_nStatusAsked;
    return m_bChanged;
  }
};

struct tagTestDelay {
  std::vector<float> m_times;
  void setDelayTime(float s) { m_times.push_back(s); }
};

class CRateProbe : public CSignalDevice {
 public:
  std::vector<int>* m_pOrder = nullptr;
  int m_nId = 0;
  int processSignal(int n, float*, int* silent) override {
    *silent = 1;
    return n;
  }
  void onChangeSamplingFreq() override { m_pOrder->push_back(m_nId); }
};

// An engine wired to the test devices above.
class EngineFrame : public testing::Test {
 protected:
  EngineFrame() : m_arpLink(m_arp), m_lfoLink0(m_lfo[0]), m_lfoLink1(m_lfo[1]),
                  m_voiceLink(m_voiceCtl, m_voices), m_delayLink(m_delay) {
    m_arp.m_bPlaying = 0;
    m_engine.m_pChainEnd = &m_chain;
    m_engine.m_pArpClock = &m_arpLink;
    m_engine.m_pLfoClock[0] = &m_lfoLink0;
    m_engine.m_pLfoClock[1] = &m_lfoLink1;
    m_engine.m_pVoiceSection = &m_voiceLink;
    m_engine.m_pDelayTime = &m_delayLink;
    m_chain.m_pBend = &m_voices[0].m_vco.m_nBend;
    m_engine.masterGain = 1.0f;
    m_engine.m_fGainCur = 1.0f;
  }

  // Renders one call into a buffer prefilled with a marker; returns the frames done.
  int render(int n, std::vector<float>& out, int* silent) {
    out.assign(2 * std::max(n, 1) + 8, kMarker);
    return m_engine.processSignalW(n, out.data(), silent);
  }

  static constexpr float kMarker = 12345.0f;
  CTestChain m_chain;
  tagTestArp m_arp;
  tagTestLfo m_lfo[2];
  tagTestVoiceCtl m_voiceCtl;
  tagTestVoice m_voices[vxlimits::kVoiceCount];
  tagTestDelay m_delay;
  CArpClockLink<tagTestArp> m_arpLink;
  CLfoClockLink<tagTestLfo> m_lfoLink0, m_lfoLink1;
  CVoiceSectionLink<tagTestVoiceCtl, tagTestVoice> m_voiceLink;
  CDelayTimeLink<tagTestDelay> m_delayLink;
  CVexanotron m_engine;
};

using EngineFrame_Silence = EngineFrame;
using EngineFrame_MasterGain = EngineFrame;
using EngineFrame_SubBlocks = EngineFrame;
using EngineFrame_PitchBend = EngineFrame;
using EngineFrame_HandOver = EngineFrame;
using EngineFrame_Notification = EngineFrame;

}  // namespace

// Silence on the first sub-block comes back as it is: the frames of that sub-block, the buffer untouched,
// the gain settled on its target. Silence later in the call is written as zeros and ends the call.
TEST_F(EngineFrame_Silence, PassesThroughOrEndsTheCall) {
  struct {
    const char* name;
    int n;
    int silentFrom;        // chain frames before it falls silent
    std::vector<int> arp;  // arpeggiator events (none: not playing)
    int wantDone;
    int wantSilent;
    int wantZerosFrom;  // first frame written as zeros (-1: none)
  } const cases[] = {
      {"no note", 256, 0, {}, 256, 1, -1},
      {"no note, arpeggiator event at 100", 256, 0, {100}, 100, 1, -1},
      {"falls silent after an event", 256, 100, {100}, 256, 0, 100},
      {"falls silent after two events", 256, 150, {100, 150, 200}, 200, 0, 150},
      {"sounds throughout", 256, 1 << 20, {100}, 256, 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_chain = CTestChain();
    m_chain.m_nSilentFrom = c.silentFrom;
    m_arp = tagTestArp();
    m_arp.m_bPlaying = !c.arp.empty();
    m_arp.m_events = c.arp;
    m_engine.masterGain = 0.5f;
    m_engine.m_fGainCur = 0.25f;

    std::vector<float> out;
    int silent = -1;
    int done = render(c.n, out, &silent);
    EXPECT_EQ(done, c.wantDone);
    EXPECT_EQ(silent, c.wantSilent);
    if (c.wantSilent) {
      for (float v : out) ASSERT_EQ(v, kMarker);
      EXPECT_EQ(m_engine.m_fGainCur, 0.5f);
    }
    if (c.wantZerosFrom >= 0) {
      for (int k = c.wantZerosFrom; k < done; ++k) {
        ASSERT_EQ(out[2 * k], 0.0f) << k;
        ASSERT_EQ(out[2 * k + 1], 0.0f) << k;
      }
      EXPECT_NE(out[2 * (c.wantZerosFrom - 1)], 0.0f);
    }
    EXPECT_EQ(out[2 * done], kMarker);  // nothing written past the frames done
  }
}

// The coefficient moves the gain half of the remaining way every millisecond of floats (rate x 0.002),
// measured on a constant input of 1 with the gain starting at 0.
TEST_F(EngineFrame_MasterGain, HalvesTheDistanceEveryMillisecond) {
  struct {
    int rate;
    float coef;  // 1 - 0.5^(1 / (rate x 0.002))
  } const cases[] = {
      {44100, float(1.0 - std::pow(0.5, 1.0 / double(44100.0f * 0.002f)))},
      {48000, float(1.0 - std::pow(0.5, 1.0 / double(48000.0f * 0.002f)))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    m_engine.setSamplingFreq(c.rate);
    EXPECT_EQ(m_engine.m_fGainCoef, c.coef);
    EXPECT_NEAR(m_engine.m_fGainCoef, 1.0 - std::exp(-std::log(2.0) / (c.rate * 0.002)), 1e-7);

    m_chain = CTestChain();
    m_chain.m_fLevel = 1.0f;
    m_engine.m_fGainCur = 0.0f;
    m_engine.masterGain = 1.0f;
    std::vector<float> out;
    int silent;
    ASSERT_EQ(render(256, out, &silent), 256);
    // out[i] is the gain after i + 1 steps: 1 - 0.5^((i + 1) / (rate x 0.002)).
    const double halving = c.rate * 0.002;
    for (int i = 0; i < 512; ++i) ASSERT_NEAR(out[i], 1.0 - std::pow(0.5, (i + 1) / halving), 1e-4) << i;
    EXPECT_NEAR(out[int(std::lround(halving)) - 1], 0.5, 0.002);
    // Left and right each take a step: the two floats of one frame differ.
    EXPECT_LT(out[0], out[1]);
  }
}

// A change of 0.5 moves monotonically, never past the target, and lands on it exactly at the end of the
// block in which the distance fell below 2^-16; after that the gain is a plain multiply.
TEST_F(EngineFrame_MasterGain, MovesMonotonicallyAndSnaps) {
  struct {
    float from, to;
  } const cases[] = {{0.5f, 1.0f}, {1.0f, 0.5f}, {0.25f, 0.75f}};
  const double snap = 1.0 / 65536.0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    m_chain = CTestChain();
    m_chain.m_fLevel = 1.0f;
    m_engine.m_fGainCur = c.from;
    m_engine.masterGain = c.to;
    float last = c.from;
    int blocks = 0;
    bool snapped = false;
    while (!snapped) {
      ASSERT_LT(++blocks, 100);
      std::vector<float> out;
      int silent;
      ASSERT_EQ(render(64, out, &silent), 64);
      for (int i = 0; i < 128; ++i) {
        float g = out[i];
        ASSERT_TRUE(c.to > c.from ? (g >= last && g <= c.to) : (g <= last && g >= c.to)) << i;
        last = g;
      }
      snapped = m_engine.m_fGainCur == c.to;
      // Snapped exactly when the last gain applied was within 2^-16, else still on its way.
      EXPECT_EQ(snapped, std::fabs(double(c.to) - double(last)) < snap);
      if (!snapped) {
        EXPECT_EQ(m_engine.m_fGainCur, last);
      }
    }
    std::vector<float> out;
    int silent;
    render(64, out, &silent);
    for (int i = 0; i < 128; ++i) ASSERT_EQ(out[i], c.to) << i;
  }
}

// Sub-blocks end at the arpeggiator's events, voice allocation runs at the start of each, and the
// arpeggiator and both LFOs advance by exactly what was rendered.
TEST_F(EngineFrame_SubBlocks, CutAtArpeggiatorEvents) {
  struct {
    const char* name;
    std::vector<int> events;
    int n;
    int mostPerCall;  // frames the chain does per request
    std::vector<int> wantRequests;
    std::vector<int> wantPlayed;  // clock positions at which events were played
  } const cases[] = {
      {"event 100 frames away", {100}, 256, 256, {100, 156}, {100}},
      {"event due now", {0, 100}, 256, 256, {100, 156}, {0, 100}},
      {"three events", {10, 20, 200}, 256, 256, {10, 10, 180, 56}, {10, 20, 200}},
      {"events past the request", {300}, 256, 256, {256}, {}},
      {"chain doing fewer frames", {100}, 256, 30, {100, 70, 40, 10, 156, 126, 96, 66, 36, 6}, {100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_chain = CTestChain();
    m_chain.m_nMostPerCall = c.mostPerCall;
    m_arp = tagTestArp();
    m_arp.m_events = c.events;
    m_voiceCtl.m_nTriggers = 0;
    m_lfo[0].m_nAdvanced = m_lfo[1].m_nAdvanced = 0;
    std::vector<float> out;
    int silent;
    EXPECT_EQ(render(c.n, out, &silent), c.n);
    EXPECT_EQ(m_chain.m_requests, c.wantRequests);
    EXPECT_EQ(m_arp.m_played, c.wantPlayed);
    EXPECT_EQ(m_arp.m_nNow, c.n);
    EXPECT_EQ(m_voiceCtl.m_nTriggers, int(c.wantRequests.size()));
    EXPECT_EQ(m_lfo[0].m_nAdvanced, c.n);
    EXPECT_EQ(m_lfo[1].m_nAdvanced, c.n);
    // The frames are one unbroken stretch of the chain's signal.
    for (int k = 0; k < c.n; ++k) ASSERT_EQ(out[2 * k], float(k + 1)) << k;
  }
}

// A cut of zero frames (an arpeggiator asking for no frames before its next event, an LFO already at
// its cycle end) still renders a frame, so the call always finishes.
TEST_F(EngineFrame_SubBlocks, NeverCutsShorterThanOneFrame) {
  struct ZeroArp : tagTestArp {
    int processArpeggiator() {
      m_played.push_back(m_nNow);
      return 0;
    }
  };
  ZeroArp arp;
  arp.m_events = {0, 1, 2, 3, 4, 5, 6, 7};
  CArpClockLink<ZeroArp> link(arp);
  m_engine.m_pArpClock = &link;
  std::vector<float> out;
  int silent;
  EXPECT_EQ(render(16, out, &silent), 16);
  EXPECT_EQ(m_chain.m_requests, (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 8}));
  EXPECT_EQ(arp.m_played, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));

  m_engine.m_pArpClock = &m_arpLink;
  m_chain = CTestChain();
  m_lfo[0].m_bEnable = 1;
  m_lfo[0].m_nType = 3;
  m_lfo[0].m_nCycle = 10;
  m_lfo[0].m_nCurTime = 10;  // no frame left in its cycle
  EXPECT_EQ(render(32, out, &silent), 32);
  EXPECT_EQ(m_chain.m_requests, (std::vector<int>{1, 9, 10, 10, 2}));
}

// Random-waveform LFOs that are switched on cut the sub-block at their cycle end; others do not.
TEST_F(EngineFrame_SubBlocks, CutAtRandomLfoCycleEnds) {
  struct {
    const char* name;
    int enable[2], type[2], rest[2];  // rest: frames left in the current cycle of 1000
    std::vector<int> wantRequests;
  } const cases[] = {
      {"sample and hold, 40 left", {1, 0}, {3, 0}, {40, 1000}, {40, 216}},
      {"smooth random, 40 left", {1, 0}, {4, 0}, {40, 1000}, {40, 216}},
      {"switched off", {0, 0}, {3, 0}, {40, 1000}, {256}},
      {"enable other than 1", {2, 0}, {3, 0}, {40, 1000}, {256}},
      {"other waveforms", {1, 1}, {1, 5}, {40, 40}, {256}},
      {"second LFO", {0, 1}, {0, 3}, {1000, 60}, {60, 196}},
      {"both, the nearer first", {1, 1}, {4, 3}, {100, 30}, {30, 70, 156}},
      {"exactly at the end of the request", {1, 0}, {3, 0}, {256, 1000}, {256}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_chain = CTestChain();
    for (int i = 0; i < 2; ++i) {
      m_lfo[i] = tagTestLfo();
      m_lfo[i].m_bEnable = c.enable[i];
      m_lfo[i].m_nType = c.type[i];
      m_lfo[i].m_nCurTime = 1000 - c.rest[i];
    }
    std::vector<float> out;
    int silent;
    EXPECT_EQ(render(256, out, &silent), 256);
    EXPECT_EQ(m_chain.m_requests, c.wantRequests);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(m_lfo[i].m_nAdvanced, 256);
      EXPECT_EQ(m_lfo[i].m_nCycleEnds, c.rest[i] <= 256 ? 1 : 0);
    }
  }
}

// With the engine's own LFO on sample and hold, no sub-block runs across one of its cycle ends, so each
// new random level starts exactly on a sub-block boundary.
TEST_F(EngineFrame_SubBlocks, RealSampleAndHoldLfoChangesOnBoundaries) {
  CLFO lfo;
  lfo.setEnable(1);
  lfo.setType(CLFO::kSampleHold);
  lfo.setDestination(CLFO::kDestCutoff);
  lfo.setAmountDial(127);
  lfo.setSpeedDial(127);
  lfo.incCurTime(44100);  // let the speed glide settle
  CLfoClockLink<CLFO> link(lfo);
  m_engine.m_pLfoClock[0] = &link;

  struct CLfoWatch : CTestChain {
    CLFO* m_pLfo = nullptr;
    std::vector<int> m_starts, m_cycles;
    int processSignalW(int n, float* buf, int* silent) override {
      m_starts.push_back(m_pLfo->m_nCurTime);
      m_cycles.push_back(m_pLfo->m_nCycle);
      return CTestChain::processSignalW(n, buf, silent);
    }
  } chain;
  chain.m_pLfo = &lfo;
  m_engine.m_pChainEnd = &chain;

  std::vector<float> out;
  int silent;
  for (int call = 0; call < 20; ++call) ASSERT_EQ(render(256, out, &silent), 256);
  int wraps = 0;
  for (size_t i = 0; i < chain.m_requests.size(); ++i) {
    ASSERT_LE(chain.m_starts[i] + chain.m_requests[i], chain.m_cycles[i]) << i;
    if (i > 0 && chain.m_starts[i] == 0) ++wraps;
  }
  EXPECT_EQ(wraps, 20 * 256 / chain.m_cycles[0]);
}

// Requests longer than the engine's block are rendered in pieces no device has to hold more than 256
// frames of, and a chain that does fewer frames than asked is asked again within the call.
TEST_F(EngineFrame_SubBlocks, AnyLengthFromAnyChain) {
  struct {
    int n;
    int mostPerCall;
    int wantLongest;
  } const cases[] = {{1, 1 << 20, 1}, {255, 1 << 20, 255}, {256, 1 << 20, 256}, {257, 1 << 20, 256},
                     {1000, 1 << 20, 256}, {256, 7, 256}, {100, 33, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " frames, " << c.mostPerCall << " per call");
    m_chain = CTestChain();
    m_chain.m_nMostPerCall = c.mostPerCall;
    std::vector<float> out;
    int silent;
    EXPECT_EQ(render(c.n, out, &silent), c.n);
    EXPECT_EQ(silent, 0);
    int longest = 0;
    for (int r : m_chain.m_requests) longest = std::max(longest, r);
    EXPECT_EQ(longest, c.wantLongest);
    for (int k = 0; k < c.n; ++k) {
      ASSERT_EQ(out[2 * k], float(k + 1)) << k;
      ASSERT_EQ(out[2 * k + 1], -float(k + 1)) << k;
    }
    EXPECT_EQ(out[2 * c.n], kMarker);
  }
  int silent = -1;
  EXPECT_EQ(m_engine.processSignalW(0, nullptr, &silent), 0);
  EXPECT_EQ(silent, 1);
}

// The decoder's bend value becomes a target of -63..63 steps.
TEST_F(EngineFrame_PitchBend, TargetFromTheBendValue) {
  struct {
    unsigned char lsb, msb;
    int target;
  } const cases[] = {{0, 0, -63},    {1, 0, -63},      {0x7F, 0x3E, -1}, {0x01, 0x3F, 0},
                     {0, 0x40, 0},   {0x7F, 0x40, 0},  {0, 0x41, 1},     {0x7F, 0x7F, 63}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.lsb) << "," << int(c.msb));
    m_engine.m_bBendGlide = 0;
    m_engine.processMIDIShortData(0xE0, c.lsb, c.msb);
    EXPECT_EQ(m_engine.m_nBendTarget, c.target);
    EXPECT_EQ(m_engine.m_bBendGlide, 1);
  }
}

// While the bend glides, sub-blocks are at most 32 frames and the bend moves one step per sub-block,
// written into every voice oscillator as range x step x 128 / 756; it ends on the target.
TEST_F(EngineFrame_PitchBend, GlidesOneStepPerPiece) {
  struct {
    int range;
    unsigned char lsb, msb;
    int target;
  } const cases[] = {{12, 0, 0, -63}, {2, 0x7F, 0x7F, 63}, {24, 0, 0x50, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "range " << c.range << " target " << c.target);
    m_chain = CTestChain();
    m_chain.m_pBend = &m_voices[0].m_vco.m_nBend;
    m_engine.m_nBendCur = 0;
    m_engine.m_nBendRange = int16_t(c.range);
    m_engine.processMIDIShortData(0xE0, c.lsb, c.msb);
    const int steps = std::abs(c.target);
    std::vector<float> out;
    int silent;
    while (m_chain.m_requests.size() < size_t(steps + 1)) ASSERT_EQ(render(256, out, &silent), 256);

    for (int i = 0; i < steps; ++i) {
      int step = c.target > 0 ? i + 1 : -(i + 1);
      ASSERT_LE(m_chain.m_requests[i], 32) << i;
      ASSERT_EQ(m_chain.m_bends[i], c.range * step * 128 / 756) << i;
    }
    EXPECT_EQ(m_engine.m_nBendCur, c.target);
    EXPECT_EQ(m_engine.m_bBendGlide, 0);
    for (const auto& v : m_voices) ASSERT_EQ(v.m_vco.m_nBend, c.range * c.target * 128 / 756);
    // The glide has ended: a call is no longer cut into pieces.
    m_chain.m_requests.clear();
    ASSERT_EQ(render(256, out, &silent), 256);
    EXPECT_EQ(m_chain.m_requests, std::vector<int>{256});
  }
}

// A new rate reaches the gain coefficient, the chain devices in their order, the arpeggiator, both LFOs
// and all three stages of every voice.
TEST_F(EngineFrame_HandOver, SamplingRateReachesEveryMember) {
  std::vector<int> order;
  CRateProbe probes[CVexanotron::kRatedDeviceCount];
  for (int i = 0; i < CVexanotron::kRatedDeviceCount; ++i) {
    probes[i].m_pOrder = &order;
    probes[i].m_nId = i;
    m_engine.m_pRatedDevices[i] = &probes[i];
  }
  for (int rate : {48000, 96000, 48000}) {
    SCOPED_TRACE(rate);
    order.clear();
    m_engine.setSamplingFreq(rate);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    for (const auto& p : probes) EXPECT_EQ(p.m_nSamplingFreq, rate);
    EXPECT_EQ(m_arp.m_nSamplingFreq, rate);
    EXPECT_EQ(m_lfo[0].m_nSamplingFreq, rate);
    EXPECT_EQ(m_lfo[1].m_nSamplingFreq, rate);
    for (const auto& v : m_voices) {
      ASSERT_EQ(v.m_vco.m_nRate, rate);
      ASSERT_EQ(v.m_vcf.m_nRate, rate);
      ASSERT_EQ(v.m_vca.m_nRate, rate);
    }
    EXPECT_EQ(m_engine.m_fGainCoef, CVexanotron::gainCoefFor(rate));
  }
}

// A tempo change reaches the arpeggiator, the delay (its beat length in seconds) and the tempo-synced
// LFOs; the tempo already in use changes nothing.
TEST_F(EngineFrame_HandOver, TempoReachesArpeggiatorDelayAndSyncedLfos) {
  m_lfo[0].m_bTempoSync = 1;
  struct {
    float tempo;
    int delayIndex;
    bool changes;
    float wantSeconds;  // beats x 60 / (tempo x 24)
  } const cases[] = {
      {120.0f, 12, false, 0.0f},             // the tempo at construction
      {140.0f, 12, true, 1440.0f / 3360.0f},  // 24 beats: a quarter note
      {140.0f, 5, false, 0.0f},
      {90.0f, 25, true, 5760.0f / 2160.0f},  // index clamped to 19: 96 beats
      {60.0f, -3, true, 0.0f},               // index clamped to 0: no delay
      {100.0f, 7, true, 540.0f / 2400.0f},   // 9 beats
  };
  int lfoRecalcs = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tempo);
    m_delay.m_times.clear();
    m_arp.m_fTempo = -1.0f;
    m_engine.delayTimeIndex = c.delayIndex;
    m_engine.setBaseTempo(c.tempo);
    EXPECT_EQ(m_engine.getBaseTempo(), c.tempo);
    if (c.changes) {
      ++lfoRecalcs;
      EXPECT_EQ(m_arp.m_fTempo, c.tempo);
      ASSERT_EQ(m_delay.m_times.size(), 1u);
      EXPECT_FLOAT_EQ(m_delay.m_times[0], c.wantSeconds);
    } else {
      EXPECT_EQ(m_arp.m_fTempo, -1.0f);
      EXPECT_TRUE(m_delay.m_times.empty());
    }
    EXPECT_EQ(m_lfo[0].m_nRecalcs, lfoRecalcs);
    EXPECT_EQ(m_lfo[1].m_nRecalcs, 0);
  }
}

namespace {

// The panel: records the messages the main thread delivers to it.
class CTestPanel : public vx::Object, public IMessageReceiver {
 public:
  std::vector<std::vector<uint64_t>> m_received;
  void recieveEvent(MSMessageParam* m) override { m_received.push_back({m->message(), m->wparam(), m->lparam()}); }
};

// Delivers everything posted to the main thread so far.
void deliverPosted() {
  while (vx::runMainLoopOnce(false)) {
  }
}

}  // namespace

// A change of voice status is posted to the panel as WM_USER_REDRAW_STATUS once per render call; the
// status is compared only while a panel is set.
TEST_F(EngineFrame_Notification, RedrawStatusPostedOnChange) {
  struct {
    const char* name;
    bool panel;
    int changed;
    int wantAsked;
    size_t wantMessages;
  } const cases[] = {
      {"no panel", false, 1, 0, 0},
      {"panel, no change", true, 0, 1, 0},
      {"panel, status changed", true, 1, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vx::Ref<CTestPanel> panel = vx::adopt(new CTestPanel);
    m_engine.setSynWin(c.panel ? panel.get() : nullptr);
    m_voiceCtl = tagTestVoiceCtl();
    m_voiceCtl.m_bChanged = c.changed;
    m_arp = tagTestArp();
    m_arp.m_events = {10, 20, 30};  // several sub-blocks, still one status check per call
    std::vector<float> out;
    int silent;
    render(256, out, &silent);
    EXPECT_EQ(m_voiceCtl.m_nStatusAsked, c.wantAsked);
    deliverPosted();
    ASSERT_EQ(panel->m_received.size(), c.wantMessages);
    if (c.wantMessages) {
      EXPECT_EQ(panel->m_received[0], (std::vector<uint64_t>{WM_USER_REDRAW_STATUS, 0, 0}));
    }
    m_engine.setSynWin(nullptr);
  }
}
