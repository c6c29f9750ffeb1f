// Note-value names of the tempo-related read-outs: the arpeggiator beat, the delay time and the
// tempo-synced LFO speed. "(n)" is a 1/n note, "+" adds note values, "x" multiplies, "/3" is a triplet.
#pragma once

constexpr int kArpStringCount = 19;
constexpr int kDelayStringCount = 20;
constexpr int kLFOTimeStringCount = 30;

extern const char* const g_arpString[kArpStringCount];
// Entries 1..19 are g_arpString in reverse order.
extern const char* const g_delayString[kDelayStringCount];
// Entries 11..29 are g_arpString in order.
extern const char* const g_nLFOTimeString[kLFOTimeStringCount];
