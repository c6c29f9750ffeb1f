#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <set>
#include <vector>

#include "tonekit/arp/CArpeggiator.h"
#include "tonekit/keys/CKeyboardInfo.h"
#include "tonekit/midi/CInst.h"

namespace {

struct NoteEvent {
  long frame;
  int on;  // 1 note on, 0 note off
  int note;
  int velocity;
  bool operator==(const NoteEvent&) const = default;
};

void PrintTo(const NoteEvent& e, std::ostream* os) {
  *os << (e.on ? "on " : "off ") << e.note << " v" << e.velocity << " @" << e.frame;
}

// Decoder that records the arpeggiator's notes at the frame the render loop has reached.
class CRecordingInst : public CInst {
 public:
  void noteOnFromArp(int key, int velocity) override { m_events.push_back({m_nFrame, 1, key, velocity}); }
  void noteOffFromArp(int key) override { m_events.push_back({m_nFrame, 0, key, 0}); }
  std::vector<NoteEvent> m_events;
  long m_nFrame = 0;
};

// An arpeggiator wired as the engine wires it, driven the way the render loop drives it.
struct ArpRig {
  CRecordingInst inst;
  CKeyboardInfo keys;
  CArpeggiator arp;

  ArpRig() {
    arp.setInst(&inst);
    arp.setKbdInfo(&keys);
  }

  // Keys pressed with the arpeggiator on: the first key of a phrase restarts its timing.
  void start(int type, int range, std::initializer_list<int> held, int velocity = 100) {
    arp.setType(type);
    arp.setOctRange(range);
    arp.setEnable(1);
    for (int k : held) keys.onKey(k, velocity);
    arp.timingReset(velocity);
  }

  // Host blocks of at most 256 frames, each cut at the arpeggiator's events.
  void render(long frames) {
    while (frames > 0) {
      int remaining = static_cast<int>(std::min<long>(frames, 256));
      frames -= remaining;
      while (remaining > 0) {
        int w = arp.getNextWaitTime();
        if (w == 0) w = arp.processArpeggiator();
        ASSERT_GT(w, 0);
        int e = std::min(w, remaining);
        inst.m_nFrame += e;
        arp.incCurTime(e);
        remaining -= e;
      }
    }
  }

  std::vector<int> notesOn() const {
    std::vector<int> v;
    for (const NoteEvent& e : inst.m_events)
      if (e.on) v.push_back(e.note);
    return v;
  }
};

}  // namespace

TEST(Arpeggiator_Patterns, PlayHeldKeysInPatternOrder) {
  struct Case {
    const char* what;
    int type, range;
    std::initializer_list<int> keys;
    std::vector<int> notes;  // note per step; -1 a silent step
  } cases[] = {
      {"up", 2, 1, {60, 64, 67}, {60, 64, 67, 72, 76, 79, 60, 64}},
      {"up and down", 1, 1, {60, 64, 67}, {60, 64, 67, 72, 76, 79, 76, 72, 67, 64, 60, 64, 67}},
      {"down", 3, 1, {60, 64, 67}, {67, 64, 60, 79, 76, 72, 67, 64, 60, 79}},
      {"up and down, one key", 1, 1, {60}, {60, 72, 60, 72, 60}},
      {"up and down, range 0", 1, 0, {60, 64, 67}, {60, 64, 67, 64, 60, 64, 67}},
      {"up, range 0", 2, 0, {60, 64}, {60, 64, 60, 64}},
      {"down from key 0", 3, 1, {0}, {0, 12, 0, 12}},
      {"up over the keyboard's top", 2, 1, {120}, {120, -1, 120, -1}},
      {"up, two octaves", 2, 2, {10, 11}, {10, 11, 22, 23, 34, 35, 10}},
      {"down, range 3, the top octaves beyond the keyboard", 3, 3, {100}, {100, -1, 124, 112, 100, -1}},
      {"up, keys pressed out of order", 2, 0, {67, 60, 64}, {60, 64, 67, 60}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ArpRig rig;
    rig.start(c.type, c.range, c.keys);
    const int cycle = rig.arp.m_nCycle;
    rig.render(long{cycle} * static_cast<long>(c.notes.size()));
    std::vector<int> perStep(c.notes.size(), -1);
    for (const NoteEvent& e : rig.inst.m_events) {
      if (!e.on) continue;
      ASSERT_EQ(e.frame % cycle, 0) << "note on off the step grid";
      perStep[e.frame / cycle] = e.note;
    }
    EXPECT_EQ(perStep, c.notes);
  }
}

// Step and gate lengths at their rates, and the exact frames of the notes over several host blocks.
TEST(Arpeggiator_Timing, NotesStartOnTheStepGridAndEndAtTheGate) {
  struct Case {
    int rate;
    float tempo;
    int beatIndex, gate;
    int cycle, gateLength;
  } cases[] = {
      {44100, 120.0f, 7, 64, 22050, 11112},    // a quarter note at 120 bpm
      {44100, 120.0f, 11, 64, 11025, 5556},    // a sixteenth
      {44100, 120.0f, 18, 64, 918, 463},       // 1/24 of a quarter: 918.75 truncated
      {44100, 120.0f, 0, 32, 88200, 22224},    // a whole bar
      {48000, 120.0f, 11, 127, 12000, 12000},  // gate 127 ends where the next step starts
      {48000, 93.5f, 10, 1, 20534, 162},      {96000, 120.0f, 7, 100, 48000, 37795},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.tempo << " bpm, beat " << c.beatIndex);
    ArpRig rig;
    rig.arp.setSamplingFreq(c.rate);
    rig.arp.setTempo(c.tempo);
    rig.arp.setBeat(c.beatIndex);
    rig.arp.setGateTime(c.gate);
    rig.start(2, 0, {60, 62}, 90);
    ASSERT_EQ(rig.arp.m_nCycle, c.cycle);

    rig.render(4L * c.cycle + 1);
    std::vector<NoteEvent> expected;
    for (int step = 0; step < 4; ++step) {
      const long start = long{step} * c.cycle;
      const int note = step % 2 ? 62 : 60;
      if (c.gateLength == c.cycle) {
        if (step > 0) expected.push_back({start, 0, step % 2 ? 60 : 62, 0});  // off just before the next on
        expected.push_back({start, 1, note, 90});
      } else {
        expected.push_back({start, 1, note, 90});
        expected.push_back({start + c.gateLength, 0, note, 0});
      }
    }
    if (c.gateLength == c.cycle) expected.push_back({4L * c.cycle, 0, 62, 0});
    expected.push_back({4L * c.cycle, 1, 60, 90});
    EXPECT_EQ(rig.inst.m_events, expected);
  }
}

