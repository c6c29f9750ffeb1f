// Patch version conversion: rewrites the values of a sound written in an older patch format version
// into the current version's curves, so that an old sound keeps its character, and fills parameters
// the old version lacked from the initial sound. Only the record in memory changes; files keep theirs.
#pragma once

class CSoundData;

namespace vxpatch {

// Converts sound to kPatchVersionCurrent in place. Every pair is converted from the sound's values as
// they were before conversion; initial is the engine's initial sound.
void convertParams(CSoundData* sound, const CSoundData* initial);

// The new value of one pair (id, value) of a sound written in the given version.
int convertSingleParam(int id, int value, int version, const CSoundData* sound, const CSoundData* initial);

}  // namespace vxpatch
