/*
 * Checks the specialised oscillator kernels against one plain loop that takes the same choices as
 * runtime flags. A Fixture fills a parameter block, points its outputs at its own State and
 * buffer, and is handed to a kernel; the reference loop gets a copy of the block, and samples and
 * final state are then compared. Further tests set single gains, increments or counts to pin down
 * the noise sequence, the pulse and sub shapes, the empty piece and a zero increment. A Fixture
 * serves one run, since the kernel writes its results into it.
 */
#include "tonekit/voice/calcsig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tonekit/tables/wavetables.h"

namespace {

// Test tables: a plain sawtooth ramp, a sine and a triangle-ish shape, 2048 samples each.
struct TestTables {
  // The length of 2048 is fixed by the loops, which wrap table positions with the mask 2047.
  float saw[2048], sine[2048], tri[2048];
  TestTables() {
    for (int i = 0; i < 2048; ++i) {
      saw[i] = 1.0f - float(i) / 1024.0f;
      sine[i] = float(std::sin(2.0 * M_PI * i / 2048.0));
      tri[i] = i < 1024 ? -1.0f + float(i) / 512.0f : 3.0f - float(i) / 512.0f;
    }
  }
};
const TestTables g_t;

// Receives what a loop leaves behind for the next piece. The noise register is also an input, read
// through the same pointer that returns it.
struct State {
  uint32_t phase1, phase2, ss[8];
  int noise, depth, left;
};

// The kernel's arithmetic written out plainly, with runtime flags: what every specialised entry point
// must reproduce bit for bit.
void referenceLoop(int sync, int fm, int ring, int detune, int k1, int k2, const tagCalcSigParams& p,
                   std::vector<float>& out, State& st) {
  // Bits 16 to 26 of a phase pick the table entry and the low 16 bits blend towards the next:
  // 0x18000 lies halfway between entries 1 and 2. The last entry blends into the first, and higher
  // bits are ignored, so phases may overflow freely.
  auto interp = [](const float* t, uint32_t ph) {
    uint32_t h = (ph >> 16) & 2047;
    return t[h] + (t[(h + 1) & 2047] - t[h]) * (float(ph & 65535) * (1.0f / 65536.0f));
  };
  auto raw = [](const float* t, uint32_t ph) { return t[(ph >> 16) & 2047]; };
  uint32_t ph1 = p.phase1, ph2 = p.phase2, noise = uint32_t(*p.pNoise), ss[8];
  for (int k = 0; k < 8; ++k) ss[k] = p.ssPhase[k];
  int depth = p.fmDepth, left = p.fmSmoothLeft;
  bool smoothing = fm && p.fmDepth != p.fmTarget;
  int off = p.pwOffset;
  out.assign(p.count, 0.0f);
  for (int i = 0; i < p.count; ++i) {
    float o1;
    if (k1 == kOscPulse) {
      if (detune) {
        // A pulse is the table minus itself shifted by off entries. With detune, nine such voices
        // are summed, the main phase and the eight in ss, all read without interpolation.
        o1 = raw(p.table1, ph1) - p.table1[(((ph1 >> 16) & 2047) + off) & 2047];
        for (uint32_t s : ss) o1 += raw(p.table1, s) - p.table1[(((s >> 16) & 2047) + off) & 2047];
        if (ring) o1 *= 0.15f;
      } else {
        // Shifting the offset left by 16 turns table entries into phase units.
        o1 = interp(p.table1, ph1) - interp(p.table1, ph1 + (uint32_t(off) << 16));
        if (ring) o1 *= 0.5f;
      }
    } else if (detune) {
      o1 = raw(p.table1, ph1);
      for (uint32_t s : ss) o1 += raw(p.table1, s);
      if (ring) o1 *= 0.3f;
    } else {
      o1 = interp(p.table1, ph1);
    }
    float o2;
    if (k2 == kOscNoise) {
      // The sign comes from bit 19 as it stands before the shift; only when that bit is set is
      // 0x87 mixed back in.
      bool plus = noise & (1u << 19);
      noise = plus ? (noise * 2) ^ 0x87u : noise * 2;
      o2 = (plus ? 1.0f : -1.0f) * (fm ? 0.65f : 1.0f);
    } else if (k2 == kOscPulse) {
      o2 = interp(p.table2, ph2) - interp(p.table2, ph2 + (uint32_t(off) << 16));
      if (fm) o2 *= 0.5f;
    } else {
      o2 = interp(p.table2, ph2);
    }
    // Ring modulation multiplies oscillator 2 by oscillator 1 instead of adding it. The order of
    // the factors matters, because float rounding depends on it and the results are compared bit
    // for bit.
    float y = ring ? p.gain1 * o1 + o2 * p.gain2 * o1 : p.gain1 * o1 + p.gain2 * o2;
    if (p.gainSub != 0.0f) {
      float v = 0;
      if (p.subOct == 0) {
        if (detune) {
          v = raw(p.tableSub, ph1);
          for (uint32_t s : ss) v += raw(p.tableSub, s);
        } else {
          v = interp(p.tableSub, ph1);
        }
      } else if (detune) {
        // Dropping one more bit halves the speed, which is one octave down. It uses bit 27, above
        // the oscillator's own period, so the stored phases must not be cut to 27 bits.
        v = p.tableSub[(ph1 >> 17) & 2047];
        for (uint32_t s : ss) v += p.tableSub[(s >> 17) & 2047];
      } else {
        v = interp(p.tableSub, ph1 >> 1);
      }
      y += v * p.gainSub;
    }
    out[i] = y;
    uint32_t old = ph1;
    // Rounds to the nearest integer. A negative product wraps as unsigned, so adding it moves the
    // phases backwards.
    uint32_t c = fm ? uint32_t(int(std::nearbyint(float(depth) * o2))) : 0;
    ph1 += c + uint32_t(p.inc1);
    for (int k = 0; k < 8; ++k) ss[k] += uint32_t(p.ssInc[k]) + c;
    // A period is 2^27 phase units, so a drop in the low 27 bits counts as a wrap. The FM step is
    // already included, so a push backwards can trigger it too.
    if (sync && (ph1 & 0x7FFFFFF) < (old & 0x7FFFFFF)) {
      // Oscillator 2 restarts as far into its period as oscillator 1 has run past its own start,
      // scaled by the increments: half of inc1 past gives half of inc2. This replaces the normal
      // advance for the sample. The product needs 64 bits, and inc1 must not be zero here.
      if (k2 == kOscNoise)
        noise = 10;
      else
        ph2 = uint32_t(uint64_t(ph1 & 0x7FFFFFF) * uint32_t(p.inc2) / uint32_t(p.inc1));
    } else if (k2 != kOscNoise) {
      ph2 += uint32_t(p.inc2);
    }
    if (smoothing) {
      // The depth moves in steps of 32 samples. From 128 left of 128, the index is 255 (256
      // clamped), then 192, 128, 64 and 0.
      if (left % 32 == 0) {
        int idx = std::min(255, 256 * left / p.fmSmoothLen);
        depth = int(double(float(p.fmDelta)) * g_smoothCosTable[idx]) + p.fmFrom;
      }
      // The step at 0 still computes a depth before smoothing ends, so a run of 128 takes 129
      // samples.
      if (left == 0)
        smoothing = false;
      else
        --left;
    }
  }
  st.phase1 = ph1;
  st.phase2 = ph2;
  std::memcpy(st.ss, ss, sizeof ss);
  st.noise = int(noise);
  // Once smoothing has finished, the exact target is reported, whatever the last table step gave.
  st.depth = (fm && p.fmDepth != p.fmTarget && left == 0) ? p.fmTarget : depth;
  st.left = left;
}

struct Fixture {
  // The block points into this same object, at out and buf, so a copied Fixture would still write
  // to the original.
  tagCalcSigParams p{};
  State out{};
  std::vector<float> buf;
  // One sample more than the piece, holding a marker value that a write past the end would
  // destroy.
  explicit Fixture(int count) : buf(count + 1, 12345.0f) {
    p.count = count;
    p.buf = buf.data();
    p.table1 = g_t.saw;
    p.inc1 = 0x7FFFFFF / 37;  // a period of about 37 samples
    p.phase1 = 0x123456;
    p.gain1 = 0.7f;
    p.pwOffset = 700;
    p.fmDepth = 40;
    p.fmTarget = 900;
    p.fmFrom = 40;
    // Must equal fmTarget - fmFrom, here 900 - 40, for the curve to span the two depths.
    p.fmDelta = 860;
    p.fmSmoothLen = 128;
    p.fmSmoothLeft = 128;
    p.pFmDepth = &out.depth;
    p.pFmSmoothLeft = &out.left;
    p.table2 = g_t.tri;
    p.inc2 = 0x7FFFFFF / 23;
    p.phase2 = 0x80000;
    p.gain2 = 0.4f;
    out.noise = 0x5A5A5;
    p.pNoise = &out.noise;
    p.tableSub = g_t.sine;
    p.gainSub = 0.25f;
    p.subOct = 1;
    for (int k = 0; k < 8; ++k) {
      // The starts lie an eighth of a period apart plus a small offset, and the increments run
      // from 20000 below inc1 to 15000 above it.
      p.ssPhase[k] = 0x1000000u * k + 77u * k;
      p.ssInc[k] = p.inc1 + (k - 4) * 5000;
    }
    p.pPhase1 = &out.phase1;
    p.pPhase2 = &out.phase2;
    p.pSSPhase = out.ss;
  }
};

}  // namespace

