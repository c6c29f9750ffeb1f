// Frame limits and sizes the engine's devices share. Buffers are sized from these at construction;
// nothing is allocated while rendering.
#pragma once

namespace vxlimits {

constexpr int kMaxFrames = 256;           // frames per engine render call (the component's request size)
constexpr int kMaxStereoFloats = 2 * kMaxFrames;
constexpr int kAlignment = 16;            // DSP buffers are read 4 floats at a time
constexpr int kVoiceCount = 32;
constexpr int kDefaultSamplingFreq = 44100;
constexpr int kBendPieceFrames = 32;      // longest engine sub-block while the pitch bend glides
constexpr int kMaxSamplingFreq = 192000;  // highest rate the devices size their lines for

static_assert(kBendPieceFrames <= kMaxFrames, "a bend piece fits in one request");
static_assert(kMaxFrames % 4 == 0, "4-wide loops over whole blocks");
static_assert(kAlignment == 4 * sizeof(float), "one 4-wide float group");

}  // namespace vxlimits
