// The distortion's memoryless curves and their gain normalisation.
#include "tonekit/effects/CWaveShaper.h"

CWaveShaper::CWaveShaper(int type, float drive)
    : m_nType(type), m_fDrive(drive), m_fGain(1.0f), m_fThreshold(0.7f) {
  setDrive(drive);
}

void CWaveShaper::setType(int type) {
  m_nType = type;
  setDrive(m_fDrive);
}

void CWaveShaper::setDrive(float drive) {
  m_fDrive = drive;
  if (m_nType == 0) {
    m_fGain = amplifierGain(drive);
  } else if (m_nType == 1 || m_nType == 2) {
    // The soft-clip curve at |v| = drive, inverted: a full-scale input comes out at the level.
    m_fGain = 1.0f / (1.0f - 1.0f / ((drive + 1.0f) * (drive + 1.0f) * drive + 1.0f));
  }
}
