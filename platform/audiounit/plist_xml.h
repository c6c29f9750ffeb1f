// Reading property-list files that come from outside (bundle Info.plist files, saved states) without
// trusting them: only the XML form is parsed, and only after a scan shows it nests no deeper than what
// this layer reads, since the parser recurses once per level.
#pragma once

#include <plist/plist.h>

#include <string>

namespace vx {

// The whole file; false when it cannot be read, is no regular file (a FIFO or a device is never waited
// on) or is larger than any property list read here (1 MiB).
bool readWholeFile(const char* path, std::string* bytes);

// The parsed tree (free it with plist_free), or null when the bytes are not an XML property list or nest
// dictionaries and arrays deeper than maxDepth.
plist_t parseXmlPlist(const std::string& bytes, int maxDepth);

}  // namespace vx
