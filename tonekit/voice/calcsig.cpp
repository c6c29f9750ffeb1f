/*
 * Renders one piece of oscillator samples through one of 72 instances of a single loop template.
 * The table of instances is filled at compile time by decoding each index into its features, and
 * lookups encode the features back into that index, so variantIndex, variantFunc and
 * getCalcSigName must keep the same order. The loop works on local phases, noise and FM depth and
 * writes them back through the caller's pointers after the last sample, which lets the next piece
 * continue without a jump.
 */
#include "tonekit/voice/calcsig.h"

#include <immintrin.h>

#include <array>
#include <utility>

#include "tonekit/tables/wavetables.h"

namespace {

// For comparisons within one period. The counters themselves run on past it: bit 27 tells odd
// periods from even ones, which the lower sub octave depends on.
constexpr uint32_t kPeriodMask = (1u << 27) - 1;  // one table period of phase
constexpr float kFracScale = 1.0f / 65536.0f;

inline float readInterp(const float* t, uint32_t phase) {
  uint32_t h = (phase >> 16) & 2047;
  float fr = float(phase & 65535) * kFracScale;
  return t[h] + (t[(h + 1) & 2047] - t[h]) * fr;
}

// Band-limited pulse: the sawtooth minus itself shifted by the pulse width.
inline float readPulse(const float* t, uint32_t phase, int off) {
  uint32_t h = (phase >> 16) & 2047;
  float fr = float(phase & 65535) * kFracScale;
  // The offset counts whole table entries, so both reads share one fraction. Unsigned wrap and the
  // mask also cover a negative offset: h = 5 with off = -10 gives 2043.
  uint32_t k = (h + off) & 2047;
  return t[h] + (t[(h + 1) & 2047] - t[h]) * fr - (t[k] + (t[(k + 1) & 2047] - t[k]) * fr);
}

inline float readRaw(const float* t, uint32_t phase) {
  return t[(phase >> 16) & 2047];
}

inline float readRawPulse(const float* t, uint32_t phase, int off) {
  uint32_t h = (phase >> 16) & 2047;
  return t[h] - t[(h + off) & 2047];
}

// Round to nearest, ties to even (the default MXCSR mode).
inline int roundNearest(float x) {
  return _mm_cvtss_si32(_mm_set_ss(x));
}

// Where oscillator 2 restarts when oscillator 1 begins a new period: the time since oscillator 1's wrap
// scaled to oscillator 2's increment, in 64 bits; a zero increment restarts at the period start.
inline uint32_t syncRestartPhase(uint32_t newPhase1, int inc1, int inc2) {
  // Multiplying before dividing keeps the precision, and the product stays below 2^59. If
  // oscillator 1 is 300 past its wrap with inc1 = 1000 and inc2 = 2000, oscillator 2 restarts at
  // 600.
  uint64_t d = uint32_t(inc1);
  if (d == 0) return 0;
  return uint32_t((uint64_t(newPhase1 & kPeriodMask) * uint32_t(inc2)) / d);
}

// Smoothed FM depth for V samples left of a smoothing of length len (raised cosine, index clamped to the
// table so a length that is a multiple of 32 never reads past its end).
inline int smoothedDepth(int delta, int from, int left, int len) {
  // The index falls from 255 to 0 as the samples run out: left = 32 of len = 64 gives 128. A zero
  // length would divide by zero, so calcLoop settles that case beforehand.
  int idx = int((256LL * left) / len);
  if (idx > 255) idx = 255;
  return int(double(float(delta)) * g_smoothCosTable[idx]) + from;
}

template <bool kSync, bool kFm, bool kRing, bool kDetune, int kOsc1, int kOsc2>
void calcLoop(const tagCalcSigParams* pp) {
  const tagCalcSigParams p = *pp;
  const int n = p.count;
  if (n <= 0) return;

  float* const buf = p.buf;
  const float* const t1 = p.table1;
  const float* const t2 = p.table2;
  const float* const ts = p.tableSub;
  const int inc1 = p.inc1, inc2 = p.inc2, off = p.pwOffset;
  const float g1 = p.gain1, g2 = p.gain2, gs = p.gainSub;
  // 0 is off, 1 oscillator 1's octave, 2 the octave below. A zero gain skips the table reads
  // altogether.
  const int subMode = gs == 0.0f ? 0 : p.subOct + 1;
  uint32_t ph1 = p.phase1, ph2 = p.phase2;
  uint32_t noise = kOsc2 == kOscNoise ? uint32_t(*p.pNoise) : 0;
  uint32_t ss[8];
  int ssInc[8];
  if constexpr (kDetune)
    for (int k = 0; k < 8; ++k) ss[k] = p.ssPhase[k], ssInc[k] = p.ssInc[k];

  int depth = p.fmDepth;
  int left = p.fmSmoothLeft;
  bool smoothing = kFm && p.fmDepth != p.fmTarget;
  // No length means no glide: the depth jumps to its target, and the write-back after the loop
  // stores that.
  if (smoothing && p.fmSmoothLen <= 0) {
    depth = p.fmTarget;
    left = 0;
    smoothing = false;
  }

  for (int i = 0; i < n; ++i) {
    // Oscillator 1.
    float o1;
    if constexpr (kOsc1 == kOscPulse) {
      if constexpr (kDetune) {
        o1 = readRawPulse(t1, ph1, off);
        for (int k = 0; k < 8; ++k) o1 += readRawPulse(t1, ss[k], off);
        if constexpr (kRing) o1 *= 0.15f;
      } else {
        o1 = readPulse(t1, ph1, off);
        if constexpr (kRing) o1 *= 0.5f;
      }
    } else {
      if constexpr (kDetune) {
        o1 = readRaw(t1, ph1);
        for (int k = 0; k < 8; ++k) o1 += readRaw(t1, ss[k]);
        if constexpr (kRing) o1 *= 0.3f;
      } else {
        o1 = readInterp(t1, ph1);
      }
    }

    // Oscillator 2.
    float o2;
    if constexpr (kOsc2 == kOscNoise) {
      // 20-bit Galois register, feedback 0x87; one step per sample.
      bool plus = (noise & (1u << 19)) != 0;
      // The bit tested before the shift decides both the feedback and the sign of the output. Bits
      // pushed above bit 19 are never tested and drop off the word later. A zero register would
      // stay zero and give a constant level.
      noise = plus ? (noise << 1) ^ 0x87u : noise << 1;
      float mag = kFm ? 0.65f : 1.0f;
      o2 = plus ? mag : -mag;
    } else if constexpr (kOsc2 == kOscPulse) {
      o2 = readPulse(t2, ph2, off);
      if constexpr (kFm) o2 *= 0.5f;
    } else {
      o2 = readInterp(t2, ph2);
    }

    // With ring modulation the product of both oscillators takes the place of plain oscillator 2,
    // and g2 sets the level of that product.
    float y = kRing ? g1 * o1 + o2 * g2 * o1 : g1 * o1 + g2 * o2;

    // Sub oscillator, at oscillator 1's octave or one below (phase bits 17..27).
    if (subMode == 1) {
      float v;
      if constexpr (kDetune) {
        v = readRaw(ts, ph1);
        for (int k = 0; k < 8; ++k) v += readRaw(ts, ss[k]);
      } else {
        v = readInterp(ts, ph1);
      }
      y += v * gs;
    } else if (subMode == 2) {
      float v;
      if constexpr (kDetune) {
        v = ts[(ph1 >> 17) & 2047];
        for (int k = 0; k < 8; ++k) v += ts[(ss[k] >> 17) & 2047];
      } else {
        // One more bit of shift halves the speed: at phase 2^27, a full period of oscillator 1, h
        // is 1024, half way through the sub table. The fraction shifts along, to bits 1..16.
        uint32_t h = (ph1 >> 17) & 2047;
        v = ts[h] + (ts[(h + 1) & 2047] - ts[h]) * (float((ph1 >> 1) & 65535) * kFracScale);
      }
      y += v * gs;
    }

    buf[i] = y;

    // Phases.
    const uint32_t old1 = ph1;
    if constexpr (kFm) {
      // The modulator is oscillator 2 before its mix gain, so g2 does not change the FM amount.
      // The detuned copies get the same offset as the main phase.
      const int c = roundNearest(float(depth) * o2);
      ph1 += uint32_t(c) + uint32_t(inc1);
      if constexpr (kDetune)
        for (int k = 0; k < 8; ++k) ss[k] += uint32_t(ssInc[k]) + uint32_t(c);
    } else {
      ph1 += uint32_t(inc1);
      if constexpr (kDetune)
        for (int k = 0; k < 8; ++k) ss[k] += uint32_t(ssInc[k]);
    }

    // A masked phase that dropped marks the wrap. Oscillator 2 then restarts instead of advancing,
    // as the restart phase already holds its share of this sample.
    if (kSync && (ph1 & kPeriodMask) < (old1 & kPeriodMask)) {
      if constexpr (kOsc2 == kOscNoise)
        noise = kNoiseRestart;
      else
        ph2 = syncRestartPhase(ph1, inc1, inc2);
    } else if constexpr (kOsc2 != kOscNoise) {
      ph2 += uint32_t(inc2);
    }

    // FM depth smoothing, updated every 32 samples as the samples left count down.
    if (kFm && smoothing) {
      // Starting from left = 100, the depth is refreshed at 96, 64, 32 and 0 and held in between.
      // The test comes before the countdown so that the step at 0 is still taken.
      if (left % 32 == 0) depth = smoothedDepth(p.fmDelta, p.fmFrom, left, p.fmSmoothLen);
      if (left <= 0) {
        smoothing = false;
        left = 0;
      } else {
        --left;
      }
    }
  }

  *p.pPhase1 = ph1;
  *p.pPhase2 = ph2;
  if constexpr (kOsc2 == kOscNoise) *p.pNoise = int(noise);
  if constexpr (kDetune)
    for (int k = 0; k < 8; ++k) p.pSSPhase[k] = ss[k];
  if constexpr (kFm) {
    // This looks at the depth on entry, so a piece that began settled leaves the caller's
    // countdown alone. A finished glide lands exactly on the target, whatever the truncated table
    // steps gave.
    if (p.fmDepth != p.fmTarget) {
      if (left == 0) depth = p.fmTarget;
      *p.pFmSmoothLeft = left;
    }
    *p.pFmDepth = depth;
  }
}

// Variant index in the listed order: sync, then (none, FM, ring), detune, oscillator 1 (pulse, table),
// oscillator 2 (pulse, noise, table).
constexpr int variantIndex(int sync, int fmRing, int detune, int p1, int p2) {
  // Sync, ring, detune and two table waves give ((1 x 3 + 2) x 2 + 1) x 2 + 1 = 23, then 23 x 3 +
  // 2 = 71, the last entry.
  return (((sync * 3 + fmRing) * 2 + detune) * 2 + p1) * 3 + p2;
}

template <int kIndex>
constexpr CalcSigFunc variantFunc() {
  constexpr int p2 = kIndex % 3;
  constexpr int p1 = (kIndex / 3) % 2;
  constexpr int detune = (kIndex / 6) % 2;
  constexpr int fmRing = (kIndex / 12) % 3;
  constexpr int sync = kIndex / 36;
  constexpr int osc1 = p1 == 0 ? kOscPulse : kOscTable;
  constexpr int osc2 = p2 == 0 ? kOscPulse : p2 == 1 ? kOscNoise : kOscTable;
  return &calcLoop<sync == 1, fmRing == 1, fmRing == 2, detune == 1, osc1, osc2>;
}

template <std::size_t... I>
constexpr std::array<CalcSigFunc, sizeof...(I)> makeVariants(std::index_sequence<I...>) {
  return {variantFunc<int(I)>()...};
}

constexpr std::array<CalcSigFunc, kCalcSigVariants> g_calcSigFuncs =
    makeVariants(std::make_index_sequence<kCalcSigVariants>());

}  // namespace

