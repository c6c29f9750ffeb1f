// Compressor channel: threshold, time constants and their one-pole coefficients.
#include "tonekit/effects/SimpleComp.h"

#include <cmath>

#include "tonekit/effects/fxcommon.h"
#include "tonekit/limits.h"

EnvelopeDetector::EnvelopeDetector(float sampleRate, float ms)
    : m_fSampleRate(sampleRate), m_fTimeMs(ms), m_fCoef(0) {
  calcCoef();
}

void EnvelopeDetector::setTc(float ms) {
  m_fTimeMs = ms;
  calcCoef();
}

void EnvelopeDetector::setSampleRate(float rate) {
  m_fSampleRate = rate;
  calcCoef();
}

void EnvelopeDetector::calcCoef() {
  // The product is the time constant in samples: 10 ms at 44100 Hz gives 441, so the coefficient
  // is exp(-1/441), about 0.9977. A time of 0 gives exp(-infinity) = 0, which keeps nothing of the
  // old envelope.
  m_fCoef = float(std::exp(-1.0 / (double(m_fSampleRate) * double(m_fTimeMs) * 0.001)));
}

// Threshold 1.0 and 0 dB are the same level; both detectors assume the default rate until
// setSampleRate.
SimpleComp::SimpleComp()
    : m_fEnv(0.0f),
      m_fThresh(1.0f),
      m_fThreshDb(0.0f),
      m_fRatio(1.0f),
      m_attack(float(vxlimits::kDefaultSamplingFreq), 10.0f),
      m_release(float(vxlimits::kDefaultSamplingFreq), 100.0f) {}

void SimpleComp::setThresh(float dB) {
  m_fThreshDb = dB;
  // -6 dB becomes about 0.501.
  m_fThresh = std::exp(dB * vxfx::kDbToNeper);
}

void SimpleComp::setRatio(float ratio) {
  m_fRatio = ratio;
}

void SimpleComp::setAttack(float ms) {
  m_attack.setTc(ms);
}

void SimpleComp::setRelease(float ms) {
  m_release.setTc(ms);
}

// Each detector holds its own copy of the rate, so both must be told; their times in ms stay.
void SimpleComp::setSampleRate(float rate) {
  m_attack.setSampleRate(rate);
  m_release.setSampleRate(rate);
}
