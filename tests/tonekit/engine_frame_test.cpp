// The engine's render frame driven through its own members: the arpeggiator at a known tempo with a key
// held, the two LFOs, voice allocation, the bend glide into the voice oscillators, the delay and the rate
// hand-over; and the master volume that sets the gain's target. The chain's last device, the chorus, is
// switched off and fed by a source of the test's own that plays a known signal and records, at every
// pull, the sub-block asked for and the members' state.
#include "tonekit/vexano.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/platform/support/pump.h"
#include "tests/tonekit/support/test_panel.h"
#include "tonekit/params/paramids.h"

namespace {

constexpr int kFs = 48000;

// Source: frame k of the stream (counted over all calls) plays k + 1 on the left and -(k + 1) on the
// right. At every pull it records the frames asked for and what the engine's members hold then.
class CTestChain : public CSignalDevice {
 public:
  CVexanotron* m_pEngine = nullptr;
  std::vector<int> m_requests;
  std::vector<int> m_bends;        // voice 0's oscillator bend
  std::vector<int> m_arpTimes;     // the arpeggiator's position in its step
  std::vector<int> m_arpSounding;  // 1: an arpeggiator note sounds
  std::vector<int> m_keysPending;  // 1: live keys that voice allocation has not handled yet
  std::vector<int> m_lfoStarts, m_lfoCycles;  // the first LFO's position and cycle length
  bool m_bPressKeys = false;  // press a new key after each pull: allocation must run before the next
  int m_nSilentFrom = std::numeric_limits<int>::max();  // frames after which it falls silent
  int m_nMostPerCall = std::numeric_limits<int>::max();
  int m_nPlayed = 0;
  float m_fLevel = 0.0f;  // 0: the counting signal; otherwise this constant on both channels

