// Host value mapping: every engine value of every mapped id goes to a host value and comes back, the
// host's default 0.5 lands where the host expects, band edges fall on the documented side, ids without
// a mapping are refused, and values that are not numbers or far outside 0..1 saturate.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "tonekit/params/paramids.h"
#include "tonekit/vexano.h"

namespace {

// Passed as the version argument to each conversion in these tests, so the expected values below
// hold for this version alone.
constexpr int kVersion = 113;

// Both ends are included, so span(-24, 24) gives 49 values; lo above hi gives an empty list.
std::vector<int> span(int lo, int hi) {
  std::vector<int> v;
  for (int i = lo; i <= hi; ++i) v.push_back(i);
  return v;
}

// Engine value to host value; the tests pair it with reverse(), which takes the host value back.
float forward(int id, int v) {
  return CVexanotron::valSyn2Vst(id, v, kVersion);
}

int reverse(int id, float f) {
  return CVexanotron::valVst2Syn(id, f, kVersion);
}

}  // namespace

// Each value goes through forward() and its result straight into reverse(), with no rounding in
// between, so the float itself must carry enough to recover the integer.
TEST(HostMap_RoundTrip, EveryValueOfEveryIdComesBack) {
  const std::vector<int> continuous = span(0, 127);
  const std::vector<int> toggle = {0, 1};
  // Controller sources, parameter ids and -1 for none.
  const std::vector<int> routing = {-1, 0, 19, 98, 0xB001, 0xB00B, 0xD000, 0xE000};
  // Each row pairs a group of ids with the engine values they share; a new mapped id belongs in
  // exactly one row.
  struct {
    std::vector<int> ids;
    std::vector<int> values;
  } const table[] = {
      {{2,  3,  5,  8,  11, 12, 13, 15, 16, 17, 18, 19, 20, 21, 22, 23, 25, 26,  27,
        28, 29, 30, 34, 36, 37, 39, 43, 44, 45, 48, 49, 50, 51, 52, 53, 54, 55,  56,
        60, 61, 62, 63, 72, 75, 76, 79, 80, 81, 83, 84, 90, 91, 92, 95, 98, 252, 254},
       continuous},
      {{4, 6, 7, 10, 24, 57, 58, 59, 65, 66, 67, 68, 69, 70, 73, 74, 77, 97}, toggle},
      {{86, 87, 88, 89}, routing},
      {{9}, span(-24, 24)},
      {{33}, span(0, 18)},
      {{35}, span(0, 19)},
      {{40}, span(0, 24)},
      {{78}, span(0, 9)},
      {{82}, span(0, 2)},
      {{85}, span(0, 48)},
      {{93}, span(2, 8)},
      {{94}, span(1, 32)},
      {{32}, span(0, 3)},
      {{0, 96}, span(0, 3)},
      {{1, 31}, span(1, 4)},
      {{14}, span(0, 4)},
      {{38}, span(0, 2)},
      {{42, 47}, span(0, 5)},
      {{41, 46}, span(1, 7)},
      {{64}, {1, 2, 4}},
      {{71}, span(0, 2)},
      {{251}, span(0, 99)},
      {{250}, span(100, 113)},
  };
  // Catches an id listed in two rows, and afterwards shows whether a sound parameter was left out
  // of the table.
  std::set<int> seen;
  for (const auto& row : table) {
    for (int id : row.ids) {
      EXPECT_TRUE(seen.insert(id).second) << "id " << id << " twice";
      // Lies below the host range, so the first value of an id passes the order check.
      float last = -1.0f;
      for (int v : row.values) {
        const float f = forward(id, v);
        EXPECT_EQ(reverse(id, f), v) << "id " << id << " value " << v << " host " << f;
        if (id != 250) {
          // The smallest positive float as lower bound means strictly above 0; -1, the routing
          // value for none, may sit on 0 itself.
          EXPECT_GE(f, v == -1 ? 0.0f : std::nextafter(0.0f, 1.0f)) << id << " " << v;
          EXPECT_LT(f, 1.0f) << id << " " << v;
        }
        // Evenly spread parameters keep their order on the host's scale.
        if (row.values.size() > 7 && id < kSoundParamCount) {
          // Short lists are exempt because their bands need not follow the numbering: lfo type 5
          // goes to 0.4, between types 1 and 2. The value lists must stay ascending for this check
          // to hold.
          EXPECT_GT(f, last) << id << " " << v;
        }
        last = f;
      }
    }
  }
  // Every sound parameter and the four common ids with a mapping are in the table.
  for (int id = 0; id < kSoundParamCount; ++id) EXPECT_TRUE(seen.count(id)) << "id " << id << " missing";
}

