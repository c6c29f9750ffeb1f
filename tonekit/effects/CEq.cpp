// CEq: peaking equalizer and one-pole tone filters of the master chain (see CEq.h).
#include "tonekit/effects/CEq.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tonekit/effects/fxmath.h"

namespace {

constexpr double kTailSeconds = 0.2;
constexpr float kTailFloor = 1e-6f;  // the constant a silent input is replaced by while the tail rings
// e in single precision: the zeros and poles of the peaking design are placed with this base.
constexpr float kE = 2.7182817459106445f;

// A fade from one setting to the next: short enough to follow a knob, long enough not to click.
constexpr double kFadeSeconds = 0.01;
// The input kept for a new filter to run over: at 44.1 kHz 0.19 s, about three times the slowest decay
// a setting makes (a boost of Q 10 at 50 Hz falls by 1/e in 64 ms), so what is left of its start is
// about a twentieth.
constexpr int kHistoryFrames = 8192;
static_assert((kHistoryFrames & (kHistoryFrames - 1)) == 0, "the ring wraps by a mask");

// The dry kernel passes the signal and only remembers it: the side a fade in from bypass leaves.
enum { kKernelPeaking, kKernelLowPass, kKernelHighPass, kKernelDry, kKernelCount };

// Any mode other than the two named ones filters as a high-pass.
int kernelOf(int mode) {
  return mode == CEq::kModePeaking   ? kKernelPeaking
         : mode == CEq::kModeLowPass ? kKernelLowPass
                                     : kKernelHighPass;
}

// One conjugate pair of the matched design (z = e^(sT)) for damping z at normalised frequency theta:
// r = E^(-z theta); c1 = -2 r cos(theta sqrt(1 - z^2)), or -2 r cosh(theta sqrt(z^2 - 1)) when the
// damping exceeds 1 (real roots); c2 = r^2.
void matchedPair(float z, float theta, float* c1, float* c2) {
  const float r = float(std::pow(double(kE), double(-z * theta)));
  if (std::fabs(z) <= 1.0f)
    *c1 = float(-2.0 * r * std::cos(double(theta * std::sqrt(1.0f - z * z))));
  else
    *c1 = float(-2.0 * r * std::cosh(double(theta * std::sqrt(z * z - 1.0f))));
  *c2 = r * r;
}

// |1 + c1 e^-jw + c2 e^-2jw|^2 at the centre, from c = cos(theta) and s = sin(theta).
float squaredResponse(float c1, float c2, float c, float s) {
  const float re = (1.0f + c2) * c + c1;
  const float im = (c2 - 1.0f) * s;
  return re * re + im * im;
}

struct tagPeakingDesign {
  float t, z1, z2, a1, a2, b0, b1, b2;
};

// The analog peaking section (s^2 + 2 zz w s + w^2) / (s^2 + 2 zp w s + w^2), mapped root by root with
// z = e^(sT) and scaled so that the gain at the centre is exactly the set gain.
tagPeakingDesign designPeaking(float freq, float gainDb, float q, int fs) {
  tagPeakingDesign d;
  const float w = float(2.0 * std::numbers::pi * freq);
  const float gain = float(std::pow(10.0, double(gainDb) / 20.0));
  d.t = float(1.0 / fs);
  const float h = float(1.0 / (2.0 * q));
  // A boost widens the zeros' damping, a cut the poles': a cut is the boost with poles and zeros swapped.
  const float zz = gain >= 1.0f ? h * gain : h;
  const float zp = gain >= 1.0f ? h : h / gain;
  const float theta = d.t * w;
  matchedPair(zz, theta, &d.z1, &d.z2);
  matchedPair(zp, theta, &d.a1, &d.a2);
  const float c = float(std::cos(theta));
  const float s = float(std::sin(theta));
  const float g =
      std::sqrt(squaredResponse(d.a1, d.a2, c, s)) * gain / std::sqrt(squaredResponse(d.z1, d.z2, c, s));
  d.b0 = g;
  d.b1 = g * d.z1;
  d.b2 = g * d.z2;
  return d;
}

struct tagOnePoleDesign {
  float a, pole;
};

// Bilinear one-pole sections without prewarping: with b = 2 fs and v = 2 pi f, e = 1/(b + v) and the
// pole p = (b - v) e; low-pass y = v e (x + x1) + p y1, high-pass y = b e (x - x1) + p y1.
tagOnePoleDesign designOnePole(bool lowPass, float freq, int fs) {
  const float b = float(2 * fs);
  const float v = float(double(2.0f * freq) * std::numbers::pi);
  const float e = 1.0f / (b + v);
  return {lowPass ? v * e : b * e, (b - v) * e};
}

}  // namespace