// Nonzero flags count as set, ring takes precedence over FM, and an unlisted oscillator kind falls
// back to the table wave.
CalcSigFunc getCalcSigFunc(int sync, int fm, int ring, int detune, int osc1Kind, int osc2Kind) {
  int fmRing = ring ? 2 : fm ? 1 : 0;
  int p1 = osc1Kind == kOscPulse ? 0 : 1;
  int p2 = osc2Kind == kOscPulse ? 0 : osc2Kind == kOscNoise ? 1 : 2;
  return g_calcSigFuncs[variantIndex(sync ? 1 : 0, fmRing, detune ? 1 : 0, p1, p2)];
}

CalcSigFunc getCalcSigFuncAt(int index) {
  return g_calcSigFuncs[index];
}

const char* getCalcSigName(int index) {
  static char names[kCalcSigVariants][11];
  // The static initializer fills the names once, on the first call, even with several threads
  // calling. The returned pointers stay valid afterwards.
  static const bool filled = [] {
    for (int i = 0; i < kCalcSigVariants; ++i) {
      char* s = names[i];
      int fmRing = (i / 12) % 3;
      s[0] = 'c', s[1] = 'a', s[2] = 'l', s[3] = 'c';
      s[4] = i / 36 ? 'S' : '_';
      s[5] = fmRing == 1 ? 'F' : '_';
      s[6] = fmRing == 2 ? 'R' : '_';
      s[7] = (i / 6) % 2 ? 'D' : '_';
      s[8] = (i / 3) % 2 ? 'S' : 'P';
      s[9] = "PNS"[i % 3];
      s[10] = 0;
    }
    return true;
  }();
  (void)filled;
  return names[index];
}

void calcSignalLoop(int sync, int fm, int ring, int detune, int osc1Kind, int osc2Kind, tagCalcSigParams p) {
  getCalcSigFunc(sync, fm, ring, detune, osc1Kind, osc2Kind)(&p);
}
