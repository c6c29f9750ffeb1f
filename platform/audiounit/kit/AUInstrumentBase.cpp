// The note pool of the host's note calls.
#include "platform/audiounit/kit/AUInstrumentBase.h"

// Keeps a record of the notes the host starts and stops, in an array the unit owner hands over
// through SetNotes. Until then the pool is empty and a start is refused. Start and stop both
// search the pool under the render lock, matching notes by an id issued here.
AUInstrumentBase::AUInstrumentBase(AudioComponentInstance instance, uint32_t inputs, uint32_t outputs,
                                   uint32_t, uint32_t)
    : MusicDeviceBase(instance, inputs, outputs),
      m_pNotes(nullptr),
      m_nActiveNotes(0),
      m_nNoteStride(0),
      m_nNextNoteId(0) {}

OSStatus AUInstrumentBase::Initialize() {
  return AUBase::Initialize();
}

void AUInstrumentBase::SetNotes(uint32_t count, uint32_t active, SynthNote* notes, size_t stride) {
  m_pNotes = notes;
  // Clamped to the pool's size: with count 8 and active 12, only 8 notes are searched.
  m_nActiveNotes = active < count ? active : count;
  m_nNoteStride = stride;
}

OSStatus AUInstrumentBase::DispatchStartNote(uint32_t, float pitch, float velocity, uint32_t,
                                             uint32_t* noteId) {
  if (!noteId) return kAudio_ParamError;
  // Initialisation sets the pool up again.
  std::lock_guard<std::mutex> hold(GetRenderLock());
  if (!m_pNotes || m_nActiveNotes == 0) return kAudioUnitErr_CannotDoInCurrentContext;
  SynthNote* note = noteAt(0);  // all in use: the first is taken over
  for (uint32_t i = 0; i < m_nActiveNotes; ++i) {
    if (!noteAt(i)->m_bActive) {
      note = noteAt(i);
      break;
    }
  }
  note->m_bActive = true;
  // Incremented before use, so the first id is 1. A note taken over gets a new id too, so a late
  // stop for its former id leaves it sounding.
  note->m_nNoteId = ++m_nNextNoteId;
  note->m_fPitch = pitch;
  note->m_fVelocity = velocity;
  *noteId = note->m_nNoteId;
  return noErr;
}

OSStatus AUInstrumentBase::DispatchStopNote(uint32_t, uint32_t noteId, uint32_t) {
  std::lock_guard<std::mutex> hold(GetRenderLock());
  for (uint32_t i = 0; i < m_nActiveNotes && m_pNotes; ++i) {
    SynthNote* note = noteAt(i);
    if (note->m_bActive && note->m_nNoteId == noteId) {
      note->m_bActive = false;
      return noErr;
    }
  }
  return noErr;  // a note already gone is stopped
}
