// Engines, oscillators and filters work on the shared record, which the component points vxg at before
// it builds one; test, fuzz and benchmark programs that link the engine code stand in for it before
// main runs.
#include "tonekit/vxg.h"

namespace {

const bool g_recordSet = [] {
  vxg = &vxgArea;
  return true;
}();

}  // namespace
