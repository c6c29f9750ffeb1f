// CGtAmpSim1: the distortion's amplifier simulation, three tube-like stages in series. Each stage is
// the stage curve around a bias that a one-pole follower pulls down as the stage gets louder (stage
// one with five times the weight), followed by a DC block; stages two and three are fed through a
// one-pole low-pass. Fed one sample at a time by CDistortion, with the drive as input factor.
#pragma once

#include "tonekit/effects/CWaveShaper.h"

// Coefficients shared by both channels.
struct tagAmpSimCoefs {
  float k1, k2, k3;  // bias followers of stages 1..3
  float kL;          // low-pass before stages 2 and 3
  float R;           // DC blocks
};

// One channel's memories. The previous stage outputs y1..y3 are at once the bias followers' inputs
// and the DC blocks' previous inputs.
struct tagAmpSimChannel {
  float b1, b2, b3;  // bias states
  float p2, p3;      // low-pass states
  float h1, h2, h3;  // DC-block outputs
  float y1, y2, y3;  // stage outputs of the last sample
};

class CGtAmpSim1 {
 public:
  CGtAmpSim1();

  void setSamplingFreq(int rate);
  void setDrive(float drive);  // keeps the copy and the output gain 2 / f(drive)
  float getGain() const { return m_shaper.m_fGain; }

  // One sample of one channel's state.
  static float processSingle(tagAmpSimChannel& st, const tagAmpSimCoefs& k, float x) {
    st.b1 += (5.0f * (1.0f - st.y1) - st.b1) * k.k1;
    float y1 = CWaveShaper::stageCurve(st.b1 + x);
    st.h1 = (y1 - st.y1 + st.h1) * k.R;
    st.y1 = y1;

    st.p2 += (st.h1 - st.p2) * k.kL;
    st.b2 += ((1.0f - st.y2) - st.b2) * k.k2;
    float y2 = CWaveShaper::stageCurve(st.p2 + st.b2);
    st.h2 = (y2 - st.y2 + st.h2) * k.R;
    st.y2 = y2;

    st.p3 += (st.h2 - st.p3) * k.kL;
    st.b3 += ((1.0f - st.y3) - st.b3) * k.k3;
    float y3 = CWaveShaper::stageCurve(st.p3 + st.b3);
    st.h3 = (y3 - st.y3 + st.h3) * k.R;
    st.y3 = y3;
    return st.h3;
  }

  // n samples in place, mono (left memories) or interleaved stereo; y = sim(x * in) * out.
  void process(float* buf, int n, float in, float out);
  void processLR(float* buf, int n, float in, float out);

  int m_nRate;
  float m_fDrive;
  CWaveShaper m_shaper;  // type 0: holds the output gain for the drive
  tagAmpSimCoefs m_coef;
  tagAmpSimChannel m_ch[2];
  tagAmpSimChannel m_rest;  // both channels' memories once settled on silence

 private:
  void calcCoef();
  template <int kCh>
  void processBlock(float* buf, int n, float in, float out);
};
