// CVca: the amplifier, last stage of a voice. It pulls the filter stage and multiplies its output by the
// amplitude envelope (full scale 2048, coarse chunks), the note's velocity gain, the sound's amplifier
// gain and the amplitude LFOs, ramping the gain in a straight line across each piece. Its envelope decides
// whether the voice is busy; when the release is over it clears the stages it pulls for the next note.
#pragma once

#include "tonekit/voice/CEnvelopedObject.h"

class CVca : public CEnvelopedObject {
 public:
  static constexpr int kFullScale = 2048;  // envelope level and amplitude-LFO attenuation unit
  static constexpr int kLfoDestAmp = 4;

  CVca();
  ~CVca() override;

  int processEnvelopedSignal(int level, float* buf, int n, int lfo1, int lfo2) override;
  void releaseEnd() override;

  // The sound's amplifier gain, 0..1; the envelope's own gain stays at 1.
  void setGain(float g);
  void setVelocitySens(float s) { m_fVelocitySens = s; }
  void noteOn(int velocity);
  void noteOff() { envelopeOff(); }
  void changeLfoSetting(int slot, int on, int destination) {
    enableLfo(slot, on != 0 && destination == kLfoDestAmp);
  }

  float m_fLastGain;
  float m_fTargetGain;
  int m_nLastLevel;
  int m_nLastLfo1;
  int m_nLastLfo2;
  float m_fAmpGain;
  float m_fVelocityGain;
  float m_fVelocitySens;
  int m_bGainDirty;
};
