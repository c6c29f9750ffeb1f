// Decoding stored text. Patch names, bank folder names and readme files were written as UTF-8 by later
// versions and as CP932 (Shift-JIS as Windows writes it) by earlier ones; GTK shows UTF-8 only.
#pragma once

#include <string>

namespace vx {

bool isValidUTF8(const char* text);

// The text when it is valid UTF-8, else "": what GTK widgets are given as labels and items.
inline const char* validOrEmpty(const char* text) { return isValidUTF8(text) ? text : ""; }

// The CP932 text as UTF-8; false, leaving utf8 alone, when text is not valid CP932.
bool decodeCP932(const char* text, std::string* utf8);

}  // namespace vx
