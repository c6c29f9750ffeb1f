// Sound parameters applied to a real engine: the repeat test and the panel notification, clamping and
// the controller slots' offsets, the value curves at their end points, the rule for loaded programs, and
// rendered notes before and after a parameter change, set by id, by host value and by a mapped MIDI
// controller.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/platform/support/pump.h"
#include "tests/tonekit/support/test_panel.h"
#include "tonekit/params/paramids.h"
#include "tonekit/vexano.h"
#include "tonekit/vxg.h"

namespace {

// Each engine runs at this rate and the measuring windows are cut from it, so kFs / 4 is frame
// 11025 and a half-second take has 22050 frames.
constexpr int kFs = 44100;
constexpr int kVersion = kPatchVersionCurrent;

double rmsDb(const std::vector<float>& x, size_t from, size_t to) {
  double sum = 0.0;
  for (size_t i = from; i < to; ++i) sum += double(x[i]) * x[i];
  return 10.0 * std::log10(sum / double(to - from) + 1e-30);
}

// Fundamental of x[from..from + 4096) by the normalised autocorrelation's best lag (50..2000 Hz),
// refined by a parabola through its neighbours.
double pitchHz(const std::vector<float>& x, size_t from) {
  const size_t n = 4096;
  // At 44100 Hz these lags are 22 and 882 samples, so even a 50 Hz note fits more than four
  // periods into the 4096-sample window.
  const int lagMin = kFs / 2000, lagMax = kFs / 50;
  // The last product reads x[from + n - 1 + lagMax + 1], hence 4096 + 883 samples are needed after
  // from. ADD_FAILURE marks the test failed without leaving the function, so the return keeps the
  // loops inside the take.
  if (from + n + lagMax + 1 > x.size()) {
    ADD_FAILURE() << "pitch window past the take";
    return 0.0;
  }
  // One lag is computed beyond each end of the search range, because both the peak test and the
  // parabola read r[lag - 1] and r[lag + 1]. The highest index is lagMax + 1, which sets the size.
  std::vector<double> r(lagMax + 2, 0.0);
  for (int lag = lagMin - 1; lag <= lagMax + 1; ++lag) {
    double xy = 0.0, xx = 0.0, yy = 0.0;
    for (size_t i = from; i < from + n; ++i) {
      xy += double(x[i]) * x[i + lag];
      xx += double(x[i]) * x[i];
      yy += double(x[i + lag]) * x[i + lag];
    }
    // Dividing by the energies of both windows lets a decaying or swelling note still score close
    // to 1 at its period. The small term turns silence into 0 instead of 0 / 0.
    r[lag] = xy / std::sqrt(xx * yy + 1e-30);
  }
  // The first lag that comes within 5 % of the best, so that a period's multiples do not win.
  double best = *std::max_element(r.begin() + lagMin, r.begin() + lagMax + 1);
  // A 440 Hz note has a period of about 100.2 samples, and lags near 200 and 301 score almost as
  // well as 100. Taking the earliest local peak picks 100 and avoids an octave error. If no lag
  // qualifies, the search ends at lagMax, where the neighbours are still valid.
  int lag = lagMin;
  while (lag < lagMax && !(r[lag] >= 0.95 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1])) ++lag;
  double a = r[lag - 1], b = r[lag], c = r[lag + 1];
  // This is the vertex of the parabola through the three points, as an offset from lag. With a =
  // 0.90, b = 1.00 and c = 0.96 it is 0.5 * -0.06 / -0.14 = 0.214, so lag 100 becomes 100.214 and
  // reads 440.06 Hz. Three points on a line have no vertex and give no shift.
  double shift = (a - 2.0 * b + c) != 0.0 ? 0.5 * (a - c) / (a - 2.0 * b + c) : 0.0;
  return kFs / (lag + shift);
}

// The two channels taken apart from the engine's interleaved output, of equal length.
struct tagTake {
  std::vector<float> l, r;
};

// Renders `frames` frames as the component asks for them (at most 256 per call, again after a short
// answer; silence as zeros), with the keys pressed at the start.
tagTake play(CVexanotron& e, const std::vector<int>& keys, int frames) {
  // The keys go down before the first block is requested, so frame 0 of the take is the start of
  // the note and the early level can be measured from there.
  for (int k : keys) e.processMIDIShortData(0x90, k, 100);
  tagTake t{std::vector<float>(frames), std::vector<float>(frames)};
  float buf[2 * vxlimits::kMaxFrames];
  for (int at = 0; at < frames;) {
    // The flag is cleared for each call and decides whether the buffer is read at all, so samples
    // left over from an earlier block do not get into the take.
    int silent = 0;
    const int want = std::min(frames - at, vxlimits::kMaxFrames);
    const int got = e.processSignalW(want, buf, &silent);
    for (int i = 0; i < got; ++i) {
      t.l[at + i] = silent ? 0.0f : buf[2 * i];
      t.r[at + i] = silent ? 0.0f : buf[2 * i + 1];
    }
    // Moving on by the frames delivered, not by those requested, keeps the take free of gaps when
    // a block comes back short.
    at += got;
  }
  // The keys are released after the last block, so no release tail appears in the take.
  for (int k : keys) e.processMIDIShortData(0x80, k, 0);
  return t;
}

