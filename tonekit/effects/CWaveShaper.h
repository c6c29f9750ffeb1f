// CWaveShaper: the memoryless curves of the distortion. Type 0 is the stage curve of the amplifier
// simulation (only its output gain is used here), type 1 a soft clipper, type 2 a fold-back shaper
// that reflects the signal between -threshold and +threshold. Each type keeps an output gain that
// brings a full-scale input back to about full scale whatever the drive.
#pragma once

#include <cmath>
#include <cstdint>

class CWaveShaper {
 public:
  explicit CWaveShaper(int type = 0, float drive = 1.0f);

  // 0 for u < 0, else 1 - 1/(2u^2(u + 0.4) + 1): starts flat at 0 and tends to 1, like a biased
  // tube stage that is cut off below its operating point and saturates above it.
  static float stageCurve(float u) {
    if (u < 0.0f) return 0.0f;
    return 1.0f - 1.0f / (2.0f * u * u * (u + 0.4f) + 1.0f);
  }

  // The gain that brings the amplifier curve (type 0) at this drive back to full scale.
  static float amplifierGain(float drive) { return 2.0f / stageCurve(drive); }

  void setType(int type);  // keeps the drive, recomputes the gain
  void setDrive(float drive);

  // One sample through type 1 or 2, times `factor` (the caller folds level and gain into it).
  float softClip(float x, float factor) const {
    // The small offset makes the curve slightly asymmetric, adding a trace of even harmonics.
    float v = (x + 0.0001f) * m_fDrive;
    double a = std::fabs(double(v));
    double frac = 1.0 - 1.0 / ((a + 1.0) * (a + 1.0) * a + 1.0);
    return float(std::copysign(frac, double(v))) * factor;
  }
  float foldBack(float x, float factor) const {
    const float t = m_fThreshold;
    float v = x * m_fDrive;
    if (v > t || v < -t) {
      // Position on a triangle of period 4t, so the output reflects between -t and t.
      double r = floatRemainder(double(v - t), double(4.0f * t));
      v = float(std::fabs(std::fabs(r) - 2.0 * t) - t);
    }
    return v * factor;
  }

  // fmod(x, y) for x and y that hold floats, without fmod's slow loop. While the quotient stays below
  // 2^28 every step is exact: a quotient of two 24-bit values lies at least 2^-24 from the next integer,
  // far more than the rounding of the division, so the truncated quotient is the true one, and its
  // product and the difference fit in 53 bits. Beyond (and for y <= 0, NaN or infinities) fmod itself.
  static double floatRemainder(double x, double y) {
    if (!(std::fabs(x) < 268435456.0 * y)) return std::fmod(x, y);
    return x - double(int64_t(x / y)) * y;
  }

  int m_nType;
  float m_fDrive;
  float m_fGain;       // output normalisation for the current type and drive
  float m_fThreshold;  // fold-back limit
};
