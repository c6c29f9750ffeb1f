#include "tonekit/voice/CVcf.h"

#include <immintrin.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "tonekit/limits.h"

using namespace vxtables;

namespace {

constexpr float kLimitCeiling = 1.1f;
constexpr float kLimitRest = 1e-5f;  // a limiter envelope below this is over
constexpr int kGlideDivisor = 20;    // settings glide over fs / 20 samples (50 ms)
constexpr int kPivotNote = 48;       // key tracking leaves this note's cutoff where the knob puts it
// Offsets and values far beyond their ranges saturate here, so that sums of index parts stay in range.
constexpr int kMaxOffset = 8 * kCutoffNum;

// A float or double truncated toward zero and held inside lo..hi; NaN gives lo.
int toIndex(double x, int lo, int hi) {
  if (!(x > double(lo))) return lo;
  return x >= double(hi) ? hi : int(x);
}

float clip(float y) {
  return std::fabs(y) > kVcfClip ? std::copysign(kVcfClip, y) : y;
}

// State-variable kernel: two passes per sample with the same input, so f is that of twice the rate.

template <int Out, bool Clip>
void svfKernel(CVcf::tagSvfState& s, const CVcf::tagSvfCoefs& c, float* buf, int n) {
  float low = s.low, band = s.band;
  const float f = c.f, gain = c.gain, damping = c.damping;
  for (int i = 0; i < n; ++i) {
    const float u = buf[i] * gain;
    low += f * band;
    float high = u - low - damping * band;
    band += f * high;
    low += f * band;
    high = u - low - damping * band;
    band += f * high;
    float y = Out == kSvfOutLow ? low : Out == kSvfOutHigh ? high : band;
    if constexpr (Clip) y = clip(y);  // in what is written only: the state runs on
    buf[i] = y;
  }
  s.low = vcfFlushTiny(low);
  s.band = vcfFlushTiny(band);
}

using SvfKernel = void (*)(CVcf::tagSvfState&, const CVcf::tagSvfCoefs&, float*, int);
// By output, then by whether the resonance is above the clip threshold.
constexpr SvfKernel kSvfKernels[3][2] = {{svfKernel<kSvfOutLow, false>, svfKernel<kSvfOutLow, true>},
                                         {svfKernel<kSvfOutHigh, false>, svfKernel<kSvfOutHigh, true>},
                                         {svfKernel<kSvfOutBand, false>, svfKernel<kSvfOutBand, true>}};

// Four-pole kernel: four one-pole stages p (x + x') - k y with feedback of the last stage's previous
// output; the coefficients in use glide toward their targets by a fixed factor per sample.
template <bool Clip>
void fourPoleKernel(CVcf::tagFourPoleState& s, CVcf::tagFourPoleCoefs& inUse,
                    const CVcf::tagFourPoleCoefs& target, float glide, float* buf, int n) {
  float x0 = s.x, y1 = s.y1, y2 = s.y2, y3 = s.y3, y4 = s.y4;
  float k = inUse.k, p = inUse.p, r = inUse.r;
  const float tk = target.k, tp = target.p, tr = target.r;
  const float approach = 1.0f - glide;
  for (int i = 0; i < n; ++i) {
    const float x = buf[i] - r * y4;
    const float n1 = (x + x0) * p - k * y1;
    const float n2 = (n1 + y1) * p - k * y2;
    const float n3 = (n2 + y2) * p - k * y3;
    float n4 = (n3 + y3) * p - k * y4;
    if constexpr (Clip) n4 = clip(n4);  // in the output and in the state
    x0 = x;
    y1 = n1;
    y2 = n2;
    y3 = n3;
    y4 = n4;
    buf[i] = n4;
    k += (tk - k) * approach;
    p += (tp - p) * approach;
    r += (tr - r) * approach;
  }
  s = {vcfFlushTiny(x0), vcfFlushTiny(y1), vcfFlushTiny(y2), vcfFlushTiny(y3), vcfFlushTiny(y4)};
  inUse = {k, p, r};
}

// Diode ladder in double precision, Over passes per sample (the input on the first, zero after), with a
// soft clipper in the feedback path and a high-pass on the feedback.
template <int Over>
void ladderKernel(CVcf::tagLadderState& s, const CVcf::tagLadderCoefs& c, float* buf, int n) {
  double d0 = s.d0, d1 = s.d1, d2 = s.d2, d3 = s.d3, z = s.z;
  for (int i = 0; i < n; ++i) {
    double P = 0.0;
    for (int pass = 0; pass < Over; ++pass) {
      const double x = pass == 0 ? double(buf[i]) : 0.0;
      double Q = c.c0 * d3;
      P = c.Pc * d2 + c.F * Q;
      double R = c.Rc * d1 + c.G * P;
      double S = c.Sc * d0 + c.D * R;
      const double U = (x - c.kI * (c.t * P + c.w * R + c.E * S + Q) + c.I * z) * c.K;
      double V = U < -3.0 ? -1.0 : U > 3.0 ? 1.0 : U * (U * U + 27.0) / (9.0 * U * U + 27.0);
      V *= 1.2857142857142856;  // 9/7
      S += c.B * V;
      R += c.A * S;
      P += c.v * R;
      Q += c.t * P;
      d0 = S + c.a * (V + R - d0);
      d1 = R + c.a * ((S + P) / 2.0 - d1);
      d2 = P + c.a * ((R + Q) / 2.0 - d2);
      d3 = Q + c.a * (P / 2.0 - d3);
      z += c.hp * (c.k * Q - z);
    }
    buf[i] = float(P * c.out);
  }
  s = {vcfFlushTiny(d0), vcfFlushTiny(d1), vcfFlushTiny(d2), vcfFlushTiny(d3), vcfFlushTiny(z)};
}

// Index of the first sample whose magnitude is above the limiter's ceiling, or n.
int firstAboveCeiling(const float* buf, int n, bool wide) {
  int i = 0;
  if (wide && n > 6) {
    for (; i < n && (reinterpret_cast<uintptr_t>(buf + i) & (vxlimits::kAlignment - 1)); ++i)
      if (std::fabs(buf[i]) > kLimitCeiling) return i;
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 ceiling = _mm_set1_ps(kLimitCeiling);
    for (; i + 4 <= n; i += 4) {
      const __m128 a = _mm_and_ps(_mm_load_ps(buf + i), magnitude);
      if (_mm_movemask_ps(_mm_cmpgt_ps(a, ceiling))) break;  // the scalar loop finds which
    }
  }
  for (; i < n; ++i)
    if (std::fabs(buf[i]) > kLimitCeiling) return i;
  return n;
}

// Soft limiter: the excess over 1.1 is smoothed by a one-pole envelope (5 ms, the same up and down) that
// divides the signal back toward the ceiling. The recursion is serial; while idle only the scan runs.
void limitBlock(float* buf, int n, float& envelope, float coef, bool wide) {
  float env = envelope;
  const int start = env == 0.0f ? firstAboveCeiling(buf, n, wide) : 0;
  for (int i = start; i < n; ++i) {
    const float x = buf[i];
    const float excess = std::max(0.0f, std::fabs(x) - kLimitCeiling);
    env = (env - excess) * coef + excess;
    buf[i] = x * kLimitCeiling / (env + kLimitCeiling);
  }
  envelope = env < kLimitRest ? 0.0f : env;
}

// Saturation (1 + s) x / (1 + s |x|): unity slope around 0, bounded by (1 + s) / s.
void saturateBlock(float* buf, int n, float s, bool wide) {
  const float drive = 1.0f + s;
  int i = 0;
  if (wide && n > 6) {
    for (; i < n && (reinterpret_cast<uintptr_t>(buf + i) & (vxlimits::kAlignment - 1)); ++i)
      buf[i] = drive * buf[i] / (1.0f + s * std::fabs(buf[i]));
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 drive4 = _mm_set1_ps(drive), s4 = _mm_set1_ps(s), one = _mm_set1_ps(1.0f);
    for (; i + 4 <= n; i += 4) {
      const __m128 x = _mm_load_ps(buf + i);
      const __m128 den = _mm_add_ps(one, _mm_mul_ps(s4, _mm_and_ps(x, magnitude)));
      _mm_store_ps(buf + i, _mm_div_ps(_mm_mul_ps(drive4, x), den));
    }
  }
  for (; i < n; ++i) buf[i] = drive * buf[i] / (1.0f + s * std::fabs(buf[i]));
}

}  // namespace

