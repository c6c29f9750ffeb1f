#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tonekit/keys/CKeyboardInfo.h"

namespace {

// Plays a script of events on a keyboard state:
//   "on K V"   key pressed          "up K"    key released the engine's way (kept while the pedal is down)
//   "pedal P"  sustain pedal 0/1    "seen"    voice allocation took the changes (marks stripped)
void play(CKeyboardInfo& kb, const std::string& script) {
  std::istringstream in(script);
  std::string op;
  while (in >> op) {
    int a = 0, b = 0;
    if (op == "on") {
      in >> a >> b;
      kb.onKey(a, b);
    } else if (op == "up") {
      in >> a;
      if (kb.m_bDumper)
        kb.m_bSustained[a] = 1;
      else
        kb.offKeyImpl(a);
    } else if (op == "pedal") {
      in >> a;
      kb.setDumper(a);
    } else if (op == "seen") {
      for (int i = 0; i < kb.m_nCount; ++i) kb.m_nOrder[i] = CKeyboardInfo::keyOf(kb.m_nOrder[i]);
      kb.m_bChanged = 0;
    } else {
      FAIL() << "unknown event " << op;
    }
  }
}

struct KeyState {
  int key, velocity, sustained;
};

struct Case {
  const char* script;
  std::vector<int> order;  // m_nOrder, marks included
  int changed;
  std::vector<KeyState> keys;
};

}  // namespace

TEST(KeyboardInfo_Events, KeepPressOrderMarksAndPedal) {
  const Case cases[] = {
      {"on 60 100 on 64 90", {316, 320}, 1, {{60, 100, 0}, {64, 90, 0}}},
      {"on 60 100 on 64 90 seen", {60, 64}, 0, {}},
      // A key pressed again moves to the newest place with its new velocity; the count does not grow.
      {"on 60 100 on 64 90 seen on 60 50", {64, 316}, 1, {{60, 50, 0}, {64, 90, 0}}},
      {"on 60 1 on 64 1 on 67 1 seen up 64", {60, 67}, 1, {{64, 0, 0}}},
      {"on 60 1 seen up 70", {60}, 1, {}},  // a key that is not down changes nothing but the flag
      // Under the pedal a released key keeps its velocity and place; lifting it releases them.
      {"pedal 1 on 60 100 on 64 90 up 60", {316, 320}, 1, {{60, 100, 1}, {64, 90, 0}}},
      {"pedal 1 on 60 100 on 64 90 on 67 80 up 67 up 60 seen pedal 0",
       {64},
       1,
       {{60, 0, 0}, {64, 90, 0}, {67, 0, 0}}},
      // Released under the pedal while not down: lifting it removes nothing, yet reports a change.
      {"on 50 9 pedal 1 up 70 seen pedal 0", {50}, 1, {{70, 0, 0}}},
      // Pressed again under the pedal: no longer sustained, so lifting the pedal keeps it.
      {"pedal 1 on 60 100 up 60 on 60 80 seen pedal 0", {60}, 0, {{60, 80, 0}}},
      // The last key up: gone without the pedal, still down with it.
      {"on 60 100 up 60", {}, 1, {{60, 0, 0}}},
      {"pedal 1 on 60 100 up 60", {316}, 1, {{60, 100, 1}}},
      {"on 0 1 on 127 2", {256, 383}, 1, {{0, 1, 0}, {127, 2, 0}}},
      {"on 60 0 on 60 0", {316}, 1, {{60, 0, 0}}},  // a key stands in the list at most once
      {"on 128 5 on -1 5 up 300", {}, 0, {}},       // not MIDI keys: ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    CKeyboardInfo kb;
    play(kb, c.script);
    EXPECT_EQ(std::vector<int>(kb.m_nOrder, kb.m_nOrder + kb.m_nCount), c.order);
    EXPECT_EQ(kb.m_bChanged, c.changed);
    for (const KeyState& k : c.keys) {
      EXPECT_EQ(kb.m_nVelocity[k.key], k.velocity) << "key " << k.key;
      EXPECT_EQ(kb.m_bSustained[k.key], k.sustained) << "key " << k.key;
    }
  }
}