CEq::CEq()
    : m_nMode(kModePeaking),
      m_bEnable(1),
      m_bStereo(1),
      m_nTailCount(0),
      m_nTailLength(int(float(m_nSamplingFreq) * kTailSeconds)),
      m_fGainDb(0.0f),
      m_fGain(1.0f),
      m_fFreq(100.0f),
      m_fQ(3.0f),
      m_fT(0.0f),
      m_fB0(1.0f),
      m_fZ1(0.0f),
      m_fZ2(0.0f),
      m_fB1(0.0f),
      m_fB2(0.0f),
      m_fA1(0.0f),
      m_fA2(0.0f),
      m_x1{0.0f, 0.0f},
      m_x2{0.0f, 0.0f},
      m_y1{0.0f, 0.0f},
      m_y2{0.0f, 0.0f},
      m_run{1.0f, 0.0f, 0.0f, 0.0f, 0.0f},
      m_nRunKernel(kKernelPeaking),
      m_bPending(false),
      m_fadeCoefs{1.0f, 0.0f, 0.0f, 0.0f, 0.0f},
      m_nFadeKernel(kKernelDry),
      m_fadeMem{},
      m_nFadeAt(0),
      m_nFadeLength(0),
      m_bLive(false),
      m_bResting(false),
      m_bAsleep(false),
      m_fFadeBuf{},
      m_pHistory(std::make_unique<tagStereoData[]>(kHistoryFrames)),
      m_nHistoryPos(0) {
  // Coefficients from the start, so that a device used before its first setter still filters sanely.
  calcCoefficients();
}

void CEq::setMode(int m) {
  m_nMode = m;
  calcCoefficients();
}

void CEq::setGain(float dB) {
  m_fGainDb = dB;
  if (m_nMode == kModePeaking)
    calcCoefficients();
  else
    m_fGain = float(std::pow(10.0, double(dB) / 20.0));
}

void CEq::setFreq(float hz) {
  m_fFreq = std::max(1.0f, hz);
  calcCoefficients();
}

void CEq::setQ(float q) {
  m_fQ = q;
  calcCoefficients();
}

// The mono path ran on the left halves of the memories; both channels carried that signal.
void CEq::setStereoMode(int on) {
  if (on && !m_bStereo && m_bLive) {
    for (tagStereoData* f : {&m_fadeMem.x1, &m_fadeMem.x2, &m_fadeMem.y1, &m_fadeMem.y2}) f->right = f->left;
    m_x1.right = m_x1.left;
    m_x2.right = m_x2.left;
    m_y1.right = m_y1.left;
    m_y2.right = m_y2.left;
  }
  m_bStereo = on;
}

// The memories belong to the old coefficients: they start again from zero, and the setting holds at once.
void CEq::onChangeSamplingFreq() {
  m_nTailLength = int(float(m_nSamplingFreq) * kTailSeconds);
  m_bLive = m_bResting = m_bAsleep = false;
  calcCoefficients();
  m_x1 = m_x2 = m_y1 = m_y2 = {0.0f, 0.0f};
  std::fill(m_pHistory.get(), m_pHistory.get() + kHistoryFrames, tagStereoData{0.0f, 0.0f});
}

void CEq::calcCoefficients() {
  if (m_nMode == kModePeaking)
    calcPeaking();
  else
    calcOnePole();
  retarget();
}