CVcf::CVcf()
    : m_nFreqIndex(512),
      m_fResonance(0.4f),
      m_nCurIndex(0),
      m_nGlidePos(0),
      m_nGlideStart(0),
      m_nType(kLP24),
      m_fKbdTrack(0.0f),
      m_nKbdTrackOffset(0),
      m_nNote(kPivotNote),
      m_fAmount(0.0f),
      m_nUnisonOffset(0),
      m_bVelocitySens(1),
      m_nVelocityValue(0),
      m_fDistortion(0.0f),
      m_nCoefIndex(-1),
      m_fCoefResonance(0.0f),
      m_fLimitEnv(0.0f),
      m_fLimitCoef(0.0f),
      m_svf{},
      m_svfCoefs{},
      m_fourPole{},
      m_fourPoleTarget{},
      m_fourPoleCoefs{},
      m_fCoefGlide(0.0f),
      m_ladder{},
      m_ladderCoefs{},
      m_pCoefs(nullptr),
      m_bDeferring(0),
      m_pDeferBuf(nullptr),
      m_nDeferredNum(0),
      m_deferred{} {
  initVcf();
  setMax(kFullScale);
  m_bAlwaysProcess = 1;
  m_bPostProcess = 1;
  onChangeSamplingFreq();
  resetFilterBuf();
}

