// Wave tables of the oscillators and the LFO: one sine period and 37 band-limited sawtooth, triangle and
// square tables, each for fundamentals up to its "top", the raised-cosine fade that smooths FM depth
// changes, and the rule that picks a table for a fundamental. Everything is built once per process on the
// first initWaveTables() and read-only from then on; audio-thread readers call it at construction.
#pragma once

namespace vxtables {
constexpr int kTableSize = 2048;  // samples per table, one period
constexpr int kTableMask = kTableSize - 1;
constexpr int kTableNum = 37;        // tables per wave
constexpr int kTableInfoSlots = 52;  // records in each table-info array; the first kTableNum are used
constexpr int kWaveRows = 6;         // sine, saw, saw (pulse), triangle, noise (no table), square
constexpr int kSmoothCosSize = 256;
constexpr float kHarmonicLimit = 22050.0f;  // at every sampling rate
static_assert((kTableSize & kTableMask) == 0, "table indices wrap with a mask");
static_assert(kTableNum <= kTableInfoSlots, "the table info holds every table");
}  // namespace vxtables

struct tagTableInfo {
  int size;    // always 2048
  int offset;  // in floats from the start of its wave's block
  float top;   // highest fundamental in Hz the table is made for
};

// Builds the tables on the first call (thread-safe); later calls return at once.
void initWaveTables();

// Start of the 2048-float table of wave row `row` to play at fundamental f Hz. Row 0 is the sine at any
// f; row 4 (noise) and rows outside 0..5 have no table and give null.
const float* getWaveTablePointerSize(int row, float f);

// All null or zero until initWaveTables().
extern const float* sinTable;  // sinTable[m] = sin(2 pi m / 2048)
extern const float* sawTable;  // g_tableNum tables of 2048, table j at j x 2048
extern const float* triTable;
extern const float* squTable;
// The three waves share one set of tops, so the three names lead to the same records.
extern const tagTableInfo* g_tableInfoSaw;
extern const tagTableInfo* g_tableInfoTri;
extern const tagTableInfo* g_tableInfoSqu;
extern int g_tableNum;
extern int g_freqAliasBorder;  // Hz; at or below it the choice allows harmonics slightly above the limit
extern const float* g_waveTablesPointer[vxtables::kWaveRows];
extern const tagTableInfo* g_tableInfosPointer[vxtables::kWaveRows];
extern double g_smoothCosTable[vxtables::kSmoothCosSize];