TEST(OscillatorLoop_Variants, EveryEntryPointMatchesTheReferenceLoop) {
  initWaveTables();
  for (int index = 0; index < kCalcSigVariants; ++index) {
    // Characters 4 to 7 of a name are the sync, FM, ring and detune flags, and 8 and 9 the kinds
    // of the two oscillators. Any letter not tested for means off, or a plain table.
    std::string name = getCalcSigName(index);
    int sync = name[4] == 'S', fm = name[5] == 'F', ring = name[6] == 'R', detune = name[7] == 'D';
    int k1 = name[8] == 'P' ? kOscPulse : kOscTable;
    int k2 = name[9] == 'P' ? kOscPulse : name[9] == 'N' ? kOscNoise : kOscTable;
    // Ties the lookup by flags to the lookup by index; the reference would otherwise run with
    // flags that belong to another kernel.
    ASSERT_EQ(getCalcSigFunc(sync, fm, ring, detune, k1, k2), getCalcSigFuncAt(index)) << name;
    for (int subOct : {0, 1}) {
      SCOPED_TRACE(name + (subOct ? " sub down" : " sub level"));
      Fixture f(300);
      f.p.subOct = subOct;
      int noiseStart = f.out.noise;
      std::vector<float> ref;
      State want{};
      tagCalcSigParams rp = f.p;
      rp.pNoise = &noiseStart;
      referenceLoop(sync, fm, ring, detune, k1, k2, rp, ref, want);
      getCalcSigFuncAt(index)(&f.p);
      // Compares bytes, so even 0.0 against -0.0 fails.
      ASSERT_EQ(0, std::memcmp(ref.data(), f.buf.data(), ref.size() * sizeof(float)));
      EXPECT_EQ(f.buf[300], 12345.0f) << "wrote past the piece";
      EXPECT_EQ(f.out.phase1, want.phase1);
      // State is compared only where the variant uses it: phase 2 or the noise register here, the
      // detuned phases and the FM depth below.
      if (k2 != kOscNoise) {
        EXPECT_EQ(f.out.phase2, want.phase2);
      } else {
        EXPECT_EQ(f.out.noise, want.noise);
      }
      if (detune) {
        for (int k = 0; k < 8; ++k) EXPECT_EQ(f.out.ss[k], want.ss[k]);
      }
      if (fm) {
        EXPECT_EQ(f.out.depth, want.depth);
        EXPECT_EQ(f.out.depth, 900) << "the smoothing ended inside the piece";
      }
    }
  }
}

