// The engine's note handlers, driven through its MIDI decoder (and the arpeggiator's note entry): what
// they leave in the two keyboard states, and when they restart the arpeggiator's phrase and the
// key-synced LFO.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tonekit/vexano.h"

namespace {

constexpr int kArpVelocityMark = 99;  // arpeggiator fields before any phrase restart
constexpr int kArpTimeMark = 7;
constexpr int kLfoTimeMark = 100;

// Sets marks that only a phrase restart or an LFO reset overwrites.
void arm(CVexanotron& e) {
  e.m_arp.m_nVelocity = kArpVelocityMark;
  e.m_arp.m_nCurTime = kArpTimeMark;
  for (CLFO& lfo : e.m_lfo) lfo.m_nCurTime = kLfoTimeMark;
}

// Events:  "on K V" / "off K" / "pedal 0|1" / "cc N V" from MIDI (the channel changes with every event:
// all channels are alike), "arpon K V" / "arpoff K" from the arpeggiator, "arm" sets the marks again.
void play(CVexanotron& e, const std::string& script) {
  std::istringstream in(script);
  std::string op;
  unsigned char channel = 0;
  while (in >> op) {
    int a = 0, b = 0;
    channel = (channel + 5) & 15;
    if (op == "on") {
      in >> a >> b;
      e.processMIDIShortData(0x90 | channel, a, b);
    } else if (op == "off") {
      in >> a;
      e.processMIDIShortData(0x80 | channel, a, 64);
    } else if (op == "pedal") {
      in >> a;
      e.processMIDIShortData(0xB0 | channel, 64, a ? 127 : 0);
    } else if (op == "cc") {
      in >> a >> b;
      e.processMIDIShortData(0xB0 | channel, a, b);
    } else if (op == "arpon") {
      in >> a >> b;
      e.noteOnFromArp(a, b);
    } else if (op == "arpoff") {
      in >> a;
      e.noteOffFromArp(a);
    } else if (op == "arm") {
      arm(e);
    } else {
      FAIL() << "unknown event " << op;
    }
  }
}

std::vector<int> order(const CKeyboardInfo& kb) {
  return {kb.m_nOrder, kb.m_nOrder + kb.m_nCount};
}

struct Case {
  const char* script;
  int arpPlaying;
  std::vector<int> live;  // m_kbdInfo's order, +256 marks included
  std::vector<int> arp;   // m_kbdInfoArp's order
  int arpVelocity;        // kArpVelocityMark: the phrase was not restarted since the last "arm"
  bool lfoReset;          // the key-synced LFO restarted since the last "arm"
};

}  // namespace

TEST(EngineNotes_Handlers, FillTheKeyboardStatesAndRestartPhrases) {
  const Case cases[] = {
      // The first key restarts the phrase with its velocity and the key-synced LFO; a second does neither.
      {"on 60 100 on 64 90", 1, {316, 320}, {}, 100, true},
      {"on 60 100 arm on 64 90", 1, {316, 320}, {}, kArpVelocityMark, false},
      {"on 60 100", 0, {316}, {}, kArpVelocityMark, true},  // no phrase while the arpeggiator is off
      // The last key up ends the phrase; with the pedal down the key still counts as down.
      {"on 60 100 arm off 60", 1, {}, {}, 0, false},
      {"on 60 100 on 62 80 arm off 60", 1, {318}, {}, kArpVelocityMark, false},
      {"pedal 1 on 60 100 arm off 60", 1, {316}, {}, kArpVelocityMark, false},
      {"pedal 1 on 60 100 arm off 60 pedal 0", 1, {}, {}, 0, false},
      {"pedal 1 on 60 100 on 64 90 off 64 arm pedal 0", 0, {316}, {}, kArpVelocityMark, false},
      // A note-on of velocity 0 is a note-off.
      {"on 60 100 arm on 60 0", 1, {}, {}, 0, false},
      // A key pressed again moves to the newest place; after all keys went up the next one is a first.
      {"on 60 100 on 64 90 on 60 30", 1, {320, 316}, {}, 100, true},
      {"on 60 100 off 60 arm on 67 20", 1, {323}, {}, 20, true},
      // All notes off lifts the pedal and releases every key.
      {"on 60 1 pedal 1 on 64 1 off 64 arm cc 123 0", 1, {}, {}, 0, false},
      // The arpeggiator's notes touch only its own keyboard state, which has no pedal.
      {"arm arpon 60 127 arpon 64 127 arpoff 60", 1, {}, {320}, kArpVelocityMark, false},
      {"pedal 1 arm arpon 60 127 arpoff 60", 1, {}, {}, kArpVelocityMark, false},
      {"on 48 70 arm arpon 60 127", 1, {304}, {316}, kArpVelocityMark, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    CVexanotron e;
    e.m_arp.setEnable(c.arpPlaying);
    e.m_lfo[0].setKeySync(1);
    e.m_lfo[1].setKeySync(0);
    arm(e);
    play(e, c.script);
    EXPECT_EQ(order(e.m_kbdInfo), c.live);
    EXPECT_EQ(order(e.m_kbdInfoArp), c.arp);
    EXPECT_EQ(e.m_arp.m_nVelocity, c.arpVelocity);
    EXPECT_EQ(e.m_arp.m_nCurTime, c.arpVelocity == kArpVelocityMark ? kArpTimeMark : 0);
    EXPECT_EQ(e.m_lfo[0].m_nCurTime, c.lfoReset ? 0 : kLfoTimeMark);
    EXPECT_EQ(e.m_lfo[1].m_nCurTime, kLfoTimeMark) << "an LFO without key sync runs on";
  }
}

TEST(EngineNotes_Handlers, PedalHoldsReleasedKeysWithTheirVelocity) {
  CVexanotron e;
  play(e, "on 60 100 on 64 90 pedal 1 off 60 off 64 off 70");
  EXPECT_EQ(order(e.m_kbdInfo), (std::vector<int>{316, 320}));
  EXPECT_EQ(e.m_kbdInfo.m_nVelocity[60], 100);
  EXPECT_EQ(e.m_kbdInfo.m_nVelocity[64], 90);
  EXPECT_EQ(e.m_kbdInfo.m_bSustained[70], 1);  // up while not down: marked, holds nothing
  e.m_kbdInfo.m_bChanged = 0;
  play(e, "pedal 0");
  EXPECT_EQ(e.m_kbdInfo.m_nCount, 0);
  EXPECT_EQ(e.m_kbdInfo.m_bChanged, 1);
  for (int k : {60, 64, 70}) EXPECT_EQ(e.m_kbdInfo.m_bSustained[k], 0) << k;
}
