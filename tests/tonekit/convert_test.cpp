/*
 * Builds sounds from parameter values stored under older format versions, converts them, and
 * compares the results with tables of worked values. Whole sounds go through runCases, which calls
 * convertParams and also checks the resulting version and pair count. The curve and formula tests
 * call convertSingleParam directly, so one value can be checked without the others being
 * converted. The initial sound is passed to both functions because some old values are replaced by
 * its values instead of being computed.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "tonekit/patch/CSoundData.h"
#include "tonekit/patch/patchconvert.h"

namespace {

// Marks an id that must be missing after conversion. runCases tests for it with holds and never
// compares it as a value.
constexpr int kAbsent = INT_MIN + 1;  // expected: the id is not stored

struct Pair {
  int id, value;
};

// The expected list may name just the ids of interest, or an id that was not stored at all, since
// the pair count is checked separately.
struct Case {
  const char* what;
  int version;
  std::vector<Pair> stored;
  std::vector<Pair> expected;
};

CSoundData initialSound() {
  CSoundData s;
  fillInitialSound(&s);
  return s;
}

// Searches the stored ids themselves, so a check for absence does not depend on what getParamVal
// returns for a missing id.
bool holds(const CSoundData& s, int id) {
  for (int i = 0; i < s.getParamsNum(); ++i)
    if (s.m_nParamId[i] == id) return true;
  return false;
}

void runCases(const std::vector<Case>& cases) {
  const CSoundData initial = initialSound();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSoundData s;
    // The version selects the conversion steps, so it has to be set before convertParams runs.
    s.m_nVersion = c.version;
    for (const Pair& p : c.stored) s.setParamVal(p.id, p.value);
    vxpatch::convertParams(&s, &initial);
    // This holds for newer input as well: the version 120 row keeps its values but ends up
    // labelled 113.
    EXPECT_EQ(s.m_nVersion, 113);
    EXPECT_EQ(s.getParamsNum(), static_cast<int>(c.stored.size()));  // nothing added, nothing dropped
    for (const Pair& p : c.expected) {
      if (p.value == kAbsent)
        EXPECT_FALSE(holds(s, p.id)) << "id " << p.id;
      else
        EXPECT_EQ(s.getParamVal(p.id), p.value) << "id " << p.id;
    }
  }
}

}  // namespace

// Steps belong to particular versions: 101 and 110 have none although versions on either side do,
// so a plain "older than" test would break those rows. Halving drops the remainder, so 101 becomes
// 50 and 7 becomes 3. In the unison detune row the stored 100 has no influence: the result of 70
// is what a value of 22 gives in mono in the step C test below.
TEST(PatchConvert_Versions, RunTheirStepsAndBecomeCurrent) {
  runCases({
      {"current passes unchanged", 113, {{21, 50}, {37, 101}, {98, 3}}, {{21, 50}, {37, 101}, {98, 3}}},
      {"a newer version passes too", 120, {{37, 101}}, {{37, 101}}},
      {"110 has no step",
       110,
       {{21, 0}, {55, 127}, {98, 3}, {75, 9}},
       {{21, 0}, {55, 127}, {98, 3}, {75, 9}}},
      {"101 has no step", 101, {{37, 101}, {3, 0}}, {{37, 101}, {3, 0}}},
      {"100: dry/wet halved by step B", 100, {{37, 101}}, {{37, 50}}},
      {"105: dry/wet halved", 105, {{37, 7}}, {{37, 3}}},
      {"105: chorus feedback", 105, {{55, 127}}, {{55, 6}}},
      {"105: chorus feedback 0", 105, {{55, 0}}, {{55, 64}}},
      {"105: filter amount", 105, {{21, 64}}, {{21, 95}}},
      {"105: filter amount 0", 105, {{21, 0}}, {{21, 63}}},
      {"105: the search never weighs 127 itself", 105, {{21, 126}}, {{21, 127}}},
      {"107: no step B", 107, {{21, 64}, {37, 101}}, {{21, 64}, {37, 101}}},
      {"108 poly: unison voices", 108, {{38, 0}, {93, 7}}, {{93, 2}}},
      {"108 mono: unison voices", 108, {{38, 1}, {93, 7}}, {{93, 4}}},
      {"108: an absent id stays absent", 108, {{38, 0}}, {{93, kAbsent}}},
      {"108: routing, phase shifts and polyphony from the initial sound",
       108,
       {{86, 1}, {87, 2}, {88, 3}, {89, 4}, {91, 5}, {92, 6}, {94, 7}},
       {{86, 45057}, {87, 44}, {88, 45057}, {89, 43}, {91, 0}, {92, 0}, {94, 16}}},
      {"109: sub oscillator and delay tone from the initial sound",
       109,
       {{95, 100}, {96, 3}, {97, 0}, {98, 1}, {94, 5}},
       {{95, 0}, {96, 1}, {97, 1}, {98, 64}, {94, 5}}},
      {"111: delay tone only", 111, {{95, 100}, {98, 1}}, {{95, 100}, {98, 64}}},
      {"100: step C runs after B2",
       100,
       {{84, 1}, {85, 2}, {86, 3}, {87, 4}, {88, 5}, {89, 6}},
       {{84, 64}, {85, 24}, {86, 45057}, {87, 44}, {88, 45057}, {89, 43}}},
      {"105: unison detune from the initial sound, then the step C formula",
       105,
       {{38, 1}, {75, 100}},
       {{75, 70}}},
      {"100: step A takes 67..72 from the initial sound", 100, {{67, 1}, {72, 0}}, {{67, 0}, {72, 64}}},
      {"105: 76..83 and pan from the initial sound",
       105,
       {{76, 9}, {83, 9}, {90, 9}, {79, 9}},
       {{76, 0}, {83, 66}, {90, 64}, {79, 64}}},
      {"ids 99..250 are not converted; those above are",
       100,
       {{150, 3}, {250, 100}, {252, 4}},
       {{150, 3}, {250, 100}, {252, 4}}},
  });
}

// Each old curve against the current one, a few points along it; step A from 100, step B from 105.
TEST(PatchConvert_Curves, FindTheNearestValueOnTheCurrentCurve) {
  const CSoundData initial = initialSound();
  // Holds no pairs, so these curve results must follow from the value, id and version alone.
  const CSoundData sound;
  // Ids in one row share a curve, and expected[i] belongs to stored[i]. A curve may fall: id 55
  // goes from 64 at 0 down to 6 at 127.
  struct Curve {
    int version;
    std::vector<int> ids;
    int expected[6];  // for the stored values below
  } curves[] = {
      {100, {3}, {0, 0, 12, 66, 123, 127}},  // fine tune: the dead band 62..66 answers with its top
      {100, {12, 15, 25}, {0, 1, 50, 67, 97, 127}},
      {100, {27, 29}, {0, 4, 65, 93, 114, 127}},
      {100, {30}, {0, 0, 9, 22, 45, 85}},
      {100, {43, 48}, {0, 0, 45, 65, 82, 94}},
      {105, {13, 16, 18, 26, 28}, {0, 0, 29, 62, 95, 127}},
      {105, {21}, {63, 64, 79, 95, 113, 127}},
      {105, {52}, {9, 10, 32, 64, 100, 127}},
      {105, {54}, {12, 12, 33, 50, 66, 78}},
      {105, {55}, {64, 64, 49, 35, 18, 6}},
  };
  const int stored[6] = {0, 1, 32, 64, 100, 127};
  for (const Curve& c : curves)
    for (int id : c.ids)
      for (int i = 0; i < 6; ++i)
        EXPECT_EQ(vxpatch::convertSingleParam(id, stored[i], c.version, &sound, &initial), c.expected[i])
            << "version " << c.version << " id " << id << " value " << stored[i];
}

// The formulas of step C read the sound's other values as stored, and saturate where a stored value
// far outside its range would drive them beyond int or into a logarithm of a negative number.
TEST(PatchConvert_StepC, ReadsUnconvertedValuesAndSaturates) {
  const CSoundData initial = initialSound();
  struct Case {
    const char* what;
    // The sensitivity rows fit 64 + (1 - lfo/127) x 63 x value/127, rounded down: value 64 at
    // depth 64 gives 64 + 15.75, so 79. The id 51 row sets the depth to 127, which would give 64
    // if it were read in place of the speed. In the last row the product stops at INT_MIN before
    // 64 is added.
    int id, value, playMode, lfoDepth, lfoSpeed, expected;
  } cases[] = {
      {"detune poly", 75, 22, 0, 0, 0, 48},
      {"detune poly 64", 75, 64, 0, 0, 0, 91},
      {"detune mono", 75, 22, 1, 0, 0, 70},
      {"detune mono 64", 75, 64, 2, 0, 0, 121},
      {"detune 0", 75, 0, 0, 0, 0, 1},
      {"detune capped at 127", 75, 127, 0, 0, 0, 127},
      {"detune of int max", 75, INT_MAX, 1, 0, 0, 127},
      {"detune of a negative: the logarithm is NaN", 75, -200, 0, 0, 0, 0},
      {"detune of int min", 75, INT_MIN, 1, 0, 0, 0},
      {"sens 1, no depth", 50, 64, 0, 0, 0, 95},
      {"sens 1, half depth", 50, 64, 0, 64, 0, 79},
      {"sens 1, full depth", 50, 127, 0, 127, 0, 64},
      {"sens 2 reads the LFO 1 speed", 51, 127, 0, 127, 64, 95},
      {"sens beyond int", 50, INT_MAX, 0, INT_MIN, 0, INT_MAX},
      {"sens below int", 50, INT_MIN, 0, INT_MIN, 0, INT_MIN + 64},
  };
  for (const Case& c : cases) {
    CSoundData s;
    s.setParamVal(38, c.playMode);
    s.setParamVal(44, c.lfoDepth);
    s.setParamVal(43, c.lfoSpeed);
    // Version 108 takes the value straight into the step C formula. From version 105 a stored
    // detune would first be replaced by the initial sound's.
    EXPECT_EQ(vxpatch::convertSingleParam(c.id, c.value, 108, &s, &initial), c.expected) << c.what;
  }

  // A version 100 sound converts its LFO 1 speed in step A; the sensitivity still reads the old one.
  CSoundData s;
  s.m_nVersion = 100;
  s.setParamVal(43, 64);
  s.setParamVal(51, 127);
  vxpatch::convertParams(&s, &initial);
  // The same result as 64 in the version 100 curve row for ids 43 and 48, which proves the speed
  // was converted in this very call.
  EXPECT_EQ(s.getParamVal(43), 65);
  EXPECT_EQ(s.getParamVal(51), 95);  // (1 - 64/127) x 63 = 31.2; the converted 65 would give 94
}
