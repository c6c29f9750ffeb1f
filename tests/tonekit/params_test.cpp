#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "tonekit/params/paramtable.h"
#include "tonekit/vexano.h"
#include "tonekit/vxg.h"

namespace {

// The parameters a controller modulation slot can aim at, in table order.
const int kAssignableInRowOrder[] = {76, 45, 95, 2,  12, 13, 11, 5,  8,  91, 15, 16, 17, 18, 19, 20, 21, 23,
                                     22, 25, 26, 27, 28, 29, 79, 80, 81, 61, 62, 63, 60, 90, 35, 83, 36, 98,
                                     37, 52, 53, 54, 55, 56, 39, 75, 92, 84, 85, 34, 43, 44, 48, 49};

// The range table and the lists are the shared record's, built by the first engine of the process.
void buildSharedTables() {
  static CVexanotron engine;
  ASSERT_NE(vxg, nullptr);
}

}  // namespace

TEST(ParamTable_Rows, HoldEverySoundParameterButPolyphonyOnceWithTheAssignableSet) {
  ASSERT_EQ(g_midiAssignParamsNum, 98);
  std::set<int> ids;
  int assignable = 0;
  for (const MidiAssignParam& row : g_midiAssignParams) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(ids.insert(row.id).second) << "duplicate id " << row.id;
    EXPECT_GE(row.id, 0);
    EXPECT_LT(row.id, kSoundParamCount);
    EXPECT_NE(row.id, kParamPolyphony);
    // The default CC map is empty: no row names a controller.
    EXPECT_TRUE(row.defaultCC == -1 || row.defaultCC == -2);
    const bool routing = row.id >= kParamMidiCtrlSrc1 && row.id <= kParamMidiCtrlAssign2;
    EXPECT_EQ(row.defaultCC == -2, routing);
    EXPECT_EQ(row.min == -1 && row.max == -1, routing);
    if (!routing) {
      EXPECT_LE(row.min, row.max);
    }
    ASSERT_NE(row.name, nullptr);
    if (!row.inAssignList) {
      EXPECT_EQ(row.shortName, nullptr);
    }
    assignable += row.inAssignList != 0;
  }
  EXPECT_EQ(ids.size(), 98u);
  EXPECT_EQ(assignable, 52);

  buildSharedTables();
  tagMidiCtrlList list = vxg->midiCtrlAssignList;
  ASSERT_EQ(list.count, 53);
  EXPECT_EQ(list.values[0], -1);
  EXPECT_STREQ(list.texts[0], "---");
  for (int i = 1; i < list.count; ++i) {
    EXPECT_EQ(list.values[i], kAssignableInRowOrder[i - 1]) << "entry " << i;
    const MidiAssignParam* row = vxparams::findParam(list.values[i]);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(list.texts[i], row->shortName ? row->shortName : row->name);
  }
  EXPECT_STREQ(list.texts[1], "osc1 det");
  EXPECT_STREQ(list.texts[2], "osc1 FM");  // no short name: the long one

  // Hosts name their parameters from the rows; the option dialog lists them in row order.
  EXPECT_STREQ(g_midiAssignParams[0].name, "osc1 shape");
  EXPECT_STREQ(g_midiAssignParams[97].name, "lfo2 key sync");
  EXPECT_STREQ(vxparams::findParam(kParamFilterFreq)->name, "*filter freq");
  EXPECT_STREQ(vxparams::findParam(kParamUnisonVoiceNum)->name, "unison voice num");
  EXPECT_EQ(vxparams::findParam(kParamPolyphony), nullptr);
  EXPECT_EQ(vxparams::findParam(kParamMasterVolume), nullptr);
}

TEST(ParamTable_Ranges, GiveEachRowsRangeAndMinusOneElsewhere) {
  buildSharedTables();
  struct Case {
    int id, min, max;
  } cases[] = {
      {0, 0, 3},     {1, 1, 4},     {9, -24, 24},  {14, 0, 4},   {21, 0, 127},  {31, 1, 4},   {32, 0, 3},
      {33, 0, 18},   {35, 0, 19},   {38, 0, 2},    {41, 1, 7},   {64, 1, 4},    {78, 0, 9},   {85, 0, 48},
      {93, 2, 8},    {98, 0, 127},  {86, -1, -1},  {89, -1, -1}, {94, -1, -1},  {99, -1, -1}, {250, -1, -1},
      {251, -1, -1}, {254, -1, -1}, {255, -1, -1}, {-1, -1, -1}, {256, -1, -1},
  };
  for (const Case& c : cases) {
    int lo = 12345, hi = 12345;
    CVexanotron::getParamValRange(c.id, &lo, &hi);
    EXPECT_EQ(lo, c.min) << "id " << c.id;
    EXPECT_EQ(hi, c.max) << "id " << c.id;
  }

  // The shared record holds exactly what the builder makes, for all 256 ids.
  tagParamRange filled[kParamIdCount];
  std::memset(filled, 0x5a, sizeof filled);
  vxparams::fillParamRanges(filled);
  EXPECT_EQ(std::memcmp(filled, vxg->paramRange, sizeof filled), 0);
}

TEST(ParamTable_CheckSoundParam, WrapsTheControllerValueRoundTheRange) {
  buildSharedTables();
  struct Case {
    int id, cc, ok, out;
  } cases[] = {
      {19, 0, 1, 0},   {19, 127, 1, 127},  // a 0..127 parameter takes the value unchanged
      {0, 6, 1, 2},    {0, 127, 1, 3},     // osc1 shape: cc mod 4
      {9, 24, 1, 0},   {9, 48, 1, 24},    {9, 49, 1, -24}, {9, 0, 1, -24},   // key shift -24 + cc mod 49
      {38, 127, 1, 1},                                                       // play mode: 127 mod 3
      {93, 7, 1, 2},                                                         // unison voices 2 + 7 mod 7
      {86, 5, 0, -7},  {94, 5, 0, -7},    {251, 5, 0, -7}, {300, 5, 0, -7},  // no range: untouched
  };
  for (const Case& c : cases) {
    int out = -7;
    EXPECT_EQ(CVexanotron::checkSoundParam(c.id, c.cc, &out), c.ok) << "id " << c.id << " cc " << c.cc;
    EXPECT_EQ(out, c.out) << "id " << c.id << " cc " << c.cc;
  }
}

TEST(ParamTable_MidiCCAssignable, OnlyRowsThatMayTakeAController) {
  for (int id = -2; id < 300; ++id) {
    bool expected = id >= 0 && id < kSoundParamCount && id != kParamPolyphony &&
                    !(id >= kParamMidiCtrlSrc1 && id <= kParamMidiCtrlAssign2);
    EXPECT_EQ(CVexanotron::isMidiCCAssignable(id), expected ? 1 : 0) << "id " << id;
  }
}
