// Stereo frames of the master chain. The balance, delay and chorus always run in stereo, and the
// equalizer, tone filter and effect slot do so while unison is on: their buffers and filter states are
// arrays of interleaved frames. The delay hands its echoes to the chorus through a wet buffer of one
// block of such frames and a flag saying that it holds the current block.
#pragma once

#include "tonekit/limits.h"

// One interleaved stereo frame, left sample first.
struct tagStereoData {
  float left;
  float right;
};

static_assert(sizeof(tagStereoData) == 2 * sizeof(float), "frames overlay interleaved float buffers");

namespace vxfx {

// Frames in the delay's wet buffer: one engine block.
constexpr int kWetBufferFrames = vxlimits::kMaxFrames;

}  // namespace vxfx
