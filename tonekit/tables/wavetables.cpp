#include "tonekit/tables/wavetables.h"

#include <cmath>
#include <mutex>
#include <numbers>

namespace {

alignas(16) float s_sin[vxtables::kTableSize];

void build() {
  // sinTable[m] = float(sin(m * 2 pi / 2048)), in double
  for (int m = 0; m < vxtables::kTableSize; ++m)
    s_sin[m] = float(std::sin(double(m) * 2.0 * std::numbers::pi / vxtables::kTableSize));
  sinTable = s_sin;
}

}  // namespace

const float* sinTable = nullptr;

void initWaveTables() {
  static std::once_flag once;
  std::call_once(once, build);
}
