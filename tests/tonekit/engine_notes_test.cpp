// The engine's note handlers, driven through its MIDI decoder (and the arpeggiator's note entry): what
// they leave in the two keyboard states, and when they restart the arpeggiator's phrase and the
// key-synced LFO. Then the engine as a whole: notes played through the decoder sound at their pitch on
// as many voices as the polyphony allows, free their voices after release, and rendering allocates
// nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tonekit/support/fx_measure.h"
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

// ---- The engine made audible: MIDI in, voices and chain out.

namespace {

// Counts what operator new hands out while armed, on any thread.
std::atomic<bool> g_bCountNew{false};
std::atomic<long> g_nNewCount{0};

constexpr int kRates[] = {44100, 48000, 96000};

// The engine at a rate, at its starting volume.
struct tagEngine {
  CVexanotron e;
  explicit tagEngine(int fs) {
    e.setSamplingFreq(fs);
    // The gain rises from 0 at the first sound (the chorus's idle tail counts): let it settle on its
    // target, so that no ramp sets the channels apart.
    for (int call = 0; call < 1000 && e.m_fGainCur != e.masterGain; ++call) render(vxlimits::kMaxFrames);
  }
  // A plain test sound on every voice: a sine through an open filter at full sustain, effects off, so
  // the output is the voices' sum.
  void plainSine() {
    for (CVoice& v : e.m_voices) {
      v.m_vco.setShape(CVco::kShapeSine);
      v.m_vco.setMix(0.0f);
      v.m_vcf.setFreq(1.0f);
      v.m_vcf.setAmount(0.0f);
      v.m_vca.setSustain(1.0f);
      v.m_vca.setRelease(0.2f);
    }
    e.m_effector.setEnable(0);
    e.m_delay.setEnable(0);
    e.m_chorus.setEnable(0);
    e.m_voiceCtl.setPolyNum(vxlimits::kVoiceCount);  // the initial sound plays 16
  }
  void midi(int status, int data1, int data2) { e.processMIDIShortData(status, data1, data2); }
  // Interleaved frames as the component asks for them: at most 256 per call, again after a short
  // answer; a silent answer counts as zeros.
  std::vector<float> render(int frames) {
    std::vector<float> out(2 * frames);
    for (int at = 0; at < frames;) {
      int silent = 0;
      int want = std::min(frames - at, vxlimits::kMaxFrames);
      int got = e.processSignalW(want, out.data() + 2 * at, &silent);
      if (got <= 0) break;
      if (silent) std::fill(out.begin() + 2 * at, out.begin() + 2 * (at + got), 0.0f);
      at += got;
    }
    return out;
  }
  int countStatus(int status) {
    int n = 0;
    for (CVoice& v : e.m_voices) n += v.getCurStatus() == status;
    return n;
  }
};

double rmsOf(const std::vector<float>& x, size_t begin) {
  double sum = 0.0;
  for (size_t k = begin; k < x.size(); ++k) sum += double(x[k]) * x[k];
  return std::sqrt(sum / double(x.size() - begin));
}

double noteHz(int note) {
  return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

}  // namespace

// The replacement pair hands out and takes back plain malloc blocks; the compiler cannot see that.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (g_bCountNew.load(std::memory_order_relaxed)) g_nNewCount.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
#pragma GCC diagnostic pop

TEST(EngineNotes_Midi, NotesSoundAtTheirPitch) {
  for (int fs : kRates) {
    for (int note : {45, 60, 69, 84}) {
      SCOPED_TRACE(testing::Message() << fs << " Hz, note " << note);
      tagEngine t(fs);
      t.plainSine();
      t.midi(0x90, note, 110);
      std::vector<float> out = t.render(fs / 2);
      EXPECT_EQ(fxtest::countNonFinite(out), 0);
      std::vector<float> left = fxtest::channel(out, 0), right = fxtest::channel(out, 1);
      EXPECT_NEAR(fxtest::zeroCrossingFreq(left, fs, fs / 10) / noteHz(note), 1.0, 0.002);
      EXPECT_GT(fxtest::peak(left, fs / 10), 0.1);
      EXPECT_EQ(left, right) << "one centred voice";
    }
  }
}

// A new engine starts at volume 64: a note played through MIDI is heard at -1.67 dB against the same
// engine at unity gain.
TEST(EngineNotes_Midi, NewEngineHeardAtItsStartingVolume) {
  constexpr int kFs = 44100;
  tagEngine fresh(kFs), unity(kFs);
  EXPECT_EQ(fresh.e.masterVolume, 64);
  unity.e.masterGain = 1.0f;  // the reference: what the chain delivers
  unity.e.m_fGainCur = 1.0f;
  for (tagEngine* t : {&fresh, &unity}) {
    t->plainSine();
    t->midi(0x90, 60, 100);
  }
  std::vector<float> heard = fxtest::channel(fresh.render(kFs / 2), 0);
  std::vector<float> reference = fxtest::channel(unity.render(kFs / 2), 0);
  EXPECT_EQ(fxtest::countNonFinite(heard), 0);
  const double level = rmsOf(heard, kFs / 10), refLevel = rmsOf(reference, kFs / 10);
  EXPECT_GT(20.0 * std::log10(level), -20.0) << "clearly audible";
  EXPECT_NEAR(20.0 * std::log10(level / refLevel), -1.667, 0.01);
}

TEST(EngineNotes_Midi, HeldNotesSoundOnAsManyVoicesAsThePolyphony) {
  struct Case {
    int polyphony, keys, sounding;
  };
  const Case cases[] = {{32, 32, 32}, {16, 32, 16}, {4, 6, 4}, {32, 40, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "polyphony " << c.polyphony << ", " << c.keys << " keys");
    tagEngine t(48000);
    t.plainSine();
    t.e.m_voiceCtl.setPolyNum(c.polyphony);
    for (int k = 0; k < c.keys; ++k) {
      t.midi(0x90 | (k & 15), 36 + k, 100);
      t.render(37);  // keys arrive in different sub-blocks
    }
    std::vector<float> out = t.render(4800);
    EXPECT_EQ(t.countStatus(CVoice::kStatusHeld), c.sounding);
    EXPECT_EQ(t.e.m_mixer.m_nEnableVoiceNum, c.polyphony);
    // Every held voice is heard: each one's own render is loud.
    int loud = 0;
    for (CVoice& v : t.e.m_voices) {
      if (!v.m_bNoteOn) continue;
      float buf[vxlimits::kMaxFrames];
      int silent = 1;
      v.processSignal(vxlimits::kMaxFrames, buf, &silent);
      loud += !silent && fxtest::peak(std::vector<float>(buf, buf + vxlimits::kMaxFrames)) > 0.3;
    }
    EXPECT_EQ(loud, c.sounding);
    EXPECT_EQ(fxtest::countNonFinite(out), 0);
    // The oldest keys lost their voices to the newest.
    std::vector<int> notes, newest;
    for (CVoice& v : t.e.m_voices)
      if (v.m_bNoteOn) notes.push_back(v.m_nNote);
    std::sort(notes.begin(), notes.end());
    for (int k = c.keys - c.sounding; k < c.keys; ++k) newest.push_back(36 + k);
    EXPECT_EQ(notes, newest);
  }
}

TEST(EngineNotes_Midi, VoicesFreeAfterRelease) {
  for (int fs : kRates) {
    SCOPED_TRACE(fs);
    tagEngine t(fs);
    t.plainSine();
    for (int k = 0; k < 32; ++k) t.midi(0x90, 40 + k, 100);
    t.render(fs / 10);
    ASSERT_EQ(t.countStatus(CVoice::kStatusHeld), 32);
    t.midi(0xB0, 64, 127);  // the pedal holds them
    for (int k = 0; k < 32; ++k) t.midi(0x80, 40 + k, 0);
    t.render(fs / 10);
    EXPECT_EQ(t.countStatus(CVoice::kStatusHeld), 32);
    t.midi(0xB0, 64, 0);
    t.render(256);
    EXPECT_EQ(t.countStatus(CVoice::kStatusReleasing), 32);
    // The release is 0.2 s: every voice is free once it has faded, by 90 % of that time.
    int frames = 256;
    while (t.countStatus(CVoice::kStatusIdle) < 32 && frames < fs) {
      std::vector<float> out = t.render(256);
      ASSERT_EQ(fxtest::countNonFinite(out), 0);
      frames += 256;
    }
    EXPECT_GT(frames, 0.15 * fs);
    EXPECT_LE(frames, 0.18 * fs + 256);
    EXPECT_TRUE(t.e.m_voiceCtl.activeVoices().empty());
    // Only the tone filter's short tail follows, far below hearing, then the engine reports silence.
    std::vector<float> tail = t.render(fs / 4);
    EXPECT_LT(fxtest::peak(tail), 1e-4);
    float buf[2 * vxlimits::kMaxFrames];
    int silent = 0;
    t.e.processSignalW(vxlimits::kMaxFrames, buf, &silent);
    EXPECT_EQ(silent, 1);
  }
}

TEST(EngineNotes_Midi, RenderingAllocatesNothing) {
  for (int fs : kRates) {
    SCOPED_TRACE(fs);
    tagEngine t(fs);  // the voices as the engine builds them
    t.e.m_voiceCtl.setPolyNum(32);
    std::vector<float> out(2 * fs);  // made before counting
    float* p = out.data();
    g_nNewCount = 0;
    g_bCountNew = true;
    int at = 0;
    for (int block = 0; at + vxlimits::kMaxFrames <= fs; ++block) {
      // Notes on and off through the decoder between blocks, as the component hands them over.
      if (block % 3 == 0) t.midi(0x90 | (block & 15), 30 + block % 70, 1 + block % 127);
      if (block % 5 == 0) t.midi(0x80, 30 + (block / 2) % 70, 0);
      if (block == 40) t.midi(0xB0, 64, 127);
      if (block == 80) t.midi(0xB0, 64, 0);
      int silent = 0;
      int got = t.e.processSignalW(vxlimits::kMaxFrames, p + 2 * at, &silent);
      if (silent) std::fill(p + 2 * at, p + 2 * (at + got), 0.0f);
      at += got;
    }
    g_bCountNew = false;
    EXPECT_EQ(g_nNewCount.load(), 0);
    EXPECT_EQ(fxtest::countNonFinite(out), 0);
    EXPECT_GT(fxtest::peak(out), 0.01);
  }
}
