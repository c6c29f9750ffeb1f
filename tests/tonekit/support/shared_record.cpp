// Engines, oscillators and filters work on the shared record, which the component points vxg at before
// it builds one; test programs of the engine stand in for it before any test runs.
#include "tonekit/vxg.h"

namespace {

const bool g_recordSet = [] {
  vxg = &vxgArea;
  return true;
}();

}  // namespace
