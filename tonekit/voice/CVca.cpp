#include "tonekit/voice/CVca.h"

#include <immintrin.h>

#include <cmath>
#include <cstdint>

#include "tonekit/limits.h"

namespace {

// buf[i] *= g0 + (i + 1) x step, accumulated as the one-at-a-time form does; returns the last gain. The
// 4-wide body gives the same gains up to float rounding.
float rampGain(float* buf, int n, float gain, float step, bool wide) {
  int i = 0;
  if (wide && n >= 7) {
    const int misalign = int((reinterpret_cast<uintptr_t>(buf) & (vxlimits::kAlignment - 1)) / sizeof(float));
    for (int head = misalign ? 4 - misalign : 0; i < head; ++i) buf[i] *= (gain += step);
    __m128 g = _mm_add_ps(_mm_set1_ps(gain), _mm_mul_ps(_mm_set1_ps(step), _mm_setr_ps(1, 2, 3, 4)));
    const __m128 step4 = _mm_set1_ps(4.0f * step);
    for (; i + 4 <= n; i += 4) {
      _mm_store_ps(buf + i, _mm_mul_ps(_mm_load_ps(buf + i), g));
      gain = _mm_cvtss_f32(_mm_shuffle_ps(g, g, _MM_SHUFFLE(3, 3, 3, 3)));
      g = _mm_add_ps(g, step4);
    }
  }
  for (; i < n; ++i) buf[i] *= (gain += step);
  return gain;
}

}  // namespace

CVca::CVca()
    : m_fLastGain(0.0f),
      m_fTargetGain(0.0f),
      m_nLastLevel(0),
      m_nLastLfo1(0),
      m_nLastLfo2(0),
      m_fAmpGain(0.5f),
      m_fVelocityGain(1.0f),
      m_fVelocitySens(0.0f),
      m_bGainDirty(1) {
  setMax(kFullScale);
  m_bCoarse = 1;
  m_bAlwaysProcess = 0;
  CEnvelopedObject::setGain(1.0f);
}

CVca::~CVca() = default;

void CVca::setGain(float g) {
  if (g != m_fAmpGain || std::isnan(g) || std::isnan(m_fAmpGain)) {
    m_fAmpGain = g;
    m_bGainDirty = 1;
  }
}

void CVca::noteOn(int velocity) {
  // velocity 127 is unity; lower ones fall by up to 30 dB at full sensitivity
  const double db = double(127 - velocity) / 127.0 * double(-30.0f * m_fVelocitySens);
  m_fVelocityGain = float(std::pow(10.0, db / 20.0));
  envelopeOn();
}

void CVca::releaseEnd() {
  m_fLastGain = 0.0f;  // the next note ramps up from silence
  // the filter, then the oscillator behind it, forget this note
  for (CSignalDevice* d = m_pInputDevice; d; d = d->m_pInputDevice)
    if (auto* stage = dynamic_cast<CEnvelopedObject*>(d)) stage->onVoiceEnd();
}

int CVca::processEnvelopedSignal(int level, float* buf, int n, int lfo1, int lfo2) {
  if (n <= 0) return 1;
  if (level == m_nLastLevel && lfo1 == m_nLastLfo1 && lfo2 == m_nLastLfo2 && !m_bGainDirty) {
    if (m_fTargetGain == 0.0f) return 1;  // silence: buf left as it is
    mulArray2SSE(buf, m_fTargetGain, n);
    return 0;
  }
  float g = float(level) * m_fAmpGain * m_fVelocityGain * (1.0f / kFullScale);
  if (lfo1 || lfo2) {
    // each LFO attenuates by its value out of 2048: (2048 - lfo1)(2048 - lfo2) / 2^22
    const int64_t keep = int64_t(kFullScale - lfo1) * int64_t(kFullScale - lfo2);
    g *= float(keep) * (1.0f / float(1 << 22));
  }
  m_fTargetGain = g;
  m_fLastGain = rampGain(buf, n, m_fLastGain, (g - m_fLastGain) / float(n), m_bSSE != 0);
  m_nLastLevel = level;
  m_nLastLfo1 = lfo1;
  m_nLastLfo2 = lfo2;
  m_bGainDirty = 0;
  return 0;
}