// Building a new engine for each case keeps the last applied pair, the sounding voices and the
// effect tails of one case out of the next.
std::unique_ptr<CVexanotron> freshEngine() {
  auto e = std::make_unique<CVexanotron>();
  e->setSamplingFreq(kFs);
  return e;
}

enum class Via { Id, Host, Controller };

// Sets a parameter the way one of its three roads does: the panel's call, the host's 0..1 value through
// the component's conversion, or controller 20 mapped to the id.
void setBy(CVexanotron& e, Via via, int id, int v) {
  switch (via) {
    case Via::Id:
      e.setSoundParam(id, v, 0);
      break;
    case Via::Host:
      // The value goes to 0..1 and back before it is set, so this road also depends on the two
      // conversions being inverse to each other. The render test checks that the stored value
      // equals the one requested.
      e.setSoundParam(id, CVexanotron::valVst2Syn(id, CVexanotron::valSyn2Vst(id, v, kVersion), kVersion), 0);
      break;
    case Via::Controller: {
      // With -1 in all other entries, controller 20 is the only one that reaches a parameter. The
      // map is set on the class and not on e, so it outlives this engine until it is replaced.
      int map[VXG::kCCNum];
      for (int& m : map) m = -1;
      map[20] = id;
      CVexanotron::setCCMap(map);
      int lo, hi;
      CVexanotron::getParamValRange(id, &lo, &hi);
      // Controller values count from the bottom of the parameter's range: for a range starting at
      // 1, the value 1 would be sent as 0.
      e.processMIDIShortData(0xB0, 20, v - lo);  // the controller value wraps round the range
      break;
    }
  }
}

struct tagMeasure {
  double level;     // left channel, dB, over 0.25..0.5 s
  double levelR;    // right channel
  double early;     // left channel over the first 0.1 s
  double side;      // left minus right, dB
  double pitch;     // Hz at 0.25 s
  double pitchR;    // the right channel's
  double pitchLow;  // lowest and highest pitch of eight windows in 0.125..0.5 s
  double pitchHigh;
  double quietShare;  // share of 10 ms windows after 0.25 s more than 12 dB below the level
};

// The take must hold at least half a second, since the level windows run to kFs / 2.
tagMeasure measure(const tagTake& t) {
  tagMeasure m{};
  m.level = rmsDb(t.l, kFs / 4, kFs / 2);
  m.levelR = rmsDb(t.r, kFs / 4, kFs / 2);
  m.early = rmsDb(t.l, 0, kFs / 10);
  // Whatever both channels share cancels in the difference, so its level tells how wide the sound
  // is. Identical channels read -300 dB.
  std::vector<float> side(t.l.size());
  for (size_t i = 0; i < side.size(); ++i) side[i] = t.l[i] - t.r[i];
  m.side = rmsDb(side, kFs / 4, kFs / 2);
  m.pitch = pitchHz(t.l, kFs / 4);
  m.pitchR = pitchHz(t.r, kFs / 4);
  m.pitchLow = 1e9;
  m.pitchHigh = 0.0;
  for (int w = 0; w < 8; ++w) {
    // The windows start 1536 frames apart and overlap. The last one starts at 5512 + 7 * 1536 =
    // 16264 and needs 4979 frames, ending at 21243, just inside a half-second take.
    const double p = pitchHz(t.l, kFs / 8 + w * 1536);
    m.pitchLow = std::min(m.pitchLow, p);
    m.pitchHigh = std::max(m.pitchHigh, p);
  }
  int quiet = 0, windows = 0;
  // From frame 11025 to 22050 there are exactly 25 windows of 441 frames, so the share moves in
  // steps of 0.04. The threshold is relative to the take's own level, which makes gaps count
  // whatever the loudness.
  for (size_t at = kFs / 4; at + kFs / 100 <= t.l.size(); at += kFs / 100, ++windows)
    quiet += rmsDb(t.l, at, at + kFs / 100) < m.level - 12.0;
  m.quietShare = double(quiet) / windows;
  return m;
}

