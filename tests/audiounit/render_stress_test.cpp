// One thread renders blocks with MIDI (notes, a controller, program changes that read patch files) while
// others get and set parameters (the editor's program-change marker among them), load programs as the
// editor does, read the properties, save and restore the state, change the rate and the host callbacks and
// come and go as property listeners: everything finishes, every note-on sent reaches the engine's keyboard in
// its block, the audio stays finite, and the unit is left consistent. A second test renders large blocks
// into the unit's own buffers, with MIDI and host notes, while a host thread re-initialises the unit with
// other frame limits; a third puts a re-initialisation exactly between the render call's frame check and
// its render, through the pause point there. Bounded in count; also run under the thread sanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "audiounit/VexanoHandoff.h"
#include "platform/foundation/pausepoint.h"
#include "tests/audiounit/support/au_host.h"
#include "tonekit/vexano.h"

namespace {

constexpr int kBlocks = 600;
constexpr int kBlockFrames = 256;

OSStatus steadyTempo(void*, double* beat, double* tempo) {
  if (beat) *beat = 0;
  if (tempo) *tempo = 133.0;
  return noErr;
}

void onChange(void* user, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
  static_cast<std::atomic<int>*>(user)->fetch_add(1, std::memory_order_relaxed);
}

TEST(VexanoStress, RenderRunsCleanWhileOtherThreadsUseTheUnit) {
  autest::CTestUnit t(44100.0);
  AudioUnit unit = t.m_unit;
  std::atomic<bool> rendering{true};
  std::atomic<int> heard{0};
  bool finite = true;
  int notesSent = 0, notesHeard = 0;
  CVexanotron* engine = t.engine();
  {
    // Programs 1..3 of bank 0 exist as files, so program changes read patches while others work.
    std::lock_guard<CEngineLock> hold(engine->m_lock);
    for (int program = 1; program <= 3; ++program) {
      engine->setSoundParam(19, 30 * program, 0);
      tagWriteProgramInfo info{0, program, "stress", 0};
      ASSERT_EQ(engine->writeProgram(&info), 1);
    }
  }

  std::thread audio([&] {
    std::vector<float> left(kBlockFrames), right(kBlockFrames);
    for (int b = 0; b < kBlocks; ++b) {
      const unsigned key = 48 + unsigned(b % 24);
      MusicDeviceMIDIEvent(unit, 0x90, key, 100, unsigned(b * 37) % kBlockFrames);
      MusicDeviceMIDIEvent(unit, 0x80, 48 + unsigned((b + 12) % 24), 0, 300);
      MusicDeviceMIDIEvent(unit, 0xB0, 1, unsigned(b % 128), 64);
      if (b % 50 == 25) MusicDeviceMIDIEvent(unit, 0xC0, unsigned(b % 4), 0, 128);
      ++notesSent;
      if (t.renderInto(kBlockFrames, left.data(), right.data()) != noErr) finite = false;
      {
        std::lock_guard<CEngineLock> hold(engine->m_lock);
        const std::vector<int> keys = autest::keysDown(engine);
        if (std::find(keys.begin(), keys.end(), int(key)) != keys.end()) ++notesHeard;
      }
      for (int k = 0; k < kBlockFrames; ++k)
        finite = finite && std::isfinite(left[k]) && std::isfinite(right[k]);
    }
    rendering.store(false);
  });

  std::thread parameters([&] {
    for (unsigned i = 0; rendering.load(); ++i) {
      const AudioUnitParameterID id = i % 120;
      const AudioUnitScope scope = i % 7 == 0 ? kAudioUnitScope_Output : kAudioUnitScope_Global;
      const float value = i % 11 == 0 ? kProgramChangedFromEditor : float(i % 101) / 100.0f;
      AudioUnitSetParameter(unit, id, scope, 0, value, 0);
      float read = 0;
      AudioUnitGetParameter(unit, id, scope, 0, &read);
    }
  });

  std::thread properties([&] {
    for (unsigned i = 0; rendering.load(); ++i) {
      EngineHandoff handoff{};
      uint32_t size = sizeof handoff;
      EXPECT_EQ(
          AudioUnitGetProperty(unit, kEngineHandoffProperty, kAudioUnitScope_Global, 0, &handoff, &size),
          noErr);
      VXPlistRef state = nullptr;
      size = sizeof state;
      if (AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state,
                               &size) == noErr) {
        AudioUnitSetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state,
                             sizeof state);
        VXPlistRelease(state);
      }
      AUPreset preset{};
      size = sizeof preset;
      if (AudioUnitGetProperty(unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &preset,
                               &size) == noErr)
        VXPlistRelease(preset.presetName);
      AudioUnitParameterInfo info{};
      size = sizeof info;
      if (AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, i % 100, &info,
                               &size) == noErr)
        VXPlistRelease(info.cfNameString);
      AudioStreamBasicDescription format{};
      size = sizeof format;
      AudioUnitGetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format, &size);
    }
  });

  // The editor's program controls: a program requested and loaded under the engine's lock.
  std::thread editor([&] {
    for (unsigned i = 0; rendering.load(); ++i) {
      {
        std::lock_guard<CEngineLock> hold(engine->m_lock);
        engine->m_soundLibrary.setReqProgNo(int(i % 4));
        engine->loadProgram(0);
      }
      AudioUnitSetParameter(unit, 0, kAudioUnitScope_Global, 0, kProgramChangedFromEditor, 0);
      std::this_thread::yield();
    }
  });

  std::thread settings([&] {
    for (unsigned i = 0; rendering.load(); ++i) {
      t.setRate(i % 2 ? 48000.0 : 44100.0);
      HostCallbackInfo callbacks{nullptr, i % 3 ? &steadyTempo : nullptr};
      AudioUnitSetProperty(unit, kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, &callbacks,
                           sizeof callbacks);
      AudioUnitAddPropertyListener(unit, kAudioUnitProperty_PresentPreset, &onChange, &heard);
      AudioUnitRemovePropertyListenerWithUserData(unit, kAudioUnitProperty_PresentPreset, &onChange, &heard);
      std::this_thread::yield();
    }
  });

  audio.join();
  parameters.join();
  properties.join();
  editor.join();
  settings.join();
  EXPECT_TRUE(finite);
  EXPECT_EQ(notesHeard, notesSent) << "note-ons lost";
  const int rate = engine->m_nSamplingFreq;
  EXPECT_TRUE(rate == 44100 || rate == 48000) << rate;
  std::vector<float> left(kBlockFrames), right(kBlockFrames);
  EXPECT_EQ(t.renderInto(kBlockFrames, left.data(), right.data()), noErr);
}

