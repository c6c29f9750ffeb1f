// vexano-host edit: the instrument's editor in a window of the host's (see edit.cpp).
#pragma once

#include <string>

#include "platform/audiounit/audiounit.h"

// Shows the editor of the unit until its window is closed, printing the parameter gestures it reports;
// with a snapshot path, writes the drawn view as a PNG instead and closes. False with the reason.
bool runEditor(AudioUnit unit, const std::string& snapshotPath, std::string* error);
