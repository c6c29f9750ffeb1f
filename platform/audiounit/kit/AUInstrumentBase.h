// AUInstrumentBase: a music device with a pool of notes that the host's note calls start and stop
// (the pool only records them; a unit that renders its own voices never reads it).
// AUMonotimbralInstrumentBase: one such instrument on one output.
#pragma once

#include <cstddef>

#include "platform/audiounit/kit/MusicDeviceBase.h"

class SynthNote {
 public:
  virtual ~SynthNote() = default;

  bool m_bActive = false;
  uint32_t m_nNoteId = 0;
  float m_fPitch = 0;
  float m_fVelocity = 0;
};

class AUInstrumentBase : public MusicDeviceBase {
 public:
  AUInstrumentBase(AudioComponentInstance instance, uint32_t inputs, uint32_t outputs, uint32_t groups,
                   uint32_t parts);

  OSStatus Initialize() override;
  // The pool: count notes, the first active of them in use, stride bytes apart from notes.
  void SetNotes(uint32_t count, uint32_t active, SynthNote* notes, size_t stride);

  OSStatus DispatchStartNote(uint32_t group, float pitch, float velocity, uint32_t offsetFrames,
                             uint32_t* noteId) override;
  OSStatus DispatchStopNote(uint32_t group, uint32_t noteId, uint32_t offsetFrames) override;

 private:
  SynthNote* noteAt(uint32_t i) {
    return reinterpret_cast<SynthNote*>(reinterpret_cast<char*>(m_pNotes) + i * m_nNoteStride);
  }

  SynthNote* m_pNotes;
  uint32_t m_nActiveNotes;
  size_t m_nNoteStride;
  uint32_t m_nNextNoteId;
};

class AUMonotimbralInstrumentBase : public AUInstrumentBase {
 public:
  AUMonotimbralInstrumentBase(AudioComponentInstance instance, uint32_t inputs, uint32_t outputs,
                              uint32_t groups, uint32_t parts)
      : AUInstrumentBase(instance, inputs, outputs, groups, parts) {}
};
