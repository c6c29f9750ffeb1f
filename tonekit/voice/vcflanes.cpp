/*
 * Filters several voices at once by giving each voice one lane of a vector and stepping all lanes
 * through the same recursion. A public entry point picks the kernels of the instruction set in
 * use, runAll cuts the job list into groups, and runGroup walks a group, pausing wherever a
 * voice's piece ends. The lane types differ in state and arithmetic but share one set of methods,
 * called in a fixed order: loadState once, then loadPiece, run and endPiece for each piece, and
 * zeroLane when the voice is done. The instruction set is a shared atomic; filter state travels in
 * the jobs.
 */
#include "tonekit/voice/vcflanes.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>

#include "tonekit/limits.h"

// Forced inlining compiles the shared templates inside each entry point, under that entry's target
// attribute. As separate functions they would be built for the baseline set.
#define VX_LANES_INLINE inline __attribute__((always_inline))

namespace {

// Operators on these types work lane by lane, and a comparison yields -1 or 0 per lane, ready to
// use as a mask. The compiler splits a vector wider than the instruction set offers.
typedef float v8f __attribute__((vector_size(32)));
typedef int32_t v8i __attribute__((vector_size(32)));
typedef double v4d __attribute__((vector_size(32)));
typedef double v8d __attribute__((vector_size(64)));

// What a lane reads once its voice is done, and where it writes.
alignas(32) const float g_zeros[vxlimits::kMixScratchFrames] = {};

// Vectors pass by reference here: by value they would take another calling convention per instruction
// set. y is held inside +-kVcfClip in the lanes of clipOn, by its sign, as the one-voice kernels' clip.
VX_LANES_INLINE void clipLanes(v8f& y, const v8i& clipOn) {
  // The magnitude is compared without the sign bit, and the sign is then put back on the limit:
  // -35 becomes -20 and 35 becomes 20. A NaN compares false and passes unchanged.
  const v8i magnitude = v8i{} + 0x7fffffff;
  const v8i bits = (v8i)y;
  const v8i clipped = ((v8f)(bits & magnitude) > kVcfClip) & clipOn;
  y = clipped ? (v8f)((bits & ~magnitude) | std::bit_cast<int32_t>(kVcfClip)) : y;
}

// One sample of every lane in, and out.
template <int W>
VX_LANES_INLINE void gather(const float* const* in, int i, v8f& x) {
#pragma GCC unroll 8
  for (int j = 0; j < W; ++j) x[j] = in[j][i];
}

template <int W>
VX_LANES_INLINE void scatter(float* const* out, int i, const v8f& y) {
#pragma GCC unroll 8
  for (int j = 0; j < W; ++j) out[j][i] = y[j];
}

// State-variable lanes: kSvfLanes voices in one float vector.
struct tagSvfLanes {
  static constexpr int kLanes = kSvfLanes;
  using tagJob = tagSvfLaneJob;
  v8f low{}, band{};
  v8f f{}, gain{}, damping{};
  v8i isLow{}, isHigh{}, clipOn{};

  VX_LANES_INLINE void setState(int j, const tagSvfState& s) {
    low[j] = s.low;
    band[j] = s.band;
  }
  VX_LANES_INLINE void loadState(int j, const tagJob& job) { setState(j, *job.state); }
  VX_LANES_INLINE void endPiece(int j, const tagJob& job) {
    tagSvfState& s = *job.state;
    s.low = vcfFlushTiny(low[j]);
    s.band = vcfFlushTiny(band[j]);
    // The flushed values go back into the lane too. Otherwise the next piece would start from the
    // tiny values while the stored state says zero.
    setState(j, s);
  }
  // Zero state on zero input stays at zero, so an idle lane costs no denormal arithmetic even
  // though its old coefficients remain.
  VX_LANES_INLINE void zeroLane(int j) { setState(j, tagSvfState{0.0f, 0.0f}); }
  VX_LANES_INLINE void loadPiece(int j, const tagJob& job, const tagVcfPiece& p, const tagVcfCoefs& table) {
    const tagSvfCoefs c = svfCoefs(table, p.index, p.resonance);
    f[j] = c.f;
    gain[j] = c.gain;
    damping[j] = c.damping;
    // Masks need all bits set, hence -1. An output that is neither low nor high falls through to
    // band in run().
    isLow[j] = job.out == kSvfOutLow ? -1 : 0;
    isHigh[j] = job.out == kSvfOutHigh ? -1 : 0;
    clipOn[j] = p.resonance > kVcfClipResonance ? -1 : 0;
  }
  VX_LANES_INLINE void run(const float* const* in, float* const* out, int n) {
    v8f lo = low, ba = band;
    const v8f cf = f, cg = gain, cd = damping;
    for (int i = 0; i < n; ++i) {
      v8f u;
      // An active lane reads and writes the same buffer, so sample i must be gathered from every
      // lane before it is scattered.
      gather<kLanes>(in, i, u);
      u *= cg;
      // The recursion runs twice per sample on the same input, and the output is taken from the
      // second pass. Each line uses values just updated above it, so the order matters.
      lo += cf * ba;
      v8f hi = u - lo - cd * ba;
      ba += cf * hi;
      lo += cf * ba;
      hi = u - lo - cd * ba;
      ba += cf * hi;
      v8f y = isLow ? lo : isHigh ? hi : ba;
      // Only the output is clipped here; the low and band states carry on unclipped, unlike the
      // four-pole lanes.
      clipLanes(y, clipOn);
      scatter<kLanes>(out, i, y);
    }
    low = lo;
    band = ba;
  }
};

// Four-pole lanes: kFourPoleLanes voices in one float vector; the coefficients in use glide toward each
// piece's targets sample by sample and carry from piece to piece, as the state does.
struct tagFourPoleLanes {
  static constexpr int kLanes = kFourPoleLanes;
  using tagJob = tagFourPoleLaneJob;
  v8f x0{}, y1{}, y2{}, y3{}, y4{};
  v8f k{}, p{}, r{}, tk{}, tp{}, tr{}, approach{};
  v8i clipOn{};

