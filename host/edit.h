// vexano-host edit: the instrument's editor in a window of the host's (see edit.cpp).
#pragma once

#include <string>
#include <vector>

#include "platform/audiounit/audiounit.h"

// Shows the editor of the unit until its window is closed, printing the parameter gestures it reports;
// with a snapshot path, writes the drawn view as a PNG instead (never over one of the inputs) and closes.
// *interruptedBy is the signal that closed the window, 0 when it was closed otherwise. False with the
// reason.
bool runEditor(AudioUnit unit, const std::string& snapshotPath, const std::vector<std::string>& inputs,
               int* interruptedBy, std::string* error);

// SIGINT and SIGTERM close a shown editor as its close button does (a dialog that is up is cancelled
// first), so the state is still written; a second one, or one after the editor has closed, ends the
// program at once with exit status 130. They are held back from every thread from this call on (threads
// inherit that), so call it before the window system starts any.
void holdInterruptsForEditor();