// 2048^(y^0.3) / 2048: the amplifier's gain curve.
double ampGainDb(int v) {
  // In decibels the curve is 66.2 * (y^0.3 - 1): 127 gives 0 dB, 107 about -3.3 and 64 about
  // -12.3. The amplifier case therefore expects a drop of about 9 dB.
  return 20.0 * std::log10(std::pow(2048.0, std::pow(v / 127.0, 0.3)) / 2048.0);
}

// The initial sound with one oscillator, no pulse-width LFO and instant attack and release: a steady
// note whose level and pitch measure the same in every engine.
void steadySound(CVexanotron& e) {
  // Two detuned oscillators would beat and make the level depend on where the window falls. Tests
  // call this before their own setup, so a case can still override a value, as the one that sets
  // the mix to 127 does.
  e.setSoundParam(kParamOscMix, 0, 0);
  e.setSoundParam(kParamLfo2On, 0, 0);
  e.setSoundParam(kParamAmpAttack, 0, 0);
  e.setSoundParam(kParamAmpRelease, 0, 0);
}

void setParams(CVexanotron& e, const std::vector<std::pair<int, int>>& pairs) {
  for (auto [id, v] : pairs) e.setSoundParam(id, v, 0);
}

}  // namespace

TEST(ParamApply_InitialSound, FreshEngineSoundsAtItsLevelAndPitch) {
  auto e = freshEngine();
  CSoundData initial;
  fillInitialSound(&initial);
  ASSERT_EQ(e->getCurrentSound()->getParamsNum(), kSoundParamCount);
  for (int i = 0; i < initial.getParamsNum(); ++i) {
    int id, v;
    initial.enumParam(i, &id, &v);
    EXPECT_EQ(e->getCurrentSound()->getParamVal(id), v) << id;
  }
  // The devices run the sound: polyphony 16, the filter amount stored as 128 applied as full.
  EXPECT_EQ(e->m_voiceCtl.m_nPolyNum, 16);
  // Voice 31 lies beyond the polyphony of 16, so this also shows that settings reach voices that
  // are not in use.
  EXPECT_EQ(e->m_voices[31].m_vcf.m_fAmount, 1.0f);
  EXPECT_EQ(e->m_nBendRange, 12);
  EXPECT_EQ(e->m_midiCtrlSlot[0].paramId, kParamLfo1Depth);
  EXPECT_EQ(e->m_midiCtrlSlot[1].paramId, kParamLfo1Speed);

  tagTake t = play(*e, {69}, kFs / 2);
  // A two-oscillator note (the second 15 cents up) through the low-pass, delay and chorus.
  EXPECT_GT(rmsDb(t.l, kFs / 4, kFs / 2), -26.0);
  EXPECT_LT(rmsDb(t.l, kFs / 4, kFs / 2), -14.0);
  EXPECT_GT(rmsDb(t.r, kFs / 4, kFs / 2), -26.0);
  // The oscillators stand at 440 and about 443.8 Hz, so the estimate falls between them and the
  // tolerance admits either end.
  EXPECT_NEAR(pitchHz(t.l, kFs / 4), 442.0, 4.0);
}