  VX_LANES_INLINE void setState(int j, const tagFourPoleState& s) {
    x0[j] = s.x, y1[j] = s.y1, y2[j] = s.y2, y3[j] = s.y3, y4[j] = s.y4;
  }
  VX_LANES_INLINE void loadState(int j, const tagJob& job) {
    setState(j, *job.state);
    // The glide resumes from the coefficients the voice last used, not from its targets, so a
    // cutoff change stays smooth across blocks.
    k[j] = job.inUse->k, p[j] = job.inUse->p, r[j] = job.inUse->r;
    // The share of the remaining distance covered per sample: a glide of 0.75 moves a quarter of
    // the way each time.
    approach[j] = 1.0f - job.glide;
  }
  VX_LANES_INLINE void endPiece(int j, const tagJob& job) {
    tagFourPoleState& s = *job.state;
    s = {vcfFlushTiny(x0[j]), vcfFlushTiny(y1[j]), vcfFlushTiny(y2[j]), vcfFlushTiny(y3[j]),
         vcfFlushTiny(y4[j])};
    setState(j, s);
    *job.inUse = {k[j], p[j], r[j]};
  }
  VX_LANES_INLINE void zeroLane(int j) {
    setState(j, tagFourPoleState{});
    // Clearing the targets along with the coefficients in use leaves the glide of an idle lane
    // nothing to move toward.
    k[j] = p[j] = r[j] = tk[j] = tp[j] = tr[j] = 0.0f;
  }
  VX_LANES_INLINE void loadPiece(int j, const tagJob&, const tagVcfPiece& piece, const tagVcfCoefs& table) {
    const tagFourPoleCoefs c = fourPoleCoefs(table, piece.index, piece.resonance);
    tk[j] = c.k, tp[j] = c.p, tr[j] = c.r;
    // Without a restart just the targets change and run() glides there. With one, the first sample
    // already uses the new values.
    if (piece.restart) k[j] = c.k, p[j] = c.p, r[j] = c.r;
    clipOn[j] = piece.resonance > kVcfClipResonance ? -1 : 0;
  }
  VX_LANES_INLINE void run(const float* const* in, float* const* out, int n) {
    v8f s0 = x0, s1 = y1, s2 = y2, s3 = y3, s4 = y4, ck = k, cp = p, cr = r;
    for (int i = 0; i < n; ++i) {
      v8f x;
      gather<kLanes>(in, i, x);
      // Feedback comes from the previous sample's last stage, after its clip.
      x -= cr * s4;
      // Each stage adds its present and previous input, scales by p and subtracts k times its own
      // previous output. The previous output of one stage is the previous input of the next, so
      // the states move only after all four stages are computed.
      const v8f n1 = (x + s0) * cp - ck * s1;
      const v8f n2 = (n1 + s1) * cp - ck * s2;
      const v8f n3 = (n2 + s2) * cp - ck * s3;
      v8f n4 = (n3 + s3) * cp - ck * s4;
      clipLanes(n4, clipOn);  // in the output and in the state
      s0 = x, s1 = n1, s2 = n2, s3 = n3, s4 = n4;
      scatter<kLanes>(out, i, n4);
      // The coefficients move after the sample, so the first sample of a piece without restart
      // still uses the values carried over.
      ck += (tk - ck) * approach;
      cp += (tp - cp) * approach;
      cr += (tr - cr) * approach;
    }
    x0 = s0, y1 = s1, y2 = s2, y3 = s3, y4 = s4, k = ck, p = cp, r = cr;
  }
};

// Diode-ladder lanes: W voices in one double vector V, Over passes per sample.
template <int Over, class V, int W>
struct tagLadderLanes {
  static constexpr int kLanes = W;
  using tagJob = tagLadderLaneJob;
  V d0{}, d1{}, d2{}, d3{}, z{};
  V a{}, c0{}, t{}, v{}, w{}, A{}, B{}, D{}, E{}, F{}, G{}, Pc{}, Rc{}, Sc{}, I{}, kq{}, kI{}, K{}, hp{},
      out{};