TEST(HostMap_Points, ForwardValuesAndBandEdges) {
  // Many expected values are the middle of a band: continuous 64 gives 64.5 / 128 = 0.50390625,
  // and polyphony 1, the first of 32 steps, gives 0.5 / 32 = 0.015625. Routing is shifted by one
  // to make room for -1, so 0xB001 (45057) gives 45058 / 65536.
  struct {
    const char* name;
    int id;
    int v;
    float want;
  } const forwards[] = {
      {"continuous 0", 5, 0, 0.00390625f},
      {"continuous centre", 5, 64, 0.50390625f},
      {"continuous top", 5, 127, 0.99609375f},
      {"switch off", 57, 0, 0.25f},
      {"switch, any other value", 57, 2, 0.75f},
      {"routing 0xB001", 86, 0xB001, 45058.0f / 65536.0f},
      {"routing none", 86, -1, 0.0f},
      {"lfo type 5 between 1 and 2", 42, 5, 0.4f},
      {"chorus type 3 as 4", 64, 3, 0.875f},
      {"osc1 shape, any other value", 0, 9, 0.875f},
      {"osc mod dest 0", 71, 0, 0.166f},
      {"polyphony 1", 94, 1, 0.015625f},
      {"oct range 3", 32, 3, 0.875f},
      {"bank 0", 251, 0, 0.005f},
      {"version 113", 250, 113, 0.113f},
  };
  // Compared exactly, not within a tolerance, so even a last-bit change in the arithmetic shows
  // up.
  for (const auto& c : forwards) EXPECT_EQ(forward(c.id, c.v), c.want) << c.name;

  // The scaled value is cut toward zero: -0.1 * 128 = -12.8 gives -12, not -13. At the top, 1.0 *
  // 128 = 128 is one past the range and is held at 127. The band edges depend on whether the
  // comparison is done in float or double, so changing a literal's type can move an edge value
  // into the neighbouring band.
  struct {
    const char* name;
    int id;
    float f;
    int want;
  } const reverses[] = {
      {"continuous 1.0", 5, 1.0f, 127},
      {"continuous 0.0", 5, 0.0f, 0},
      {"continuous below 0 has no lower clamp", 5, -0.1f, -12},
      {"switch at exactly 0.5", 57, 0.5f, 1},
      {"switch just below 0.5", 57, std::nextafter(0.5f, 0.0f), 0},
      {"lfo type at 0.4", 42, 0.4f, 5},
      {"lfo type 0.35f is below 0.35 in double", 42, 0.35f, 1},
      {"lfo type 0.25 compared in single", 42, 0.25f, 1},
      {"lfo destination 0.75 compared in single", 41, 0.75f, 7},
      {"filter type 0.2f is above 0.2 in double", 14, 0.2f, 1},
      {"filter type 0.8f is above 0.8 in double", 14, 0.8f, 4},
      {"chorus type middle band", 64, 0.5f, 2},
      {"osc mod dest 0.33f is above 0.33 in double", 71, 0.33f, 1},
      {"bank held at 99", 251, 1.0f, 99},
      {"key shift top", 9, 1.0f, 24},
      {"unison voices bottom", 93, 0.0f, 2},
  };
  for (const auto& c : reverses) EXPECT_EQ(reverse(c.id, c.f), c.want) << c.name;
}