// A host thread loops Uninitialize / max frames 4096 / max frames 16 / Initialize while the audio thread
// queues MIDI, starts and stops host notes and asks for 4096 frames into the unit's own buffers; every
// other round leaves the large limit in force. A block is rendered only into buffers made for it (the
// address sanitizer sees any write past them) and is otherwise refused with a status; afterwards the
// small limit refuses a large block and blocks within it render finite audio.
TEST(VexanoStress, RenderAgainstReinitialisationStaysWithinTheUnitsBuffers) {
  constexpr uint32_t kLarge = 4096, kSmall = 16;
  constexpr int kRounds = 10000;
  autest::CTestUnit t(0.0);
  AudioUnit unit = t.m_unit;
  auto setMaxFrames = [unit](uint32_t frames) {
    return AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                                &frames, sizeof frames);
  };
  ASSERT_EQ(t.setRate(44100.0), noErr);
  ASSERT_EQ(setMaxFrames(kSmall), noErr);
  ASSERT_EQ(AudioUnitInitialize(unit), noErr);

  std::atomic<bool> reinitialising{true};
  std::thread host([&] {
    for (int i = 0; i < kRounds; ++i) {
      EXPECT_EQ(AudioUnitUninitialize(unit), noErr);
      EXPECT_EQ(setMaxFrames(kLarge), noErr);
      EXPECT_EQ(setMaxFrames(kSmall), noErr);
      EXPECT_EQ(AudioUnitInitialize(unit), noErr);
      // Every other round leaves the large limit in force for a while, as a host that changes its
      // block size back and forth does.
      if (i % 2) {
        EXPECT_EQ(AudioUnitUninitialize(unit), noErr);
        EXPECT_EQ(setMaxFrames(kLarge), noErr);
        EXPECT_EQ(AudioUnitInitialize(unit), noErr);
      }
    }
    reinitialising.store(false);
  });

  int rendered = 0, refused = 0, other = 0;
  for (unsigned b = 0; reinitialising.load(); ++b) {
    // Controllers and bends only: the engine stays silent, so a block costs little and the host's
    // rounds come round often.
    MusicDeviceMIDIEvent(unit, 0xB0, 1, b % 128, (b * 37) % kLarge);
    MusicDeviceMIDIEvent(unit, 0xE0, 0, b % 128, (b * 53) % kLarge);
    uint32_t note = 0;
    if (MusicDeviceStartNote(unit, 0, float(60 + b % 12), 100.0f, 0, &note) == noErr)
      MusicDeviceStopNote(unit, 0, note, 0);
    const OSStatus status = t.renderInto(int(kLarge), nullptr, nullptr);
    if (status == noErr)
      ++rendered;
    else if (status == kAudioUnitErr_Uninitialized || status == kAudioUnitErr_TooManyFramesToProcess)
      ++refused;
    else
      ++other;
  }
  host.join();
  EXPECT_EQ(other, 0) << rendered << " rendered, " << refused << " refused";
  ASSERT_EQ(AudioUnitUninitialize(unit), noErr);
  ASSERT_EQ(setMaxFrames(kSmall), noErr);
  ASSERT_EQ(AudioUnitInitialize(unit), noErr);
  EXPECT_EQ(t.renderInto(int(kLarge), nullptr, nullptr), kAudioUnitErr_TooManyFramesToProcess);
  std::vector<float> left(kSmall), right(kSmall);
  for (int block = 0; block < 4; ++block) {
    ASSERT_EQ(t.midi(0x90, 60, 100, 0), noErr);
    ASSERT_EQ(t.renderInto(int(kSmall), left.data(), right.data()), noErr);
    for (uint32_t k = 0; k < kSmall; ++k) ASSERT_TRUE(std::isfinite(left[k]) && std::isfinite(right[k]));
  }
}