TEST(OscillatorLoop_Noise, SequenceFromTheRestartValue) {
  // From 10, bit 3 reaches bit 19 after 16 steps: 16 minus signs, then plus.
  Fixture f(40);
  f.out.noise = kNoiseRestart;
  // With the other gains at zero, the output is the bare sign of the noise.
  f.p.gain1 = 0.0f;
  f.p.gain2 = 1.0f;
  f.p.gainSub = 0.0f;
  getCalcSigFunc(0, 0, 0, 0, kOscTable, kOscNoise)(&f.p);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(f.buf[i], -1.0f) << i;
  EXPECT_EQ(f.buf[16], 1.0f);
}

TEST(OscillatorLoop_Shapes, PulseWidthHalfTableGivesSquareAndSubRunsAnOctaveDown) {
  // Offset 1024 on a sawtooth ramp: the difference is +-1 everywhere (a square).
  Fixture f(2048);
  f.p.gain1 = 1.0f;
  f.p.gain2 = 0.0f;
  f.p.gainSub = 0.0f;
  f.p.pwOffset = 1024;
  f.p.phase1 = 0;
  f.p.inc1 = 1 << 16;  // one table step per sample
  getCalcSigFunc(0, 0, 0, 0, kOscPulse, kOscTable)(&f.p);
  for (int i = 0; i < 2048; ++i) ASSERT_NEAR(std::fabs(f.buf[i]), 1.0f, 1e-5f) << i;
  int flips = 0;
  // Counts sign changes between neighbours, so the start of the period does not count as one.
  for (int i = 1; i < 2048; ++i) flips += (f.buf[i] > 0) != (f.buf[i - 1] > 0);
  EXPECT_EQ(flips, 1);  // +1 for the first half period, -1 for the second

  // Sub one octave down, alone: a sine at half oscillator 1's frequency.
  Fixture s(4096);
  s.p.gain1 = 0.0f;
  s.p.gain2 = 0.0f;
  s.p.gainSub = 1.0f;
  s.p.subOct = 1;
  s.p.phase1 = 0;
  s.p.inc1 = 1 << 17;  // oscillator 1: 1024 samples per period
  getCalcSigFunc(0, 0, 0, 0, kOscTable, kOscTable)(&s.p);
  int crossings = 0;
  for (int i = 1; i < 4096; ++i) crossings += (s.buf[i] >= 0) != (s.buf[i - 1] >= 0);
  EXPECT_EQ(crossings, 4096 / 2048 * 2 - 1);  // two sub periods in four oscillator periods
}

TEST(OscillatorLoop_Edges, EmptyPieceAndZeroIncrementSync) {
  Fixture f(0);
  // These values differ from the phases and depth in the block, so a kernel that wrote its state
  // back for an empty piece would be noticed.
  f.out = State{1, 2, {}, 3, 4, 5};
  f.p.pNoise = &f.out.noise;
  getCalcSigFunc(1, 1, 0, 1, kOscTable, kOscNoise)(&f.p);
  EXPECT_EQ(f.out.phase1, 1u);
  EXPECT_EQ(f.out.depth, 4);
  EXPECT_EQ(f.buf[0], 12345.0f);

  // Oscillator 1 standing still never wraps; FM pushing it backwards past a period start must not
  // divide by its zero increment.
  Fixture z(64);
  z.p.inc1 = 0;
  z.p.phase1 = 5;
  // Equal depth and target switch smoothing off, so -100000 holds throughout and positive values
  // of oscillator 2 push oscillator 1 backwards.
  z.p.fmDepth = z.p.fmTarget = -100000;
  getCalcSigFunc(1, 1, 0, 0, kOscTable, kOscTable)(&z.p);
  for (int i = 0; i < 64; ++i) EXPECT_TRUE(std::isfinite(z.buf[i]));
}