// Where the range has an even number of steps, 0.5 falls on a boundary and takes the upper step:
// polyphony gives 1 + 16 = 17. With an odd number it falls inside the middle one: unison voices
// give 2 + int(3.5) = 5.
TEST(HostMap_Defaults, TheHostsHalfLandsOnTheDocumentedValue) {
  struct {
    int id;
    int want;
  } const cases[] = {
      {19, 64}, {254, 64}, {57, 1}, {0, 2},   {1, 3},   {14, 2}, {38, 1}, {42, 2},     {41, 4},   {64, 2},
      {71, 1},  {9, 0},    {33, 9}, {35, 10}, {94, 17}, {93, 5}, {32, 2}, {86, 32767}, {251, 50}, {250, 500},
  };
  for (const auto& c : cases) EXPECT_EQ(reverse(c.id, 0.5f), c.want) << "id " << c.id;
}

TEST(HostMap_Ids, WithoutAMappingNothingIsWritten) {
  for (int id : {-1, 99, 100, 249, 253, 255, 256, 100000}) {
    // Marker values that differ from each other and from the expected results, so a write in
    // either direction would be noticed.
    int value = 77;
    float host = 0.77f;
    // The fourth argument picks the direction: 1 converts the integer to the host float, 0 the
    // float to the integer. Both must return 0 for an unmapped id.
    EXPECT_EQ(CVexanotron::convValIntFloat(id, &value, &host, 1, kVersion), 0) << id;
    EXPECT_EQ(CVexanotron::convValIntFloat(id, &value, &host, 0, kVersion), 0) << id;
    EXPECT_EQ(value, 77) << id;
    EXPECT_EQ(host, 0.77f) << id;
  }
  // The same calls with a mapped id return 1 and do write, which shows that the refusals above
  // come from the id and not from the way the function is called.
  int value = 64;
  float host = 0.0f;
  EXPECT_EQ(CVexanotron::convValIntFloat(19, &value, &host, 1, kVersion), 1);
  EXPECT_EQ(host, 0.50390625f);
  host = 1.0f;
  EXPECT_EQ(CVexanotron::convValIntFloat(19, &value, &host, 0, kVersion), 1);
  EXPECT_EQ(value, 127);
}

// A host may send anything as a float: the conversion saturates instead of overflowing.
TEST(HostMap_OutsideInput, NotANumberAndHugeValuesSaturate) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // NaN fails every ordered comparison, so clamped and banded ids end at their top value (127, 4,
  // 24), while routing and version turn it into 0, which routing then shifts to -1. Offsets apply
  // after saturation: unison voices at -inf give INT_MIN + 2 and routing at 1e30 gives INT_MAX -
  // 1, yet a negative offset must not wrap below INT_MIN, as key shift and routing at -1e30 check.
  struct {
    int id;
    float f;
    int want;
  } const cases[] = {
      {5, nan, 127},
      {5, inf, 127},
      {5, 1e30f, 127},
      {5, -inf, INT_MIN},
      {5, -1e30f, INT_MIN},
      {57, nan, 1},
      {14, nan, 4},
      {42, -inf, 0},
      {86, nan, -1},
      {86, 1e30f, INT_MAX - 1},
      {86, -1e30f, INT_MIN},
      {9, -1e30f, INT_MIN},
      {9, nan, 24},
      {94, 1e30f, 32},
      {93, -inf, INT_MIN + 2},
      {250, 1e30f, INT_MAX},
      {250, -inf, INT_MIN},
      {250, nan, 0},
      {251, nan, 99},
      {251, -1e30f, INT_MIN},
      {251, 1e30f, 99},
  };
  for (const auto& c : cases) EXPECT_EQ(reverse(c.id, c.f), c.want) << "id " << c.id << " host " << c.f;
}
