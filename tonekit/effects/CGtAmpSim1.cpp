// Amplifier simulation of the distortion: coefficients from the rate and the block kernel.
#include "tonekit/effects/CGtAmpSim1.h"

#include <algorithm>

#include "tonekit/limits.h"

namespace {

constexpr int kSettleSamples = 600;  // lets the bias followers reach their resting point
constexpr double kMaxOnePoleCoef = 1.0;

}  // namespace

CGtAmpSim1::CGtAmpSim1()
    : m_nRate(vxlimits::kDefaultSamplingFreq), m_fDrive(1.0f), m_shaper(0, 1.0f), m_coef{}, m_ch{}, m_rest{} {
  calcCoef();
  for (int i = 0; i < kSettleSamples; ++i) {
    processSingle(m_ch[0], m_coef, 0.0f);
    processSingle(m_ch[1], m_coef, 0.0f);
  }
  m_rest = m_ch[0];
}

// The bias followers' resting point does not depend on the rate, so a new rate starts from it with
// nothing of the old rate's sound in the memories.
void CGtAmpSim1::setSamplingFreq(int rate) {
  m_nRate = rate;
  calcCoef();
  m_ch[0] = m_ch[1] = m_rest;
}

void CGtAmpSim1::setDrive(float drive) {
  m_fDrive = drive;
  m_shaper.setDrive(drive);
}

// One-pole coefficients as 2 pi fc / fs: bias followers at 86, 132 and 194 Hz, the inter-stage
// low-pass at 6531 Hz, the DC blocks at 31 Hz. A coefficient above 1 makes the follower overshoot and,
// above 2, diverge: below about 41 kHz the low-pass coefficient is held at 1, where the low-pass passes
// its input unchanged (its corner lies beyond the band anyway).
void CGtAmpSim1::calcCoef() {
  double fs = m_nRate;
  m_coef.k1 = float(540.3539364174444 / fs);
  m_coef.k2 = float(829.3804605477054 / fs);
  m_coef.k3 = float(1218.9379495928397 / fs);
  m_coef.kL = float(std::min(41035.483241189875 / fs, kMaxOnePoleCoef));
  m_coef.R = float(1.0 / (194.77874452256717 / fs + 1.0));
}

void CGtAmpSim1::process(float* buf, int n, float in, float out) {
  processBlock<1>(buf, n, in, out);
}

void CGtAmpSim1::processLR(float* buf, int n, float in, float out) {
  processBlock<2>(buf, n, in, out);
}

namespace {

typedef float v4f __attribute__((vector_size(16)));

// One channel's memories per vector lane (left, right): the arithmetic of processSingle on both
// channels at once, the stage curve's two sides both computed and chosen per lane.
struct tagAmpSimLanes {
  v4f b1, b2, b3, p2, p3, h1, h2, h3, y1, y2, y3;
};

inline v4f stageCurve(v4f u) {
  const v4f curve = 1.0f - 1.0f / (2.0f * u * u * (u + 0.4f) + 1.0f);
  return u < 0.0f ? v4f{} : curve;
}

inline v4f processLanes(tagAmpSimLanes& st, const tagAmpSimCoefs& k, v4f x) {
  st.b1 += (5.0f * (1.0f - st.y1) - st.b1) * k.k1;
  const v4f y1 = stageCurve(st.b1 + x);
  st.h1 = (y1 - st.y1 + st.h1) * k.R;
  st.y1 = y1;
  st.p2 += (st.h1 - st.p2) * k.kL;
  st.b2 += ((1.0f - st.y2) - st.b2) * k.k2;
  const v4f y2 = stageCurve(st.p2 + st.b2);
  st.h2 = (y2 - st.y2 + st.h2) * k.R;
  st.y2 = y2;
  st.p3 += (st.h2 - st.p3) * k.kL;
  st.b3 += ((1.0f - st.y3) - st.b3) * k.k3;
  const v4f y3 = stageCurve(st.p3 + st.b3);
  st.h3 = (y3 - st.y3 + st.h3) * k.R;
  st.y3 = y3;
  return st.h3;
}

}  // namespace

template <int kCh>
void CGtAmpSim1::processBlock(float* buf, int n, float in, float out) {
  const tagAmpSimCoefs k = m_coef;
  if constexpr (kCh == 1) {
    tagAmpSimChannel st = m_ch[0];
    for (int i = 0; i < n; ++i) buf[i] = processSingle(st, k, buf[i] * in) * out;
    m_ch[0] = st;
  } else {
    const tagAmpSimChannel& l = m_ch[0];
    const tagAmpSimChannel& r = m_ch[1];
    tagAmpSimLanes st = {{l.b1, r.b1}, {l.b2, r.b2}, {l.b3, r.b3}, {l.p2, r.p2}, {l.p3, r.p3}, {l.h1, r.h1},
                         {l.h2, r.h2}, {l.h3, r.h3}, {l.y1, r.y1}, {l.y2, r.y2}, {l.y3, r.y3}};
    for (int i = 0; i < n; ++i) {
      const v4f y = processLanes(st, k, v4f{buf[2 * i], buf[2 * i + 1]} * in) * out;
      buf[2 * i] = y[0];
      buf[2 * i + 1] = y[1];
    }
    for (int ch = 0; ch < 2; ++ch)
      m_ch[ch] = {st.b1[ch], st.b2[ch], st.b3[ch], st.p2[ch], st.p3[ch], st.h1[ch],
                  st.h2[ch], st.h3[ch], st.y1[ch], st.y2[ch], st.y3[ch]};
  }
}
