// Engines, oscillators and filters work on the shared record, which the component points vxg at before
// it builds one; benchmark programs stand in for it before any benchmark runs.
#include "tonekit/vxg.h"

namespace {

const bool g_recordSet = [] {
  vxg = &vxgArea;
  return true;
}();

}  // namespace
