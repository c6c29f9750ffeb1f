// CChorus: the chorus and flanger that end the master chain; stereo only. It pulls the delay's block and
// adds to it one, two or four taps of a stereo line that a sine LFO sweeps around a fixed delay, with
// feedback into the line. It also carries the delay's echoes to the output: while on it feeds them into
// its line (the echoes are chorused), while off it adds them to the block as they are. The tap sweep is
// capped so that a tap never moves faster than one sample per sample.
#pragma once

#include "tonekit/effects/stereo.h"
#include "tonekit/sigdev.h"

class CChorus : public CSignalDevice {
 public:
  // The line holds the longest delay the engine sets plus the same again of depth plus one block.
  // Up to about 132 kHz that fits 8192 frames; above, the line takes the next power of two.
  static constexpr int kMinLineLength = 8192;
  static constexpr int kMaxLineLength = 16384;
  static constexpr double kLongestDelaySeconds = 0.03;

  CChorus();
  ~CChorus() override;
  CChorus(const CChorus&) = delete;
  CChorus& operator=(const CChorus&) = delete;

  int processSignal(int n, float* buf, int* silent) override;  // no mono path
  int processSignalW(int n, float* buf, int* silent) override;
  void onChangeSamplingFreq() override;

  void setDelayTime(float seconds);
  void setDepth(float d);  // fraction of the delay, 0..1
  void setRate(float hz);
  void setFeedback(float f);
  void setLevel(float l);  // gain of the input into the line
  void setKind(int k);     // 1, 2 or 4 taps; anything else is 2
  void setEnable(int on);
  void setDelaySigPointer(float* wet, int* valid);

  // Frames the line uses at a sampling rate: delay, depth, one block, an interpolation neighbour and a
  // frame of slack for the LFO's amplitude, rounded up to a power of two.
  static constexpr int lineLengthFor(int samplingFreq) {
    const int needed = 2 * int(samplingFreq * kLongestDelaySeconds) + vxlimits::kMaxFrames + 2;
    int length = kMinLineLength;
    while (length < needed && length < kMaxLineLength) length *= 2;
    return length;
  }

  float* m_pLine;  // interleaved, indices modulo m_nLineLength
  int m_nLineLength;
  int m_nTailCount;
  int m_nReleaseTime;
  int m_bEnable;
  int m_nKind;
  int m_nWritePos;  // always m_nReadPos + delay samples, modulo the line
  int m_nReadPos;   // centre of the modulated read
  int m_nDelaySample;
  int m_nDepthSample;
  float m_fDepthCoef;  // depth cap, at most 1
  float m_fDepth;
  float m_fFeedback;
  float m_fLevel;
  float* m_pDelayWet;
  int* m_pDelayWetValid;
  int m_nPeriod;  // LFO period in samples
  float m_fLfoCoef;
  float m_fLfoSin;
  float m_fLfoCos;
  float m_fDelayTime;
  float m_fRate;

 private:
  void calcDepthCoef();
  void calcReleaseTime();
  void feedLine(int m, const float* buf, const float* delayWet);
  template <int kKind>
  void runTaps(int m, float* buf);
};

static_assert(CChorus::lineLengthFor(vxlimits::kDefaultSamplingFreq) == CChorus::kMinLineLength);
static_assert(2 * int(vxlimits::kMaxSamplingFreq * CChorus::kLongestDelaySeconds) + vxlimits::kMaxFrames +
                      2 <=
                  CChorus::kMaxLineLength,
              "the longest line serves the highest rate");
