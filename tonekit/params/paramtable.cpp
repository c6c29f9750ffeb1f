/*
 * Holds the constant table of sound parameters and derives the range table and the assign list
 * from it, so a parameter's id, range and names are edited in one row. The rows marked for
 * assignment are gathered at compile time into two parallel arrays, ids and texts, handed out by
 * pointer. Ranges are copied at run time into a caller's table indexed by id, and single rows are
 * found by a linear search. The data is constant, so these calls need no set order.
 */
#include "tonekit/params/paramtable.h"

#include <array>

// Columns: id, min, max, defaultCC, name, inAssignList, shortName.
constexpr MidiAssignParam g_midiAssignParams[g_midiAssignParamsNum] = {
    {0, 0, 3, -1, "osc1 shape", 0, nullptr},
    {76, 0, 127, -1, "osc1 detune", 1, "osc1 det"},
    {45, 0, 127, -1, "osc1 FM", 1, nullptr},
    {95, 0, 127, -1, "osc1 sub gain", 1, "osc1 sub"},
    {96, 0, 3, -1, "osc1 sub shape", 0, nullptr},
    {97, 0, 1, -1, "osc1 sub octave", 0, nullptr},
    {1, 1, 4, -1, "osc2 shape", 0, nullptr},
    {6, 0, 1, -1, "osc2 sync", 0, nullptr},
    {7, 0, 1, -1, "osc2 ring modulation", 0, nullptr},
    {4, 0, 1, -1, "osc2 kbd track", 0, nullptr},
    {2, 0, 127, -1, "osc2 pitch", 1, nullptr},
    {3, 0, 127, -1, "osc2 fine tune", 0, nullptr},
    {10, 0, 1, -1, "osc mod env on/off", 0, nullptr},
    {12, 0, 127, -1, "osc mod env attack", 1, "osc env A"},
    {13, 0, 127, -1, "osc mod env decay", 1, "osc env D"},
    {11, 0, 127, -1, "osc mod env amount", 1, "osc env amt"},
    {71, 0, 2, -1, "osc mod dest", 0, nullptr},
    {9, -24, 24, -1, "osc key shift", 0, nullptr},
    {5, 0, 127, -1, "osc mix", 1, nullptr},
    {8, 0, 127, -1, "osc pulse width", 1, "osc p/w"},
    {91, 0, 127, -1, "osc phase shift", 1, "osc ph.shift"},
    {72, 0, 127, -1, "osc1,2 fine tune", 0, nullptr},
    {14, 0, 4, -1, "filter type", 0, nullptr},
    {15, 0, 127, -1, "filter attack", 1, "filter A"},
    {16, 0, 127, -1, "filter decay", 1, "filter D"},
    {17, 0, 127, -1, "filter sustain", 1, "filter S"},
    {18, 0, 127, -1, "filter release", 1, "filter R"},
    {19, 0, 127, -1, "*filter freq", 1, "filter frq"},
    {20, 0, 127, -1, "*filter resonance", 1, "filter res"},
    {21, 0, 127, -1, "filter amount", 1, "filter amt"},
    {23, 0, 127, -1, "filter saturation", 1, "filter sat"},
    {22, 0, 127, -1, "filter kbd track", 1, "filter trk"},
    {24, 0, 1, -1, "filter velocity switch", 0, nullptr},
    {25, 0, 127, -1, "amp attack", 1, "amp A"},
    {26, 0, 127, -1, "amp decay", 1, "amp D"},
    {27, 0, 127, -1, "amp sustain", 1, "amp S"},
    {28, 0, 127, -1, "amp release", 1, "amp R"},
    {29, 0, 127, -1, "amp gain", 1, nullptr},
    {30, 0, 127, -1, "amp velocity sens", 0, nullptr},
    {77, 0, 1, -1, "effect on/off", 0, nullptr},
    {78, 0, 9, -1, "effect type", 0, nullptr},
    {79, 0, 127, -1, "effect control1", 1, "effect ctl1"},
    {80, 0, 127, -1, "effect control2", 1, "effect ctl2"},
    {81, 0, 127, -1, "effect level/mix", 1, "effect level"},
    {61, 0, 127, -1, "equalizer freq", 1, "eq freq"},
    {62, 0, 127, -1, "equalizer level", 1, "eq level"},
    {63, 0, 127, -1, "equalizer Q", 1, "eq Q"},
    {60, 0, 127, -1, "equalizer tone", 1, "eq tone"},
    {90, 0, 127, -1, "pan", 1, nullptr},
    {65, 0, 1, -1, "delay on/off", 0, nullptr},
    {82, 0, 2, -1, "delay type", 0, nullptr},
    {35, 0, 19, -1, "delay time", 1, nullptr},
    {83, 0, 127, -1, "delay time spread", 1, "delay sprd"},
    {36, 0, 127, -1, "delay feedback", 1, "delay fdbk"},
    {98, 0, 127, -1, "delay tone", 1, nullptr},
    {37, 0, 127, -1, "delay dry/wet", 1, "delay d/w"},
    {66, 0, 1, -1, "chorus on/off", 0, nullptr},
    {64, 1, 4, -1, "chorus type", 0, nullptr},
    {52, 0, 127, -1, "chorus delay time", 1, "chorus time"},
    {53, 0, 127, -1, "chorus depth", 1, "chorus depth"},
    {54, 0, 127, -1, "chorus rate", 1, nullptr},
    {55, 0, 127, -1, "chorus feedback", 1, "chorus fdbk"},
    {56, 0, 127, -1, "chorus level", 1, nullptr},
    {38, 0, 2, -1, "play mode type", 0, nullptr},
    {39, 0, 127, -1, "portament time", 1, "porta time"},
    {74, 0, 1, -1, "portament auto mode", 0, nullptr},
    {73, 0, 1, -1, "unison mode", 0, nullptr},
    {93, 2, 8, -1, "unison voice num", 0, nullptr},
    {75, 0, 127, -1, "unison detune", 1, "unison det"},
    {92, 0, 127, -1, "unison phase shift", 1, "unison ph.shift"},
    {84, 0, 127, -1, "unison pan spread", 1, "unison sprd"},
    {85, 0, 48, -1, "unison pitch", 1, nullptr},
    {40, 0, 24, -1, "pitch bend range", 0, nullptr},
    {86, -1, -1, -2, "midi ctrl src1", 0, nullptr},
    {88, -1, -1, -2, "midi ctrl src2", 0, nullptr},
    {50, 0, 127, -1, "midi ctrl sens1", 0, nullptr},
    {51, 0, 127, -1, "midi ctrl sens2", 0, nullptr},
    {87, -1, -1, -2, "midi ctrl assign1", 0, nullptr},
    {89, -1, -1, -2, "midi ctrl assign2", 0, nullptr},
    {59, 0, 1, -1, "arpeggiator on/off", 0, nullptr},
    {31, 1, 4, -1, "arpeggiator type", 0, nullptr},
    {32, 0, 3, -1, "arpeggiator oct range", 0, nullptr},
    {33, 0, 18, -1, "arpeggiator beat", 0, nullptr},
    {34, 0, 127, -1, "arpeggiator gate", 1, "arp gate"},
    {57, 0, 1, -1, "lfo1 on/off", 0, nullptr},
    {42, 0, 5, -1, "lfo1 type", 0, nullptr},
    {41, 1, 7, -1, "lfo1 destination", 0, nullptr},
    {43, 0, 127, -1, "lfo1 speed", 1, nullptr},
    {44, 0, 127, -1, "lfo1 depth", 1, nullptr},
    {67, 0, 1, -1, "lfo1 tempo sync", 0, nullptr},
    {68, 0, 1, -1, "lfo1 key sync", 0, nullptr},
    {58, 0, 1, -1, "lfo2 on/off", 0, nullptr},
    {47, 0, 5, -1, "lfo2 type", 0, nullptr},
    {46, 1, 7, -1, "lfo2 destination", 0, nullptr},
    {48, 0, 127, -1, "lfo2 speed", 1, nullptr},
    {49, 0, 127, -1, "lfo2 depth", 1, nullptr},
    {69, 0, 1, -1, "lfo2 tempo sync", 0, nullptr},
    {70, 0, 1, -1, "lfo2 key sync", 0, nullptr},
};

