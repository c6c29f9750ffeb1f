// The distortion device: drive and tone curves, the speaker-tone design and the block loop.
#include "tonekit/effects/CDistortion.h"

#include <algorithm>
#include <cmath>

#include "tonekit/effects/fxcommon.h"

namespace {

// A corner at or above half the rate puts the low-pass poles outside the unit circle; the corner is
// held below it, as in the diode-ladder filter.
constexpr float kMaxCornerRatio = 0.45f;

}  // namespace

CDistortion::CDistortion()
    : m_fDrive(0.0f),
      m_nKind(0),
      m_fLevel(1.0f),
      m_nTailCount(0),
      m_nTailLength(vxfx::tailLength(m_nSamplingFreq)),
      m_speakerTone(2),
      m_nSpeakerTone(64),
      m_pAmpSim(std::make_unique<CGtAmpSim1>()),
      m_waveShaper(0, 1.0f) {
  calcCoefsForSpeakerTone();
}

CDistortion::~CDistortion() = default;

void CDistortion::setType(int kind) {
  m_nKind = (kind % 3 + 3) % 3;
  m_waveShaper.setType(m_nKind);
}

void CDistortion::setDrive(int c) {
  float drive = float(std::pow(10.0, (double(c) / 127.0 * 70.0 - 10.0) / 20.0));
  m_fDrive = drive;
  m_pAmpSim->setDrive(drive);
  m_waveShaper.setDrive(drive);
}

void CDistortion::setSpeakerTone(int c) {
  m_nSpeakerTone = c;
  calcCoefsForSpeakerTone();
}

void CDistortion::setLevel(int l) {
  m_fLevel = float(l + 2) / 129.0f;
}

void CDistortion::onChangeSamplingFreq() {
  vxfx::retimeTail(m_nTailCount, m_nTailLength, vxfx::tailLength(m_nSamplingFreq));
  calcCoefsForSpeakerTone();
  m_speakerTone.clearState();  // the memories belong to the old coefficients
  m_pAmpSim->setSamplingFreq(m_nSamplingFreq);
}

void CDistortion::calcCoefsForSpeakerTone() {
  float corner = float(400.0 * std::pow(40.0, double(m_nSpeakerTone) / 127.0));
  corner = std::min(corner, kMaxCornerRatio * float(m_nSamplingFreq));
  m_speakerTone.setLowPass(0, corner, 3.0f, m_nSamplingFreq);
  m_speakerTone.setHighPass(1, 100.0f, 2.3f, m_nSamplingFreq);
}

int CDistortion::processSignal(int n, float* buf, int* silent) {
  return processSignalMain<1>(n, buf, silent);
}

int CDistortion::processSignalW(int n, float* buf, int* silent) {
  return processSignalMain<2>(n, buf, silent);
}

template <int kCh>
int CDistortion::processSignalMain(int n, float* buf, int* silent) {
  if (!vxfx::runTail(m_nTailCount, m_nTailLength, n, buf, n * kCh, silent)) return n;

  const int count = n * kCh;
  if (m_nKind == 0) {
    const float out = m_fLevel * m_pAmpSim->getGain();
    if (kCh == 1)
      m_pAmpSim->process(buf, n, m_fDrive, out);
    else
      m_pAmpSim->processLR(buf, n, m_fDrive, out);
  } else {
    const CWaveShaper shaper = m_waveShaper;
    const float factor = m_fLevel * shaper.m_fGain;
    if (m_nKind == 1)
      for (int i = 0; i < count; ++i) buf[i] = shaper.softClip(buf[i], factor);
    else
      for (int i = 0; i < count; ++i) buf[i] = shaper.foldBack(buf[i], factor);
  }

  if (kCh == 1)
    m_speakerTone.process(buf, n);
  else
    m_speakerTone.processLR(buf, n);
  return n;
}
