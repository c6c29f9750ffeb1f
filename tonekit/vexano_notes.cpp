// CVexanotron: the note handlers. Keys from MIDI go to the live keyboard state m_kbdInfo, which the
// sustain pedal holds; the arpeggiator's notes go to m_kbdInfoArp. Voice allocation picks the changes up
// at the start of the next sub-block. The first key after none restarts the arpeggiator's phrase and the
// key-synced LFOs; the last key up ends the phrase.

#include "tonekit/vexano.h"

void CVexanotron::releaseKey(CKeyboardInfo& kbd, int key) {
  if (key < 0 || key >= kKeyCount) return;
  if (kbd.m_bDumper)
    kbd.m_bSustained[key] = 1;  // still counted as down until the pedal lifts
  else
    kbd.offKeyImpl(key);
}

void CVexanotron::resetArpIfNoKeys() {
  if (m_arp.isPlaying() && m_kbdInfo.m_nCount == 0) m_arp.timingReset(0);
}

void CVexanotron::noteOn(int key, int velocity) {
  m_kbdInfo.onKey(key, velocity);
  if (m_kbdInfo.m_nCount != 1) return;
  if (m_arp.isPlaying()) m_arp.timingReset(velocity);
  for (CLFO& lfo : m_lfo)
    if (lfo.m_bKeySync) lfo.reset();
}

void CVexanotron::noteOff(int key) {
  releaseKey(m_kbdInfo, key);
  resetArpIfNoKeys();
}

void CVexanotron::setSustainEnable(int on) {
  m_kbdInfo.setDumper(on);
  resetArpIfNoKeys();
}

void CVexanotron::noteOnFromArp(int key, int velocity) {
  m_kbdInfoArp.onKey(key, velocity);
}

// The arpeggiator's keyboard has no pedal, so its keys are released at once.
void CVexanotron::noteOffFromArp(int key) {
  releaseKey(m_kbdInfoArp, key);
}