TEST(Arpeggiator_Timing, GateZeroIsSilentButKeepsTheSteps) {
  ArpRig rig;
  rig.arp.setGateTime(0);
  rig.start(2, 0, {60});
  rig.render(3 * 22050 + 11025);
  EXPECT_TRUE(rig.inst.m_events.empty());
  rig.arp.setGateTime(127);
  rig.render(22050);
  ASSERT_EQ(rig.inst.m_events.size(), 1u);
  EXPECT_EQ(rig.inst.m_events[0], (NoteEvent{4 * 22050, 1, 60, 100}));
}

// A tempo change in the middle of a step keeps the part of the step already played.
TEST(Arpeggiator_Timing, TempoChangeMidStepKeepsTheElapsedFraction) {
  ArpRig rig;
  rig.start(2, 0, {60, 64});
  rig.render(22050 + 5512);  // a quarter into the second step
  rig.arp.setTempo(60.0f);   // twice as long: 44100 samples
  EXPECT_EQ(rig.arp.m_nCycle, 44100);
  EXPECT_EQ(rig.arp.m_nCurTime, 11024);
  rig.inst.m_events.clear();
  rig.render(44100);
  const long now = 22050 + 5512;
  const std::vector<NoteEvent> expected = {
      {now + 22050 - 11024, 0, 64, 0},  // the gate, half of the new step, ends where it now falls
      {now + 44100 - 11024, 1, 60, 100},
  };
  EXPECT_EQ(rig.inst.m_events, expected);

  // An unchanged tempo or step length recomputes nothing: the position would lose a sample to single
  // precision otherwise (22050 x 12340 rounds down to a float).
  ArpRig same;
  same.start(2, 0, {60});
  same.render(12340);
  same.arp.setTempo(120.0f);
  same.arp.setBeat(7);
  EXPECT_EQ(same.arp.m_nCurTime, 12340);
  same.arp.setBeat(8);  // 21 24ths: 19293.75
  EXPECT_EQ(same.arp.m_nCycle, 19293);
  EXPECT_EQ(same.arp.m_nCurTime, 10797);
  same.arp.setBeat(-4);  // clamped to the longest step
  EXPECT_EQ(same.arp.m_nBeat, 96);
  same.arp.setBeat(40);
  EXPECT_EQ(same.arp.m_nBeat, 1);
}

