// The effect slot: type switch, control fan-out and the mono and stereo entries.
#include "tonekit/effects/CEffector.h"

#include <algorithm>
#include <cmath>

namespace {

// Indexed by effect type minus 6, so type 8 runs the phaser with 4 stages.
constexpr int kPhaserStages[] = {1, 2, 4, 6};  // effect types 6..9

}  // namespace

CEffector::CEffector()
    : m_bEnable(1),
      m_nEfxType(0),
      m_nCont1(0),
      m_nCont2(0),
      m_nLevel(0),
      m_bStereo(1),
      m_pCurrent(&m_distortion),
      m_fStereoPull{} {
  // Running the setters, not just zeroing the fields, brings all five devices into line with the
  // stored knob values.
  setCont1(0);
  setCont2(0);
  setLevel(0);
}

void CEffector::setType(int t) {
  m_nEfxType = t;
  if (t >= 0 && t <= 2) {
    m_distortion.setType(t);
    bringIn(&m_distortion);
  } else if (t == 3) {
    bringIn(&m_decimator);
  } else if (t == 4) {
    bringIn(&m_ringMod);
  } else if (t == 5) {
    bringIn(&m_compressor);
  } else if (t >= 6 && t <= 9) {
    m_phaser.setStage(kPhaserStages[t - 6]);
    bringIn(&m_phaser);
  }
}

void CEffector::setEnable(int on) {
  // Tests the old m_bEnable, so it must come before the assignment; switching on a slot that is
  // already on does not disturb the envelope.
  if (on && !m_bEnable && m_bSounding && m_pCurrent == &m_compressor) m_compressor.joinSound();
  m_bEnable = on;
}

// The compressor's gain follows its envelope: one that has followed nothing must start from the sound.
void CEffector::bringIn(CSignalDevice* device) {
  // Choosing the compressor again leaves its envelope running; while the slot is off, setEnable
  // makes this call later.
  if (device == &m_compressor && m_pCurrent != device && m_bEnable && m_bSounding) m_compressor.joinSound();
  m_pCurrent = device;
}

void CEffector::noteSound(int silent) {
  m_bSounding = !silent;
}

void CEffector::setStereoMode(int on) {
  m_bStereo = on;
}

// Powers are taken in double from the single-precision knob fraction.
void CEffector::setCont1(int c) {
  m_nCont1 = c;
  const double x = double(float(c) / 127.0f);
  m_distortion.setDrive(c);
  m_compressor.setDepth(float(x));
  m_ringMod.setFreq(float(std::pow(8000.0, x)));
  m_decimator.setSample(c);
  // Both ends start at 1000 for c = 0 and move apart, reaching 100 and 10000 at c = 127.
  m_phaser.setRange(float(100.0 * std::pow(10.0, 1.0 - x)), float(1000.0 * std::pow(10.0, x)));
}

void CEffector::setCont2(int c) {
  m_nCont2 = c;
  const double x = double(float(c) / 127.0f);
  m_distortion.setSpeakerTone(c);
  m_compressor.setAttack(float(x));
  // Integer division turns 0..127 into 16 steps, 0..15.
  m_decimator.setBit(c / 8);
  m_phaser.setRate(c == 0 ? 0.01f : float(0.02 * std::pow(1000.0, x)));
}

void CEffector::setLevel(int l) {
  m_nLevel = l;
  m_distortion.setLevel(l);
  m_compressor.setLevel(l);
  m_ringMod.setLevel(float(l) / 127.0f);
  m_decimator.setLevel(float(l) / 127.0f);
  // The level knob is the phaser's signed feedback: 0 gives -0.99, 64 gives none, 127 about 0.975.
  m_phaser.setFeedback(float(l - 64) / 64.0f * 0.99f);
}

void CEffector::onChangeSamplingFreq() {
  m_distortion.setSamplingFreq(m_nSamplingFreq);
  m_compressor.setSamplingFreq(m_nSamplingFreq);
  m_ringMod.setSamplingFreq(m_nSamplingFreq);
  m_decimator.setSamplingFreq(m_nSamplingFreq);
  m_phaser.setSamplingFreq(m_nSamplingFreq);
}

int CEffector::processSignalW(int n, float* buf, int* silent) {
  if (!m_bStereo) return CSignalDevice::processSignalW(n, buf, silent);
  int m = n;
  *silent = 1;
  if (m_pInputDevice) m = m_pInputDevice->processSignalW(n, buf, silent);
  // Noted before the device runs, because the device may rewrite the flag while its own tail
  // rings.
  noteSound(*silent);
  if (m_bEnable) m_pCurrent->processSignalW(m, buf, silent);
  return m;
}

int CEffector::processSignal(int n, float* buf, int* silent) {
  // The pull buffer has a fixed size, so a longer request is cut and the caller must heed the
  // returned count.
  int m = std::min(n, vxlimits::kMaxFrames);
  *silent = 1;
  if (m_pInputDevice) m = m_pInputDevice->processSignalW(m, m_fStereoPull, silent);
  noteSound(*silent);
  // A silent pull leaves buf unwritten, and the device learns of it from the flag alone.
  if (!*silent) {
    const float* p = m_fStereoPull;
    for (int i = 0; i < m; ++i) buf[i] = (p[2 * i] + p[2 * i + 1]) * 0.5f;
  }
  if (m_bEnable) m_pCurrent->processSignal(m, buf, silent);
  return m;
}
