// The filter stage's kernel states and coefficients, and the kernels that run several voices' filters side
// by side. One voice's state-variable or ladder recursion waits on its own previous result; voices are
// independent, so the voice mixer renders a block's oscillators first, lets each filter record its pieces
// (runs of samples at one cutoff index and resonance), and then runs the recorded pieces of up to
// 8 state-variable or four-pole voices, or 4 to 8 ladder voices (by instruction set), at once, one voice
// per lane. Each
// lane does exactly the arithmetic of the one-voice kernel, so the results are the same bit for bit.
#pragma once

#include <cmath>
#include <limits>

#include "tonekit/tables/cutofftable.h"

struct tagSvfState {
  float low, band;
};
struct tagSvfCoefs {
  float f, gain, damping;
};
struct tagFourPoleState {
  float x, y1, y2, y3, y4;  // the previous sample's input after feedback and stage outputs
};
struct tagFourPoleCoefs {
  float k, p, r;
};
struct tagLadderState {
  double d0, d1, d2, d3, z;  // the four integrators and the feedback high-pass
};
// Per-piece values of the ladder, derived from its two tangents and the resonance; kI = k x I.
struct tagLadderCoefs {
  double a, c0, t, v, w, A, B, D, E, F, G, Pc, Rc, Sc, I, k, kI, K, hp, out;
};

// State-variable outputs.
enum { kSvfOutLow = 0, kSvfOutHigh = 1, kSvfOutBand = 2 };

// Resonant outputs are held inside +-20 above this resonance: there the kernels may self-oscillate.
constexpr float kVcfClip = 20.0f;
constexpr float kVcfClipResonance = 0.9f;

// Kernel states that decay toward zero are cleared at the end of each piece once they leave the normal
// float range, so that a silent tail never runs on denormal arithmetic.
template <class T>
inline T vcfFlushTiny(T x) {
  return std::fabs(x) < T(std::numeric_limits<float>::min()) ? T(0) : x;
}

// Coefficients of one piece. The state-variable index is already limited to the rate's stable top.
tagSvfCoefs svfCoefs(const tagVcfCoefs& table, int index, float resonance);
// The four-pole targets; its index is limited as the state-variable one.
tagFourPoleCoefs fourPoleCoefs(const tagVcfCoefs& table, int index, float resonance);
tagLadderCoefs ladderCoefs(const tagVcfCoefs& table, int index, float resonance);

// One recorded piece: count samples at a cutoff index and resonance. For the four-pole kernel, restart:
// the coefficients in use jump to this piece's targets (after a reset or a type change).
struct tagVcfPiece {
  int count;
  int index;
  float resonance;
  int restart;
};

// One voice's recorded block: its state, its samples (filtered in place) and its pieces in order.
template <class TState>
struct tagVcfLaneJob {
  TState* state;
  float* buf;
  const tagVcfPiece* pieces;
  int pieceNum;
  int out;  // state-variable output
};
using tagSvfLaneJob = tagVcfLaneJob<tagSvfState>;
using tagLadderLaneJob = tagVcfLaneJob<tagLadderState>;
// The four-pole kernel also carries its gliding coefficients in use and its glide factor.
struct tagFourPoleLaneJob : tagVcfLaneJob<tagFourPoleState> {
  tagFourPoleCoefs* inUse;
  float glide;
};

constexpr int kSvfLanes = 8;
constexpr int kFourPoleLanes = 8;

// Runs the jobs, a lane group at a time; the ladder at table.ladderOversampling passes.
void runSvfLanes(const tagSvfLaneJob* jobs, int n, const tagVcfCoefs& table);
void runFourPoleLanes(const tagFourPoleLaneJob* jobs, int n, const tagVcfCoefs& table);
void runLadderLanes(const tagLadderLaneJob* jobs, int n, const tagVcfCoefs& table);

// Instruction set of the lane kernels: the x86-64 baseline (SSE2), 256-bit or 512-bit vectors, the widest
// the processor has picked at load. Results are the same on all.
enum { kVcfLanesBaseline = 0, kVcfLanesAvx = 1, kVcfLanesAvx512 = 2 };
int vcfLaneIsa();
// Asks for an instruction set; returns the one in use, the widest the processor has up to the one asked
// for. For tests and benchmarks that cover every path.
int setVcfLaneIsa(int isa);
