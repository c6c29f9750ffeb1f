// The CC map, MIDI learn and the controller slots on real engines: the map's text form and its parser,
// the once-per-record set-up from the setting "CCMap", learning with its takeover, and the two slots'
// offsets from controllers, channel pressure and pitch bend.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/windowsystem.h"
#include "tests/platform/support/pump.h"
#include "tests/tonekit/support/test_panel.h"
#include "tonekit/params/paramids.h"
#include "tonekit/util/vxutil.h"
#include "tonekit/vexano.h"
#include "tonekit/vxg.h"

namespace {

// One map entry per controller number. The tests count on 128 entries, with 127 as the last index.
constexpr int kCC = VXG::kCCNum;

// Alerts the engine shows, as {caption, text}.
std::vector<std::pair<std::string, std::string>> g_alerts;

int recordAlert(const char* caption, const char* text) {
  g_alerts.emplace_back(caption, text);
  return 0;
}

// Each test starts with an empty alert list and a handler that records alerts instead of showing
// them. The static helpers move a map between its three forms: a plain vector, the shared atomic
// entries behind vxg, and the text kept in the setting.
class CCMap : public testing::Test {
 protected:
  CCMap() {
    g_alerts.clear();
    vx::setAlertHandler(recordAlert);
  }
  ~CCMap() override {
    vx::setAlertHandler(nullptr);
    // The map lives in the shared record and outlasts the test's engine, so a mapping left behind
    // would steer controllers in a later test. Without a record there is nothing to clear.
    if (vxg) {
      int empty[kCC];
      for (int& e : empty) e = -1;
      CVexanotron::setCCMap(empty);
    }
  }

  static std::vector<int> emptyMap() { return std::vector<int>(kCC, -1); }
  // Reads the entries one by one through their atomics, so it needs a non-null vxg and is no
  // snapshot if another thread writes the map meanwhile.
  static std::vector<int> sharedMap() {
    std::vector<int> m(kCC);
    for (int i = 0; i < kCC; ++i) m[i] = vxg->ccMap[i].load();
    return m;
  }
  static std::string textOf(std::vector<int> map) {
    char out[CVexanotron::kCCMapTextSize];
    // The filler makes a missing terminator or a gap show up as stray x characters, which zeroed
    // memory would hide.
    std::memset(out, 'x', sizeof out);
    CVexanotron::createCSVStringFromCCMap(map.data(), out);
    return out;
  }
  // Parses a copy of text (the parser cuts it up).
  static int parse(const std::string& text, std::vector<int>& map) {
    std::vector<char> buf(text.begin(), text.end());
    // Copying the string's range leaves its terminator behind, and the parser takes a plain C
    // string.
    buf.push_back('\0');
    // No expected map holds 12345, so an entry the parser fails to write shows up instead of
    // passing for -1.
    map.assign(kCC, 12345);
    return CVexanotron::getCCMapFromCSV(map.data(), buf.data());
  }
  // Builds the tokens 0, 1, 2 and so on, starting again at 0 after 99, so token 127 is 27. The
  // separator goes before every token but the first: a count of 3 gives "0,1,2".
  static std::string numbers(int count, const char* separator = ",") {
    std::string s;
    for (int i = 0; i < count; ++i) s += (i ? separator : "") + std::to_string(i % 100);
    return s;
  }
};

std::unique_ptr<CVexanotron> freshEngine() {
  auto e = std::make_unique<CVexanotron>();
  e->setSamplingFreq(44100);
  return e;
}

}  // namespace

TEST_F(CCMap, TextRoundTrip) {
  std::string emptyText = "-1";
  for (int i = 1; i < kCC; ++i) emptyText += ",-1";
  EXPECT_EQ(textOf(emptyMap()), emptyText);

  // Covers both ends of the controller range and of the ids: index 0 holds 0, which must not be
  // taken for unassigned, and index 127 holds 255.
  std::vector<int> some = emptyMap();
  some[0] = 0;
  some[1] = 19;
  some[74] = 98;
  some[127] = 255;
  std::vector<int> outOfRange = some;
  outOfRange[2] = 300;
  outOfRange[3] = -7;
  outOfRange[4] = INT_MIN;
  struct {
    const char* name;
    std::vector<int> map, want;
  } const cases[] = {
      {"empty", emptyMap(), emptyMap()},
      {"ids at both ends", some, some},
      // Entries the text cannot carry are written as unassigned, so every text fits its buffer.
      {"out of range", outOfRange, some},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = textOf(c.map);
    // 128 entries of at most three characters and 127 commas make 384 + 127 = 511 characters,
    // before the terminator.
    EXPECT_LE(text.size(), 511u);
    EXPECT_EQ(text.find(' '), std::string::npos);
    EXPECT_NE(text.back(), ',');
    std::vector<int> back;
    EXPECT_EQ(parse(text, back), 1);
    EXPECT_EQ(back, c.want);
  }
  EXPECT_TRUE(g_alerts.empty());
}