// Only the most recent pair is remembered. Setting (5, 64) twice applies it once, while another
// pair in between makes the second setting count again. In the apply-only case the last step is
// still skipped, although the device by then holds 10 / 127, because the remembered pair is still
// (5, 64).
TEST(ParamApply_SetSoundParam, RepeatTestStoresAppliesAndNotifiesOnce) {
  enum Kind { Set, EngineOnly };
  struct Step {
    Kind kind;
    int id, v, notify;
  };
  struct {
    const char* name;
    std::vector<Step> steps;
    int wantApplies;  // applications of osc mix (id 5)
    std::vector<std::vector<uint64_t>> wantMessages;
  } const cases[] = {
      {"the same pair twice", {{Set, 5, 64, 1}, {Set, 5, 64, 1}}, 1, {{WM_USER_SOUNDPARAM_CHANGED, 5, 64}}},
      {"another pair between",
       {{Set, 5, 64, 1}, {Set, 6, 1, 1}, {Set, 5, 64, 1}},
       2,
       {{WM_USER_SOUNDPARAM_CHANGED, 5, 64},
        {WM_USER_SOUNDPARAM_CHANGED, 6, 1},
        {WM_USER_SOUNDPARAM_CHANGED, 5, 64}}},
      {"without notification", {{Set, 5, 30, 0}, {Set, 5, 31, 0}}, 2, {}},
      // Applying alone neither stores nor moves the repeat test.
      {"apply-only between",
       {{Set, 5, 64, 1}, {EngineOnly, 5, 10, 0}, {Set, 5, 64, 1}},
       2,
       {{WM_USER_SOUNDPARAM_CHANGED, 5, 64}}},
      {"ids outside the table",
       {{Set, -1, 5, 1}, {Set, 256, 5, 1}, {Set, 100000, 5, 1}, {EngineOnly, -7, 1, 0}},
       0,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = freshEngine();
    vx::Ref<vxtest::CTestPanel> panel = vx::adopt(new vxtest::CTestPanel);
    e->setSynWin(panel.get());
    // This gives each case the same starting point, a stored mix of 0 and a remembered pair of (5,
    // 0), and sends no message because notify is 0.
    e->setSoundParam(kParamOscMix, 0, 0);
    int applies = 0;
    int storedMix = 0;
    for (const Step& s : c.steps) {
      e->m_voices[0].m_vco.m_fMix = -1.0f;  // a mark that only an application overwrites
      if (s.kind == Set)
        e->setSoundParam(s.id, s.v, s.notify);
      else
        e->setSoundParam2Engine(s.id, s.v);
      if (e->m_voices[0].m_vco.m_fMix != -1.0f) {
        ++applies;
        EXPECT_EQ(e->m_voices[0].m_vco.m_fMix, float(s.v) / 127.0f);
        EXPECT_EQ(e->m_voices[31].m_vco.m_fMix, float(s.v) / 127.0f);
      }
      // The stored value follows the set steps alone. An apply-only step changes the voices but
      // must leave the sound as it was.
      if (s.kind == Set && s.id == kParamOscMix) storedMix = s.v;
    }
    EXPECT_EQ(applies, c.wantApplies);
    EXPECT_EQ(e->getCurrentSound()->getParamVal(kParamOscMix), storedMix);
    EXPECT_EQ(e->getCurrentSound()->getParamsNum(), kSoundParamCount);  // nothing stored outside the table
    if (!c.wantMessages.empty()) {
      ASSERT_TRUE(vxtest::pumpUntil([&] { return panel->m_received.size() >= c.wantMessages.size(); }));
    }
    // The wait above stops as soon as enough messages have arrived. Draining the queue afterwards
    // brings in any surplus ones, so the comparison fails on too many as well as on too few.
    vxtest::pumpPending();
    EXPECT_EQ(panel->m_received, c.wantMessages);
    // The panel was declared after the engine and is destroyed first, so the engine has to let go
    // of it before the scope ends.
    e->setSynWin(nullptr);
  }
}

TEST(ParamApply_CommonParams, VolumeGainAndWhichIdsNotify) {
  struct {
    int id, v, notify;
    bool wantMessage;
    // Only id 254 moves the gain, and it does so with or without notification. Ids 251 and 252
    // send nothing even when notify is 1.
    float wantGain;  // negative: the gain stays
  } const cases[] = {
      {254, 0, 1, true, 0.0f},   {254, 64, 0, false, CVexanotron::masterGainFor(64)},
      {253, 7, 1, true, -1.0f},  {251, 3, 1, false, -1.0f},
      {252, 5, 1, false, -1.0f}, {254, 127, 1, true, CVexanotron::masterGainFor(127)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " " + std::to_string(c.v));
    auto e = freshEngine();
    vx::Ref<vxtest::CTestPanel> panel = vx::adopt(new vxtest::CTestPanel);
    e->setSynWin(panel.get());
    const float before = e->masterGain;
    e->setCommonParam(c.id, c.v, c.notify);
    EXPECT_EQ(e->masterGain, c.wantGain < 0.0f ? before : c.wantGain);
    if (c.wantMessage) {
      ASSERT_TRUE(vxtest::pumpUntil([&] { return !panel->m_received.empty(); }));
    }
    vxtest::pumpPending();
    std::vector<std::vector<uint64_t>> want;
    if (c.wantMessage) want.push_back({WM_USER_SOUNDPARAM_CHANGED, uint64_t(c.id), uint64_t(c.v)});
    EXPECT_EQ(panel->m_received, want);
    e->setSynWin(nullptr);
  }
}

// LFO 1's depth dial takes the applied value as it is, so it shows the prologue's result.
TEST(ParamApply_Prologue, ClampsToTheRangeAfterTheSlotOffsets) {
  // A slot adds 128 * sens * value to the parameter it targets, and -1 targets none. With both
  // slots on id 44 the sum is 10 + 64 - 32 = 42. Clamping comes after the sum, so 100 + 64 ends at
  // 127.
  struct Slot {
    int target;
    float sens, value;
  };
  struct {
    const char* name;
    Slot slot0, slot1;
    int v, want;
  } const cases[] = {
      {"in range", {-1, 0, 0}, {-1, 0, 0}, 64, 64},
      {"above the range", {-1, 0, 0}, {-1, 0, 0}, 128, 127},
      {"below the range", {-1, 0, 0}, {-1, 0, 0}, -5, 0},
      {"half sensitivity, full value: 128 steps x 0.5", {44, 0.5f, 1.0f}, {-1, 0, 0}, 10, 74},
      {"negative sensitivity, clamped", {44, -1.0f, 1.0f}, {-1, 0, 0}, 10, 0},
      {"offset past the top", {44, 0.5f, 1.0f}, {-1, 0, 0}, 100, 127},
      {"both slots add", {44, 0.5f, 1.0f}, {44, 0.25f, -1.0f}, 10, 42},
      {"half a step rounds to even, down", {44, 1.0f / 256, 1.0f}, {-1, 0, 0}, 10, 10},
      {"half a step rounds to even, up", {44, 1.0f / 256, 1.0f}, {-1, 0, 0}, 11, 12},
      {"a slot aimed elsewhere", {45, 1.0f, 1.0f}, {43, 1.0f, 1.0f}, 10, 10},
  };
  // One engine can serve all cases because applying directly bypasses the repeat test and both
  // slots are rewritten each time.
  auto e = freshEngine();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The engine's slot takes the sensitivity before the target id, the reverse of the order in
    // Slot.
    e->m_midiCtrlSlot[0] = {0xB001, c.slot0.sens, c.slot0.target, c.slot0.value};
    e->m_midiCtrlSlot[1] = {0xB002, c.slot1.sens, c.slot1.target, c.slot1.value};
    e->setSoundParam2Engine(kParamLfo1Depth, c.v);
    EXPECT_EQ(e->m_lfo[0].m_nAmountDial, c.want);
  }
  // The sound keeps the value as set; only the device sees it clamped.
  e->m_midiCtrlSlot[0].paramId = e->m_midiCtrlSlot[1].paramId = -1;
  e->setSoundParam(kParamFilterAmount, 128, 0);
  EXPECT_EQ(e->getCurrentSound()->getParamVal(kParamFilterAmount), 128);
  EXPECT_EQ(e->m_voices[7].m_vcf.m_fAmount, 1.0f);
}