  VX_LANES_INLINE void setState(int j, const tagLadderState& s) {
    d0[j] = s.d0;
    d1[j] = s.d1;
    d2[j] = s.d2;
    d3[j] = s.d3;
    z[j] = s.z;
  }
  VX_LANES_INLINE void loadState(int j, const tagJob& job) { setState(j, *job.state); }
  VX_LANES_INLINE void endPiece(int j, const tagJob& job) {
    tagLadderState& s = *job.state;
    s = {vcfFlushTiny(d0[j]), vcfFlushTiny(d1[j]), vcfFlushTiny(d2[j]), vcfFlushTiny(d3[j]),
         vcfFlushTiny(z[j])};
    setState(j, s);
  }
  VX_LANES_INLINE void zeroLane(int j) { setState(j, tagLadderState{}); }
  VX_LANES_INLINE void loadPiece(int j, const tagJob&, const tagVcfPiece& p, const tagVcfCoefs& table) {
    const tagLadderCoefs c = ladderCoefs(table, p.index, p.resonance);
    a[j] = c.a, c0[j] = c.c0, t[j] = c.t, v[j] = c.v, w[j] = c.w, A[j] = c.A, B[j] = c.B, D[j] = c.D;
    E[j] = c.E, F[j] = c.F, G[j] = c.G, Pc[j] = c.Pc, Rc[j] = c.Rc, Sc[j] = c.Sc, I[j] = c.I, kq[j] = c.k;
    kI[j] = c.kI, K[j] = c.K, hp[j] = c.hp, out[j] = c.out;
  }
  // The one-voice kernel's steps, in its order, on W voices at once.
  VX_LANES_INLINE void run(const float* const* in, float* const* outs, int n) {
    V s0 = d0, s1 = d1, s2 = d2, s3 = d3, sz = z;
    for (int i = 0; i < n; ++i) {
      V P{};
      for (int pass = 0; pass < Over; ++pass) {
        V x{};
        if (pass == 0)
#pragma GCC unroll 8
          for (int j = 0; j < kLanes; ++j) x[j] = double(in[j][i]);
        // First sweep, from the last stage back to the first: what each stage would give from the
        // stored states alone. Each line needs the one above it.
        V Q = c0 * s3;
        P = Pc * s2 + F * Q;
        V R = Rc * s1 + G * P;
        V S = Sc * s0 + D * R;
        // K is 1 / (1 + loop gain) from ladderCoefs, so the feedback is solved within the same
        // sample rather than taken one sample late. The solution treats the loop as linear; the
        // saturation follows.
        const V U = (x - kI * (t * P + w * R + E * S + Q) + I * sz) * K;
        // A rational approximation of tanh. At U = 3 it gives 3 x 36 / 108 = 1, so it meets the
        // fixed limits without a step; beyond that it would keep growing.
        const V curve = U * (U * U + 27.0) / (9.0 * U * U + 27.0);
        V clipped = U < -3.0 ? V{} - 1.0 : U > 3.0 ? V{} + 1.0 : curve;
        clipped *= 1.2857142857142856;  // 9/7
        // Second sweep, from the first stage to the last: the saturated input is added in, each
        // stage passing its corrected value on to the next.
        S += B * clipped;
        R += A * S;
        P += v * R;
        Q += t * P;
        // Each integrator moves toward half the sum of its neighbours' outputs; the first takes
        // its two undivided, and the last has a neighbour on one side.
        const V n0 = S + a * (clipped + R - s0);
        const V n1 = R + a * ((S + P) / 2.0 - s1);
        const V n2 = P + a * ((R + Q) / 2.0 - s2);
        const V n3 = Q + a * (P / 2.0 - s3);
        s0 = n0, s1 = n1, s2 = n2, s3 = n3;
        // This state follows k x Q at the rate hp, and U adds it back against the feedback. The
        // slow part cancels, which makes the feedback high-passed.
        sz += hp * (kq * Q - sz);
      }
      const V y = P * out;
#pragma GCC unroll 8
      for (int j = 0; j < kLanes; ++j) outs[j][i] = float(y[j]);
    }
    d0 = s0, d1 = s1, d2 = s2, d3 = s3, z = sz;
  }
};

// Runs up to kLanes jobs side by side over the merged piece boundaries: between two boundaries every
// lane's coefficients are constant. A lane takes its next piece's coefficients when its piece ends and
// stores its state there (as the one-voice kernel does at the end of each piece); a lane whose voice is
// done runs on zeros into a sink.
template <class TLanes>
VX_LANES_INLINE void runGroup(const typename TLanes::tagJob* jobs, int n, const tagVcfCoefs& table) {
  constexpr int W = TLanes::kLanes;
  TLanes lanes;
  alignas(32) float sink[vxlimits::kMixScratchFrames];
  const float* in[W];
  float* out[W];
  // Per lane: the index of the next piece, the samples left in the current one, and the offset
  // reached in the voice's buffer.
  int next[W], left[W], pos[W];
  bool active[W];
  for (int j = 0; j < W; ++j) {
    // A job without pieces is never loaded or ended, so its state stays untouched.
    active[j] = j < n && jobs[j].pieceNum > 0;
    next[j] = left[j] = pos[j] = 0;
    in[j] = g_zeros;
    out[j] = sink;
    if (active[j]) lanes.loadState(j, jobs[j]);
  }
  for (;;) {
    // Each turn runs to the nearest piece end. With pieces of 10 and 22 in one lane and 32 in
    // another, the runs are 10 and 22. The starting value also bounds reads from the zeros and
    // writes to the sink.
    int run = vxlimits::kMixScratchFrames;
    bool any = false;
    for (int j = 0; j < W; ++j) {
      if (!active[j]) continue;
      if (left[j] == 0) {
        if (next[j] == jobs[j].pieceNum) {
          active[j] = false;
          lanes.zeroLane(j);
          in[j] = g_zeros;
          out[j] = sink;
          continue;
        }
        const tagVcfPiece& p = jobs[j].pieces[next[j]++];
        lanes.loadPiece(j, jobs[j], p, table);
        // Pieces must not be longer than kMixScratchFrames, as samples beyond that would be left
        // out. An empty piece makes this turn's run zero samples long but still passes through
        // endPiece.
        left[j] = std::clamp(p.count, 0, vxlimits::kMixScratchFrames);
      }
      in[j] = out[j] = jobs[j].buf + pos[j];
      run = std::min(run, left[j]);
      any = true;
    }
    if (!any) break;
    lanes.run(in, out, run);
    for (int j = 0; j < W; ++j) {
      if (!active[j]) continue;
      pos[j] += run;
      left[j] -= run;
      // Ending the piece right after the run stores the state before the next turn loads new
      // coefficients or retires the lane.
      if (left[j] == 0) lanes.endPiece(j, jobs[j]);
    }
  }
}

template <class TLanes>
VX_LANES_INLINE void runAll(const typename TLanes::tagJob* jobs, int n, const tagVcfCoefs& table) {
  // The last group may be short: 10 jobs on 8 lanes run as 8 and then 2, with six lanes idle.
  for (int i = 0; i < n; i += TLanes::kLanes)
    runGroup<TLanes>(jobs + i, std::min(n - i, TLanes::kLanes), table);
}

// One body per instruction set; the ladder in W lanes of vector type V.
#define VX_LANE_ENTRIES(suffix, attr, V, W)                                                          \
  attr void svfLanes##suffix(const tagSvfLaneJob* jobs, int n, const tagVcfCoefs& table) {           \
    runAll<tagSvfLanes>(jobs, n, table);                                                             \
  }                                                                                                  \
  attr void fourPoleLanes##suffix(const tagFourPoleLaneJob* jobs, int n, const tagVcfCoefs& table) { \
    runAll<tagFourPoleLanes>(jobs, n, table);                                                        \
  }                                                                                                  \
  attr void ladderLanes##suffix(const tagLadderLaneJob* jobs, int n, const tagVcfCoefs& table) {     \
    if (table.ladderOversampling == 2)                                                               \
      runAll<tagLadderLanes<2, V, W>>(jobs, n, table);                                               \
    else                                                                                             \
      runAll<tagLadderLanes<1, V, W>>(jobs, n, table);                                               \
  }