TEST_F(CCMap, TokensParseAsTheirLeadingIntegers) {
  std::vector<int> counting(kCC);
  for (int i = 0; i < kCC; ++i) counting[i] = i % 100;
  // Expected when the first five tokens of the counting text are replaced. numbers(5) is
  // "0,1,2,3,4", 9 characters, so cutting 10 also drops the comma and the text goes on at 5, in
  // step with index 5.
  std::vector<int> rejected = counting;
  rejected[0] = -1;  // 300
  rejected[1] = -1;  // -7
  rejected[2] = 0;   // letters read as 0
  rejected[3] = 17;  // "17abc"
  rejected[4] = -1;  // beyond any integer
  std::vector<int> short127 = counting;
  // A text that is too short still fills the whole map: the tokens read are kept and the rest
  // becomes -1. Only the result 0 and the alert tell the caller that it failed.
  short127[127] = -1;
  struct {
    const char* name;
    std::string text;
    int wantResult;
    std::vector<int> want;
  } const cases[] = {
      {"commas", numbers(128), 1, counting},
      {"mixed separators in runs", numbers(128, " ,\t\n"), 1, counting},
      {"leading and trailing separators", "\n, " + numbers(128, ",\t") + ",\n", 1, counting},
      {"rejected and odd tokens",
       "300,-7,abc,17abc,99999999999999999999999," + numbers(128).substr(numbers(5).size() + 1), 1, rejected},
      {"tokens after the 128th ignored", numbers(128) + ",5,6,7", 1, counting},
      {"127 tokens", numbers(127), 0, short127},
      {"empty", "", 0, emptyMap()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_alerts.clear();
    std::vector<int> map;
    EXPECT_EQ(parse(c.text, map), c.wantResult);
    EXPECT_EQ(map, c.want);
    if (c.wantResult) {
      EXPECT_TRUE(g_alerts.empty());
    } else {
      EXPECT_EQ(g_alerts,
                (std::vector<std::pair<std::string, std::string>>{{"format Error", "getCCMapFromCSV()"}}));
    }
  }
}

TEST_F(CCMap, SetCCMapReplacesTheSharedMapAndSavesIt) {
  auto e = freshEngine();
  std::vector<int> map = emptyMap();
  map[7] = 29;
  map[74] = 19;
  map[5] = 1000;  // no parameter: stored as unassigned
  Vexanotron_setCCMap(e.get(), map.data());
  map[5] = -1;
  EXPECT_EQ(sharedMap(), map);
  // Compares addresses: the caller gets the shared table itself.
  EXPECT_EQ(Vexanotron_getCCMapTable(e.get()), vxg->ccMap);
  char saved[CVexanotron::kCCMapTextSize];
  getIniString("CCMap", saved, sizeof saved, "");
  EXPECT_EQ(std::string(saved), textOf(map));
}

// A record of its own (a second image's) gets its own set-up, once, from the setting.
TEST_F(CCMap, SetUpOncePerRecordFromTheSetting) {
  VXG* const saved = vxg;
  struct {
    const char* name;
    std::string setting;
    int want74;
    size_t wantAlerts;
  } const cases[] = {
      {"stored map",
       [] {
         std::vector<int> m = emptyMap();
         m[74] = 19;
         return textOf(m);
       }(),
       19, 0},
      {"no setting", "", -1, 0},
      {"malformed setting: one box, the empty map", "1,2,3", -1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_alerts.clear();
    setIniString("CCMap", c.setting.c_str());
    std::unique_ptr<VXG> record(new VXG);
    // Engines made from here on use this record. They live in the inner block so that they are
    // destroyed before vxg is put back and the record is freed.
    vxg = record.get();
    {
      auto first = freshEngine();
      EXPECT_EQ(record->ccMapNeedsInit, 0);
      EXPECT_EQ(record->ccMap[74].load(), c.want74);
      // For the malformed "1,2,3" this shows that the partly parsed map is dropped, as the parser
      // alone would leave 1 here.
      EXPECT_EQ(record->ccMap[0].load(), -1);
      EXPECT_EQ(record->paramRange[9].min, -24);
      EXPECT_EQ(record->paramRange[94].max, -1);
      EXPECT_EQ(record->midiCtrlSrcList.count, 13);
      EXPECT_EQ(record->midiCtrlSrcList.values[12], 0xE000);
      EXPECT_STREQ(record->midiCtrlSrcList.texts[9], "#10;pan");
      EXPECT_EQ(record->midiCtrlAssignList.count, 53);
      EXPECT_STREQ(record->midiCtrlAssignList.texts[0], "---");
      // A later engine finds the map built and leaves it, whatever the setting says now.
      setIniString("CCMap", textOf(emptyMap()).c_str());
      // A mark found neither in the old setting nor in the new one: a second set-up would wipe it.
      record->ccMap[3].store(44);
      auto second = freshEngine();
      EXPECT_EQ(record->ccMap[74].load(), c.want74);
      EXPECT_EQ(record->ccMap[3].load(), 44);
    }
    EXPECT_EQ(g_alerts.size(), c.wantAlerts);
    vxg = saved;
  }
}

TEST_F(CCMap, MappedControllersSetTheirParameterAndTellThePanel) {
  auto e = freshEngine();
  vx::Ref<vxtest::CTestPanel> panel = vx::adopt(new vxtest::CTestPanel);
  e->setSynWin(panel.get());
  std::vector<int> map = emptyMap();
  map[20] = kParamOsc1Shape;
  map[21] = kParamFilterFreq;
  map[22] = kParamMidiCtrlSrc1;  // no range: refused
  map[23] = kParamOscKeyShift;
  CVexanotron::setCCMap(map.data());
  // A value wraps over the parameter's range, as min + value mod the number of steps. The key
  // shift has 49 steps from -24 to 24, so 49 lands on -24 again. The cases share one engine and
  // run in order: the last one expects the 99 left by the second.
  struct {
    int cc, value;
    int id, wantStored;
    bool wantMessage;
  } const cases[] = {
      {20, 6, kParamOsc1Shape, 2, true},     // 6 mod 4
      {21, 99, kParamFilterFreq, 99, true},  // a 0..127 parameter takes the value as it is
      {22, 5, kParamMidiCtrlSrc1, 0xB001, false}, {23, 49, kParamOscKeyShift, -24, true},  // -24 + 49 mod 49
      {24, 90, kParamFilterFreq, 99, false},                                               // unmapped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cc);
    panel->m_received.clear();
    e->processMIDIShortData(0xB3, c.cc, c.value);  // any channel
    EXPECT_EQ(e->getCurrentSound()->getParamVal(c.id), c.wantStored);
    if (c.wantMessage) {
      ASSERT_TRUE(vxtest::pumpUntil([&] { return !panel->m_received.empty(); }));
    }
    // Handles whatever is still queued, so that a second or unwanted message is caught by the
    // comparison below.
    vxtest::pumpPending();
    // A negative value is widened with its sign before it becomes unsigned, so -24 must arrive as
    // the 64-bit pattern of -24.
    std::vector<std::vector<uint64_t>> want;
    if (c.wantMessage)
      want.push_back({WM_USER_SOUNDPARAM_CHANGED, uint64_t(c.id), uint64_t(int64_t(c.wantStored))});
    EXPECT_EQ(panel->m_received, want);
  }
  EXPECT_EQ(e->m_voices[3].m_vco.m_nShape1, 2);
  // The panel is declared after the engine and so is released first; the engine must let go of it
  // before that.
  e->setSynWin(nullptr);
}

TEST_F(CCMap, LearningTakesTheTargetOver) {
  auto e = freshEngine();
  vx::Ref<vxtest::CTestPanel> panel = vx::adopt(new vxtest::CTestPanel);
  std::vector<int> map = emptyMap();
  map[10] = kParamLfo1Depth;
  CVexanotron::setCCMap(map.data());

  e->setSynWin(panel.get());
  EXPECT_EQ(e->startMidiLearning(), 1);
  EXPECT_EQ(e->startMidiLearning(), 0);
  EXPECT_EQ(g_alerts,
            (std::vector<std::pair<std::string, std::string>>{{"Vexano", "Midi CC learn mode start."}}));
  EXPECT_EQ(e->m_nMidiLearnParamID.load(), -1);

  // No target: nothing is learned, and the map is not consulted.
  const int depth = e->getCurrentSound()->getParamVal(kParamLfo1Depth);
  e->processMIDIShortData(0xB0, 74, 30);
  e->processMIDIShortData(0xB0, 10, 99);
  EXPECT_EQ(sharedMap(), map);
  EXPECT_EQ(e->getCurrentSound()->getParamVal(kParamLfo1Depth), depth);

  // The panel names the cutoff: controller 74 is learned and moves it.
  e->m_nMidiLearnParamID.store(kParamFilterFreq);
  // The same message as above, now with a target: it is both learned and applied at once.
  e->processMIDIShortData(0xB0, 74, 30);
  EXPECT_EQ(vxg->ccMap[74].load(), kParamFilterFreq);
  EXPECT_EQ(e->getCurrentSound()->getParamVal(kParamFilterFreq), 30);
  // A later controller takes it over; the first one is cleared.
  e->processMIDIShortData(0xB0, 71, 40);
  EXPECT_EQ(vxg->ccMap[74].load(), -1);
  EXPECT_EQ(vxg->ccMap[71].load(), kParamFilterFreq);
  EXPECT_EQ(e->getCurrentSound()->getParamVal(kParamFilterFreq), 40);
  ASSERT_TRUE(vxtest::pumpUntil([&] { return panel->m_received.size() >= 2; }));
  EXPECT_EQ(panel->m_received.back(),
            (std::vector<uint64_t>{WM_USER_SOUNDPARAM_CHANGED, kParamFilterFreq, 40}));

  // Ending with the panel closed saves the map and shows nothing.
  e->setSynWin(nullptr);
  g_alerts.clear();
  EXPECT_EQ(e->endMidiLearning(), 1);
  EXPECT_EQ(e->endMidiLearning(), 0);
  EXPECT_TRUE(g_alerts.empty());
  EXPECT_EQ(e->m_bMidiLearning.load(), 0);
  char saved[CVexanotron::kCCMapTextSize];
  getIniString("CCMap", saved, sizeof saved, "");
  EXPECT_EQ(std::string(saved), textOf(sharedMap()));
  EXPECT_EQ(sharedMap()[71], kParamFilterFreq);

  // Not learning: the learned controller drives its parameter.
  e->processMIDIShortData(0xB0, 71, 50);
  EXPECT_EQ(e->getCurrentSound()->getParamVal(kParamFilterFreq), 50);
  vxtest::pumpPending();
}

// Slot 0 aimed at LFO 1's depth, whose dial shows the value as played.
TEST_F(CCMap, SlotsOffsetTheParameterAsPlayedOnly) {
  struct Msg {
    int status, data1, data2;
  };
  // The dial shows 10 plus sensitivity x 128 x the slot's value, rounded and held within 0 to 127.
  // Controller value 127 counts as 1, so 0.5 gives 10 + 64 = 74, and -0.25 gives 10 - 32, held at
  // 0. Pitch bend joins data2 x 128 + data1 and centres it on 8192: 0x40, 0x40 is 8256, 64 above
  // centre, which gives 0.5 x 128 x 64 / 8192 = 0.5 and rounds to 0.
  struct {
    const char* name;
    int src;
    float sens;
    std::vector<Msg> midi;
    int wantDial;
  } const cases[] = {
      {"mod wheel full", 0xB001, 0.5f, {{0xB0, 1, 127}}, 74},
      {"mod wheel on another channel", 0xB001, 0.5f, {{0xB5, 1, 127}}, 74},
      {"another controller", 0xB001, 0.5f, {{0xB0, 2, 127}}, 10},
      {"breath controller", 0xB002, -0.25f, {{0xB0, 2, 127}}, 0},
      {"channel pressure", 0xD000, 0.5f, {{0xD0, 127, 0}}, 74},
      {"pitch bend full up: 0.5 x 128 x 8191 / 8192", 0xE000, 0.5f, {{0xE0, 0x7F, 0x7F}}, 74},
      {"pitch bend full down", 0xE000, 0.5f, {{0xE0, 0, 0}}, 0},
      {"pitch bend 64 above centre: half a step, to even", 0xE000, 0.5f, {{0xE0, 0x40, 0x40}}, 10},
      {"pitch bend 64 above centre: one step", 0xE000, 1.0f, {{0xE0, 0x40, 0x40}}, 11},
      {"pitch bend centre", 0xE000, 0.5f, {{0xE0, 0x7F, 0x7F}, {0xE0, 0, 0x40}}, 10},
      {"the last value counts", 0xB001, 0.5f, {{0xB0, 1, 127}, {0xB0, 1, 0}}, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = freshEngine();
    vx::Ref<vxtest::CTestPanel> panel = vx::adopt(new vxtest::CTestPanel);
    e->setSynWin(panel.get());
    // Unassigns the other slot, so that only slot 0 can move the dial.
    e->setSoundParam(kParamMidiCtrlAssign2, -1, 0);
    e->setSoundParam(kParamLfo1Depth, 10, 0);
    e->setSoundParam(kParamMidiCtrlSrc1, c.src, 0);
    e->setSoundParam(kParamMidiCtrlAssign1, kParamLfo1Depth, 0);
    e->setMidiCtrlSens(0, c.sens);
    EXPECT_EQ(e->m_lfo[0].m_nAmountDial, 10);
    for (const Msg& m : c.midi) e->processMIDIShortData(m.status, m.data1, m.data2);
    EXPECT_EQ(e->m_lfo[0].m_nAmountDial, c.wantDial);
    // The offset reaches the sound only: the stored value stays at 10 and the panel is not told.
    EXPECT_EQ(e->getCurrentSound()->getParamVal(kParamLfo1Depth), 10);
    vxtest::pumpPending();
    EXPECT_TRUE(panel->m_received.empty());
    e->setSynWin(nullptr);
  }
}

TEST_F(CCMap, SlotChangesReapplyTheTargets) {
  auto e = freshEngine();
  e->setSoundParam(kParamMidiCtrlAssign2, -1, 0);
  e->setSoundParam(kParamLfo1Depth, 10, 0);
  e->setSoundParam(kParamLfo1Speed, 20, 0);
  e->setSoundParam(kParamFilterFreq, 30, 0);
  e->setSoundParam(kParamMidiCtrlSrc1, 0xB001, 0);
  e->setSoundParam(kParamMidiCtrlAssign1, kParamLfo1Depth, 0);
  e->setSoundParam(kParamMidiCtrlSens1, 95, 0);  // (95 - 64) / 63
  e->processMIDIShortData(0xB0, 1, 127);
  // 128 x 31 / 63 is 62.98, which rounds to 63, so the depth dial shows 73.
  const int offset = int(std::nearbyint(128.0f * (31.0f / 63.0f)));
  EXPECT_EQ(e->m_lfo[0].m_nAmountDial, 10 + offset);

  // A new target: the old one returns to its stored value, the new one takes the offset at once.
  e->setSoundParam(kParamMidiCtrlAssign1, kParamLfo1Speed, 0);
  EXPECT_EQ(e->m_lfo[0].m_nAmountDial, 10);
  EXPECT_EQ(e->m_lfo[0].m_nSpeedDial, 20 + offset);
  // The slot keeps the wheel's last value when its target changes, which is why the new target
  // moves without another message.
  EXPECT_EQ(e->m_midiCtrlSlot[0].value, 1.0f);

  // Targets and sources not in their lists leave the slot alone.
  e->setSoundParam(kParamMidiCtrlAssign1, kParamOsc1Shape, 0);
  e->setSoundParam(kParamMidiCtrlSrc1, 0xB00C, 0);
  EXPECT_EQ(e->m_midiCtrlSlot[0].paramId, kParamLfo1Speed);
  EXPECT_EQ(e->m_midiCtrlSlot[0].src, 0xB001);
  EXPECT_EQ(e->m_lfo[0].m_nSpeedDial, 20 + offset);

  // Full sensitivity, then down to 0 at 63 and 64.
  e->setSoundParam(kParamMidiCtrlSens1, 127, 0);
  // Sensitivity (127 - 64) / 63 is 1, so 20 + 128 is held at 127.
  EXPECT_EQ(e->m_lfo[0].m_nSpeedDial, 127);
  e->setSoundParam(kParamMidiCtrlSens1, 63, 0);
  // By the formula above 63 would give -1/63, an offset of -2 and a dial of 18; it counts as zero
  // instead.
  EXPECT_EQ(e->m_lfo[0].m_nSpeedDial, 20);
  // Back to full sensitivity, so that the dial's return to 20 below can only come from the slot's
  // value.
  e->setSoundParam(kParamMidiCtrlSens1, 127, 0);

  // A new source starts from 0.
  e->setSoundParam(kParamMidiCtrlSrc1, 0xE000, 0);
  EXPECT_EQ(e->m_lfo[0].m_nSpeedDial, 20);
  EXPECT_EQ(e->m_midiCtrlSlot[0].value, 0.0f);

  // The slot and the CC map both serve one controller.
  std::vector<int> map = emptyMap();
  map[1] = kParamFilterFreq;
  CVexanotron::setCCMap(map.data());
  // Choosing the wheel again also starts from 0, so the message below has to be sent anew.
  e->setSoundParam(kParamMidiCtrlSrc1, 0xB001, 0);
  e->processMIDIShortData(0xB0, 1, 127);
  EXPECT_EQ(e->getCurrentSound()->getParamVal(kParamFilterFreq), 127);
  EXPECT_EQ(e->m_lfo[0].m_nSpeedDial, 127);
}
