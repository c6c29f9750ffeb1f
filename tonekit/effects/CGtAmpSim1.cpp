// Amplifier simulation of the distortion: coefficients from the rate and the block kernel.
#include "tonekit/effects/CGtAmpSim1.h"

#include "tonekit/limits.h"

namespace {

constexpr int kSettleSamples = 600;  // lets the bias followers reach their resting point

}  // namespace

CGtAmpSim1::CGtAmpSim1()
    : m_nRate(vxlimits::kDefaultSamplingFreq), m_fDrive(1.0f), m_shaper(0, 1.0f), m_coef{}, m_ch{} {
  calcCoef();
  for (int i = 0; i < kSettleSamples; ++i) {
    processSingle(m_ch[0], m_coef, 0.0f);
    processSingle(m_ch[1], m_coef, 0.0f);
  }
}

void CGtAmpSim1::setSamplingFreq(int rate) {
  m_nRate = rate;
  calcCoef();
}

void CGtAmpSim1::setDrive(float drive) {
  m_fDrive = drive;
  m_shaper.setDrive(drive);
}

// One-pole coefficients as 2 pi fc / fs: bias followers at 86, 132 and 194 Hz, the inter-stage
// low-pass at 6531 Hz, the DC blocks at 31 Hz.
void CGtAmpSim1::calcCoef() {
  double fs = m_nRate;
  m_coef.k1 = float(540.3539364174444 / fs);
  m_coef.k2 = float(829.3804605477054 / fs);
  m_coef.k3 = float(1218.9379495928397 / fs);
  m_coef.kL = float(41035.483241189875 / fs);
  m_coef.R = float(1.0 / (194.77874452256717 / fs + 1.0));
}

void CGtAmpSim1::process(float* buf, int n, float in, float out) {
  processBlock<1>(buf, n, in, out);
}

void CGtAmpSim1::processLR(float* buf, int n, float in, float out) {
  processBlock<2>(buf, n, in, out);
}

template <int kCh>
void CGtAmpSim1::processBlock(float* buf, int n, float in, float out) {
  const tagAmpSimCoefs k = m_coef;
  for (int ch = 0; ch < kCh; ++ch) {
    tagAmpSimChannel st = m_ch[ch];
    float* p = buf + ch;
    for (int i = 0; i < n; ++i) p[i * kCh] = processSingle(st, k, p[i * kCh] * in) * out;
    m_ch[ch] = st;
  }
}