namespace vxparams {
namespace {

// Counts the entries the table calls for, so that the size constant in the header can be checked
// against the rows.
constexpr int countAssignable() {
  // Starts at 1 for the leading "---" entry, which has no row; the 52 marked rows bring it to 53.
  int n = 1;
  for (const auto& row : g_midiAssignParams) n += row.inAssignList != 0;
  return n;
}
// Marking or unmarking a row without changing kAssignListSize stops the build here. With too few
// marked rows the arrays would otherwise end in zeros and null texts, and 0 is the id of a real
// parameter, "osc1 shape".
static_assert(countAssignable() == kAssignListSize, "the assign list is fixed by the table");

// Must walk the rows with the same test and order as buildAssignTexts, because an id and its text
// are matched only by sharing an index. The result begins -1, 76, 45, 95.
constexpr std::array<int, kAssignListSize> buildAssignValues() {
  std::array<int, kAssignListSize> v{};
  int n = 0;
  // No row has the id -1, so findParam answers null for this entry.
  v[n++] = -1;
  for (const auto& row : g_midiAssignParams)
    if (row.inAssignList) v[n++] = row.id;
  return v;
}

// The texts begin "---", "osc1 det", "osc1 FM", "osc1 sub": id 45 has a null shortName and falls
// back to its long name.
constexpr std::array<const char*, kAssignListSize> buildAssignTexts() {
  std::array<const char*, kAssignListSize> s{};
  int n = 0;
  s[n++] = "---";
  for (const auto& row : g_midiAssignParams)
    if (row.inAssignList) s[n++] = row.shortName ? row.shortName : row.name;
  return s;
}

// Constants at namespace scope live as long as the process, which lets buildAssignList hand out
// bare pointers into them.
constexpr auto g_assignValues = buildAssignValues();
constexpr auto g_assignTexts = buildAssignTexts();

}  // namespace

const MidiAssignParam* findParam(int id) {
  // Iterating by reference matters: the address returned is that of the table's own row, not of a
  // loop copy that would be gone on return.
  for (const auto& row : g_midiAssignParams)
    if (row.id == id) return &row;
  return nullptr;
}

void fillParamRanges(tagParamRange* table) {
  // Goes first because the rows do not cover every id: 94, for one, has none and keeps this
  // marker.
  for (int i = 0; i < kParamIdCount; ++i) table[i] = {kNoRange, kNoRange};
  // Rows are placed by id, not by position: the row for id 9 sets table[9] to {-24, 24}. A row's
  // id must stay below kParamIdCount, or the write lands outside the table.
  for (const auto& row : g_midiAssignParams) table[row.id] = {row.min, row.max};
}

tagMidiCtrlList buildAssignList() {
  // The count includes the "---" entry, so valid indexes run from 0 to 52.
  return {kAssignListSize, g_assignValues.data(), g_assignTexts.data()};
}

}  // namespace vxparams
