#include "tonekit/tables/wavetables.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

using vxtables::kTableMask;
using vxtables::kTableNum;
using vxtables::kTableSize;

const float* sinTable = nullptr;
const float* sawTable = nullptr;
const float* triTable = nullptr;
const float* squTable = nullptr;
const tagTableInfo* g_tableInfoSaw = nullptr;
const tagTableInfo* g_tableInfoTri = nullptr;
const tagTableInfo* g_tableInfoSqu = nullptr;
int g_tableNum = 0;
int g_freqAliasBorder = 0;
const float* g_waveTablesPointer[vxtables::kWaveRows] = {};
const tagTableInfo* g_tableInfosPointer[vxtables::kWaveRows] = {};
double g_smoothCosTable[vxtables::kSmoothCosSize] = {};

namespace {

alignas(16) float s_sin[kTableSize];
alignas(16) float s_saw[kTableNum * kTableSize];
alignas(16) float s_tri[kTableNum * kTableSize];
alignas(16) float s_squ[kTableNum * kTableSize];
tagTableInfo s_info[vxtables::kTableInfoSlots];

constexpr float kFirstTop = 27.5f;  // A0
constexpr int kQuarterOctaveTables = 23;

// Harmonics a table carries: H = int(max(1, 22050 / top)), in float.
int harmonicsFor(float top) {
  return int(std::max(1.0f, vxtables::kHarmonicLimit / top));
}

// Tops: 23 tables a quarter octave apart from A0 (27.5 x 2^(i/4), written as e^((i/36) ln 512)), then
// one per harmonic count from 14 down to 1 (top 22050 / k). Returns the number of tables.
int buildTops() {
  int num = 0, lastK = -1;
  auto top = [](int i) { return float(27.5 * std::exp(double(float(i) / 36.0f) * std::log(512.0))); };
  for (int i = 0; i < kQuarterOctaveTables; ++i) {
    const float e = top(i);
    const int k = harmonicsFor(e);
    if (k != lastK) {
      s_info[num++].top = e;
      lastK = k;
    }
  }
  const int kBorder = harmonicsFor(top(kQuarterOctaveTables));  // 14 at 1479.98 Hz
  g_freqAliasBorder = std::max(1, int(vxtables::kHarmonicLimit) / kBorder);
  for (int k = kBorder; k >= 1 && num < kTableNum; --k)
    s_info[num++].top = std::max(1.0f, vxtables::kHarmonicLimit / float(k));
  for (int j = 0; j < num; ++j) {
    s_info[j].size = kTableSize;
    s_info[j].offset = j * kTableSize;
  }
  return num;
}

void buildWaves(int j) {
  const int h_max = harmonicsFor(s_info[j].top);
  float* saw = s_saw + j * kTableSize;
  float* tri = s_tri + j * kTableSize;
  float* squ = s_squ + j * kTableSize;
  for (int m = 0; m < kTableSize; ++m) {
    // saw = 2/pi x sum_{h=1..H} sin(h x)/h, summed in float in order of h: falls from +1 to -1
    float acc = 0.0f;
    for (int h = 1; h <= h_max; ++h) acc += float(1.0 / h) * s_sin[(h * m) & kTableMask];
    saw[m] = float(2.0 * double(acc) / std::numbers::pi);
    // tri = 8/pi^2 x sum over odd h of (-1)^((h-1)/2) sin(h x)/h^2, each term in double, the sum in float
    float tacc = 0.0f;
    for (int h = 1; h <= h_max; h += 2) {
      const double term = double(s_sin[(h * m) & kTableMask]) / double(h * h);
      tacc = float(double(tacc) + ((h & 3) == 1 ? term : -term));
    }
    tri[m] = float(8.0 * double(tacc) / std::numbers::pi / std::numbers::pi);
  }
  // square = (saw(x) - saw(x + pi)) / 2: +0.5 in the first half, -0.5 in the second, odd harmonics only
  for (int m = 0; m < kTableSize; ++m) squ[m] = (saw[m] - saw[(m + kTableSize / 2) & kTableMask]) * 0.5f;
}

void build() {
  // sinTable[m] = float(sin(m * 2 pi / 2048)), in double
  for (int m = 0; m < kTableSize; ++m)
    s_sin[m] = float(std::sin(double(m) * 2.0 * std::numbers::pi / kTableSize));
  g_tableNum = buildTops();
  for (int j = 0; j < g_tableNum; ++j) buildWaves(j);
  // g_smoothCosTable[i] = (cos(i pi / 257) + 1) / 2: from 1 down to just above 0
  for (int i = 0; i < vxtables::kSmoothCosSize; ++i)
    g_smoothCosTable[i] = (std::cos(double(i) * std::numbers::pi / 257.0) + 1.0) * 0.5;

  sinTable = s_sin;
  sawTable = s_saw;
  triTable = s_tri;
  squTable = s_squ;
  g_tableInfoSaw = g_tableInfoTri = g_tableInfoSqu = s_info;
  const float* waves[vxtables::kWaveRows] = {s_sin, s_saw, s_saw, s_tri, nullptr, s_squ};
  const tagTableInfo* infos[vxtables::kWaveRows] = {nullptr, s_info, s_info, s_info, nullptr, s_info};
  std::copy(waves, waves + vxtables::kWaveRows, g_waveTablesPointer);
  std::copy(infos, infos + vxtables::kWaveRows, g_tableInfosPointer);
}

}  // namespace

void initWaveTables() {
  static std::once_flag once;
  std::call_once(once, build);
}

const float* getWaveTablePointerSize(int row, float f) {
  if (row == 0) return sinTable;
  if (row < 0 || row >= vxtables::kWaveRows || !g_tableInfosPointer[row]) return nullptr;
  const tagTableInfo* info = g_tableInfosPointer[row];
  // first table whose top is above f; the last one when none is
  int lo = 0, hi = g_tableNum - 1;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (info[mid].top > f)
      hi = mid;
    else
      lo = mid + 1;
  }
  // low notes take the table at or below f: their top harmonics may pass the limit by a neighbour step
  if (info[lo].top != f && f <= float(g_freqAliasBorder) && lo > 0) --lo;
  return g_waveTablesPointer[row] + info[lo].offset;
}
