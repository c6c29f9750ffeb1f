// AUMIDIBase turns MIDI channel messages into HandleMidiEvent calls with the channel split from the
// status byte; MusicDeviceBase is a unit that takes MIDI, and its ComponentEntryDispatch serves every
// selector of the older single entry function.
#pragma once

#include "platform/audiounit/kit/AUBase.h"

class AUMIDIBase {
 public:
  virtual ~AUMIDIBase() = default;

  // Bytes below 0x80 are no status byte and are passed over.
  OSStatus MIDIEvent(uint32_t status, uint32_t data1, uint32_t data2, uint32_t offsetFrames);
  // status is the high nibble (0x80..0xF0), channel the low one.
  virtual OSStatus HandleMidiEvent(uint8_t status, uint8_t channel, uint8_t data1, uint8_t data2,
                                   uint32_t offsetFrames);
};

class MusicDeviceBase : public AUBase, public AUMIDIBase {
 public:
  MusicDeviceBase(AudioComponentInstance instance, uint32_t inputs, uint32_t outputs)
      : AUBase(instance, inputs, outputs) {}

  OSStatus DispatchMIDIEvent(uint32_t status, uint32_t data1, uint32_t data2,
                             uint32_t offsetFrames) override {
    // Queued for the next block: not while a render or a re-initialisation is under way.
    std::lock_guard<std::mutex> hold(GetRenderLock());
    return MIDIEvent(status, data1, data2, offsetFrames);
  }

  // One selector of the entry function with its arguments (see ComponentParameters).
  static OSStatus ComponentEntryDispatch(ComponentParameters* params, AUBase* unit);
};