void CEq::calcPeaking() {
  const tagPeakingDesign d = designPeaking(m_fFreq, m_fGainDb, m_fQ, m_nSamplingFreq);
  m_fT = d.t;
  m_fZ1 = d.z1;
  m_fZ2 = d.z2;
  m_fA1 = d.a1;
  m_fA2 = d.a2;
  m_fB0 = d.b0;
  m_fB1 = d.b1;
  m_fB2 = d.b2;
}

void CEq::calcOnePole() {
  const bool lowPass = m_nMode == kModeLowPass;
  const tagOnePoleDesign d = designOnePole(lowPass, m_fFreq, m_nSamplingFreq);
  m_fB0 = d.a;
  m_fZ1 = lowPass ? d.a : -d.a;
  m_fA1 = d.pole;
}

// The one-pole kernels read b0 and a1 alone.
CEq::tagCoefs CEq::setCoefs() const {
  if (kernelOf(m_nMode) == kKernelPeaking) return {m_fB0, m_fB1, m_fB2, m_fA1, m_fA2};
  return {m_fB0, 0.0f, 0.0f, m_fA1, 0.0f};
}

// A new setting fades in while sound runs; with nothing in the memory worth keeping it holds at once.
void CEq::retarget() {
  if (!m_bLive || m_bResting || m_bAsleep) {
    settle();
    return;
  }
  const tagCoefs c = setCoefs();
  const bool same = kernelOf(m_nMode) == m_nRunKernel && c.b0 == m_run.b0 && c.b1 == m_run.b1 &&
                    c.b2 == m_run.b2 && c.a1 == m_run.a1 && c.a2 == m_run.a2;
  m_bPending = !same;
}

void CEq::settle() {
  m_run = setCoefs();
  m_nRunKernel = kernelOf(m_nMode);
  m_bPending = false;
  m_nFadeLength = 0;
}

// The filter in use fades out on a copy of its memory; the set one fades in, its memory from a run
// over the kept input.
void CEq::startFade() {
  m_fadeCoefs = m_run;
  m_nFadeKernel = m_nRunKernel;
  m_fadeMem = {m_x1, m_x2, m_y1, m_y2};
  m_run = setCoefs();
  m_nRunKernel = kernelOf(m_nMode);
  m_bPending = false;
  m_nFadeAt = 0;
  m_nFadeLength = fadeLength();
}

// Back from off or bypassed, while sound runs, the filter fades in from the dry signal.
void CEq::resume() {
  m_bResting = false;
  if (!m_bLive) return;
  m_nFadeKernel = kKernelDry;
  m_fadeMem = {};
  m_nFadeAt = 0;
  m_nFadeLength = fadeLength();
}

int CEq::fadeLength() const {
  return std::max(1, int(float(m_nSamplingFreq) * float(kFadeSeconds)));
}

// Settings that make no audible difference: a peaking gain of exactly 0 dB, a low-pass at or above the
// integer half rate, a high-pass at 1 Hz (the lowest frequency that can be set).
bool CEq::isBypassed() const {
  switch (m_nMode) {
    case kModePeaking:
      return m_fGainDb == 0.0f;
    case kModeLowPass:
      return m_fFreq >= float(m_nSamplingFreq / 2);
    case kModeHighPass:
      return m_fFreq <= 1.0f;
    default:
      return false;
  }
}

int CEq::processSignalW(int n, float* buf, int* silent) {
  // Mono front of the chain: the base pulls this device's mono path and spreads it to both channels.
  if (!m_bStereo) return CSignalDevice::processSignalW(n, buf, silent);
  return pullAndFilter<2>(n, buf, silent);
}

int CEq::processSignal(int n, float* buf, int* silent) {
  return pullAndFilter<1>(n, buf, silent);
}

int CEq::processSignalWForced(int n, float* buf, int*) {
  return filterForced<2>(n, buf);
}

int CEq::processSignalForced(int n, float* buf, int*) {
  return filterForced<1>(n, buf);
}

// The delay calls the forced entries only while it sounds or rings on.
template <int kChannels>
int CEq::filterForced(int n, float* buf) {
  if (m_bEnable) {
    filterInPlace<kChannels>(n, buf);
  } else {
    m_bResting = true;
    rememberInputs<kChannels>(n, buf);
  }
  m_bLive = true;
  return n;
}

