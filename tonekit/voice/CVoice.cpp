/*
 * Wires the amplifier, filter and oscillator into one pull chain and passes note, unison and LFO
 * settings on to them. Control arrives as setNoteInfo and setUnisonInfo, then trigger, and ends
 * with release. Sound is pulled either whole through processSignal or in two halves, where
 * renderFront leaves its frame count and silence flag in members for renderBack to pick up.
 */
#include "tonekit/voice/CVoice.h"

#include "tonekit/lfo/CLFO.h"

CVoice::CVoice()
    : m_pLfo{},
      m_bEnable(0),
      m_nPortamentAutoMode(0),
      m_fPanVal(0.0f),
      m_fUnisonPhaseShift(0.0f),
      m_nUnisonNum(0),
      m_nUnisonIndex(0),
      m_nVoiceNo(0),
      m_bNoteOn(0),
      m_nNote(0),
      m_nVelocity(0),
      m_bBackPending(0),
      m_nFrontFrames(0),
      m_nFrontSilent(1) {
  m_vca.inputDeviceIs(&m_vcf);
  m_vcf.inputDeviceIs(&m_vco);

  m_vco.setShape(1);
  m_vco.setShape2(1);
  m_vco.setPortamentTime(0.0f);

  // These hold only until the engine applies its first sound.
  m_vcf.setType(0);
  m_vcf.setFreq(0.0f);
  m_vcf.setResonance(0.0f);
  m_vcf.setAttack(0.0f);
  m_vcf.setDecay(0.4f);
  m_vcf.setSustain(0.0f);
  m_vcf.setRelease(1.0f);
  m_vcf.setAmount(1.0f);

  m_vca.setGain(1.0f);
  m_vca.setAttack(0.0f);
  m_vca.setDecay(0.5f);
  m_vca.setSustain(0.0f);
  m_vca.setRelease(1.0f);
}

CVoice::~CVoice() = default;

int CVoice::processSignal(int n, float* buf, int* silent) {
  if (!m_bEnable) {
    *silent = 1;
    // The block counts as rendered although buf is not written, so the caller has to look at
    // silent first.
    return n;
  }
  return m_vca.processSignal(n, buf, silent);
}

// Walks the pull chain by hand, so the gates are asked in pull order, amplifier before filter.
// m_bBackPending is cleared first and set only on the last path, so every early return reports
// that no second half is due.
int CVoice::renderFront(int n, float* buf, int* silent) {
  m_bBackPending = 0;
  if (!m_bEnable) {
    *silent = 1;
    return n;
  }
  // a rewired voice, or a block beyond the filter's record, renders whole
  if (m_vca.m_pInputDevice != &m_vcf || n > CVcf::kMaxDeferredFrames)
    return m_vca.processSignal(n, buf, silent);
  int m;
  if (!m_vca.blockGate(n, silent, &m)) return m;
  // the amplifier pulls the filter, which pulls the oscillator
  if (!m_vcf.blockGate(n, silent, &m)) return m;
  m = m_vcf.m_pInputDevice->processSignal(n, buf, silent);
  if (*silent) return m;
  m_vcf.deferKernels(buf);
  m_vcf.walkBlock(m, buf, silent);
  m_vcf.stopDeferring();
  m_nFrontFrames = m;
  m_nFrontSilent = *silent;
  m_bBackPending = 1;
  return m;
}

void CVoice::renderBack(float* buf, int* silent) {
  m_bBackPending = 0;
  const int m = m_nFrontFrames;
  *silent = m_nFrontSilent;
  // The filter's post-process waits until here because it works on the output of the deferred
  // kernels, which have not run when renderFront returns.
  if (m_vcf.m_bPostProcess) m_vcf.postProcessSignal(buf, m, silent);
  if (*silent) return;  // the amplifier waits for sound
  m_vca.walkBlock(m, buf, silent);
  if (m_vca.m_bPostProcess) m_vca.postProcessSignal(buf, m, silent);
}

void CVoice::setLfo(CLFO* lfo1, CLFO* lfo2) {
  m_pLfo[0] = lfo1;
  m_pLfo[1] = lfo2;
  for (int slot = 0; slot < 2; ++slot) {
    m_vco.setLfo(slot, m_pLfo[slot]);
    m_vcf.setLfo(slot, m_pLfo[slot]);
    m_vca.setLfo(slot, m_pLfo[slot]);
  }
}

void CVoice::changeLFOSetting(int i) {
  if (i < 0 || i > 1 || !m_pLfo[i]) return;
  const int on = m_pLfo[i]->m_bEnable;
  const int dest = m_pLfo[i]->m_nDest;
  m_vco.changeLfoSetting(i, on, dest);
  m_vcf.changeLfoSetting(i, on, dest);
  m_vca.changeLfoSetting(i, on, dest);
}

// Call it before trigger: auto mode looks at m_bNoteOn as the previous note left it, and trigger
// sets that flag.
void CVoice::setNoteInfo(int note, int velocity) {
  m_nNote = note;
  m_nVelocity = velocity;
  // Auto mode glides only between keys played legato, into a voice that is still held.
  const int glide = m_nPortamentAutoMode == 1 ? m_bNoteOn : 1;
  m_vco.setNote(note, glide);
}

void CVoice::setUnisonInfo(CVoice*, int num, int index) {
  m_nUnisonNum = num;
  m_nUnisonIndex = index;
}

void CVoice::trigger() {
  m_bNoteOn = 1;
  m_vco.setUnisonInfo(m_nUnisonNum, m_nUnisonIndex, m_fUnisonPhaseShift);
  m_vca.noteOn(m_nVelocity);
  m_vcf.noteOn(m_nNote, m_nVelocity);
  m_vco.noteOn();
}

// The oscillator gets no note-off: the voice sounds on through the amplifier's release.
void CVoice::release(int) {
  // From here getCurStatus reports releasing until the amplifier's envelope is idle, and voice
  // allocation may pick the voice for a new note meanwhile.
  m_bNoteOn = 0;
  m_vca.noteOff();
  m_vcf.noteOff();
}

int CVoice::getCurStatus() const {
  if (!m_bEnable) return kStatusDisabled;
  if (m_bNoteOn) return kStatusHeld;
  return m_vca.getEnvStatus() == CEnvelopedObject::kIdle ? kStatusIdle : kStatusReleasing;
}
