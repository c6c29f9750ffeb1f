// The render bridge through the real component: where queued MIDI events reach the engine between
// the pieces of a block (seen by a recording source behind the switched-off chorus: its requests and
// the keys down at each pull), how the engine is pulled (256-frame requests, asking again when it gives
// fewer, silence and no progress as zeros), the denormal mode of the block, the queue's growth and data
// masking, the host tempo reaching the engine, and a real note measured in the output.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <mutex>
#include <vector>

#include "tests/audiounit/support/au_host.h"
#include "tonekit/vexano.h"

namespace {

using autest::CRecordingSource;
using autest::CTestUnit;
using autest::strongestFrequency;
using Keys = std::vector<std::vector<int>>;

struct tagEvent {
  unsigned status, data1, data2, offset;
};

void send(CTestUnit& t, const std::vector<tagEvent>& events) {
  for (const tagEvent& e : events) ASSERT_EQ(t.midi(e.status, e.data1, e.data2, e.offset), noErr);
}

// Frame k of the output is the source's frame k: k + 1 left, -(k + 1) right.
void expectCountingSignal(const CTestUnit& t) {
  for (size_t k = 0; k < t.m_left.size(); ++k) {
    ASSERT_EQ(t.m_left[k], float(k + 1)) << "frame " << k;
    ASSERT_EQ(t.m_right[k], -float(k + 1)) << "frame " << k;
  }
}

TEST(RenderBridge_Midi, EventsReachTheEngineBetweenThePiecesOfTheBlock) {
  struct Case {
    const char* name;
    int block;
    std::vector<tagEvent> events;
    std::vector<int> requests;  // what the engine was asked for, in order
    Keys keysAtPulls;           // live keys down at each of those pulls
    std::vector<int> keysAfter;
  };
  const Case cases[] = {
      {"a note at 37 fires at 32", 128, {{0x90, 60, 100, 37}}, {32, 96}, {{}, {60}}, {60}},
      {"two at frame 0 fire before any audio, in arrival order",
       128,
       {{0x90, 60, 100, 0}, {0x91, 64, 100, 0}},
       {128},
       {{60, 64}},
       {60, 64}},
      {"on then off at one frame", 64, {{0x90, 60, 100, 16}, {0x80, 60, 0, 16}}, {16, 48}, {{}, {}}, {}},
      {"off then on at one frame", 64, {{0x80, 60, 0, 16}, {0x90, 60, 100, 16}}, {16, 48}, {{}, {60}}, {60}},
      {"events past the end all fire after the last frame",
       128,
       {{0x90, 60, 100, 200}, {0x90, 64, 100, 300}},
       {128},
       {{}},
       {60, 64}},
      {"events past the end fire in the order of their frames, whatever the arrival",
       128,
       {{0x90, 64, 100, 300}, {0x90, 60, 100, 200}},
       {128},
       {{}},
       {60, 64}},
      {"an event at the end's frame queued before an earlier one: the earlier fires at its frame",
       128,
       {{0x90, 60, 100, 128}, {0x90, 64, 100, 16}},
       {16, 112},
       {{}, {64}},
       {64, 60}},
      {"an event at 96 after one at 128 fires at 96",
       256,
       {{0x90, 60, 100, 128}, {0x90, 64, 100, 96}},
       {96, 32, 128},
       {{}, {64}, {64, 60}},
       {64, 60}},
      {"events out of order fire in the order of their frames",
       128,
       {{0x90, 60, 100, 64}, {0x90, 64, 100, 32}, {0x90, 67, 100, 96}},
       {32, 32, 32, 32},
       {{}, {64}, {64, 60}, {64, 60, 67}},
       {64, 60, 67}},
      {"events at one frame keep their arrival order when an earlier one is sorted before them",
       128,
       {{0x90, 60, 100, 64}, {0x90, 62, 100, 32}, {0x80, 60, 0, 64}, {0x90, 60, 100, 64}},
       {32, 32, 64},
       {{}, {62}, {62, 60}},
       {62, 60}},
      {"600 frames are pulled as 256 + 256 + 88", 600, {}, {256, 256, 88}, {{}, {}, {}}, {}},
      {"a note-off in a later piece",
       300,
       {{0x90, 60, 100, 0}, {0x80, 60, 0, 260}},
       {256, 44},
       {{60}, {}},
       {}},
      {"system messages are passed over", 32, {{0xF8, 0, 0, 0}, {0xF0, 60, 100, 0}}, {32}, {{}}, {}},
      {"a block of no frames still fires its events, in frame order",
       0,
       {{0x90, 62, 100, 48}, {0x90, 60, 100, 0}},
       {},
       {},
       {60, 62}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CRecordingSource source;  // outlives the unit whose chain it is in
    CTestUnit t;
    source.attach(t.engine());
    send(t, c.events);
    ASSERT_EQ(t.render(c.block), noErr);
    EXPECT_EQ(source.m_requests, c.requests);
    EXPECT_EQ(source.m_keys, c.keysAtPulls);
    EXPECT_EQ(autest::keysDown(t.engine()), c.keysAfter);
    expectCountingSignal(t);
    // Nothing carries over into the next block.
    source.m_requests.clear();
    source.m_keys.clear();
    ASSERT_EQ(t.render(32), noErr);
    EXPECT_EQ(source.m_requests, std::vector<int>{32});
    EXPECT_EQ(source.m_keys, Keys{c.keysAfter});
  }
}

TEST(RenderBridge_Pull, EngineIsAskedAgainUntilTheSegmentIsDoneAndSilenceIsWrittenAsZeros) {
  struct Case {
    const char* name;
    int mostPerCall;
    bool silent;
    std::vector<int> requests;
  };
  const Case cases[] = {
      {"a silent engine", 1 << 30, true, {256, 256, 88}},
      // A silent first piece ends the engine's call early: the bridge asks again for the rest.
      {"a silent engine giving 100 frames a call", 100, true, {256, 256, 256, 256, 200, 100}},
      {"an engine that makes no progress", 0, false, {256}},
      {"an engine that reports a negative count", -5, false, {256}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CRecordingSource source;  // outlives the unit whose chain it is in
    CTestUnit t;
    source.attach(t.engine());
    source.m_nMostPerCall = c.mostPerCall;
    source.m_bSilent = c.silent;
    std::vector<float> left(600, 7.0f), right(600, 7.0f);
    ASSERT_EQ(t.renderInto(600, left.data(), right.data()), noErr);
    EXPECT_EQ(source.m_requests, c.requests);
    for (int k = 0; k < 600; ++k) {
      ASSERT_EQ(left[k], 0.0f) << k;
      ASSERT_EQ(right[k], 0.0f) << k;
    }
  }
}

// Only two-channel output is rendered; a channel the host leaves to the unit is rendered into the
// unit's own buffer and handed back.
TEST(RenderBridge_Pull, OutputIsTwoBuffersAndAMissingOneIsTheUnitsOwn) {
  CRecordingSource source;
  CTestUnit t;
  source.attach(t.engine());
  std::vector<float> left(64, 7.0f);
  EXPECT_EQ(t.renderInto(64, left.data(), nullptr, 1), kAudio_ParamError);
  EXPECT_TRUE(source.m_requests.empty());
  EXPECT_EQ(left, std::vector<float>(64, 7.0f));

  alignas(AudioBufferList) unsigned char room[sizeof(AudioBufferList) + 2 * sizeof(AudioBuffer)] = {};
  auto* list = new (room) AudioBufferList{2};
  list->mBuffers[0] = {1, 64 * 4, left.data()};
  list->mBuffers[1] = {1, 64 * 4, nullptr};
  AudioTimeStamp ts{0, 1};
  ASSERT_EQ(AudioUnitRender(t.m_unit, nullptr, &ts, 0, 64, list), noErr);
  ASSERT_NE(list->mBuffers[1].mData, nullptr);
  const float* right = static_cast<const float*>(list->mBuffers[1].mData);
  for (int k = 0; k < 64; ++k) {
    ASSERT_EQ(left[k], float(k + 1));
    ASSERT_EQ(right[k], -float(k + 1));
  }
  list->mBuffers[0].mDataByteSize = 63 * 4;  // too small for the block
  EXPECT_EQ(AudioUnitRender(t.m_unit, nullptr, &ts, 0, 64, list), kAudio_ParamError);
}

TEST(RenderBridge_Pull, BlockRunsWithDenormalsFlushedAndTheCallersModeComesBack) {
  constexpr unsigned kFlushBits = 0x8040;
  CRecordingSource source;
  CTestUnit t;
  source.attach(t.engine());
  const unsigned before = _mm_getcsr();
  _mm_setcsr(before & ~kFlushBits);
  const unsigned callers = _mm_getcsr();
  ASSERT_EQ(t.render(300), noErr);
  EXPECT_EQ(_mm_getcsr(), callers);
  _mm_setcsr(before);
  ASSERT_EQ(source.m_csr.size(), 2u);
  for (unsigned csr : source.m_csr) EXPECT_EQ(csr & kFlushBits, kFlushBits);
}

// More events in one block than the queue was made for: it grows, and none is lost.
TEST(RenderBridge_Queue, GrowsPastItsReservationAndMasksDataBytes) {
  CRecordingSource source;
  CTestUnit t;
  source.attach(t.engine());
  std::vector<tagEvent> events;
  for (unsigned k = 0; k < 128; ++k) events.push_back({0x90, k, 100, 0});
  for (unsigned k = 0; k < 128; ++k) events.push_back({0x80, k, 0, 0});
  std::vector<int> expected;
  for (unsigned k = 0; k < 50; ++k) {
    events.push_back({0x90, k, 90, 0});
    expected.push_back(int(k));
  }
  send(t, events);
  ASSERT_EQ(t.render(64), noErr);
  EXPECT_EQ(source.m_keys, Keys{expected});

  // Data bytes keep their low 7 bits: key 0x80 | 60 is key 60, velocity 0xFF is 127.
  send(t, {{0x90, 0x80 | 60, 0xFF, 0}});
  ASSERT_EQ(t.render(16), noErr);
  EXPECT_EQ(t.engine()->m_kbdInfo.m_nVelocity[60], 127);
  EXPECT_EQ(autest::keysDown(t.engine()).back(), 60);
}

OSStatus hostTempo(void* user, double* beat, double* tempo) {
  const auto* answer = static_cast<const std::pair<OSStatus, double>*>(user);
  if (beat) *beat = 0;
  if (tempo) *tempo = answer->second;
  return answer->first;
}

TEST(RenderBridge_Tempo, HostTempoReachesTheEngineWhenItIsGivenAndPositive) {
  struct Case {
    const char* name;
    bool callback;
    std::pair<OSStatus, double> answer;
    float tempo;
  };
  const Case cases[] = {
      {"a tempo", true, {noErr, 140.5}, 140.5f},          {"no callback", false, {noErr, 0}, 120.0f},
      {"a failed callback", true, {-1, 90.0}, 120.0f},    {"tempo 0", true, {noErr, 0.0}, 120.0f},
      {"a negative tempo", true, {noErr, -30.0}, 120.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTestUnit t;
    std::pair<OSStatus, double> answer = c.answer;
    if (c.callback) {
      HostCallbackInfo info{&answer, &hostTempo};
      ASSERT_EQ(AudioUnitSetProperty(t.m_unit, kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0,
                                     &info, sizeof info),
                noErr);
    }
    ASSERT_EQ(t.render(64), noErr);
    EXPECT_EQ(t.engine()->getBaseTempo(), c.tempo);
  }
}

// A plain sine on every voice, with the master effects off, set on the instance's engine the way the
// editor works on it: under the engine's lock.
void plainSine(CVexanotron* e) {
  std::lock_guard<CEngineLock> hold(e->m_lock);
  for (CVoice& v : e->m_voices) {
    v.m_vco.setShape(CVco::kShapeSine);
    v.m_vco.setMix(0.0f);
    v.m_vcf.setFreq(1.0f);
    v.m_vcf.setAmount(0.0f);
    v.m_vca.setSustain(1.0f);
    v.m_vca.setRelease(0.2f);
  }
  e->m_effector.setEnable(0);
  e->m_delay.setEnable(0);
  e->m_chorus.setEnable(0);
}

// A note played through the plug-in interface sounds from its (rounded) frame at its pitch, clearly
// audible and finite.
TEST(RenderBridge_Note, NoteSoundsAtItsFrameAndPitch) {
  constexpr double kFs = 48000;
  for (int note : {45, 69, 84}) {
    SCOPED_TRACE(note);
    CTestUnit t(kFs);
    plainSine(t.engine());
    send(t, {{0x90, unsigned(note), 110, 100}});
    for (int i = 0; i < 48; ++i) ASSERT_EQ(t.render(500), noErr);
    for (size_t k = 0; k < t.m_left.size(); ++k)
      ASSERT_TRUE(std::isfinite(t.m_left[k]) && std::isfinite(t.m_right[k]));
    double before = 0;
    for (size_t k = 0; k < 96; ++k) before = std::max(before, double(std::fabs(t.m_left[k])));
    EXPECT_LT(before, 1e-4) << "no note before its frame, 100 rounded down";
    const double hz = 440.0 * std::pow(2.0, (note - 69) / 12.0);
    EXPECT_NEAR(strongestFrequency(t.m_left, 4800, 19200, kFs, 50, 2000), hz, hz * 0.002);
    double peak = 0;
    for (size_t k = 4800; k < t.m_left.size(); ++k) peak = std::max(peak, double(std::fabs(t.m_left[k])));
    EXPECT_GT(peak, 0.1);
    EXPECT_LT(peak, 1.0);
  }
}

// The first frame at which the left channel is heard.
size_t onsetOf(const std::vector<float>& x) {
  size_t k = 0;
  while (k < x.size() && std::fabs(x[k]) < 1e-6f) ++k;
  return k;
}

// A note-on at 96 queued after events at later frames sounds from frame 96 (within the oscillator's first
// few samples), as loud as the same note queued alone.
TEST(RenderBridge_Note, NoteQueuedAfterALaterEventSoundsAtItsOwnFrame) {
  struct Case {
    const char* name;
    std::vector<tagEvent> events;
  };
  const Case cases[] = {
      {"alone", {{0x90, 69, 110, 96}}},
      {"a note-off of another key at 128 first", {{0x80, 40, 0, 128}, {0x90, 69, 110, 96}}},
      {"a centred bend at 192 and a note-off at 128 first",
       {{0xE0, 0, 64, 192}, {0x80, 40, 0, 128}, {0x90, 69, 110, 96}}},
  };
  double level = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTestUnit t(48000);
    plainSine(t.engine());
    send(t, c.events);
    ASSERT_EQ(t.render(256), noErr);
    const size_t onset = onsetOf(t.m_left);
    EXPECT_GE(onset, 96u);
    EXPECT_LT(onset, 100u);
    const double rms = autest::rms(t.m_left, 96, 160);
    if (level == 0) level = rms;
    EXPECT_GT(rms, 0.0);
    EXPECT_NEAR(rms, level, 0.25 * level);
  }
}

}  // namespace
