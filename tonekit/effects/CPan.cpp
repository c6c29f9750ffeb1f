// CPan: balance and LFO auto-pan (see CPan.h).
#include "tonekit/effects/CPan.h"

#include <cmath>

#include "tonekit/effects/fxmath.h"
#include "tonekit/lfo/CLFO.h"

namespace {

constexpr double kSmoothHalfLifeSeconds = 0.002;
constexpr float kPanUnits = 64.0f;  // LFO pan values run -64..64 each

// Half-life of 2 ms: 1 - 0.5^(1 / (0.002 fs)).
float smoothCoefFor(int fs) {
  return float(1.0 - std::pow(0.5, 1.0 / (float(fs) * kSmoothHalfLifeSeconds)));
}

float cube(float x) {
  return x * x * x;
}

}  // namespace

CPan::CPan()
    : m_fBalance(0.0f),
      m_pLfo{nullptr, nullptr},
      m_bLfoEnable{0, 0},
      m_fCurGainL(1.0f),
      m_fCurGainR(1.0f),
      m_fSmoothCoef(smoothCoefFor(m_nSamplingFreq)) {}

int CPan::processSignal(int n, float*, int* silent) {
  *silent = 1;
  return n;
}

void CPan::onChangeSamplingFreq() {
  m_fSmoothCoef = smoothCoefFor(m_nSamplingFreq);
}

void CPan::setLfo(CLFO* lfo1, CLFO* lfo2) {
  m_pLfo[0] = lfo1;
  m_pLfo[1] = lfo2;
  m_bLfoEnable[0] = m_bLfoEnable[1] = 0;
}

void CPan::changeLFOSetting(int slot) {
  if (slot < 0 || slot > 1) return;
  const CLFO* lfo = m_pLfo[slot];
  m_bLfoEnable[slot] = lfo && lfo->m_bEnable && lfo->m_nDest == CLFO::kDestPan;
}

void CPan::setBalance(float b) {
  m_fBalance = b;
}

int CPan::processSignalW(int n, float* buf, int* silent) {
  if (!m_pInputDevice) {
    *silent = 1;
    return n;
  }
  const int m = m_pInputDevice->processSignalW(n, buf, silent);
  if (*silent) return m;

  const float b = m_fBalance;
  const float gainL = b > 0.0f ? 1.0f - b : 1.0f;
  const float gainR = b < 0.0f ? 1.0f + b : 1.0f;

  if (!m_bLfoEnable[0] && !m_bLfoEnable[1]) {
    if (gainL != gainR) {
      for (int i = 0; i < m; ++i) {
        buf[2 * i] *= gainL;
        buf[2 * i + 1] *= gainR;
      }
    }
    return m;
  }

  // Pieces on which both LFO values hold, the second LFO's runs nested in the first's. A disabled slot
  // adds 0 over the whole rest; a run of -1 means constant to the end.
  auto valueAt = [&](int slot, int offset, int rest, int* run) {
    if (!m_bLfoEnable[slot]) {
      *run = rest;
      return 0;
    }
    int r = 0;
    const int v = m_pLfo[slot]->getSameValAndTime(&r, offset);
    *run = (r < 0 || r > rest) ? rest : (r < 1 ? 1 : r);
    return v;
  };
  for (int offset = 0; offset < m;) {
    int run1 = 0;
    const int value1 = valueAt(0, offset, m - offset, &run1);
    for (int done = 0; done < run1;) {
      int run2 = 0;
      const int value2 = valueAt(1, offset + done, run1 - done, &run2);
      calcLfoPanMain(run2, buf + 2 * (offset + done), value1 + value2, gainL, gainR);
      done += run2;
    }
    offset += run1;
  }
  return m;
}

// Pan shapes of d = value / 64: the left gain falls as (1 + d)^3 toward the right and rises along
// 0.5 (d - 1)^3 + 1.5 toward the left; the right mirrors it. Both are 1 in the centre, 1.5 and 0 at the
// ends. The gains glide to shape x balance gain.
void CPan::calcLfoPanMain(int n, float* buf, int value, float gainL, float gainR) {
  const float d = float(value) / kPanUnits;
  const float shapeL = d < 0.0f ? cube(1.0f + d) : float(0.5 * double(cube(d - 1.0f)) + 1.5);
  const float shapeR = d > 0.0f ? cube(1.0f - d) : float(0.5 * double(cube(-1.0f - d)) + 1.5);
  const float targetL = shapeL * gainL, targetR = shapeR * gainR;
  const float k = m_fSmoothCoef;
  float curL = m_fCurGainL, curR = m_fCurGainR;
  for (int i = 0; i < n; ++i) {
    curL += (targetL - curL) * k;
    curR += (targetR - curR) * k;
    buf[2 * i] *= curL;
    buf[2 * i + 1] *= curR;
  }
  // A gain gliding to 0 would end on the smallest denormal and scale every later sample by it.
  m_fCurGainL = vxfx::flushTiny(curL);
  m_fCurGainR = vxfx::flushTiny(curR);
}
