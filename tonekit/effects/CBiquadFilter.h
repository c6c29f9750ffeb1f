// CBiquadFilter: up to four biquad sections in cascade (direct form I, a0 normalised to 1), with the
// memories of the left and right channels kept apart. The distortion's speaker tone uses two: a
// resonant low-pass whose corner follows the tone control and a resonant high-pass.
#pragma once

struct tagBiquadCoefs {
  float b0, b1, b2, a1, a2;
};

struct tagBiquadState {
  float x1, x2, y1, y2;  // previous two inputs and outputs
};

class CBiquadFilter {
 public:
  static constexpr int kMaxSections = 4;

  explicit CBiquadFilter(int sections);

  // Resonant second-order designs at corner f (Hz) with quality q, for sampling rate fs.
  void setLowPass(int section, float f, float q, int fs);
  void setHighPass(int section, float f, float q, int fs);

  // The cascade over n samples in place: mono on the left channel's memories, or interleaved stereo.
  void process(float* buf, int n);
  void processLR(float* buf, int n);
  void clearState();

  int m_nSections;
  tagBiquadCoefs m_coef[kMaxSections];
  tagBiquadState m_state[kMaxSections][2];  // [section][channel]

 private:
  template <int kCh>
  void processBlock(float* buf, int n);
};
