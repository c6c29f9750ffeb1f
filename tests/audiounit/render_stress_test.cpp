// One thread renders blocks with MIDI (notes, a controller, program changes that read patch files) while
// others get and set parameters (the editor's program-change marker among them), load programs as the
// editor does, read the properties, save and restore the state, change the rate and the host callbacks and
// come and go as property listeners: everything finishes, every note-on sent reaches the engine's keyboard in
// its block, the audio stays finite, and the unit is left consistent. Bounded in count; also run under the
// thread sanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "audiounit/VexanoHandoff.h"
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
    std::lock_guard<std::mutex> hold(engine->m_lock);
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
        std::lock_guard<std::mutex> hold(engine->m_lock);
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
        std::lock_guard<std::mutex> hold(engine->m_lock);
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

}  // namespace