TEST(ParamApply_Curves, EndPointsReachTheDevices) {
  using Probe = std::function<double(CVexanotron&)>;
  // The dial maps to trunc(v * 120 / 127) - 60 semitones and is held in octaves. For 65 that is
  // trunc(61.4) - 60 = 1, or 1/12 of an octave.
  const Probe osc2Pitch = [](CVexanotron& e) { return e.m_voices[5].m_vco.m_fOsc2PitchTarget; };
  // Values 62 to 66 all give 0. Below them the tune is v - 62 and above them v - 66, so the ends
  // are -62 and +61.
  const Probe osc2Tune = [](CVexanotron& e) { return e.m_voices[5].m_vco.m_fOsc2Tune; };
  const Probe commonTune = [](CVexanotron& e) { return e.m_voices[5].m_vco.m_fCommonTune; };
  const Probe delayTime = [](CVexanotron& e) { return e.m_delay.m_fDelayTime; };
  // There are 64 steps to the left of the centre and 63 to the right, yet both ends must reach
  // exactly 1 in size so that a channel can be silenced completely. On the left, 48 gives -16 / 64
  // = -0.25.
  const Probe balance = [](CVexanotron& e) { return e.m_pan.m_fBalance; };
  const Probe spread = [](CVexanotron& e) { return e.m_delay.m_fTimeBalance; };
  const Probe toneMode = [](CVexanotron& e) { return e.m_tone.m_nMode; };
  // Up to 64 the dial sweeps a low-pass from 200 Hz to 22 kHz. Above it, a high-pass follows 10 *
  // 800^((v - 64) / 64), so 127 stops at about 7.2 kHz, short of 8 kHz.
  const Probe toneFreq = [](CVexanotron& e) { return e.m_tone.m_fFreq; };
  // Unlike the tone filter, this one has an off position at 64. Its upper half starts at exactly
  // 10 Hz on 65 and reaches the full 8 kHz on 127.
  const Probe delayToneOn = [](CVexanotron& e) { return e.m_delayTone.m_bEnable; };
  const Probe delayToneFreq = [](CVexanotron& e) { return e.m_delayTone.m_fFreq; };
  const Probe chorusTime = [](CVexanotron& e) { return e.m_chorus.m_fDelayTime; };
  const Probe eqFreq = [](CVexanotron& e) { return e.m_eq.m_fFreq; };
  const Probe masterDb = [](CVexanotron& e) { return 20.0 * std::log10(e.masterGain); };
  struct {
    const char* name;
    int id, v;
    Probe probe;
    // A tolerance of 0 demands the exact value, used where the expected result has no rounding
    // error.
    double want, tolerance;
  } const cases[] = {
      {"osc2 pitch bottom", 2, 0, osc2Pitch, -5.0, 0.0},
      {"osc2 pitch centre: trunc(7680 / 127) = 60", 2, 64, osc2Pitch, 0.0, 0.0},
      {"osc2 pitch top", 2, 127, osc2Pitch, 5.0, 0.0},
      {"osc2 pitch one semitone up", 2, 65, osc2Pitch, 1.0 / 12, 1e-6},
      {"fine tune bottom", 3, 0, osc2Tune, -62.0, 0.0},
      {"fine tune below the dead band", 3, 61, osc2Tune, -1.0, 0.0},
      {"dead band start", 3, 62, osc2Tune, 0.0, 0.0},
      {"dead band end", 3, 66, osc2Tune, 0.0, 0.0},
      {"above the dead band", 3, 67, osc2Tune, 1.0, 0.0},
      {"fine tune top", 3, 127, osc2Tune, 61.0, 0.0},
      {"common tune above the dead band", 72, 67, commonTune, 1.0, 0.0},
      {"delay time 0", 35, 0, delayTime, 0.0, 0.0},
      {"delay time 12 at 120 bpm: 24 x 60 / 2880", 35, 12, delayTime, 0.5, 0.0},
      {"delay time 25 clamped to 19 before indexing", 35, 25, delayTime, 96.0 * 60 / 2880, 1e-6},
      {"pan left", 90, 0, balance, -1.0, 0.0},
      {"pan centre", 90, 64, balance, 0.0, 0.0},
      {"pan right", 90, 127, balance, 1.0, 0.0},
      {"pan a quarter left", 90, 48, balance, -0.25, 0.0},
      {"spread centre", 83, 64, spread, 0.0, 0.0},
      {"spread one step left", 83, 63, spread, -0.0001116, 1e-6},
      {"spread one step right", 83, 65, spread, 0.0001116, 1e-6},
      {"spread left end", 83, 0, spread, -0.1, 1e-6},
      {"spread right end", 83, 127, spread, 0.1, 1e-6},
      {"tone 64 is a low-pass", 60, 64, toneMode, CEq::kModeLowPass, 0.0},
      {"tone 64 at 22 kHz", 60, 64, toneFreq, 22000.0, 0.01},
      {"tone 0 at 200 Hz", 60, 0, toneFreq, 200.0, 1e-3},
      {"tone 65 is a high-pass", 60, 65, toneMode, CEq::kModeHighPass, 0.0},
      {"tone 65 at 11.1 Hz", 60, 65, toneFreq, 10.0 * std::pow(800.0, 1.0 / 64), 1e-3},
      {"tone 127 at 7.2 kHz", 60, 127, toneFreq, 10.0 * std::pow(800.0, 63.0 / 64), 0.01},
      {"delay tone 64 off", 98, 64, delayToneOn, 0.0, 0.0},
      {"delay tone 63 on", 98, 63, delayToneOn, 1.0, 0.0},
      {"delay tone 63 at 22 kHz", 98, 63, delayToneFreq, 22000.0, 0.01},
      {"delay tone 65 at 10 Hz", 98, 65, delayToneFreq, 10.0, 1e-4},
      {"delay tone 127 at 8 kHz", 98, 127, delayToneFreq, 8000.0, 0.01},
      {"chorus time 0: 0.05 ms", 52, 0, chorusTime, 0.00005, 1e-9},
      {"chorus time 127: 30 ms", 52, 127, chorusTime, 0.030, 1e-7},
      {"equalizer 127 at 16 kHz", 61, 127, eqFreq, 16000.0, 0.01},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = freshEngine();
    e->setSoundParam(c.id, c.v, 0);
    EXPECT_NEAR(c.probe(*e), c.want, c.tolerance);
  }
  // Master gain follows 20p - 1/p - 10 dB.
  struct {
    // The expected levels correspond to p = v / 127 + 0.01: for 127 that is 20.2 - 0.990 - 10 =
    // 9.210 dB. Volume 0 is left out because its gain is exactly 0, which has no finite level.
    int v;
    double wantDb;
  } const volumes[] = {{1, -65.59}, {64, -1.667}, {127, 9.210}};
  for (const auto& c : volumes) {
    auto e = freshEngine();
    e->setCommonParam(kParamMasterVolume, c.v, 0);
    EXPECT_NEAR(masterDb(*e), c.wantDb, 0.01) << c.v;
  }
}