CVcf::~CVcf() = default;

void CVcf::onChangeSamplingFreq() {
  CEnvelopedObject::onChangeSamplingFreq();
  const int fs = m_nSamplingFreq;
  if (fs <= 0) return;  // no rate to work at: the last one's coefficients stay
  m_pCoefs = &vcfCoefs(fs);
  m_nCoefIndex = -1;
  m_fCoefResonance = 0.0f;
  // The kernels' memories belong to the old rate's coefficients; a sounding note goes on from silence.
  clearKernelStates();
  // limiter envelope: time constant 5 ms
  m_fLimitCoef = float(std::exp(-1.0 / (double(float(fs)) * 0.005)));
  // four-pole coefficients: 98 % of a change within 1 ms
  m_fCoefGlide = float(std::pow(1.0 - 0.98, 1.0 / (0.001 * double(fs))));
}

void CVcf::clearKernelStates() {
  m_svf = {};
  m_fourPole = {};
  m_ladder = {};
  m_fLimitEnv = 0.0f;
}

int CVcf::glideTime() const {
  return std::max(1, m_nSamplingFreq / kGlideDivisor);
}

void CVcf::glideRestart() {
  m_nGlideStart = m_nCurIndex;
  m_nGlidePos = 0;
}

void CVcf::resetFilterBuf() {
  envelopeReset();
  clearKernelStates();
  m_nCoefIndex = -1;
  m_fCoefResonance = 0.0f;
  m_nGlidePos = glideTime();
}

void CVcf::setType(int t) {
  m_nType = t;
  m_nCoefIndex = -1;
}

void CVcf::setFreq(float x) {
  // held inside the table: key tracking reads the knob's own frequency
  m_nFreqIndex = toIndex(float(x * float(kCutoffTop)), 0, kCutoffTop);
  if (m_nEnvStatus != kIdle) calcSetAmount();
  glideRestart();
}

void CVcf::setAmount(float a) {
  m_fAmount = a;
  if (m_nEnvStatus != kIdle) calcSetAmount();
  glideRestart();
}

void CVcf::setKbdTrack(float k) {
  m_fKbdTrack = k;
  if (m_nEnvStatus != kIdle) {
    calcKbdTrack(m_nNote);
    calcSetAmount();
  }
  glideRestart();
}

void CVcf::setSustain(float s) {
  CEnvelopedObject::setSustain(s);
  glideRestart();
}

void CVcf::setUnisonDetunedMod(float cents) {
  // index steps of a frequency ratio: ln(ratio) x 1024 / ln(16000/15)
  const float e = float(std::log(std::pow(2.0, double(cents) / 1200.0)));
  m_nUnisonOffset = toIndex(e * kCutoffStepsPerLog, -kMaxOffset, kMaxOffset);
}

void CVcf::noteOn(int note, int velocity) {
  m_nNote = note;
  calcKbdTrack(note);
  // 0 at velocity 0 up to 116 at 127: the divisor is a little above 1 - e^-1.1
  const float curve = float(1.0 - std::exp(-1.1 * double(velocity) / 127.0));
  m_nVelocityValue = toIndex(curve / 0.7274682f * 127.0f, -kMaxOffset, kMaxOffset);
  calcSetAmount();
  m_nGlidePos = glideTime();  // a note starts at its cutoff, without a glide
  envelopeOn();
}

