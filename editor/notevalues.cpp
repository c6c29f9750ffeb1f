// Note-value names; the shared entries are the same literals, so the texts are one copy each.
#include "editor/notevalues.h"

// The macro lists the nineteen names from longest to shortest for the arpeggiator table and the
// tail of the LFO table. The delay table spells them out in reverse, so a changed name must be
// changed there too.
#define VX_NOTE_VALUES                                                                                 \
  "(1)", "(2)+(4)+(8)", "(2)+(4)", "(2)", "(4)+(8)+(16)", "(4)+(8)", "(1) /3", "(4)", "(8)+(16)+(32)", \
      "(8)+(16)", "(2) /3", "(8)", "(16)+(32)", "(4) /3", "(16)", "(8) /3", "(32)", "(16) /3", "(32) /3"

const char* const g_arpString[kArpStringCount] = {VX_NOTE_VALUES};

// Arpeggiator entry i is entry 19 - i here: "(4)" is 7 there and 12 here.
const char* const g_delayString[kDelayStringCount] = {
    "0.1 msec",  "(32) /3",      "(16) /3", "(32)",     "(8) /3",        "(16)", "(4) /3",
    "(16)+(32)", "(8)",          "(2) /3",  "(8)+(16)", "(8)+(16)+(32)", "(4)",  "(1) /3",
    "(4)+(8)",   "(4)+(8)+(16)", "(2)",     "(2)+(4)",  "(2)+(4)+(8)",   "(1)"};

const char* const g_nLFOTimeString[kLFOTimeStringCount] = {
    "(1) x 16", "(1) x 12", "(1) x 9",       "(1) x 8", "(1) x 6",   "(1) x 4 + (2)",
    "(1) x 4",  "(1) x 3",  "(1) x 2 + (4)", "(1) x 2", "(1) + (2)", VX_NOTE_VALUES};
