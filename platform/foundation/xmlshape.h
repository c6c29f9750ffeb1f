// A cheap look at XML text before it reaches libplist's parser, whose parse and free recurse once per
// element level and abort on strings holding U+0000: what passes nests no deeper than its reader
// allows, so neither can run out of stack. Used by the settings store and the property-list reader.
#pragma once

#include <string>

namespace vx {

// True when bytes are NUL-free XML markup (a byte-order mark, white space, then "<") whose elements nest at
// most maxDepth deep, counting every element but self-closed ones. Comments, character data and processing
// instructions are skipped exactly where the parser skips them, so nothing the parser reads as an
// element is hidden from the count; a declaration holding an internal subset, markup the parser
// would never end, and more closing tags than opening ones are refused.
bool xmlNestsWithin(const std::string& bytes, int maxDepth);

// 3 when bytes begin with the UTF-8 byte-order mark, which XML text may begin with, else 0: the parser
// is handed the text after it.
size_t byteOrderMarkLength(const std::string& bytes);

}  // namespace vx
