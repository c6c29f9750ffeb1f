// Wave tables of the oscillators and the LFO: one sine period, built once per process on first use and
// read-only from then on. Readers on the audio thread call initWaveTables() once at construction.
#pragma once

namespace vxtables {
constexpr int kTableSize = 2048;  // samples per table, one period
constexpr int kTableMask = kTableSize - 1;
static_assert((kTableSize & kTableMask) == 0, "table indices wrap with a mask");
}  // namespace vxtables

// Builds the tables on the first call (thread-safe); later calls return at once.
void initWaveTables();

// One sine period, sinTable[m] = sin(2 pi m / 2048); null until initWaveTables().
extern const float* sinTable;