void CVcf::calcKbdTrack(int note) {
  if (!(m_fKbdTrack > 0.0f)) {
    m_nKbdTrackOffset = 0;
    return;
  }
  // (1 + amount)^(octaves from the pivot): an amount of 1 tracks one octave per octave
  const double ratio = std::pow(double(1.0f + m_fKbdTrack), double(float(note - kPivotNote) / 12.0f));
  const float f = float(double(vcfFreqTable()[m_nFreqIndex]) * ratio);
  const double steps = std::log(double(f) / kCutoffBase) * double(kCutoffNum) / kCutoffLogSpan;
  m_nKbdTrackOffset = toIndex(steps, 0, kCutoffNum) - m_nFreqIndex;
}

void CVcf::calcSetAmount() {
  // the share of the index range above the static cutoff: at its peak the envelope reaches the top of the
  // range and no further, at a negative amount the bottom
  const float e =
      float(kFullScale - m_nFreqIndex - m_nKbdTrackOffset - m_nUnisonOffset) * (1.0f / kFullScale);
  float a = m_fAmount;
  if (m_bVelocitySens) a *= float(m_nVelocityValue) / 127.0f;
  setGain(std::max(e - 1.0f, std::min(e, a)));
}

int CVcf::processEnvelopedSignal(int level, float* buf, int n, int lfo1, int lfo2) {
  if (n <= 0) return 0;
  int64_t i = int64_t(level) + m_nFreqIndex + m_nKbdTrackOffset + m_nUnisonOffset;
  // a rising LFO uses the room above the index, a falling one the room below
  const int64_t m = int64_t(lfo1) + lfo2;
  i += m > 0 ? m * (kFullScale - i) / kFullScale : m * i / kFullScale;
  const int target = i <= 0 ? 0 : i >= kFullScale ? kCutoffTop : int(i);
  const int glide = glideTime();
  for (int done = 0; done < n;) {
    int index, piece;
    if (target == m_nCurIndex || m_nGlidePos >= glide) {
      index = target;
      piece = n - done;
    } else {
      // about one index step per piece
      const int diff = target - m_nGlideStart;
      index = m_nGlideStart + int(int64_t(diff) * m_nGlidePos / glide);
      piece = std::min(n - done, std::max(1, glide / std::max(1, std::abs(diff))));
    }
    m_nCurIndex = index;
    filterPiece(index, buf + done, piece);
    // saturates, so that hours of play never wrap it back into a glide
    m_nGlidePos = int(std::min<int64_t>(int64_t(m_nGlidePos) + piece, INT_MAX));
    done += piece;
  }
  return 0;
}

bool CVcf::coefsStale(int index) const {
  return index != m_nCoefIndex || m_fResonance != m_fCoefResonance;
}

void CVcf::coefsStored(int index) {
  m_nCoefIndex = index;
  m_fCoefResonance = m_fResonance;
}

void CVcf::setSvfCoefs(int index) {
  m_svfCoefs = svfCoefs(*m_pCoefs, index, m_fResonance);
  coefsStored(index);
}

void CVcf::setFourPoleCoefs(int index) {
  m_fourPoleTarget = fourPoleCoefs(*m_pCoefs, index, m_fResonance);
  if (m_nCoefIndex == -1) m_fourPoleCoefs = m_fourPoleTarget;  // after a reset or a new type: at once
  coefsStored(index);
}

void CVcf::setLadderCoefs(int index) {
  m_ladderCoefs = ladderCoefs(*m_pCoefs, index, m_fResonance);
  coefsStored(index);
}

