/*
 * Computes filter coefficients for each cutoff step at a given sampling rate. One frequency table,
 * shared by all rates, is built once; each rate's coefficient set is derived from it on first
 * request and then kept in a cache under a lock.
 */
#include "tonekit/tables/cutofftable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>

#include "tonekit/vxg.h"

using namespace vxtables;

namespace {

constexpr double kPi = std::numbers::pi;

void buildFreqTable(float* table) {
  // f[i] = 15 exp(6.972293761972735 x i / 1024), the fraction i / 1024 formed in float
  for (int i = 0; i < kCutoffNum; ++i)
    table[i] = float(kCutoffBase * std::exp(kCutoffLogSpan * double(float(i) / 1024.0f)));
}

// The ladder's integrator and feedback values from the tangents g (cutoff) and h (feedback high-pass).
tagVcfCoefs::tagLadderPoint ladderPoint(double g, double h) {
  // For g >= 0, t stays below 0.5, which keeps the divisors below positive. With g = 1: a = 0.5, t
  // = 0.25, u = 0.9375.
  tagVcfCoefs::tagLadderPoint c;
  c.a = g / (1.0 + g);
  c.c0 = 1.0 / (1.0 + g);
  c.t = c.a / 2.0;
  const double u = 1.0 - c.t * c.t;
  c.v = c.t / u;
  c.w = c.t * c.v;
  c.A = c.t / (1.0 - c.w);
  c.B = 2.0 * c.t / (1.0 - 2.0 * c.t * c.A);
  const double C = 1.0 / (1.0 - c.t * c.A);
  c.D = 2.0 * c.t * C;
  c.E = c.w * c.A;
  c.F = c.t / u;
  c.G = c.t / (1.0 - c.w);
  c.Pc = c.c0 / u;
  c.Rc = c.c0 / (1.0 - c.w);
  c.Sc = C * c.c0;
  c.I = 1.0 / (1.0 + h);
  c.hp = 2.0 * h * c.I;
  return c;
}

std::unique_ptr<tagVcfCoefs> buildCoefs(int fs) {
  const float* freq = vcfFreqTable();
  auto c = std::make_unique<tagVcfCoefs>();
  c->samplingFreq = fs;
  c->ladderOversampling = fs <= kLadderOversampleMaxRate ? 2 : 1;
  const double rate = double(fs);
  const double ladderRate = double(fs) * double(c->ladderOversampling);
  const double topRatio = double(freq[kCutoffTop]) / double(kCutoffRefRate);
  c->stableTop = 0;
  for (int i = 0; i < kCutoffNum; ++i) {
    const double fc = double(freq[i]);
    // Frequencies rise with i, so this ends on the last step within the ratio; at kCutoffRefRate
    // that is kCutoffTop.
    if (fc / rate <= topRatio) c->stableTop = i;
    // Widened to 64 bits before doubling, so a large rate cannot overflow int.
    c->svfF[i] = float(2.0 * std::sin(kPi * fc / double(2 * int64_t(fs))));
    const double f4 = double(float(2.0 * fc / rate));
    const float k = float(-1.6 * f4 * f4 + 3.6 * f4 - 1.0);
    c->fourPoleK[i] = k;
    c->fourPoleP[i] = (1.0f + k) / 2.0f;
    c->fourPoleR[i] = float(std::exp((1.0 - 0.5 * (-2.5 * f4 * f4 + 4.3 * f4)) * 1.386249));
    // The cap keeps the tangent's angle below a quarter turn, where it would blow up. At 48000, it
    // takes over from fc = 14400.
    const double fl = std::min(1.5 * fc, 0.45 * rate);
    // Rises from 30 at fl = 100 to 120 at 300 without a jump; fl = 200 gives about 72.
    double fh;
    if (fl < 100.0)
      fh = 30.0;
    else if (fl >= 300.0)
      fh = 120.0;
    else
      fh = std::exp((std::log(fl) - std::log(100.0)) / std::log(3.0) * std::log(4.0) + std::log(30.0));
    c->ladderG[i] = std::tan(kPi * fl / ladderRate);
    c->ladderH[i] = std::tan(kPi * fh / ladderRate);
    c->ladderPoint[i] = ladderPoint(c->ladderG[i], c->ladderH[i]);
  }
  return c;
}

}  // namespace

const float* vcfFreqTable() {
  std::call_once(vxg->cutoffTableOnce, buildFreqTable, vxg->vcfFreqTable);
  return vxg->vcfFreqTable;
}

void initVcf() {
  vcfFreqTable();
}

const tagVcfCoefs& vcfCoefs(int fs) {
  // Zero and negative rates share the entry for 1, avoiding division by zero.
  fs = std::max(fs, 1);
  static std::mutex guard;
  static std::map<int, std::unique_ptr<tagVcfCoefs>> byRate;
  std::lock_guard<std::mutex> hold(guard);
  // Entries are never erased, so returned references stay valid.
  std::unique_ptr<tagVcfCoefs>& slot = byRate[fs];
  if (!slot) slot = buildCoefs(fs);
  return *slot;
}
