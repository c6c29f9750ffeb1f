// The table of named sound parameters and the builders of what is derived from it: the per-id value
// ranges and the list of parameters a controller modulation slot can aim at. Both land in the shared
// record, where the engine's range queries read them.
#pragma once

#include "tonekit/params/paramids.h"

// One named sound parameter. min = max = -1: no range (the value is a code, not a level).
struct MidiAssignParam {
  int id;
  int min;
  int max;
  int defaultCC;  // controller of the default CC map; -1 none; -2 never assignable to a controller
  const char* name;
  int inAssignList;       // listed among the controller slots' targets
  const char* shortName;  // name in that list; null: the long name is used
};

constexpr int g_midiAssignParamsNum = 98;
// Row order is meaningful: the option dialog lists the rows and the assign list is built in this order.
extern const MidiAssignParam g_midiAssignParams[g_midiAssignParamsNum];

// Value range of one parameter id; {-1, -1} = no range.
struct tagParamRange {
  int min;
  int max;
};

// A list of (value, text) choices for the controller slots' pop-ups.
struct tagMidiCtrlList {
  int count;
  const int* values;
  const char* const* texts;
};

namespace vxparams {

constexpr int kNoRange = -1;
constexpr int kNoDefaultCC = -1;
constexpr int kNeverAssignable = -2;
constexpr int kAssignListSize = 53;  // "---" plus the rows marked inAssignList

// The row of a parameter id, searched in row order; null for ids without a row (94, 99.., negatives).
const MidiAssignParam* findParam(int id);

// Builders of the shared record's tables (run once per process, when the CC map is first set up):
// fills kParamIdCount entries, every entry {-1, -1}, then each row's {min, max} under its id.
void fillParamRanges(tagParamRange* table);
// The controller slots' targets: (-1, "---") first, then every row marked inAssignList in row order with
// its id and short name (the long name where it has none). The arrays are constant for the process.
tagMidiCtrlList buildAssignList();

}  // namespace vxparams