void CVcf::filterPiece(int index, float* buf, int n) {
  const bool clipOut = m_fResonance > kVcfClipResonance;
  switch (m_nType) {
    case kLP12:
    case kHP12:
    case kBP12: {
      index = std::min(index, m_pCoefs->stableTop);  // above it low rates turn the kernel unstable
      if (m_bDeferring) break;
      if (coefsStale(index)) setSvfCoefs(index);
      const int out = m_nType == kLP12 ? kSvfOutLow : m_nType == kHP12 ? kSvfOutHigh : kSvfOutBand;
      kSvfKernels[out][clipOut](m_svf, m_svfCoefs, buf, n);
      return;
    }
    case kLP24:
      index = std::min(index, m_pCoefs->stableTop);
      if (m_bDeferring) {
        // the cache decides, as at once, whether the coefficients in use jump; the lanes make the jump
        const int restart = coefsStale(index) && m_nCoefIndex == -1;
        if (coefsStale(index)) {
          m_fourPoleTarget = fourPoleCoefs(*m_pCoefs, index, m_fResonance);
          coefsStored(index);
        }
        m_deferred[m_nDeferredNum++] = {n, index, m_fResonance, restart};
        return;
      }
      if (coefsStale(index)) setFourPoleCoefs(index);
      (clipOut ? fourPoleKernel<true> : fourPoleKernel<false>)(m_fourPole, m_fourPoleCoefs, m_fourPoleTarget,
                                                               m_fCoefGlide, buf, n);
      return;
    case kLPDL:
      if (m_bDeferring) break;
      if (coefsStale(index)) setLadderCoefs(index);
      (m_pCoefs->ladderOversampling == 2 ? ladderKernel<2> : ladderKernel<1>)(m_ladder, m_ladderCoefs, buf,
                                                                              n);
      return;
    default:
      return;  // unfiltered
  }
  // Recorded for the side-by-side kernels; the cached coefficients no longer match the state's history,
  // so the next piece run here computes its own (the values are the same either way).
  m_deferred[m_nDeferredNum++] = {n, index, m_fResonance, 0};
  m_nCoefIndex = -1;
}

void CVcf::deferKernels(float* buf) {
  m_bDeferring = 1;
  m_pDeferBuf = buf;
  m_nDeferredNum = 0;
}

void CVcf::runDeferredKernels(CVcf* const* filters, int n) {
  tagSvfLaneJob svf[vxlimits::kVoiceCount];
  tagFourPoleLaneJob fourPole[vxlimits::kVoiceCount];
  tagLadderLaneJob ladder[vxlimits::kVoiceCount];
  int svfNum = 0, fourPoleNum = 0, ladderNum = 0;
  const tagVcfCoefs* table = nullptr;
  for (int i = 0; i < n; ++i) {
    CVcf& f = *filters[i];
    float* const buf = f.m_pDeferBuf;
    f.m_pDeferBuf = nullptr;
    if (!buf || f.m_nDeferredNum == 0) continue;
    // Lanes share one rate's table; a filter at another rate runs alone.
    if (!table) table = f.m_pCoefs;
    const bool alone = table != f.m_pCoefs;
    const int out = f.m_nType == kLP12 ? kSvfOutLow : f.m_nType == kHP12 ? kSvfOutHigh : kSvfOutBand;
    if (f.m_nType == kLPDL) {
      const tagLadderLaneJob job{&f.m_ladder, buf, f.m_deferred, f.m_nDeferredNum, 0};
      if (alone)
        runLadderLanes(&job, 1, *f.m_pCoefs);
      else
        ladder[ladderNum++] = job;
    } else if (f.m_nType == kLP24) {
      const tagFourPoleLaneJob job{
          {&f.m_fourPole, buf, f.m_deferred, f.m_nDeferredNum, 0}, &f.m_fourPoleCoefs, f.m_fCoefGlide};
      if (alone)
        runFourPoleLanes(&job, 1, *f.m_pCoefs);
      else
        fourPole[fourPoleNum++] = job;
    } else {
      const tagSvfLaneJob job{&f.m_svf, buf, f.m_deferred, f.m_nDeferredNum, out};
      if (alone)
        runSvfLanes(&job, 1, *f.m_pCoefs);
      else
        svf[svfNum++] = job;
    }
    f.m_nDeferredNum = 0;
  }
  if (svfNum) runSvfLanes(svf, svfNum, *table);
  if (fourPoleNum) runFourPoleLanes(fourPole, fourPoleNum, *table);
  if (ladderNum) runLadderLanes(ladder, ladderNum, *table);
}

void CVcf::postProcessSignal(float* buf, int n, int* silent) {
  if (*silent || n <= 0) return;  // nothing was written
  const bool wide = m_bSSE != 0;
  limitBlock(buf, n, m_fLimitEnv, m_fLimitCoef, wide);
  if (m_fDistortion != 0.0f) saturateBlock(buf, n, 100.0f * m_fDistortion, wide);
}