// Every product and sum is rounded on its own, as in the one-voice kernel: no fused multiply-add (the
// file is built without contraction, which the 512-bit set would otherwise allow).
VX_LANE_ENTRIES(Base, , v4d, 4)
VX_LANE_ENTRIES(Avx, __attribute__((target("avx"))), v4d, 4)
VX_LANE_ENTRIES(Avx512, __attribute__((target("avx512f"))), v8d, 8)

int bestIsa() {
  // The detection runs from a static initializer, possibly before the runtime has filled in its
  // processor data, so it is requested explicitly.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return kVcfLanesAvx512;
  return __builtin_cpu_supports("avx") ? kVcfLanesAvx : kVcfLanesBaseline;
}

// Relaxed access is enough because the index publishes no other data.
std::atomic<int> g_laneIsa{bestIsa()};

}  // namespace

tagSvfCoefs svfCoefs(const tagVcfCoefs& table, int index, float resonance) {
  // Resonance is capped so the damping never turns negative. At 0.5 the input gain is 0.65 and the
  // damping 0.5; from 1 upward they stay at 0.3 and 0.
  const float r = std::min(resonance, 1.0f);
  return {table.svfF[index], 1.0f - 0.7f * r, 1.0f - r};
}

tagFourPoleCoefs fourPoleCoefs(const tagVcfCoefs& table, int index, float resonance) {
  // Resonance scales the feedback coefficient alone and is not capped here.
  return {table.fourPoleK[index], table.fourPoleP[index], table.fourPoleR[index] * resonance};
}

