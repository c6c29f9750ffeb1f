// The engine of the engine fuzz targets: one per process, built on the first input and reset before each
// one, since building an engine (its voices, lines and bank scan) costs more than most inputs take.
// The reset brings back what the engine's saved state holds (the sound, bank, program and master
// volume, restored from the chunk it was built with), releases every key and the pedal, centres the
// controllers and sets the input's rate. Release tails, filter memories and line contents may outlive
// it, as they outlive a state restore in a host, so a failure may need the input before it: fail()
// prints that one before it stops, and the two replay in order in one process.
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
  std::lock_guard<std::mutex> hold(e.m_lock);
  if (e.makeVSTChunkData(chunk.data(), int(chunk.size())) != CVexanotron::kChunkSize) __builtin_trap();
  return chunk;
}

class CFuzzEngine {
 public:
  static CFuzzEngine& get() {
    static CFuzzEngine s_engine;
    return s_engine;
  }

  // The engine, reset for this input at this rate.
  CVexanotron& reset(int rate, const uint8_t* data, size_t size) {
    m_previous.swap(m_current);
    m_current.assign(size ? reinterpret_cast<const char*>(data) : "", size);
    CVexanotron& e = *m_pEngine;
    e.processMIDIShortData(0xB0, 123, 0);  // all notes off: every key released, the pedal up
    e.processMIDIShortData(0xB0, 121, 0);  // reset all controllers: bend and wheel centred
    {
      std::lock_guard<std::mutex> hold(e.m_lock);
      e.setVSTChunkData(m_initial.data(), int(m_initial.size()), CVexanotron::kChunkCurrentVersion);
    }
    e.setSamplingFreq(rate);
    return e;
  }

  // The chunk the engine was built with, which every reset restores.
  const std::vector<uint8_t>& initialChunk() const { return m_initial; }

  // A failed check: names the input the engine played before this one (in hex), then stops as a
  // failed check does.
  [[noreturn]] void fail() const {
    fprintf(stderr, "fuzz engine: the input played before the failing one (%zu bytes): ", m_previous.size());
    for (unsigned char c : m_previous) fprintf(stderr, "%02x", c);
    fprintf(stderr, "\n");
    __builtin_trap();
  }

 private:
  CFuzzEngine() {
    vx::setAlertHandler(&quietAlert);
    CheckSSEFunc();  // picks the kernels the engine renders with
    m_pEngine = std::make_unique<CVexanotron>();
    m_pEngine->setSamplingFreq(44100);
    m_initial = chunkOf(*m_pEngine);
  }

  static int quietAlert(const char*, const char*) { return 0; }

  std::unique_ptr<CVexanotron> m_pEngine;
  std::vector<uint8_t> m_initial;
  std::string m_current, m_previous;
};

}  // namespace vxfuzz
