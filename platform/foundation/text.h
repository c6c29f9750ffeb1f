// Text checks shared by the services: every string crossing them is UTF-8.
#pragma once

#include <cstddef>

namespace vx {

// True when the NUL-terminated text is well-formed UTF-8 (no overlong forms, surrogates or code points
// above U+10FFFF). Null is not text.
bool isValidUtf8(const char* text);

// The longest prefix of text, at most maxBytes long, that ends on a character boundary, so cutting a
// UTF-8 string there never leaves half a character.
size_t utf8PrefixLength(const char* text, size_t maxBytes);

}  // namespace vx