template <int kChannels>
int CEq::pullAndFilter(int n, float* buf, int* silent) {
  if (!m_pInputDevice) {
    *silent = 1;
    return n;
  }
  const int m = kChannels == 2 ? m_pInputDevice->processSignalW(n, buf, silent)
                               : m_pInputDevice->processSignal(n, buf, silent);
  const bool sounding = !*silent;
  // A fade into a bypassed setting runs to its end first.
  if (!m_bEnable || (isBypassed() && !m_bPending && m_nFadeLength == 0)) {
    m_bResting = true;
    if (sounding) {
      rememberInputs<kChannels>(m, buf);
      m_bLive = true;
    } else if (m_bLive) {
      std::fill(m_fFadeBuf, m_fFadeBuf + vxlimits::kMaxStereoFloats, 0.0f);  // a silent block means 0
      for (int done = 0; done < m; done += vxlimits::kMaxFrames)
        rememberInputs<kChannels>(std::min(m - done, vxlimits::kMaxFrames), m_fFadeBuf);
    }
    return m;
  }
  if (sounding) {
    m_nTailCount = 0;
    m_bAsleep = false;
  } else {
    if (m_nTailCount > m_nTailLength) {
      if (!m_bAsleep) settle();  // what is left in the memory is far below hearing
      m_bAsleep = true;
      return m;
    }
    m_nTailCount += m;
    std::fill(buf, buf + m * kChannels, kTailFloor);
    *silent = 0;
  }
  filterInPlace<kChannels>(m, buf);
  // The constant of a tail that follows no sound leaves nothing in the memory worth a fade.
  if (sounding) m_bLive = true;
  return m;
}

template <int kChannels>
void CEq::filterInPlace(int n, float* buf) {
  if (m_bResting) {
    resume();
    if (m_nFadeLength > 0) prime<kChannels>();
  }
  for (int done = 0; done < n;) {
    if (m_bPending && m_nFadeLength == 0) {
      startFade();
      prime<kChannels>();
    }
    float* p = buf + done * kChannels;
    const int k =
        m_nFadeLength == 0 ? n - done : std::min({n - done, m_nFadeLength - m_nFadeAt, vxlimits::kMaxFrames});
    rememberInputs<kChannels>(k, p);
    if (m_nFadeLength == 0) {
      runMain<kChannels>(k, p);
      break;
    }
    std::copy(p, p + k * kChannels, m_fFadeBuf);
    runMain<kChannels>(k, p);
    runKernelOf<kChannels>(m_nFadeKernel, k, m_fFadeBuf, m_fadeCoefs, &m_fadeMem);
    const float step = 1.0f / float(m_nFadeLength);
    for (int i = 0; i < k; ++i) {
      const float w = float(m_nFadeAt + i + 1) * step;
      for (int c = 0; c < kChannels; ++c) {
        const float old = m_fFadeBuf[i * kChannels + c];
        p[i * kChannels + c] = old + (p[i * kChannels + c] - old) * w;
      }
    }
    m_nFadeAt += k;
    if (m_nFadeAt == m_nFadeLength) m_nFadeLength = 0;
    done += k;
  }
  if (kernelOf(m_nMode) != kKernelPeaking && m_fGain != 1.0f) mulArray2SSE(buf, m_fGain, n * kChannels);
}

template <int kChannels>
void CEq::runMain(int n, float* buf) {
  tagMemory mem{m_x1, m_x2, m_y1, m_y2};
  runKernelOf<kChannels>(m_nRunKernel, n, buf, m_run, &mem);
  m_x1 = mem.x1;
  m_x2 = mem.x2;
  m_y1 = mem.y1;
  m_y2 = mem.y2;
}

