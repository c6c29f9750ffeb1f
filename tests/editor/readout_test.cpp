// The value read-outs of the panel's controls and the note-value tables behind them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "editor/CSynthWin.h"
#include "editor/notevalues.h"
#include "tonekit/vexano.h"

namespace {

// One expected read-out. expectCases runs each row through readout(), which calls
// CSynthWin::convertVal, and compares both the result and the text. A null text means that the
// result must be 0 and the buffer must hold an empty string.
struct Case {
  int id;
  int value;
  const char* text;  // null: no read-out
};

std::string readout(int id, int value, CVexanotron* engine, int* result) {
  char text[64];
  // Filled with a visible character, so a buffer that was left alone cannot pass for an empty
  // text.
  memset(text, 'x', sizeof(text));
  *result = CSynthWin::convertVal(text, id, value, engine);
  return text;
}

void expectCases(const Case* cases, size_t n, CVexanotron* engine) {
  for (size_t i = 0; i < n; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testing::Message() << "id " << c.id << " value " << c.value);
    // Neither 0 nor 1, so a result that was never set fails the check.
    int result = -1;
    std::string text = readout(c.id, c.value, engine, &result);
    EXPECT_EQ(result, c.text ? 1 : 0);
    EXPECT_EQ(text, c.text ? c.text : "");
  }
}

TEST(Readout_Convert, ShowsEachControlInItsUnits) {
  // Rows sit at both ends and around the points where the text changes. For 1003 the values 62 to
  // 66 all read 00: below them the read-out is value - 62, so 61 gives -01, and above them value -
  // 66, so 67 gives +01. In 1083 the two sides mirror each other around 64.
  const Case cases[] = {
      {1002, 0, "-60"},
      {1002, 1, "-60"},
      {1002, 63, "-01"},
      {1002, 64, "00"},
      {1002, 65, "+01"},
      {1002, 127, "+60"},
      {1003, 0, "-62 cent"},
      {1003, 61, "-01 cent"},
      {1003, 62, "00 cent"},
      {1003, 66, "00 cent"},
      {1003, 67, "+01 cent"},
      {1072, 127, "+61 cent"},
      {1005, 0, "100 : 0"},
      {1005, 1, "99 : 1"},
      {1005, 64, "50 : 50"},
      {1005, 127, "0 : 100"},
      {1011, 0, "-64"},
      {1011, 65, "+01"},
      {1021, 0, "-63"},
      {1084, 127, "63"},
      {1085, 25, "+01"},
      {1085, 0, "-24"},
      {1033, 0, "(1)"},
      {1033, 18, "(32) /3"},
      {1035, 0, "0.1 msec"},
      {1035, 19, "(1)"},
      // Values outside a note table show no text rather than reading past it.
      {1033, 19, nullptr},
      {1033, -1, nullptr},
      {1035, 20, nullptr},
      {1037, 0, "0%"},
      {1037, 1, "0%"},
      {1037, 64, "50%"},
      {1037, 65, "50%"},
      {1037, 96, "67%"},
      {1037, 127, "100%"},
      {1050, 0, "-100%"},
      {1050, 63, "0%"},
      {1050, 64, "0%"},
      {1051, 65, "2%"},
      {1051, 127, "100%"},
      {1052, 0, "0.05 msec"},
      {1052, 63, "14.60 msec"},
      {1052, 64, "15.12 msec"},
      {1052, 127, "30.00 msec"},
      {1054, 0, "0.01 Hz"},
      {1054, 64, "2.94 Hz"},
      {1054, 127, "400.00 Hz"},
      {1055, 0, "-99 %"},
      {1055, 64, "0 %"},
      {1055, 127, "97 %"},
      {1061, 0, "50.0 Hz"},
      {1061, 64, "915.0 Hz"},
      {1061, 96, "3.9 KHz"},
      {1061, 127, "16.0 KHz"},
      {1062, 0, "-25.2 db"},
      {1062, 127, "24.8 db"},
      {1083, 0, "0.0 : 100.0 msec"},
      {1083, 1, "0.0 : 100.0 msec"},
      {1083, 63, "0.0 : 0.1 msec"},
      {1083, 64, "0.0 : 0.0 msec"},
      {1083, 65, "0.1 : 0.0 msec"},
      {1083, 127, "100.0 : 0.0 msec"},
      {1090, 0, "L 100%"},
      {1090, 32, "L 50%"},
      {1090, 64, "center"},
      {1090, 65, "R 2%"},
      {1090, 127, "R 100%"},
      {1009, 5, nullptr},
      {1000, 64, nullptr},
      {1043, 0, nullptr},
      {1048, 127, nullptr},
  };
  // No engine is passed: these controls are read from the value alone, and the LFO speeds 1043 and
  // 1048 must cope with null by showing nothing.
  expectCases(cases, std::size(cases), nullptr);
}

TEST(Readout_Convert, LFOSpeedNamesNoteValuesOnlyWhileTempoSynced) {
  CVexanotron engine;
  const Case unsynced[] = {{1043, 0, nullptr}, {1048, 64, nullptr}};
  expectCases(unsynced, std::size(unsynced), &engine);

  // The engine keeps its state through the test, so the order matters: the next table needs LFO 2
  // still unsynced, and the last one needs both synced.
  engine.m_lfo[0].setTempoSync(1);
  // The names fit value * 30 / 128 over the 30 entries of the table: 4 gives 0, 5 and 8 give 1,
  // and 127 gives 29, the last.
  const Case lfo1Synced[] = {
      {1043, 0, "(1) x 16"}, {1043, 4, "(1) x 16"},  {1043, 5, "(1) x 12"},
      {1043, 8, "(1) x 12"}, {1043, 127, "(32) /3"}, {1043, 128, nullptr},
      {1043, -1, nullptr},   {1048, 0, nullptr},  // LFO 2 is still free-running
  };
  expectCases(lfo1Synced, std::size(lfo1Synced), &engine);

  engine.m_lfo[1].setTempoSync(1);
  const Case bothSynced[] = {{1048, 64, g_nLFOTimeString[15]}, {1048, 127, "(32) /3"}};
  expectCases(bothSynced, std::size(bothSynced), &engine);
}

TEST(Readout_NoteTables, DelayAndLFOTablesShareTheArpeggiatorNames) {
  for (int i = 0; i < kArpStringCount; ++i) {
    SCOPED_TRACE(i);
    // The delay table holds the same names backwards after one entry of its own: its index 19 is
    // the arpeggiator's 0, and index 0 is left for "0.1 msec".
    EXPECT_STREQ(g_delayString[kDelayStringCount - 1 - i], g_arpString[i]);
    EXPECT_STREQ(g_nLFOTimeString[11 + i], g_arpString[i]);
  }
  EXPECT_STREQ(g_delayString[0], "0.1 msec");
  const char* lfoHead[] = {"(1) x 16", "(1) x 12", "(1) x 9",       "(1) x 8", "(1) x 6",  "(1) x 4 + (2)",
                           "(1) x 4",  "(1) x 3",  "(1) x 2 + (4)", "(1) x 2", "(1) + (2)"};
  // These eleven longer values fill indexes 0 to 10, just before the shared names start at 11.
  for (int i = 0; i < 11; ++i) EXPECT_STREQ(g_nLFOTimeString[i], lfoHead[i]);
  EXPECT_STREQ(g_arpString[6], "(1) /3");
  EXPECT_STREQ(g_arpString[10], "(2) /3");
}

}  // namespace