// The engine's last applied pair serves as the trace. An id from 99 to 250 must leave it on the
// pair before, while 251 has to show up in it.
TEST(ParamApply_Program, AppliesEveryPairButIds99To250) {
  struct {
    const char* name;
    std::vector<std::pair<int, int>> pairs;
    int wantLastId, wantLastVal;
  } const cases[] = {
      {"a skipped id after a sound parameter", {{44, 30}, {150, 9}}, 44, 30},
      {"both ends of the skipped range", {{44, 31}, {99, 1}, {250, 113}}, 44, 31},
      {"a common id goes through and changes nothing", {{44, 32}, {251, 3}}, 251, 3},
      {"sound parameters in stored order", {{44, 33}, {44, 34}}, 44, 34},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = freshEngine();
    CSoundData& sound = *e->getCurrentSound();
    sound.init();
    for (auto [id, v] : c.pairs) sound.setParamVal(id, v);
    e->applyCurrentSound();
    EXPECT_EQ(e->lastParamId, c.wantLastId);
    EXPECT_EQ(e->lastParamVal, c.wantLastVal);
    EXPECT_EQ(e->m_lfo[0].m_nAmountDial, sound.getParamVal(44));
  }
}

TEST(ParamApply_Switches, ArpeggiatorKeyboardAndLfoSwitches) {
  auto e = freshEngine();
  // The voice control reads its keys through this pointer, so switching the arpeggiator amounts to
  // pointing it at the other key table.
  EXPECT_EQ(e->m_voiceCtl.m_pKbdInfo, &e->m_kbdInfo);
  e->setSoundParam(kParamArpOn, 1, 0);
  EXPECT_EQ(e->m_voiceCtl.m_pKbdInfo, &e->m_kbdInfoArp);
  EXPECT_EQ(e->m_arp.isPlaying(), 1);
  e->setSoundParam(kParamArpOn, 0, 0);
  EXPECT_EQ(e->m_voiceCtl.m_pKbdInfo, &e->m_kbdInfo);
  EXPECT_EQ(e->m_arp.isPlaying(), 0);

  // Only 1 switches an LFO on; the stages and the balance re-read their LFO.
  e->setLFODest(0, CLFO::kDestPan);
  // The balance stage keeps its own flag for each LFO, which is why the destination is set first
  // and both flags are checked after each switch.
  e->setLFOEnable(0, 1);
  EXPECT_EQ(e->m_lfo[0].m_bEnable, 1);
  EXPECT_EQ(e->m_pan.m_bLfoEnable[0], 1);
  e->setLFOEnable(0, 2);
  EXPECT_EQ(e->m_lfo[0].m_bEnable, 0);
  EXPECT_EQ(e->m_pan.m_bLfoEnable[0], 0);
}

