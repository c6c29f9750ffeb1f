// The engine of the engine fuzz targets: one per process, built on the first input and reset before each
// one, since building an engine (its voices, lines and bank scan) costs more than most inputs take.
// The reset brings back what the engine's saved state holds (the sound, bank, program and master
// volume, restored from the chunk it was built with), releases every key and the pedal, centres the
// controllers and sets the input's rate. Release tails, filter memories and line contents outlive it,
// as they outlive a state restore in a host, so an input whose checks fail on the reused engine runs
// again on a new one: only a failure there, which replays alone as it ran, stops the target.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/windowsystem.h"
#include "tonekit/vexano.h"

namespace vxfuzz {

// The engine's current state as a host saves it.
inline std::vector<uint8_t> chunkOf(CVexanotron& e) {
  std::vector<uint8_t> chunk(CVexanotron::kChunkSize);
  std::lock_guard<CEngineLock> hold(e.m_lock);
  if (e.makeVSTChunkData(chunk.data(), int(chunk.size())) != CVexanotron::kChunkSize) __builtin_trap();
  return chunk;
}

class CFuzzEngine {
 public:
  static CFuzzEngine& get() {
    static CFuzzEngine s_engine;
    return s_engine;
  }

  // Runs one input's checks (check(engine) is false when one failed) on the engine reset at this rate.
  template <class Check>
  void run(int rate, const uint8_t* data, size_t size, Check check) {
    const bool passed = check(reset(rate));
    if (!passed) {
      m_pEngine = build();
      if (!check(reset(rate))) __builtin_trap();
      // Earlier inputs' state led there: said, and left behind with the engine that held it.
      fprintf(stderr, "fuzz engine: an input failed only after the inputs before it: ");
      printHex(data, size);
      fprintf(stderr, "; the one before: ");
      printHex(reinterpret_cast<const uint8_t*>(m_previous.data()), m_previous.size());
      fprintf(stderr, "\n");
    }
    m_previous.assign(size ? reinterpret_cast<const char*>(data) : "", size);
  }

  // The chunk the engine was built with, which every reset restores.
  const std::vector<uint8_t>& initialChunk() const { return m_initial; }

  // The engine reset for the next input at this rate (for seeds, which check nothing).
  CVexanotron& reset(int rate) {
    CVexanotron& e = *m_pEngine;
    e.processMIDIShortData(0xB0, 123, 0);  // all notes off: every key released, the pedal up
    e.processMIDIShortData(0xB0, 121, 0);  // reset all controllers: bend and wheel centred
    {
      std::lock_guard<CEngineLock> hold(e.m_lock);
      e.setVSTChunkData(m_initial.data(), int(m_initial.size()), CVexanotron::kChunkCurrentVersion);
    }
    e.setSamplingFreq(rate);
    return e;
  }

 private:
  CFuzzEngine() {
    vx::setAlertHandler(&quietAlert);
    CheckSSEFunc();  // picks the kernels the engine renders with
    m_pEngine = build();
    m_initial = chunkOf(*m_pEngine);
  }

  static std::unique_ptr<CVexanotron> build() {
    auto e = std::make_unique<CVexanotron>();
    e->setSamplingFreq(44100);
    return e;
  }

  static int quietAlert(const char*, const char*) { return 0; }
  static void printHex(const uint8_t* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) fprintf(stderr, "%02x", bytes[i]);
  }

  std::unique_ptr<CVexanotron> m_pEngine;
  std::vector<uint8_t> m_initial;
  std::string m_previous;
};

}  // namespace vxfuzz
