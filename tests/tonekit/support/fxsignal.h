// Test signals and measurements for the master-chain devices: a player device that feeds a fixed signal
// into a chain and then reports silence, a render loop that pulls a device block by block the way the
// engine does, and the spectral and numeric measurements the tests assert on.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "tonekit/sigdev.h"

namespace fxtest {

// Plays m_left/m_right (equal lengths) from frame 0 on, then silence. The mono entry plays the left.
// A block that lies wholly past the end is reported silent; one that overlaps the end is zero-padded.
class CPlayer : public CSignalDevice {
 public:
  std::vector<float> m_left, m_right;
  long m_nPos = 0;

  void setStereo(std::vector<float> left, std::vector<float> right) {
    m_left = std::move(left);
    m_right = std::move(right);
    m_nPos = 0;
  }
  void setMono(std::vector<float> mono) { setStereo(mono, mono); }

  int processSignal(int n, float* buf, int* silent) override { return play(n, buf, silent, 1); }
  int processSignalW(int n, float* buf, int* silent) override { return play(n, buf, silent, 2); }

 private:
  int play(int n, float* buf, int* silent, int channels) {
    const long length = long(m_left.size());
    *silent = m_nPos >= length;
    if (!*silent) {
      for (int i = 0; i < n; ++i) {
        const long t = m_nPos + i;
        buf[channels * i] = t < length ? m_left[t] : 0.0f;
        if (channels == 2) buf[2 * i + 1] = t < length ? m_right[t] : 0.0f;
      }
    }
    m_nPos += n;
    return n;
  }
};

// Interleaved frames of a render, with the frames that were reported silent (written as zeros).
struct tagRender {
  std::vector<float> left, right;
  long silentFrames = 0;
  long lastSoundFrame = -1;  // last frame of a block that was reported as sound
};

// Pulls `frames` frames through the device's stereo (or mono) entry in requests of `block`, asking again
// when the device delivers fewer. A device that delivers nothing fails the test instead of hanging.
inline tagRender render(CSignalDevice& device, long frames, int block = 256, bool mono = false) {
  tagRender out;
  out.left.reserve(frames);
  out.right.reserve(frames);
  alignas(16) float buf[2 * 256];
  while (long(out.left.size()) < frames) {
    const int want = int(std::min<long>(block, frames - long(out.left.size())));
    int silent = -1;
    const int got =
        mono ? device.processSignal(want, buf, &silent) : device.processSignalW(want, buf, &silent);
    if (got <= 0 || got > want) {
      ADD_FAILURE() << "device delivered " << got << " of " << want << " frames";
      break;
    }
    for (int i = 0; i < got; ++i) {
      const float l = silent ? 0.0f : mono ? buf[i] : buf[2 * i];
      const float r = silent ? 0.0f : mono ? buf[i] : buf[2 * i + 1];
      out.left.push_back(l);
      out.right.push_back(r);
    }
    if (silent)
      out.silentFrames += got;
    else
      out.lastSoundFrame = long(out.left.size()) - 1;
  }
  return out;
}

inline std::vector<float> impulse(long frames, float height = 1.0f, long at = 0) {
  std::vector<float> x(frames, 0.0f);
  x[at] = height;
  return x;
}

inline std::vector<float> sine(long frames, double hz, int fs, double amplitude = 0.5) {
  std::vector<float> x(frames);
  for (long t = 0; t < frames; ++t) x[t] = float(amplitude * std::sin(2.0 * std::numbers::pi * hz * t / fs));
  return x;
}

// A fixed pseudo-random signal in -amplitude..amplitude.
inline std::vector<float> noise(long frames, unsigned seed, double amplitude = 0.5) {
  std::vector<float> x(frames);
  for (long t = 0; t < frames; ++t) {
    seed = seed * 1664525u + 1013904223u;
    x[t] = float(amplitude * (double(seed >> 8) / double(1u << 24) * 2.0 - 1.0));
  }
  return x;
}

// Complex response of a signal at one frequency (a single DFT bin, in double).
inline std::complex<double> dft(const std::vector<float>& x, double hz, int fs) {
  std::complex<double> sum = 0.0;
  const double w = -2.0 * std::numbers::pi * hz / fs;
  for (size_t t = 0; t < x.size(); ++t) sum += double(x[t]) * std::polar(1.0, w * double(t));
  return sum;
}

inline double db(double linear) {
  return 20.0 * std::log10(linear);
}

inline double peak(const std::vector<float>& x, long from = 0, long to = -1) {
  if (to < 0) to = long(x.size());
  double p = 0.0;
  for (long t = from; t < to; ++t) p = std::max(p, std::fabs(double(x[t])));
  return p;
}

inline long countNonFinite(const std::vector<float>& x) {
  return std::count_if(x.begin(), x.end(), [](float v) { return !std::isfinite(v); });
}

// The longest run of consecutive denormal samples. A few at the leading edge of a heavily filtered echo
// are natural; a long run means a decay stuck in the denormal range (a denormal storm).
inline long longestSubnormalRun(const std::vector<float>& x) {
  long longest = 0, run = 0;
  for (float v : x) {
    run = std::fpclassify(v) == FP_SUBNORMAL ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

// Runs shorter than one block are allowed: the filters clear decayed state at the end of each block.
constexpr long kDenormalRunLimit = 256;

// Frame indices where |x| exceeds a threshold.
inline std::vector<long> framesAbove(const std::vector<float>& x, double threshold) {
  std::vector<long> at;
  for (long t = 0; t < long(x.size()); ++t)
    if (std::fabs(x[t]) > threshold) at.push_back(t);
  return at;
}

// The sampling rates every device is checked at.
inline const std::vector<int>& allRates() {
  static const std::vector<int> rates = {22050, 44100, 48000, 96000, 192000};
  return rates;
}

}  // namespace fxtest
