#include "tonekit/tables/osctables.h"

#include <mutex>

#include "tonekit/util/vxutil.h"

void initVco() {
  static std::once_flag once;
  std::call_once(once, [] {
    initWaveTables();
    pitchTables();
    makeFreqTable(getIniInt("mastertune", 0));
  });
}
