// The distortion device: drive and tone curves, the speaker-tone design and the block loop.
#include "tonekit/effects/CDistortion.h"

#include <algorithm>
#include <cmath>

#include "tonekit/effects/fxcommon.h"

namespace {

// A corner at or above half the rate puts the low-pass poles outside the unit circle; the corner is
// held below it, as in the diode-ladder filter.
constexpr float kMaxCornerRatio = 0.45f;

constexpr double kDriveGlideSeconds = 0.02;
constexpr int kDriveGlideStep = 16;  // frames run on one drive while it glides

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
      m_waveShaper(0, 1.0f),
      m_fDriveRun(0.0f),
      m_fDriveFrom(0.0f),
      m_nGlideAt(0),
      m_nGlideLength(0),
      m_bSounding(false) {
  calcCoefsForSpeakerTone();
}

CDistortion::~CDistortion() = default;

void CDistortion::setType(int kind) {
  // The second modulo brings negative kinds into 0..2 as well: for -1 the first step leaves -1,
  // adding 3 gives 2.
  m_nKind = (kind % 3 + 3) % 3;
  m_waveShaper.setType(m_nKind);
}

void CDistortion::setDrive(int c) {
  float drive = float(std::pow(10.0, (double(c) / 127.0 * 70.0 - 10.0) / 20.0));
  m_fDrive = drive;
  m_pAmpSim->setDrive(drive);
  m_waveShaper.setDrive(drive);
  if (m_bSounding && m_fDriveRun > 0.0f && drive > 0.0f) {
    m_fDriveFrom = m_fDriveRun;
    m_nGlideAt = 0;
    m_nGlideLength = std::max(kDriveGlideStep, int(float(m_nSamplingFreq) * float(kDriveGlideSeconds)));
  } else {
    m_fDriveRun = drive;
    m_nGlideLength = 0;
  }
}

void CDistortion::setSpeakerTone(int c) {
  m_nSpeakerTone = c;
  calcCoefsForSpeakerTone();
}

void CDistortion::setLevel(int l) {
  // The offset of 2 keeps level 0 above zero, at about 0.016, while 127 gives exactly 1.
  m_fLevel = float(l + 2) / 129.0f;
}

void CDistortion::onChangeSamplingFreq() {
  vxfx::retimeTail(m_nTailCount, m_nTailLength, vxfx::tailLength(m_nSamplingFreq));
  calcCoefsForSpeakerTone();
  m_speakerTone.clearState();  // the memories belong to the old coefficients
  m_pAmpSim->setSamplingFreq(m_nSamplingFreq);
  m_fDriveRun = m_fDrive;
  m_nGlideLength = 0;
  m_bSounding = false;
}

void CDistortion::calcCoefsForSpeakerTone() {
  float corner = float(400.0 * std::pow(40.0, double(m_nSpeakerTone) / 127.0));
  // At a rate of 22050 Hz the top setting's 16 kHz is held at about 9922 Hz; at 44100 Hz the limit
  // of 19845 Hz is out of reach.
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

// On the way, each step runs on a drive between the old and the new one (in decibels) with the output
// gain of the amplifier curve for it; at the end, the set drive and gain themselves.
template <int kCh>
void CDistortion::runAmpSim(int n, float* buf) {
  for (int done = 0; done < n;) {
    float drive = m_fDrive, gain = m_pAmpSim->getGain();
    int k = n - done;
    if (m_nGlideLength > 0) {
      m_nGlideAt = std::min(m_nGlideAt + kDriveGlideStep, m_nGlideLength);
      if (m_nGlideAt == m_nGlideLength) {
        m_nGlideLength = 0;
        m_fDriveRun = m_fDrive;
      } else {
        const double u = double(m_nGlideAt) / double(m_nGlideLength);
        m_fDriveRun = float(double(m_fDriveFrom) * std::pow(double(m_fDrive) / double(m_fDriveFrom), u));
        drive = m_fDriveRun;
        gain = CWaveShaper::amplifierGain(drive);  // the makeup a set drive would have
        k = std::min(k, kDriveGlideStep);
      }
    }
    float* p = buf + done * kCh;
    if (kCh == 1)
      m_pAmpSim->process(p, k, drive, m_fLevel * gain);
    else
      m_pAmpSim->processLR(p, k, drive, m_fLevel * gain);
    done += k;
  }
}

template <int kCh>
int CDistortion::processSignalMain(int n, float* buf, int* silent) {
  if (!vxfx::runTail(m_nTailCount, m_nTailLength, n, buf, n * kCh, silent)) {
    // The tail has ended: a new drive holds at once.
    m_bSounding = false;
    m_fDriveRun = m_fDrive;
    m_nGlideLength = 0;
    return n;
  }
  m_bSounding = true;

  const int count = n * kCh;
  if (m_nKind == 0) {
    runAmpSim<kCh>(n, buf);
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
