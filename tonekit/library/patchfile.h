// Patch files: one program as a small text file in a bank folder, named "%03d.vxp" after its slot
// number plus 1. Line 1 holds the name, then "color=<name>", "ver=<format version>" and one "<id>,<value>"
// line per stored parameter. The writer ends lines with a line feed; readers also take CR LF.
#pragma once

#include <cstddef>

namespace vxpatch {

constexpr int kSlotCount = 128;      // slots per bank
constexpr int kNameSize = 32;        // name buffer: at most 31 characters
constexpr int kLineSize = 255;       // line buffer of the readers: at most 254 characters
constexpr const char* kFileFormat = "%03d.vxp";
constexpr const char* kFilePattern = "???.vxp";
constexpr const char* kReadmeName = "readme.txt";
constexpr const char* kColorPrefix = "color=";
constexpr const char* kVersionPrefix = "ver=";
constexpr const char* kEmptySlotName = "initial sound";

// The readers take no larger file: the writer's longest is about 2.5 KB (name, colour, version and 100
// "id,value" lines), and this leaves room for files edited by hand.
constexpr size_t kMaxFileBytes = 64 << 10;

}  // namespace vxpatch

// Reads one line into buf (at most size - 1 characters) and strips its LF or CR LF; 0 at the end of the
// file or on error, else 1. A line longer than the buffer is cut there and its rest comes as the next
// line; a line that exactly fills the buffer has its line end consumed with it.
int readLine(void* file, char* buf, int size);
// Reads the name line, the first of a file, as readLine does, except that a name longer than the buffer
// is cut on a UTF-8 character boundary and the rest of its line is skipped: none of it is read as a
// line of its own (a name holding "id,value" would otherwise set a parameter).
int readNameLine(void* file, char* name, int size);