// A sample of parameters per device: a steady note rendered in two fresh engines, one with the
// parameter changed, and the change measured in the audio.
TEST(ParamApply_Render, ParametersChangeTheSoundAsTheirCurvesSay) {
  using Check = std::function<void(const tagMeasure& before, const tagMeasure& after)>;
  struct {
    const char* name;
    std::vector<std::pair<int, int>> setup;  // on both engines
    // The dial value, not the musical amount. For the second oscillator's pitch, 77 gives
    // trunc(9240 / 127) - 60 = 12 semitones.
    int id, to;
    Via via;
    std::vector<int> keys;
    Check check;
  } const cases[] = {
      {"oscillator: key shift +12 doubles the pitch",
       {},
       kParamOscKeyShift,
       12,
       Via::Id,
       {69},
       [](auto& b, auto& a) { EXPECT_NEAR(a.pitch / b.pitch, 2.0, 0.01); }},
      {"oscillator: osc2 pitch +12 semitones alone",
       {{kParamOscMix, 127}},
       kParamOsc2Pitch,
       77,
       Via::Host,
       {69},
       [](auto& b, auto& a) { EXPECT_NEAR(a.pitch / b.pitch, 2.0, 0.02); }},
      {"filter: cutoff 81 to 20",
       {},
       kParamFilterFreq,
       20,
       Via::Host,
       {69},
       [](auto& b, auto& a) { EXPECT_LT(a.level, b.level - 8.0); }},
      {"amplifier: gain 107 to 64 on its curve",
       {},
       kParamAmpGain,
       64,
       Via::Controller,
       {69},
       [](auto& b, auto& a) { EXPECT_NEAR(a.level - b.level, ampGainDb(64) - ampGainDb(107), 0.2); }},
      {"voice allocation: polyphony 1 keeps the newest key",
       {},
       kParamPolyphony,
       1,
       Via::Id,
       {60, 64, 67, 72},
       [](auto& b, auto& a) {
         // The keys 60, 64, 67 and 72 stand close to 4:5:6:8, so together they repeat at about 65
         // Hz, a quarter of middle C. With one voice, only the key pressed last remains, at 523.25
         // Hz.
         EXPECT_LT(b.pitch, 200.0);  // the chord's common period
         EXPECT_NEAR(a.pitch, 523.25, 5.0);
       }},
      {"voice allocation: unison pitch on the odd voice, panned right",
       {{kParamUnisonMode, 1}, {kParamUnisonPanSpread, 127}},
       kParamUnisonPitch,
       36,
       Via::Host,
       {69},
       [](auto& b, auto& a) {
         // The right channel carries the odd voice, so its pitch alone should double. The
         // unchanged left channel shows that the other voice was not moved along.
         EXPECT_NEAR(b.pitchR, 442.0, 6.0);
         EXPECT_NEAR(a.pitchR, 884.0, 12.0);
         EXPECT_NEAR(a.pitch, 442.0, 6.0);
       }},
      {"LFO: depth on the pitch makes vibrato",
       {},
       kParamLfo1Depth,
       40,
       Via::Controller,
       {69},
       [](auto& b, auto& a) {
         EXPECT_LT(b.pitchHigh / b.pitchLow, 1.01);
         EXPECT_GT(a.pitchHigh / a.pitchLow, 1.05);
       }},
      {"arpeggiator: on, its gate cuts the held note",
       {},
       kParamArpOn,
       1,
       Via::Controller,
       {69},
       [](auto& b, auto& a) {
         // Exactly 0 means that none of the 25 windows dips on the plain held note. More than 0.3
         // needs at least eight quiet ones.
         EXPECT_EQ(b.quietShare, 0.0);
         EXPECT_GT(a.quietShare, 0.3);
       }},
      {"arpeggiator: an octave of range adds the octave",
       {{kParamArpOn, 1}},
       kParamArpOctRange,
       1,
       Via::Id,
       {69},
       [](auto& b, auto& a) {
         // The arpeggio moves between 440 and 880 Hz, so the highest of the eight windows is
         // compared, as any single window might catch the lower note.
         EXPECT_LT(b.pitchHigh, 600.0);
         EXPECT_NEAR(a.pitchHigh, 880.0, 10.0);
       }},
      {"effect slot: distortion on",
       {},
       kParamEffectOn,
       1,
       Via::Host,
       {69},
       [](auto& b, auto& a) { EXPECT_GT(a.level, b.level + 5.0); }},
      {"equalizer: level down",
       {},
       kParamEqLevel,
       0,
       Via::Id,
       {69},
       [](auto& b, auto& a) { EXPECT_LT(a.level, b.level + -8.0); }},
      {"tone filter: low-pass at 200 Hz",
       {},
       kParamEqTone,
       0,
       Via::Host,
       {69},
       [](auto& b, auto& a) { EXPECT_LT(a.level, b.level - 6.0); }},
      {"balance: full left silences the right",
       {},
       kParamPan,
       0,
       Via::Id,
       {69},
       [](auto& b, auto& a) {
         // The first check makes sure there was sound on the right to begin with, otherwise its
         // silence afterwards would prove nothing.
         EXPECT_GT(b.levelR, -30.0);
         EXPECT_LT(a.levelR, -100.0);
         EXPECT_NEAR(a.level, b.level, 0.1);
       }},
      {"delay: fully wet, the first echo is the first sound",
       {},
       kParamDelayDryWet,
       127,
       Via::Id,
       {69},
       [](auto& b, auto& a) {
         // The early window covers the first 0.1 s, before the first echo arrives. With the dry
         // signal gone, nothing should be heard there.
         EXPECT_GT(b.early, -30.0);
         EXPECT_LT(a.early, -100.0);
       }},
      {"chorus: off, the channels come together",
       {},
       kParamChorusOn,
       0,
       Via::Host,
       {69},
       [](auto& b, auto& a) { EXPECT_LT(a.side, b.side - 8.0); }},
      {"chorus: one tap",
       {},
       kParamChorusType,
       1,
       Via::Controller,
       {69},
       [](auto& b, auto& a) { EXPECT_LT(a.side, b.side - 8.0); }},
      {"chorus: level up widens",
       {},
       kParamChorusLevel,
       127,
       Via::Controller,
       {69},
       [](auto& b, auto& a) { EXPECT_GT(a.side, b.side + 3.0); }},
  };
  // Both engines get the same steady sound and setup, and the tested parameter is the single
  // difference between them. Setup comes after steadySound so that it can override it, and the
  // change comes last so that nothing overwrites it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto before = freshEngine();
    steadySound(*before);
    setParams(*before, c.setup);
    const tagMeasure b = measure(play(*before, c.keys, kFs / 2));
    auto after = freshEngine();
    steadySound(*after);
    setParams(*after, c.setup);
    setBy(*after, c.via, c.id, c.to);
    EXPECT_EQ(after->getCurrentSound()->getParamVal(c.id), c.to);
    c.check(b, measure(play(*after, c.keys, kFs / 2)));
  }
  // The controller map is shared by all engines, so the mapping of controller 20 is cleared here
  // to keep it from reaching tests that run later in the same process.
  int empty[VXG::kCCNum];
  for (int& m : empty) m = -1;
  CVexanotron::setCCMap(empty);
}
