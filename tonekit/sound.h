// Chief header of the engine's programs: the patch record, patch files, bank slots, banks and the sound
// library.
#pragma once

#include "tonekit/library/CBank.h"
#include "tonekit/library/CPatch.h"
#include "tonekit/library/CSoundLibrary.h"
#include "tonekit/library/patchfile.h"
#include "tonekit/patch/CSoundData.h"