  int processSignal(int n, float*, int* silent) override {
    *silent = 1;
    return n;
  }
  int processSignalW(int n, float* buf, int* silent) override {
    CVexanotron& e = *m_pEngine;
    m_requests.push_back(n);
    m_bends.push_back(e.m_voices[0].m_vco.m_nBend);
    m_arpTimes.push_back(e.m_arp.m_nCurTime);
    m_arpSounding.push_back(e.m_arp.m_nPlayingNote >= 0);
    m_keysPending.push_back(e.m_kbdInfo.m_bChanged);
    m_lfoStarts.push_back(e.m_lfo[0].m_nCurTime);
    m_lfoCycles.push_back(e.m_lfo[0].m_nCycle);
    if (m_bPressKeys) e.m_kbdInfo.onKey(70 + int(m_requests.size()) % 50, 100);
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

double toDb(double gain) {
  return 20.0 * std::log10(gain);
}

// An engine at 48 kHz whose chorus, switched off, passes the test source on as it is.
class EngineFrame : public testing::Test {
 protected:
  EngineFrame() {
    m_engine.setSamplingFreq(kFs);
    m_engine.m_chorus.setEnable(0);
    m_engine.m_chorus.inputDeviceIs(&m_chain);
    freshChain();
    m_engine.masterGain = 1.0f;  // unity, so the frames compare with the source exactly
    m_engine.m_fGainCur = 1.0f;
    // The initial sound sets the LFO speeds, which glide to their targets: let them arrive, so that
    // the cycle lengths hold still while a test counts frames.
    for (CLFO& lfo : m_engine.m_lfo) lfo.incCurTime(kFs);
  }

  void freshChain() {
    m_chain = CTestChain();
    m_chain.m_pEngine = &m_engine;
  }

  // The arpeggiator playing key 60 in steps of `cycle` frames (one 24th of a quarter note at a tempo of
  // 120000 / cycle), its gate at `gate` of 127, `pos` frames into a step; cycle 0 switches it off.
  void startArp(int cycle, int gate, int pos) {
    CArpeggiator& arp = m_engine.m_arp;
    if (cycle == 0) {
      arp.setEnable(0);
      return;
    }
    m_engine.processMIDIShortData(0x90, 60, 100);
    arp.setBeat(kArpBeatCount - 1);
    m_engine.setBaseTempo(120000.0f / float(cycle));
    arp.setGateTime(gate);
    arp.setEnable(1);
    ASSERT_EQ(arp.m_nCycle, cycle);
    arp.incCurTime(pos);
  }

  // Renders one call into a buffer prefilled with a marker; returns the frames done.
  int render(int n, std::vector<float>& out, int* silent) {
    out.assign(2 * std::max(n, 1) + 8, kMarker);
    return m_engine.processSignalW(n, out.data(), silent);
  }

  static constexpr float kMarker = 12345.0f;
  CTestChain m_chain;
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
    int silentFrom;                 // source frames before it falls silent
    int arpCycle, arpGate, arpPos;  // arpeggiator steps (cycle 0: not playing)
    int wantDone;
    int wantSilent;
    int wantZerosFrom;  // first frame written as zeros (-1: none)
  } const cases[] = {
      {"no note", 256, 0, 0, 0, 0, 256, 1, -1},
      {"no note, arpeggiator event at 100", 256, 0, 200, 127, 100, 100, 1, -1},
      {"falls silent after an event", 256, 100, 200, 127, 100, 256, 0, 100},
      // Events at 0, 50, 100, 150 and 200: the step starts and the gate ends.
      {"falls silent after three events", 256, 150, 100, 64, 0, 200, 0, 150},
      {"sounds throughout", 256, 1 << 20, 200, 127, 100, 256, 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    freshChain();
    m_chain.m_nSilentFrom = c.silentFrom;
    startArp(c.arpCycle, c.arpGate, c.arpPos);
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

    freshChain();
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
    freshChain();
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

// Sub-blocks end at the arpeggiator's events (step starts and gate ends), where it plays or stops its
// note; voice allocation runs at the start of each; the arpeggiator and both LFOs advance by exactly
// what was rendered.
TEST_F(EngineFrame_SubBlocks, CutAtArpeggiatorEvents) {
  struct {
    const char* name;
    int cycle, gate, pos;
    int mostPerCall;  // frames the source does per request
    std::vector<int> wantRequests;
    std::vector<int> wantArpTimes;     // step position at each pull
    std::vector<int> wantArpSounding;  // an arpeggiator note sounding at each pull
  } const cases[] = {
      {"event 100 frames away", 200, 127, 100, 256, {100, 156}, {100, 0}, {0, 1}},
      {"event due now", 100, 127, 0, 256, {100, 100, 56}, {0, 0, 0}, {1, 1, 1}},
      {"gate ends and step starts", 100, 38, 0, 256, {30, 70, 30, 70, 30, 26}, {0, 30, 0, 30, 0, 30},
       {1, 0, 1, 0, 1, 0}},
      {"events past the request", 1000, 127, 200, 256, {256}, {200}, {0}},
      {"source doing fewer frames", 200, 127, 100, 30, {100, 70, 40, 10, 156, 126, 96, 66, 36, 6},
       {100, 130, 160, 190, 0, 30, 60, 90, 120, 150}, {0, 0, 0, 0, 1, 1, 1, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    freshChain();
    m_chain.m_nMostPerCall = c.mostPerCall;
    m_chain.m_bPressKeys = true;
    startArp(c.cycle, c.gate, c.pos);
    const int lfoFrom[2] = {m_engine.m_lfo[0].m_nCurTime, m_engine.m_lfo[1].m_nCurTime};
    const int n = 256;
    std::vector<float> out;
    int silent;
    EXPECT_EQ(render(n, out, &silent), n);
    EXPECT_EQ(m_chain.m_requests, c.wantRequests);
    EXPECT_EQ(m_chain.m_arpTimes, c.wantArpTimes);
    EXPECT_EQ(m_chain.m_arpSounding, c.wantArpSounding);
    EXPECT_EQ(m_engine.m_arp.m_nCurTime, (c.pos + n) % c.cycle);
    // Every pull found the keys pressed before it already allocated.
    EXPECT_EQ(m_chain.m_keysPending, std::vector<int>(c.wantRequests.size(), 0));
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(m_engine.m_lfo[i].m_nCurTime, (lfoFrom[i] + n) % m_engine.m_lfo[i].m_nCycle) << i;
    // The frames are one unbroken stretch of the source's signal.
    for (int k = 0; k < n; ++k) ASSERT_EQ(out[2 * k], float(k + 1)) << k;
  }
}

// A cut of zero frames (an arpeggiator step standing at its end, an LFO already at its cycle end: states
// only a field write reaches) still renders a frame, so the call always finishes.
TEST_F(EngineFrame_SubBlocks, NeverCutsShorterThanOneFrame) {
  startArp(8, 127, 0);
  m_engine.m_arp.m_nCurTime = 8;
  std::vector<float> out;
  int silent;
  EXPECT_EQ(render(16, out, &silent), 16);
  EXPECT_EQ(m_chain.m_requests, (std::vector<int>{1, 7, 8}));

  startArp(0, 0, 0);
  freshChain();
  CLFO& lfo = m_engine.m_lfo[0];
  lfo.setEnable(1);
  lfo.setType(CLFO::kSampleHold);
  lfo.m_nCurTime = lfo.m_nCycle;  // no frame left in its cycle
  EXPECT_EQ(render(32, out, &silent), 32);
  EXPECT_EQ(m_chain.m_requests, (std::vector<int>{1, 31}));
}

// Random-waveform LFOs that are switched on cut the sub-block at their cycle end; others do not.
TEST_F(EngineFrame_SubBlocks, CutAtRandomLfoCycleEnds) {
  struct {
    const char* name;
    int enable[2], type[2], rest[2];  // rest: frames left in the current cycle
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
    freshChain();
    for (int i = 0; i < 2; ++i) {
      CLFO& lfo = m_engine.m_lfo[i];
      lfo.setEnable(c.enable[i]);
      lfo.setType(c.type[i]);
      lfo.m_nCurTime = lfo.m_nCycle - c.rest[i];
    }
    std::vector<float> out;
    int silent;
    EXPECT_EQ(render(256, out, &silent), 256);
    EXPECT_EQ(m_chain.m_requests, c.wantRequests);
    for (int i = 0; i < 2; ++i) {
      const CLFO& lfo = m_engine.m_lfo[i];
      EXPECT_EQ(lfo.m_nCurTime, (lfo.m_nCycle - c.rest[i] + 256) % lfo.m_nCycle) << i;
    }
  }
}

// With an LFO on sample and hold at full speed, no sub-block runs across one of its cycle ends, so each
// new random level starts exactly on a sub-block boundary.
TEST_F(EngineFrame_SubBlocks, SampleAndHoldLfoChangesOnBoundaries) {
  CLFO& lfo = m_engine.m_lfo[0];
  lfo.setEnable(1);
  lfo.setType(CLFO::kSampleHold);
  lfo.setDestination(CLFO::kDestCutoff);
  lfo.setAmountDial(127);
  lfo.setSpeedDial(127);
  lfo.incCurTime(kFs);  // let the speed glide settle
  lfo.m_nCurTime = 0;

  std::vector<float> out;
  int silent;
  for (int call = 0; call < 20; ++call) ASSERT_EQ(render(256, out, &silent), 256);
  int wraps = 0;
  for (size_t i = 0; i < m_chain.m_requests.size(); ++i) {
    ASSERT_LE(m_chain.m_lfoStarts[i] + m_chain.m_requests[i], m_chain.m_lfoCycles[i]) << i;
    if (i > 0 && m_chain.m_lfoStarts[i] == 0) ++wraps;
  }
  ASSERT_LT(m_chain.m_lfoCycles[0], 20 * 256 / 4);  // several cycles in the stretch
  EXPECT_EQ(wraps, 20 * 256 / m_chain.m_lfoCycles[0]);
}

// Requests longer than the engine's block are rendered in pieces no device has to hold more than 256
// frames of, and a source that does fewer frames than asked is asked again within the call; one that does
// none ends the call.
TEST_F(EngineFrame_SubBlocks, AnyLengthFromAnyChain) {
  struct {
    int n;
    int mostPerCall;
    int wantLongest;
  } const cases[] = {{1, 1 << 20, 1}, {255, 1 << 20, 255}, {256, 1 << 20, 256}, {257, 1 << 20, 256},
                     {1000, 1 << 20, 256}, {256, 7, 256}, {100, 33, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " frames, " << c.mostPerCall << " per call");
    freshChain();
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
  freshChain();
  m_chain.m_nMostPerCall = 0;
  std::vector<float> out;
  int silent = -1;
  EXPECT_EQ(render(256, out, &silent), 0);
  EXPECT_EQ(m_chain.m_requests, std::vector<int>{256});
  EXPECT_EQ(out[0], kMarker);
  silent = -1;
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

// Data bytes above 0x7F (a malformed message) or a raw value beyond 8191 still bend by at most the range:
// the target stays inside -63..63.
TEST_F(EngineFrame_PitchBend, MalformedValuesStayInsideTheRange) {
  struct {
    unsigned char lsb, msb;
  } const bytes[] = {{0x80, 0x7F}, {0x00, 0x80}, {0xFF, 0xFF}};
  for (const auto& c : bytes) {
    SCOPED_TRACE(testing::Message() << int(c.lsb) << "," << int(c.msb));
    m_engine.processMIDIShortData(0xE0, c.lsb, c.msb);
    EXPECT_EQ(m_engine.m_nBendTarget, 63);
  }
  for (short bend : {short(8192), short(32767), short(-32768)}) {
    SCOPED_TRACE(bend);
    m_engine.setPitchBend(bend);
    EXPECT_EQ(m_engine.m_nBendTarget, bend > 0 ? 63 : -63);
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
    freshChain();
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
    for (const CVoice& v : m_engine.m_voices) ASSERT_EQ(v.m_vco.m_nBend, c.range * c.target * 128 / 756);
    // The glide has ended: a call is no longer cut into pieces.
    m_chain.m_requests.clear();
    ASSERT_EQ(render(256, out, &silent), 256);
    EXPECT_EQ(m_chain.m_requests, std::vector<int>{256});
  }
}

// A new rate reaches the gain coefficient, every chain device, the arpeggiator, both LFOs and all three
// stages of every voice (the voice objects themselves read no rate and keep theirs).
TEST_F(EngineFrame_HandOver, SamplingRateReachesEveryMember) {
  CVexanotron& e = m_engine;
  const CSignalDevice* const chain[] = {&e.m_mixer, &e.m_eq,        &e.m_tone,   &e.m_effector,
                                        &e.m_delay, &e.m_delayTone, &e.m_chorus, &e.m_pan};
  const int voiceRate = e.m_voices[0].m_nSamplingFreq;
  for (int rate : {96000, 44100, 48000}) {
    SCOPED_TRACE(rate);
    e.setSamplingFreq(rate);
    for (const CSignalDevice* d : chain) EXPECT_EQ(d->m_nSamplingFreq, rate);
    EXPECT_EQ(e.m_arp.m_nSamplingFreq, rate);
    EXPECT_EQ(e.m_lfo[0].m_nSamplingFreq, rate);
    EXPECT_EQ(e.m_lfo[1].m_nSamplingFreq, rate);
    for (const CVoice& v : e.m_voices) {
      ASSERT_EQ(v.m_vco.m_nSamplingFreq, rate);
      ASSERT_EQ(v.m_vcf.m_nSamplingFreq, rate);
      ASSERT_EQ(v.m_vca.m_nSamplingFreq, rate);
      ASSERT_EQ(v.m_nSamplingFreq, voiceRate);
    }
    EXPECT_EQ(e.m_fGainCoef, CVexanotron::gainCoefFor(rate));
  }
}

// A tempo change reaches the arpeggiator, the delay (its beat length in seconds) and the tempo-synced
// LFOs; the tempo already in use changes nothing.
TEST_F(EngineFrame_HandOver, TempoReachesArpeggiatorDelayAndSyncedLfos) {
  CVexanotron& e = m_engine;
  e.m_lfo[0].setSpeedDial(64);
  e.m_lfo[0].setTempoSync(1);
  const float syncedPerBpm = e.m_lfo[0].m_fTargetFreq / 120.0f;  // a synced speed is in step with the tempo
  const float freeSpeed = e.m_lfo[1].m_fTargetFreq;
  struct {
    float tempo;
    int delayIndex;
    bool changes;
    float wantSeconds;  // beats x 60 / (tempo x 24)
  } const cases[] = {
      {120.0f, 12, false, 0.0f},              // the tempo at construction
      {140.0f, 12, true, 1440.0f / 3360.0f},  // 24 beats: a quarter note
      {140.0f, 5, false, 0.0f},
      {90.0f, 25, true, 5760.0f / 2160.0f},  // index clamped to 19: 96 beats
      {60.0f, -3, true, 0.0f},               // index clamped to 0: no delay
      {100.0f, 7, true, 540.0f / 2400.0f},   // 9 beats
  };
  constexpr float kUntouched = -1.0f;  // marks that only a hand-over overwrites
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tempo);
    e.m_arp.m_fTempo = kUntouched;
    e.m_delay.m_fDelayTime = kUntouched;
    e.m_lfo[0].m_fTargetFreq = kUntouched;
    e.delayTimeIndex = c.delayIndex;
    e.setBaseTempo(c.tempo);
    EXPECT_EQ(e.getBaseTempo(), c.tempo);
    if (c.changes) {
      EXPECT_EQ(e.m_arp.m_fTempo, c.tempo);
      EXPECT_FLOAT_EQ(e.m_delay.m_fDelayTime, c.wantSeconds);
      EXPECT_FLOAT_EQ(e.m_lfo[0].m_fTargetFreq, syncedPerBpm * c.tempo);
    } else {
      EXPECT_EQ(e.m_arp.m_fTempo, kUntouched);
      EXPECT_EQ(e.m_delay.m_fDelayTime, kUntouched);
      EXPECT_EQ(e.m_lfo[0].m_fTargetFreq, kUntouched);
    }
    EXPECT_EQ(e.m_lfo[1].m_fTargetFreq, freeSpeed);
  }
}

// A change of voice status is posted to the panel as WM_USER_REDRAW_STATUS once per render call, however
// many sub-blocks it has; the status is compared only while a panel is set.
TEST_F(EngineFrame_Notification, RedrawStatusPostedOnChange) {
  struct {
    const char* name;
    bool panel;
    const char* midi;  // "on": key 64 down, "off": key 64 up, "": nothing
    size_t wantMessages;
  } const steps[] = {
      {"no panel, a voice starts", false, "on", 0},
      {"panel set: the status last compared is stale", true, "", 1},
      {"panel, nothing changed", true, "", 0},
      {"panel, the voice releases", true, "off", 1},
      {"panel, releasing on", true, "", 0},
  };
  vx::Ref<vxtest::CTestPanel> panel = vx::adopt(new vxtest::CTestPanel);
  startArp(40, 64, 0);  // several sub-blocks per call, still one status check per call
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    panel->m_received.clear();
    m_engine.setSynWin(s.panel ? panel.get() : nullptr);
    if (std::string(s.midi) == "on") m_engine.processMIDIShortData(0x90, 64, 100);
    if (std::string(s.midi) == "off") m_engine.processMIDIShortData(0x80, 64, 0);
    std::vector<float> out;
    int silent;
    render(256, out, &silent);
    ASSERT_GT(m_chain.m_requests.size(), 4u);
    if (!s.panel) {
      for (int i = 0; i < vxlimits::kVoiceCount; ++i)
        EXPECT_EQ(m_engine.m_voiceCtl.getVoicesStatus()[i].load(), 0) << "compared without a panel";
    }
    if (s.wantMessages) {
      ASSERT_TRUE(vxtest::pumpUntil([&] { return !panel->m_received.empty(); }));
    }
    vxtest::pumpPending();
    ASSERT_EQ(panel->m_received.size(), s.wantMessages);
    if (s.wantMessages) {
      EXPECT_EQ(panel->m_received[0], (std::vector<uint64_t>{WM_USER_REDRAW_STATUS, 0, 0}));
    }
  }
  m_engine.setSynWin(nullptr);
}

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
    vx::Ref<vxtest::CTestPanel> panel = vx::adopt(new vxtest::CTestPanel);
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