tagLadderCoefs ladderCoefs(const tagVcfCoefs& table, int index, float resonance) {
  const tagVcfCoefs::tagLadderPoint& p = table.ladderPoint[index];
  tagLadderCoefs c;
  c.a = p.a, c.c0 = p.c0, c.t = p.t, c.v = p.v, c.w = p.w, c.A = p.A, c.B = p.B, c.D = p.D, c.E = p.E;
  c.F = p.F, c.G = p.G, c.Pc = p.Pc, c.Rc = p.Rc, c.Sc = p.Sc, c.I = p.I, c.hp = p.hp;
  // At resonance 0.5, k is 7.5 and the output gain (1 + 0.2 x 7.5) x 0.65 = 1.625, doubled to 3.25
  // with two passes. The gain rises with k.
  c.k = 15.0 * double(resonance);
  c.kI = c.k * c.I;
  c.K = 1.0 / (1.0 + c.E * c.B * c.k * c.I);
  // the passes after the first add no input: the oversampling factor restores the level
  c.out = (1.0 + double(0.2f) * c.k) * double(0.65f) * double(table.ladderOversampling);
  return c;
}

namespace {

// The entry points by instruction set.
struct tagLaneEntries {
  void (*svf)(const tagSvfLaneJob*, int, const tagVcfCoefs&);
  void (*fourPole)(const tagFourPoleLaneJob*, int, const tagVcfCoefs&);
  void (*ladder)(const tagLadderLaneJob*, int, const tagVcfCoefs&);
};
// The rows follow the values of the kVcfLanes constants, which entries() uses as an unchecked
// index. A new set needs its row in the same place.
constexpr tagLaneEntries kLaneEntries[] = {{svfLanesBase, fourPoleLanesBase, ladderLanesBase},
                                           {svfLanesAvx, fourPoleLanesAvx, ladderLanesAvx},
                                           {svfLanesAvx512, fourPoleLanesAvx512, ladderLanesAvx512}};

// The set is read once per call, so a change takes effect with the next batch of jobs and never in
// the middle of one.
const tagLaneEntries& entries() {
  return kLaneEntries[g_laneIsa.load(std::memory_order_relaxed)];
}

}  // namespace

void runSvfLanes(const tagSvfLaneJob* jobs, int n, const tagVcfCoefs& table) {
  entries().svf(jobs, n, table);
}

void runFourPoleLanes(const tagFourPoleLaneJob* jobs, int n, const tagVcfCoefs& table) {
  entries().fourPole(jobs, n, table);
}

void runLadderLanes(const tagLadderLaneJob* jobs, int n, const tagVcfCoefs& table) {
  entries().ladder(jobs, n, table);
}

int vcfLaneIsa() {
  return g_laneIsa.load(std::memory_order_relaxed);
}

int setVcfLaneIsa(int isa) {
  // The processor's best caps the request before the clamp lifts negative values: asking for 2
  // where AVX is the widest gives 1, and asking for -1 gives 0.
  const int use = std::clamp(std::min(isa, bestIsa()), int(kVcfLanesBaseline), int(kVcfLanesAvx512));
  g_laneIsa.store(use, std::memory_order_relaxed);
  return use;
}
