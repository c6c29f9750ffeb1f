// What the devices of the effect slot share: the short tail that keeps a device ringing after its
// input falls silent, so filter and feedback memories decay audibly instead of being cut off.
#pragma once

#include <algorithm>

namespace vxfx {

constexpr float kDbToNeper = 0.115129255f;  // ln(10) / 20: exp(dB x this) = 10^(dB / 20)

// 25 ms of tail, in samples at the given rate.
inline int tailLength(int rate) {
  return int(float(rate) * 0.025);
}

// A new tail length at a rate change: a tail that was over stays over, so that a device whose memories
// were just cleared does not start ringing on silence again.
inline void retimeTail(int& count, int& length, int newLength) {
  if (count > length) count = newLength + 1;
  length = newLength;
}

// Run at the top of a block that the slot hands over in place (nFloats = frames x channels).
// A sounding block restarts the tail. A silent one is replaced by zeros and marked sounding while
// fewer than `length` tail samples have run at its start; past that the device stays silent.
// Returns false when the device is to leave the block untouched and silent.
inline bool runTail(int& count, int length, int frames, float* buf, int nFloats, int* silent) {
  if (!*silent) {
    count = 0;
    return true;
  }
  if (count > length) return false;
  count += frames;
  std::fill(buf, buf + nFloats, 0.0f);
  *silent = 0;
  return true;
}

}  // namespace vxfx
