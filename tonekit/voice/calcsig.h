// The oscillator stage's per-sample kernel. One piece of samples in which everything but the phases, the
// noise register and the FM depth is constant: the stage fills a tagCalcSigParams and calls the entry
// point for its feature set (sync, FM, ring, detuned copies, oscillator 1 and 2 kinds). Each of the 72
// entry points is the one generic loop with its features fixed at compile time.
//
// Phases are 32-bit counters with 2^27 per table period: index bits 16..26, fraction bits 0..15.
#pragma once

#include <cstdint>

struct tagCalcSigParams {
  int count;
  float* buf;
  const float* table1;
  int inc1;
  uint32_t phase1;
  float gain1;
  int pwOffset;
  int fmDepth;
  int fmDelta;
  int fmTarget;
  int fmSmoothLen;
  int fmSmoothLeft;
  int fmFrom;
  int* pFmDepth;
  int* pFmSmoothLeft;
  const float* table2;
  int inc2;
  uint32_t phase2;
  float gain2;
  int* pNoise;
  const float* tableSub;
  float gainSub;
  int subOct;
  uint32_t ssPhase[8];
  int ssInc[8];
  uint32_t* pPhase1;
  uint32_t* pPhase2;
  uint32_t* pSSPhase;
};

// Oscillator kinds: osc1Kind 0 table wave, 1 pulse; osc2Kind 0 table wave, 1 pulse, 2 noise.
enum { kOscTable = 0, kOscPulse = 1, kOscNoise = 2 };

// The noise register's value after a sync restart.
constexpr int kNoiseRestart = 10;

typedef void (*CalcSigFunc)(const tagCalcSigParams* p);

// The entry point for a feature set; fm and ring are never both set.
CalcSigFunc getCalcSigFunc(int sync, int fm, int ring, int detune, int osc1Kind, int osc2Kind);

// Entry point by its position in the variant list (0..71) and its name ("calc____PP" .. "calcS_RDSS").
CalcSigFunc getCalcSigFuncAt(int index);
const char* getCalcSigName(int index);
constexpr int kCalcSigVariants = 72;

// Renders one piece through the matching entry point.
void calcSignalLoop(int sync, int fm, int ring, int detune, int osc1Kind, int osc2Kind, tagCalcSigParams p);