// The inputs go into the ring whatever the filter does with them; a mono input fills both halves.
template <int kChannels>
void CEq::rememberInputs(int n, const float* buf) {
  tagStereoData* ring = m_pHistory.get();
  for (int done = 0; done < n;) {
    const int k = std::min(n - done, kHistoryFrames - m_nHistoryPos);
    const float* p = buf + done * kChannels;
    if (kChannels == 2) {
      std::copy(p, p + 2 * k, &ring[m_nHistoryPos].left);  // the frames lie as the ring's records do
    } else {
      for (int i = 0; i < k; ++i) ring[m_nHistoryPos + i] = {p[i], p[i]};
    }
    m_nHistoryPos = (m_nHistoryPos + k) & (kHistoryFrames - 1);
    done += k;
  }
}

// The set filter run over the kept input, oldest first, from silence: the memory it ends with is what
// it would have had.
template <int kChannels>
void CEq::prime() {
  const tagStereoData* ring = m_pHistory.get();
  tagMemory mem{};
  for (int done = 0; done < kHistoryFrames;) {
    const int k = std::min(kHistoryFrames - done, vxlimits::kMaxFrames);
    for (int i = 0; i < k; ++i) {
      const tagStereoData& f = ring[(m_nHistoryPos + done + i) & (kHistoryFrames - 1)];
      m_fFadeBuf[i * kChannels] = f.left;
      if (kChannels == 2) m_fFadeBuf[i * kChannels + 1] = f.right;
    }
    runKernelOf<kChannels>(m_nRunKernel, k, m_fFadeBuf, m_run, &mem);
    done += k;
  }
  m_x1 = mem.x1;
  m_x2 = mem.x2;
  m_y1 = mem.y1;
  m_y2 = mem.y2;
}

template <int kChannels>
void CEq::runKernelOf(int kernel, int n, float* buf, const tagCoefs& c, tagMemory* mem) {
  using Kernel = void (*)(int, float*, const tagCoefs&, tagMemory*);
  static constexpr Kernel kKernels[kKernelCount] = {
      &CEq::runKernel<kKernelPeaking, kChannels>, &CEq::runKernel<kKernelLowPass, kChannels>,
      &CEq::runKernel<kKernelHighPass, kChannels>, &CEq::runKernel<kKernelDry, kChannels>};
  kKernels[kernel](n, buf, c, mem);
}

// One body for every mode and channel count; the recursion runs on locals and the state is stored once,
// cleared where it has decayed to nothing: a high-pass fed the tail's constant decays geometrically and,
// slower than one half per sample, would otherwise sit on the smallest denormal for the rest of the tail.
template <int kKernel, int kChannels>
void CEq::runKernel(int n, float* buf, const tagCoefs& co, tagMemory* mem) {
  const float b0 = co.b0, b1 = co.b1, b2 = co.b2, a1 = co.a1, a2 = co.a2;
  float x1[2] = {mem->x1.left, mem->x1.right}, x2[2] = {mem->x2.left, mem->x2.right};
  float y1[2] = {mem->y1.left, mem->y1.right}, y2[2] = {mem->y2.left, mem->y2.right};
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < kChannels; ++c) {
      const float x = buf[i * kChannels + c];
      float y;
      if constexpr (kKernel == kKernelPeaking) {
        y = b0 * x + b1 * x1[c] + b2 * x2[c] - a1 * y1[c] - a2 * y2[c];
        x2[c] = x1[c];
        y2[c] = y1[c];
      } else if constexpr (kKernel == kKernelLowPass) {
        y = b0 * (x + x1[c]) + a1 * y1[c];
      } else if constexpr (kKernel == kKernelHighPass) {
        y = b0 * (x - x1[c]) + a1 * y1[c];
      } else {
        y = x;
        x2[c] = x1[c];
      }
      x1[c] = x;
      y1[c] = y;
      if constexpr (kKernel != kKernelDry) buf[i * kChannels + c] = y;
    }
  }
  mem->x1 = {vxfx::flushTiny(x1[0]), vxfx::flushTiny(x1[1])};
  mem->x2 = {vxfx::flushTiny(x2[0]), vxfx::flushTiny(x2[1])};
  mem->y1 = {vxfx::flushTiny(y1[0]), vxfx::flushTiny(y1[1])};
  mem->y2 = {vxfx::flushTiny(y2[0]), vxfx::flushTiny(y2[1])};
}
