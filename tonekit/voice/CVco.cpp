#include "tonekit/voice/CVco.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "tonekit/lfo/CLFO.h"
#include "tonekit/tables/osctables.h"
#include "tonekit/util/vxutil.h"
#include "tonekit/voice/calcsig.h"

// Wave-table rows of the sub oscillator's four waveforms: sine, triangle, saw, square.
const int g_subwfmap[4] = {0, 3, 1, 5};

namespace {

constexpr double kPhasePeriod = double(1 << 27);  // one table period of phase
constexpr uint32_t kPeriodMask = (1u << 27) - 1;
constexpr int kMaxFMDepth = 1 << 26;  // half a period per unit of oscillator 2's output
constexpr int kMaxFMMod = 512;
constexpr int kMinGlideChunk = 32;
constexpr int kPhaseDraws = 2 + CVco::kCopies;  // oscillator 1, oscillator 2, the copies
constexpr int kRandNum = 512;                   // entries of g_rnd

// Generator of the free-running start phases, shared by every oscillator of the process. It starts at 1,
// as the one that filled g_rnd did, so the first phases drawn repeat that table's first values.
std::atomic<uint32_t> g_nFreePhaseRand{1};

// state = state x 214013 + 2531011 (mod 2^32); value = bits 16..30 of the new state, 0..32767.
int nextFreePhaseRandom() {
  uint32_t s = g_nFreePhaseRand.load(std::memory_order_relaxed), next;
  do {
    next = s * 214013u + 2531011u;
  } while (!g_nFreePhaseRand.compare_exchange_weak(s, next, std::memory_order_relaxed));
  return int((next >> 16) & 0x7FFF);
}

// A count of samples from a float, 0 for negatives and NaN, saturated far inside int.
int toCount(float x) {
  constexpr int kMax = 1 << 30;
  if (!(x > 0.0f)) return 0;
  return x >= float(kMax) ? kMax : int(x);
}

// A phase increment from a float: saturated to int, NaN gives 0.
int toIncrement(float x) {
  if (std::isnan(x)) return 0;
  return int(std::clamp(x, -2147483520.0f, 2147483520.0f));  // largest floats inside int
}

int roundNearest(float x) {
  return toIncrement(std::nearbyint(x));
}

// Glide distance in 1/128 octave of a shifted note: notes above 128 count as 128, below 0 as 0.
int glidePitch(int shiftedNote) {
  return std::clamp(shiftedNote, 0, 128) * 128 / 12;
}

int64_t mulDiv(int64_t a, int64_t b, int64_t c) {
  return c ? a * b / c : 0;
}

int clampInt(int64_t v) {
  return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

}  // namespace

CVco::CVco()
    : m_nOsc1Phase(0),
      m_nFMFrom(0),
      m_nFMSmoothLeft(0),
      m_nFMSmoothLen(0),
      m_nFMSinceChange(0),
      m_nSSPhase{},
      m_nOsc2Phase(0),
      m_fOsc2PitchTarget(0.0f),
      m_fOsc2PitchFrom(0.0f),
      m_f1MinusMix(0.5f),
      m_fMixRatio(0.5f),
      m_nModEnvDest(kModEnvOsc2Pitch),
      m_fPortamentTime(0.0f),
      m_nPortamentSamples(0),
      m_nGlideChunkIdx(0),
      m_nGlideChunk(kMinGlideChunk),
      m_nGlideRechoose(0),
      m_nPhaseMode(0),
      m_fPhaseShift(0.0f),
      m_bFreePhaseInit(0),
      m_nUnisonNum(1),
      m_nUnisonIdx(0),
      m_fUnisonSpread(0.0f) {
  initVco();
  init();
}

CVco::~CVco() = default;

void CVco::init() {
  const int fs = m_nSamplingFreq;
  m_nBend = 0;
  m_fOsc1Freq = 100.0f;
  m_nShape1 = kShapeSaw;
  m_nFMAmount = 0;
  m_nFMDepth = 0;
  m_nFMTarget = 0;
  m_nFMLastTarget = 0;
  m_bFMReset = 1;
  std::fill(m_fSSFreq, m_fSSFreq + kCopies, 100.0f);
  m_fSSDetune = 0.0f;
  m_fOsc2Freq = 100.0f;
  m_nShape2 = kShapeNoise;
  m_fOsc2Pitch = 0.0f;
  m_fOsc2PitchTarget = 0.0f;
  m_bSync = 0;
  m_nOsc2PitchCount = osc2MoveLength();
  m_bOsc2PitchPending = 0;
  m_fOsc2Tune = 0.0f;
  m_bOsc2KbdTrack = 1;
  m_nNoise = kNoiseRestart;
  m_fSubGain = 0.0f;
  m_nSubWaveForm = 1;
  m_nSubOct = 1;
  m_fGainScale = 1.0f;
  m_dInvFs = fs > 0 ? 1.0 / fs : 0.0;
  m_nFMSmoothMax = int(float(fs) * 0.001f);
  m_fMix = 0.5f;
  m_bRing = 0;
  m_fPW = 1.0f;
  m_fCommonTune = 0.0f;
  m_nKeyShift = 0;
  m_fDetune = 0.0f;
  m_nLfoDest[0] = m_nLfoDest[1] = 0;
  m_nGlidePos = 0;
  m_nGlideOffset = 0;
  m_nGlideStart = 0;
  m_nNote = 0;
  calcCoeff();

  setMax(kModEnvScaleOsc2Pitch);
  CEnvelopedObject::setGain(0.0f);
  setAttack(0.0f);
  setDecay(0.0f);
  setSustain(0.0f);
  setRelease(0.0f);
  m_bAlwaysProcess = 1;
  m_bGenerator = 1;
}

void CVco::onChangeSamplingFreq() {
  CEnvelopedObject::onChangeSamplingFreq();
  const int fs = m_nSamplingFreq;
  if (fs <= 0) return;  // no rate to work at
  setPortamentTime(m_fPortamentTime);
  m_nFMLastTarget = -1;
  m_nFMSinceChange = fs / 10;
  calcCoeff();
  m_dInvFs = 1.0 / fs;
  m_nFMSmoothMax = fs / 1000;
}

void CVco::onVoiceEnd() {
  resetFMSmooth();
  envelopeReset();
}

// The shapes and the sub waveform index tables, so values outside their ranges take the nearest one.
void CVco::setShape(int shape) {
  m_nShape1 = std::clamp(shape, int(kShapeSine), int(kShapeTriangle));
}

void CVco::setShape2(int shape) {
  m_nShape2 = std::clamp(shape, int(kShapeSine), int(kShapeNoise));
}

void CVco::setSubWaveForm(int wave) {
  m_nSubWaveForm = std::clamp(wave, 0, 3);
}

void CVco::setMix(float mix) {
  m_fMix = mix;
  calcCoeff();
}

void CVco::setSubOscGain(float gain) {
  m_fSubGain = gain;
  calcCoeff();
}

void CVco::setKeyShift(int semitones) {
  m_nKeyShift = semitones;
  calcOsc1Freq();
  calcOsc2Freq();
}

void CVco::setCommonTune(int cents) {
  if (float(cents) == m_fCommonTune) return;
  m_fCommonTune = float(cents);
  calcOsc1Freq();
  calcOsc2Freq();
}

void CVco::setOsc2Tune(int cents) {
  m_fOsc2Tune = float(cents);
  calcOsc2Freq();
}

void CVco::setOsc2KbdTrack(int on) {
  m_bOsc2KbdTrack = on;
  calcOsc2Freq();
}

void CVco::setDetune(float cents) {
  m_fDetune = cents;
  calcOsc1Freq();
  calcOsc2Freq();
}

void CVco::setSSDetune(float cents) {
  const bool wasOn = m_fSSDetune > 0.0f;
  m_fSSDetune = cents;
  if (cents > 0.0f) calcSuperSawFreq();
  if (wasOn != (cents > 0.0f)) calcCoeff();
}

void CVco::setFMAmount(int amount) {
  m_nFMAmount = amount;
  m_nFMLastTarget = -1;
  m_nFMSinceChange = m_nSamplingFreq / 10;  // a dial move glides over 100 ms
}

void CVco::setOsc2Pitch(float octaves) {
  m_fOsc2PitchTarget = octaves;
  if (m_nEnvStatus == kIdle) {
    m_fOsc2Pitch = octaves;
    m_nOsc2PitchCount = osc2MoveLength();
    calcOsc2Freq();
  } else {
    m_fOsc2PitchFrom = m_fOsc2Pitch;
    m_nOsc2PitchCount = 0;
  }
  m_bOsc2PitchPending = 1;
}

void CVco::setOsc2PitchAmount(int amount) {
  // 64 is the centre: below it the envelope is inverted, down to -1 at 0; above it up to +1 at 127
  float g = 0.0f;
  if (amount < 64)
    g = float(amount) / 64.0f - 1.0f;
  else if (amount > 64)
    g = float(amount - 64) / 63.0f;
  CEnvelopedObject::setGain(g);
}

void CVco::setOscModEnvDest(int dest) {
  m_nModEnvDest = dest;
  switch (dest) {
    case kModEnvOsc2Pitch:
      setMax(kModEnvScaleOsc2Pitch);
      setDecayType(kCurveExponential);
      break;
    case kModEnvFM:
      setMax(kModEnvScaleFM);
      setDecayType(kCurveLinear);
      break;
    case kModEnvPW:
      setMax(kModEnvScalePW);
      setDecayType(kCurveExponential);
      break;
    default:
      break;
  }
}

void CVco::changeLfoSetting(int slot, int on, int dest) {
  if (slot != 0 && slot != 1) return;
  const bool acts = on && (dest == CLFO::kDestOsc2Pitch || dest == CLFO::kDestPitch ||
                           dest == CLFO::kDestPW || dest == CLFO::kDestFM);
  enableLfo(slot, acts);
  m_nLfoDest[slot] = acts ? dest : 0;
}

void CVco::setPhaseShift(int value) {
  m_fPhaseShift = float(std::max(value - 1, 0)) / 126.0f;
  m_nPhaseMode = value > 0;
  if (value <= 0) m_bFreePhaseInit = 1;
}

void CVco::setVoiceNo(int) {
  m_nPhaseMode = 0;
  m_fPhaseShift = 0.0f;
  m_bFreePhaseInit = 1;
}

void CVco::setUnisonInfo(int count, int index, float spread) {
  m_nUnisonNum = count;
  m_nUnisonIdx = index;
  m_fUnisonSpread = spread;
}

void CVco::calcOsc1Freq() {
  const int n = std::clamp(m_nKeyShift + m_nNote, 0, vxtables::kNoteNum - 1);
  const float cents = m_fCommonTune + m_fDetune;
  m_fOsc1Freq = float(double(pitchTables().note(n)) * std::pow(2.0, double(cents) / 1200.0));
  if (m_fSSDetune > 0.0f) calcSuperSawFreq();
}

void CVco::calcOsc2Freq() {
  if (m_bOsc2KbdTrack) {
    m_fOsc2Freq =
        float(double(m_fOsc1Freq) * std::pow(2.0, double(m_fOsc2Tune) / 1200.0 + double(m_fOsc2Pitch)));
  } else {
    // an untracked oscillator 2 sits at half the tuned A whatever the key
    const float cents = m_fOsc2Tune + m_fCommonTune + m_fDetune;
    m_fOsc2Freq = float(double(pitchTables().halfTunedA()) *
                        std::pow(2.0, double(cents) / 1200.0 + double(m_fOsc2Pitch)));
  }
}

void CVco::calcSuperSawFreq() {
  // copies at +-1, +-3, +-5 and +-7 detune steps around oscillator 1, in the order +1, -1, +3, -3, ...
  for (int j = 0; j < kCopies / 2; ++j) {
    const float cents = float(2 * j + 1) * m_fSSDetune / 1200.0f;
    m_fSSFreq[2 * j] = float(double(m_fOsc1Freq) * std::pow(2.0, double(cents)));
    m_fSSFreq[2 * j + 1] = float(double(m_fOsc1Freq) * std::pow(2.0, -double(cents)));
  }
}

void CVco::calcCoeff() {
  m_f1MinusMix = 1.0f - m_fMix;
  m_fMixRatio = m_fMix;
  // oscillator 1, sub and oscillator 2 gains sum to 1 before their shape adjustments
  m_fGainScale = 1.0f / ((m_fSubGain + 1.0f) * (1.0f - m_fMix) + m_fMix);
}

void CVco::setPortamentTime(float seconds) {
  m_fPortamentTime = seconds;
  const int old = m_nPortamentSamples;
  const int len = toCount(float(m_nSamplingFreq) * seconds);
  m_nPortamentSamples = len;
  if (old != 0) {
    m_nGlidePos = clampInt(std::min<int64_t>(mulDiv(m_nGlidePos, len, old), len));
    m_nGlideChunk = clampInt(std::max<int64_t>(mulDiv(m_nGlideChunk, len, old), kMinGlideChunk));
    m_nGlideRechoose = clampInt(mulDiv(m_nGlideRechoose, len, old));
  } else {
    m_nGlidePos = len;  // no glide in progress
  }
}

void CVco::setNote(int note, int glide) {
  const int from = glidePitch(m_nKeyShift + m_nNote);
  const int to = glidePitch(m_nKeyShift + note);
  // a glide in progress continues from where it is; a finished one has no offset left
  const int current = m_nGlideStart != 0 && m_nGlidePos < m_nPortamentSamples ? m_nGlideOffset : 0;
  m_nNote = note;
  calcOsc1Freq();
  calcOsc2Freq();
  if (!glide) {
    m_nGlideStart = m_nGlideOffset = m_nGlidePos = 0;
    return;
  }
  const int s = from - to + current;
  m_nGlideStart = m_nGlideOffset = s;
  m_nGlidePos = 0;
  m_nGlideChunkIdx = 0;
  const int q = m_nPortamentSamples / std::max(std::abs(s), 1);
  m_nGlideChunk = q >= 10 * kMinGlideChunk ? q / 10 : kMinGlideChunk;
  m_nGlideRechoose = m_nPortamentSamples / 10;
}

// New step size once the glide passes a re-choice position: short steps while the curve is steep, about
// one pitch unit each, longer ones as it settles. Steps stay at least 32 samples and end at the next
// re-choice position at the latest.
void CVco::chooseGlideChunk() {
  const int64_t t = m_nPortamentSamples;
  const int64_t dist = std::max(std::abs(m_nGlideStart), 1);
  const int64_t pos = m_nGlidePos;
  int64_t chunk, next;
  if (pos >= t * 55 / 100) {
    chunk = 9 * t / dist;
    next = t;
  } else if (pos >= t / 4) {
    chunk = t / dist;
    next = t * 55 / 100;
  } else if (pos >= t / 10) {
    chunk = (2 * t / dist) / 5;
    next = t / 4;
  } else {
    chunk = (t / dist) / 4;
    next = t / 10;
  }
  chunk = std::max<int64_t>(chunk, kMinGlideChunk);
  chunk = std::max<int64_t>(std::min(chunk, next - pos), 1);
  m_nGlideChunk = int(chunk);
  m_nGlideRechoose = int(next);
}

int CVco::glideStep() {
  const int t = m_nPortamentSamples;
  if (m_nGlideStart == 0 || m_nGlidePos >= t) {
    m_nGlideOffset = 0;
    return INT_MAX;
  }
  if (m_nGlidePos >= m_nGlideRechoose) chooseGlideChunk();
  const int idx = m_nGlidePos / m_nGlideChunk;
  if (idx != m_nGlideChunkIdx) {
    // the offset follows (1 - u) e^(-4u) of the distance, u the fraction of the glide time passed
    m_nGlideChunkIdx = idx;
    const double u = double(m_nGlidePos) / double(t);
    m_nGlideOffset = int((1.0 - u) * std::exp(-4.0 * u) * double(m_nGlideStart));
  }
  // steps count in multiples of the step size from the glide's start
  int64_t end = (int64_t(idx) + 1) * m_nGlideChunk;
  if (m_nGlideRechoose > m_nGlidePos) end = std::min<int64_t>(end, m_nGlideRechoose);
  end = std::min<int64_t>(end, t);
  return int(end - m_nGlidePos);
}

int CVco::osc2MoveStep() {
  if (m_fOsc2PitchTarget == m_fOsc2Pitch) return INT_MAX;
  const int len = osc2MoveLength();
  if (m_nOsc2PitchCount >= len) {
    // the move is over: land on the target pitch
    m_fOsc2Pitch = m_fOsc2PitchTarget;
    calcOsc2Freq();
    return INT_MAX;
  }
  const float delta = m_fOsc2PitchTarget - m_fOsc2PitchFrom;
  m_fOsc2Pitch = m_fOsc2PitchFrom + delta * float(m_nOsc2PitchCount) / float(len);
  calcOsc2Freq();
  // one 1/128-octave step of a straight move over the whole length, never past its end
  const float steps = std::fabs(std::nearbyint(delta * 128.0f));
  const int piece = !(steps < float(len)) ? 1 : std::max(1, len / std::max(1, int(steps)));
  return std::min(piece, len - m_nOsc2PitchCount);
}

void CVco::advanceOsc2Move(int frames) {
  const int len = osc2MoveLength();
  if (m_nOsc2PitchCount >= len) return;
  m_nOsc2PitchCount = std::min(len, m_nOsc2PitchCount + frames);
  if (m_nOsc2PitchCount == len && m_fOsc2Pitch != m_fOsc2PitchTarget) {
    m_fOsc2Pitch = m_fOsc2PitchTarget;
    calcOsc2Freq();
  }
}

void CVco::noteOn() {
  envelopeOn();
  m_nFMLastTarget = -1;
  m_nFMSinceChange = 0;
  if (m_bOsc2PitchPending) {
    m_fOsc2Pitch = m_fOsc2PitchTarget;
    m_nOsc2PitchCount = osc2MoveLength();
    m_bOsc2PitchPending = 0;
    calcOsc2Freq();
  }
  startPhase();
}

void CVco::startPhase() {
  if (m_nPhaseMode == 1) {
    // restart: oscillator 1 at 0, oscillator 2 shifted by up to half a period, the copies spread
    m_nOsc1Phase = 0;
    m_nOsc2Phase = uint32_t(std::lrintf(m_fPhaseShift * float(1 << 26))) & kPeriodMask;
    for (int k = 0; k < kCopies; ++k)
      m_nSSPhase[k] = uint32_t(std::lrintf(g_rnd[k] * m_fPhaseShift * float(kPhasePeriod))) & kPeriodMask;
    if (m_nUnisonNum > 1 && m_fUnisonSpread > 0.0f) {
      // each unison voice offsets its ten phases by its own ten random values
      uint32_t r[kPhaseDraws];
      for (int i = 0; i < kPhaseDraws; ++i) {
        const int at = ((10 * m_nUnisonIdx + i) % kRandNum + kRandNum) % kRandNum;
        r[i] = uint32_t(std::lrintf(g_rnd[at] * m_fUnisonSpread * float(kPhasePeriod))) & kPeriodMask;
      }
      m_nOsc1Phase += r[0];
      m_nOsc2Phase += r[1];
      for (int k = 0; k < kCopies; ++k) m_nSSPhase[k] += r[2 + k];
    }
  } else if (m_bFreePhaseInit) {
    auto draw = [] {
      return uint32_t(std::lrintf(float(double(nextFreePhaseRandom()) / 32767.0) * float(kPhasePeriod)));
    };
    m_nOsc1Phase = draw();
    m_nOsc2Phase = draw();
    for (uint32_t& ph : m_nSSPhase) ph = draw();
  }
  m_bFreePhaseInit = 0;
}

void CVco::updateFMTarget(int m) {
  // a quiet FM stays quiet without working anything out
  if (m == 0 && m_nFMLastTarget == 0) {
    m_nFMTarget = 0;
    return;
  }
  const int f = m_nFMAmount;
  float e = 0.0f;
  if (m > 0)
    e = float(std::min(m, kMaxFMMod)) * float(127 - f) / float(kMaxFMMod);
  else if (m < 0)
    e = -float(std::min(-m, kMaxFMMod)) * float(f) / float(kMaxFMMod);
  // x in 0..1 for every dial and modulation; the clamp only keeps odd inputs inside the depth's range
  const float x = std::clamp((float(f) + e) / 127.0f, 0.0f, 1.0f);
  const int d = int((std::pow(1000.0, double(x)) - 1.0) / 999.0 * double(kMaxFMDepth));
  m_nFMTarget = d;
  if (d == m_nFMLastTarget) return;
  if (std::abs(m_nFMDepth - d) > kMaxFMDepth || m_bFMReset) {
    m_bFMReset = 0;
    m_nFMSmoothLen = 0;
    m_nFMDepth = d;
  } else {
    // glide over the time since the previous change; a longer running glide heads for the new target
    if (!(m_nFMSmoothLen > m_nFMSinceChange)) {
      m_nFMSmoothLen = m_nFMSmoothLeft = m_nFMSinceChange;
      m_nFMFrom = m_nFMDepth;
    }
    if (m_nFMSmoothLeft == 0) m_nFMDepth = d;
  }
  m_nFMSinceChange = 0;
  m_nFMLastTarget = d;
}

int CVco::createWaveMain(int pitch1, int pitch2, int pwMod, int fmMod, float* buf, int n) {
  const float f1 = calcFreqMod(m_fOsc1Freq, pitch1);
  const float f2 = calcFreqMod(m_fOsc2Freq, pitch2);
  const bool pulse1 = m_nShape1 == kShapePulse;
  const bool pulse2 = m_nShape2 == kShapePulse;
  const bool noise = m_nShape2 == kShapeNoise;
  const bool copies = m_fSSDetune > 0.0f;
  const bool ring = m_bRing != 0;

  tagCalcSigParams p;
  p.buf = buf;
  // the pulse row reads the sawtooth tables
  p.table1 = getWaveTablePointerSize(m_nShape1, f1);
  p.table2 = noise ? nullptr : getWaveTablePointerSize(m_nShape2, f2);
  p.tableSub = getWaveTablePointerSize(g_subwfmap[m_nSubWaveForm], m_nSubOct ? f1 * 0.5f : f1);
  p.subOct = m_nSubOct ? 1 : 0;
  p.inc1 = toIncrement(std::trunc(float(double(f1 * float(kPhasePeriod)) * m_dInvFs)));
  p.inc2 = roundNearest(float(double(f2 * float(kPhasePeriod)) * m_dInvFs));

  p.pwOffset = 0;
  if (pulse1 || pulse2) {
    // modulation reaches width 2 at +128 and 0 at -128 from any setting
    const double pw = m_fPW;
    double w = pw + double(pwMod) / 128.0 * (pwMod > 0 ? 2.0 - pw : pw);
    if (!(w >= 0.01)) w = 0.01;
    if (w > 1.99) w = 1.99;
    p.pwOffset = int(w * 1024.0);
  }

  for (int k = 0; k < kCopies; ++k) {
    p.ssPhase[k] = m_nSSPhase[k];
    p.ssInc[k] =
        copies ? roundNearest(float(double(calcFreqMod(m_fSSFreq[k], pitch1)) * kPhasePeriod * m_dInvFs)) : 0;
  }

  // FM depth: the target of this piece, and while the depth glides toward it no more than the glide's rest.
  // The ring loops leave the glide where it is, so they are not cut for it.
  updateFMTarget(fmMod);
  const int target = m_nFMTarget;
  int count = n;
  if (m_nFMDepth != target) {
    if (m_nFMSmoothLeft <= 0)
      m_nFMDepth = target;
    else if (!ring)
      count = std::min(count, m_nFMSmoothLeft);
  }
  const bool fm = (m_nFMDepth != 0 || target != 0) && !ring;

  // gains: oscillator 1, sub and oscillator 2 from the mix; ring and FM loops scale their waves themselves
  float g1 = m_fGainScale * m_f1MinusMix;
  float gSub = g1 * m_fSubGain;
  float g2 = m_fGainScale * m_fMixRatio;
  if (pulse1 && !ring) g1 *= 0.5f;
  if (copies && !ring) {
    g1 *= 0.3f;
    gSub *= 0.3f;
  }
  if (m_nFMDepth == 0 && target == 0) {
    if (pulse2) g2 *= 0.5f;
    if (noise) g2 *= 0.65f;
  }
  p.gain1 = g1;
  p.gain2 = g2;
  p.gainSub = gSub;

  p.count = count;
  p.phase1 = m_nOsc1Phase;
  p.phase2 = m_nOsc2Phase;
  p.pNoise = &m_nNoise;
  p.fmDepth = m_nFMDepth;
  p.fmTarget = target;
  p.fmFrom = m_nFMFrom;
  p.fmDelta = target - m_nFMFrom;
  p.fmSmoothLen = m_nFMSmoothLen;
  p.fmSmoothLeft = m_nFMSmoothLeft;
  p.pFmDepth = &m_nFMDepth;
  p.pFmSmoothLeft = &m_nFMSmoothLeft;
  p.pPhase1 = &m_nOsc1Phase;
  p.pPhase2 = &m_nOsc2Phase;
  p.pSSPhase = m_nSSPhase;
  getCalcSigFunc(m_bSync != 0, fm, ring, copies, pulse1 ? kOscPulse : kOscTable,
                 noise    ? kOscNoise
                 : pulse2 ? kOscPulse
                          : kOscTable)(&p);

  if (m_nFMSinceChange < m_nFMSmoothMax)
    m_nFMSinceChange = std::min(m_nFMSinceChange + count, m_nFMSmoothMax);
  return count;
}

int CVco::processEnvelopedSignal(int level, float* buf, int n, int lfo1, int lfo2) {
  // modulation sums that hold for the whole call
  auto lfoTo = [&](int a, int b) {
    return (m_nLfoDest[0] == a || m_nLfoDest[0] == b ? lfo1 : 0) +
           (m_nLfoDest[1] == a || m_nLfoDest[1] == b ? lfo2 : 0);
  };
  const int lfoPitch1 = lfoTo(CLFO::kDestPitch, CLFO::kDestPitch);
  const int lfoPitch2 = lfoTo(CLFO::kDestOsc2Pitch, CLFO::kDestPitch);
  const int envPitch2 = m_nModEnvDest == kModEnvOsc2Pitch ? level : 0;
  const int pwMod = lfoTo(CLFO::kDestPW, CLFO::kDestPW) + (m_nModEnvDest == kModEnvPW ? level : 0);
  const int fmMod = lfoTo(CLFO::kDestFM, CLFO::kDestFM) + (m_nModEnvDest == kModEnvFM ? level : 0);

  // pieces end at glide steps, oscillator 2 offset steps and wherever the FM glide cuts a render short
  for (int done = 0; done < n;) {
    int piece = std::min({n - done, glideStep(), osc2MoveStep()});
    const int glideBend = m_nGlideOffset + m_nBend;
    const int pitch1 = glideBend + lfoPitch1;
    const int pitch2 = (m_bOsc2KbdTrack ? glideBend : 0) + lfoPitch2 + envPitch2;
    const int got = createWaveMain(pitch1, pitch2, pwMod, fmMod, buf + done, piece);
    if (m_nGlideStart != 0 && m_nGlidePos < m_nPortamentSamples) m_nGlidePos += got;
    advanceOsc2Move(got);
    done += got;
  }
  return 0;
}