// Armed, the pause point after the render call's frame check lets a host thread re-initialise the unit
// there once, to a smaller limit, when the render lock does not keep it out.
struct tagReinitAtCheck {
  AudioUnit unit = nullptr;
  uint32_t frames = 0;
  std::atomic<bool> armed{false};
  bool reinitialised = false;
} g_reinitAtCheck;

void reinitAtCheck(vx::PausePoint where, void* renderLock) {
  if (where != vx::PausePoint::RenderBlockChecked || !g_reinitAtCheck.armed.exchange(false)) return;
  std::thread host([renderLock] {
    // Tried, not waited for: with the lock held by the render call, the host would wait on it.
    auto* lock = static_cast<std::mutex*>(renderLock);
    if (!lock->try_lock()) return;
    lock->unlock();
    AudioUnit unit = g_reinitAtCheck.unit;
    uint32_t frames = g_reinitAtCheck.frames;
    AudioUnitUninitialize(unit);
    AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &frames,
                         sizeof frames);
    AudioUnitInitialize(unit);
    g_reinitAtCheck.reinitialised = true;
  });
  host.join();
}

// The gap of the test above made certain: a block of 4096 frames, checked against a limit of 4096, is
// rendered into buffers of that size, with no re-initialisation to 16 frames between the check and the
// render (which would have it write past the unit's new, smaller buffers).
TEST(VexanoStress, NoReinitialisationComesBetweenTheFrameCheckAndTheRender) {
  constexpr uint32_t kLarge = 4096;
  autest::CTestUnit t(0.0);
  ASSERT_EQ(t.setRate(44100.0), noErr);
  uint32_t frames = kLarge;
  ASSERT_EQ(AudioUnitSetProperty(t.m_unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global,
                                 0, &frames, sizeof frames),
            noErr);
  ASSERT_EQ(AudioUnitInitialize(t.m_unit), noErr);
  g_reinitAtCheck.unit = t.m_unit;
  g_reinitAtCheck.frames = 16;
  g_reinitAtCheck.armed = true;
  vx::setPausePointHook(&reinitAtCheck);
  ASSERT_EQ(t.midi(0x90, 60, 100, 0), noErr);
  const OSStatus status = t.renderInto(int(kLarge), nullptr, nullptr);
  vx::setPausePointHook(nullptr);
  EXPECT_FALSE(g_reinitAtCheck.armed) << "the render passed its pause point";
  EXPECT_FALSE(g_reinitAtCheck.reinitialised)
      << "the unit was re-initialised between the check and the render";
  EXPECT_EQ(status, noErr);
}

}  // namespace
