// Measuring helpers for the effect-slot device tests, beside the shared signals and measurements of
// fxsignal.h: an in-place block runner, interleaving, a magnitude response by FFT, tone amplitude and
// zero-crossing frequency of rendered audio (all in double precision).
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <utility>
#include <vector>

#include "tests/tonekit/support/fxsignal.h"
#include "tonekit/sigdev.h"

namespace fxtest {

// Runs an in-place device over buf (frames x channels floats) in blocks of `block` frames.
inline void runInPlace(CSignalDevice& dev, std::vector<float>& buf, int channels, int block,
                       int silentFlag = 0) {
  int frames = int(buf.size()) / channels;
  for (int at = 0; at < frames; at += block) {
    int n = std::min(block, frames - at);
    int silent = silentFlag;
    if (channels == 1)
      dev.processSignal(n, buf.data() + at, &silent);
    else
      dev.processSignalW(n, buf.data() + 2 * at, &silent);
  }
}

// Interleaves two mono signals of equal length.
inline std::vector<float> interleave(const std::vector<float>& l, const std::vector<float>& r) {
  std::vector<float> y(2 * l.size());
  for (size_t i = 0; i < l.size(); ++i) y[2 * i] = l[i], y[2 * i + 1] = r[i];
  return y;
}

// One channel of an interleaved buffer.
inline std::vector<float> channel(const std::vector<float>& y, int ch, int channels = 2) {
  std::vector<float> c(y.size() / channels);
  for (size_t i = 0; i < c.size(); ++i) c[i] = y[i * channels + ch];
  return c;
}

// Amplitude of the component at f in x[begin..end), Hann-windowed so neighbours leak little.
inline double toneAmplitude(const std::vector<float>& x, double f, double fs, size_t begin, size_t end) {
  std::complex<double> acc = 0.0;
  double wsum = 0.0;
  size_t n = end - begin;
  for (size_t i = 0; i < n; ++i) {
    double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (i + 0.5) / n);
    acc += w * double(x[begin + i]) * std::polar(1.0, -2.0 * std::numbers::pi * f * double(begin + i) / fs);
    wsum += w;
  }
  return 2.0 * std::abs(acc) / wsum;
}

// Magnitude response of an impulse response, bins 0..n/2 of an n-point transform (n a power of two,
// the response zero-padded or cut to it); bin k is at k fs / n.
inline std::vector<double> magnitudeResponse(const std::vector<float>& h, size_t n) {
  std::vector<std::complex<double>> a(n);
  for (size_t i = 0; i < std::min(n, h.size()); ++i) a[i] = h[i];
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi / double(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> w = 1.0;
      for (size_t k = 0; k < len / 2; ++k, w *= step) {
        std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
  std::vector<double> m(n / 2 + 1);
  for (size_t k = 0; k <= n / 2; ++k) m[k] = std::abs(a[k]);
  return m;
}

// Whether a stereo device keeps its channels apart with the mono arithmetic: l and r run through two
// mono devices and their interleave through the stereo one, in blocks of `block` frames.
inline bool stereoMatchesMono(CSignalDevice& monoL, CSignalDevice& monoR, CSignalDevice& stereo,
                              std::vector<float> l, std::vector<float> r, int block) {
  std::vector<float> lr = interleave(l, r);
  runInPlace(monoL, l, 1, block);
  runInPlace(monoR, r, 1, block);
  runInPlace(stereo, lr, 2, block);
  return channel(lr, 0) == l && channel(lr, 1) == r;
}

// Frequency from the rising zero crossings (linearly interpolated) of x[begin..).
inline double zeroCrossingFreq(const std::vector<float>& x, double fs, size_t begin = 0) {
  double first = -1.0, last = -1.0;
  int count = 0;
  for (size_t i = begin + 1; i < x.size(); ++i) {
    if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
      double t = double(i - 1) + double(x[i - 1]) / (double(x[i - 1]) - double(x[i]));
      if (count == 0) first = t;
      last = t;
      ++count;
    }
  }
  return count < 2 ? 0.0 : (count - 1) * fs / (last - first);
}

}  // namespace fxtest