// rate x beat x 60 passes 2^31 at high rates with long steps.
TEST(Arpeggiator_Timing, StepLengthHoldsAtHighRates) {
  struct Case {
    int rate, beatIndex;
    float tempo;
    int cycle;
  } cases[] = {
      {384000, 0, 120.0f, 768000},
      {768000, 0, 120.0f, 1536000},
      {768000, 0, 1.0f, 184320000},
      {192000, 0, 120.0f, 384000},
  };
  for (const Case& c : cases) {
    CArpeggiator arp;
    arp.setBeat(c.beatIndex);
    arp.setTempo(c.tempo);
    arp.setSamplingFreq(c.rate);
    EXPECT_EQ(arp.m_nCycle, c.cycle) << c.rate << " Hz";
    EXPECT_EQ(arp.m_fTempo, c.tempo);
  }
}

// Steps or gates shorter than a sample still move the render loop on, one step per sample at worst.
TEST(Arpeggiator_Timing, VeryShortStepsStillAdvance) {
  ArpRig rig;
  rig.arp.setBeat(18);
  rig.arp.setGateTime(1);
  rig.arp.setTempo(1.0e6f);
  EXPECT_EQ(rig.arp.m_nCycle, 1);
  rig.start(2, 0, {60});
  rig.render(50);
  EXPECT_EQ(rig.notesOn().size(), 50u);

  rig.arp.setTempo(0.0f);  // at least 1 bpm
  EXPECT_EQ(rig.arp.m_fTempo, 1.0f);
}

TEST(Arpeggiator_Random, PlaysOnlyHeldKeysWithinTheRange) {
  std::srand(12345);
  ArpRig rig;
  rig.start(4, 2, {50, 55, 62});
  rig.render(300L * 22050);
  std::vector<int> notes = rig.notesOn();
  ASSERT_EQ(notes.size(), 300u);
  std::set<int> seen(notes.begin(), notes.end());
  const std::set<int> allowed = {50, 55, 62, 62, 67, 74, 74, 79, 86};
  for (int n : seen) EXPECT_TRUE(allowed.count(n)) << n;
  EXPECT_EQ(seen.size(), 7u);  // 62 and 74 each come two ways

  rig.keys.offKeyImpl(50);
  rig.keys.offKeyImpl(55);
  rig.keys.offKeyImpl(62);
  rig.inst.m_events.clear();
  rig.render(3 * 22050);
  EXPECT_EQ(rig.notesOn().size(), 0u);
}

// Switching off silences the sounding note at once; releasing every key ends the phrase, so the note
// goes off at the next event and the steps stay silent until a key is pressed again.
TEST(Arpeggiator_Phrase, SwitchOffAndLastKeyUpEndTheNotes) {
  ArpRig rig;
  rig.start(2, 0, {60, 64}, 77);
  rig.render(100);
  rig.arp.setEnable(0);
  EXPECT_FALSE(rig.arp.isPlaying());
  ASSERT_EQ(rig.inst.m_events.size(), 2u);
  EXPECT_EQ(rig.inst.m_events[1], (NoteEvent{100, 0, 60, 0}));

  rig.arp.setEnable(1);  // restarts at once, from the key after the last one taken
  rig.render(1);
  EXPECT_EQ(rig.inst.m_events.back(), (NoteEvent{100, 1, 64, 77}));

  rig.keys.offKeyImpl(60);
  rig.keys.offKeyImpl(64);
  rig.arp.timingReset(0);
  rig.inst.m_events.clear();
  rig.render(3 * 22050);
  const std::vector<NoteEvent> expected = {{101, 0, 64, 0}};
  EXPECT_EQ(rig.inst.m_events, expected);

  rig.keys.onKey(67, 33);  // a new phrase with this key's velocity
  rig.arp.timingReset(33);
  rig.render(1);
  EXPECT_EQ(rig.inst.m_events.back(), (NoteEvent{101 + 3 * 22050, 1, 67, 33}));
}

// Changing the pattern while playing restarts at octave 0, heading down only for the down pattern.
TEST(Arpeggiator_Phrase, TypeChangeRestartsAtOctaveZero) {
  ArpRig rig;
  rig.start(2, 1, {60, 64});
  rig.render(3 * 22050 + 10);  // 60, 64, 72, and 76 sounding
  rig.arp.setType(3);
  EXPECT_EQ(rig.arp.m_nCurTime, 0);
  EXPECT_EQ(rig.arp.m_nOctave, 0);
  EXPECT_EQ(rig.arp.m_bDown, 1);
  rig.render(2 * 22050);
  const std::vector<int> expected = {60, 64, 72, 76, 60, 76};  // down from the last key taken, 64
  EXPECT_EQ(rig.notesOn(), expected);
}
