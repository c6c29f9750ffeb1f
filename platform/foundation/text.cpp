// UTF-8 checks on GLib's validator.
#include "platform/foundation/text.h"

#include <glib.h>

#include <cstring>

namespace vx {

bool isValidUtf8(const char* text) { return text && g_utf8_validate(text, -1, nullptr); }

size_t utf8PrefixLength(const char* text, size_t maxBytes) {
  size_t n = strnlen(text, maxBytes + 1);
  if (n <= maxBytes) return n;
  n = maxBytes;
  // Step back over continuation bytes (10xxxxxx) to the start of the character that would be cut.
  size_t start = n;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return start;
}

}  // namespace vx
