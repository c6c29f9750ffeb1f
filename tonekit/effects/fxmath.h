// Arithmetic the devices of the master chain share: times in seconds turned into sample counts, the
// length of a feedback tail, and the floor below which recirculating state is cleared.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vxfx {

// Largest sample count a setting turns into; far above any line, and safe to add block lengths to.
constexpr int kMaxSampleCount = 1 << 30;

// int(x), truncated toward zero, saturating at +-kMaxSampleCount instead of overflowing; NaN gives 0.
inline int toSampleCount(double x) {
  if (!(x == x)) return 0;
  return int(std::clamp(x, -double(kMaxSampleCount), double(kMaxSampleCount)));
}

// Passes round a feedback loop until its echoes have fallen by 90 dB, plus two:
// trunc(ln(2^-15) / ln|f|) + 2 (f = 0 gives 2). A gain of 1 or more never falls; it is held at a large
// finite count so that the tail stays bounded.
inline int64_t tailPasses(float f) {
  constexpr double kLn2Pow15 = -10.39720770839918;  // ln(2^-15)
  constexpr double kMaxPasses = 1e9;
  const double passes = kLn2Pow15 / std::log(std::fabs(double(f)));
  return int64_t(std::clamp(passes >= 0.0 ? passes : kMaxPasses, 0.0, kMaxPasses)) + 2;
}

// About -300 dB: far below anything audible, far above the denormal range (below 1.2e-38). A loop that
// scales its state by more than one half per pass never decays past the smallest denormal, so state
// that has fallen this low is set to zero instead.
constexpr float kTinyFloor = 1e-15f;

inline float flushTiny(float v) {
  return std::fabs(v) < kTinyFloor ? 0.0f : v;
}

}  // namespace vxfx
