// The oscillators' shared tables in one call: the wave tables, the pitch ratio tables, and the note table
// tuned from the setting "mastertune" (cents, default 0). The first oscillator of the process calls it.
#pragma once

#include "tonekit/tables/pitchtables.h"
#include "tonekit/tables/wavetables.h"

// Builds every table once per process (thread-safe); later calls return at once.
void initVco();
