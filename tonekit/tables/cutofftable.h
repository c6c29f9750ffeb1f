// Cutoff tables of the filter stage. vcfFreqTable() is the one index -> frequency scale of every filter
// type: 1024 steps from 15 Hz to about 15.9 kHz, about 101.8 steps per octave, kept in the shared record
// for every voice and the editor. vcfCoefs(fs) holds, per sampling rate, the kernel coefficients that depend only on
// the index and the rate, so that a moving cutoff costs a lookup instead of a sine, an exponential or two
// tangents, and the ladder's values derived from those. Both are built on first use (thread-safe) and
// read-only from then on.
#pragma once

namespace vxtables {
constexpr int kCutoffNum = 1024;
constexpr int kCutoffTop = kCutoffNum - 1;
constexpr double kCutoffBase = 15.0;                  // Hz at index 0
constexpr double kCutoffLogSpan = 6.972293761972735;  // ln(16000/15 in float): the scale's width in e-folds
constexpr float kCutoffStepsPerLog = 146.86702f;      // 1024 / kCutoffLogSpan: index steps per e-fold
// The kernels are tuned over the whole scale at this rate; below it the cutoff of the state-variable and
// four-pole kernels stops where index 1023 stands against 44.1 kHz, beyond which they turn unstable.
constexpr int kCutoffRefRate = 44100;
constexpr int kLadderOversampleMaxRate = 48000;  // the ladder runs two passes per sample up to this rate
}  // namespace vxtables

// Builds the shared record's cutoff table once; the first filter calls it.
void initVcf();
// The 1024 cutoff frequencies in Hz, built.
const float* vcfFreqTable();

// Kernel coefficients of one sampling rate, by cutoff index i with fc = vcfFreqTable()[i].
struct tagVcfCoefs {
  int samplingFreq;
  // Highest index the state-variable and four-pole kernels take: the largest i with
  // fc / fs <= vcfFreqTable()[1023] / 44100; 1023 at 44.1 kHz and above.
  int stableTop;
  int ladderOversampling;  // n: 2 up to 48 kHz, else 1
  // State-variable kernel, run twice per sample: f = float(2 sin(pi fc / (2 fs))).
  float svfF[vxtables::kCutoffNum];
  // Four-pole kernel, with f4 = float(2 fc / fs): k = float(-1.6 f4^2 + 3.6 f4 - 1), p = (1 + k) / 2,
  // and the feedback per unit of resonance float(exp((1 - 0.5 (-2.5 f4^2 + 4.3 f4)) x 1.386249)).
  float fourPoleK[vxtables::kCutoffNum];
  float fourPoleP[vxtables::kCutoffNum];
  float fourPoleR[vxtables::kCutoffNum];
  // Diode ladder, with fl = min(1.5 fc, 0.45 fs): g = tan(pi fl / (fs n)), and h = tan(pi fh / (fs n)) for
  // its feedback high-pass at fh = 30 Hz below fl = 100 Hz, 120 Hz from 300 Hz, 30 x 4^(log3(fl / 100)) Hz
  // between.
  double ladderG[vxtables::kCutoffNum];
  double ladderH[vxtables::kCutoffNum];
  // The ladder's per-piece values that depend on g and h alone (tagLadderPoint), by index.
  struct tagLadderPoint {
    double a, c0, t, v, w, A, B, D, E, F, G, Pc, Rc, Sc, I, hp;
  } ladderPoint[vxtables::kCutoffNum];
};

// The coefficients for a rate (fs >= 1), built on the first request for that rate and kept for the life
// of the process. Called when a filter's rate changes, never while rendering.
const tagVcfCoefs& vcfCoefs(int fs);
