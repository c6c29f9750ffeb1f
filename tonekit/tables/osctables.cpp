/*
 * Readies wave tables, then pitch tables; repeat calls keep a master tune already built.
 */
#include "tonekit/tables/osctables.h"

void initVco() {
  initWaveTables();
  tuneFromSetting();
}
