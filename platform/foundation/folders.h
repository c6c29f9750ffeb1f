// The user's special folders.
#pragma once

#include <string>

namespace vx {

// The user's documents folder: the XDG documents folder, or ~/Documents when none is configured. No
// trailing slash. The folder need not exist.
std::string documentsFolder();

// A temporary folder private to the user: $XDG_RUNTIME_DIR, else a per-user folder under $TMPDIR (or
// /tmp) that is created mode 0700 when missing. The folder must be a real directory (not a link) owned by
// the user that neither group nor others can write, and the folder under $TMPDIR must sit in one owned by
// the user or root that is sticky when group or others can write to it; when not, the result is empty,
// never a folder other users could reach or swap. No trailing slash. Looked up afresh on every call.
std::string temporaryFolder();

}  // namespace vx
