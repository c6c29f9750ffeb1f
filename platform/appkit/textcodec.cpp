// Text decoding on GLib (iconv underneath).
#include "platform/appkit/textcodec.h"

#include <glib.h>

namespace vx {

// Validates UTF-8 and converts CP932 to it through GLib; null text counts as invalid, and the
// output string is written only after a successful conversion.
bool isValidUTF8(const char* text) { return text && g_utf8_validate(text, -1, nullptr); }

bool decodeCP932(const char* text, std::string* utf8) {
  if (!text) return false;
  gsize written = 0;
  gchar* converted = g_convert(text, -1, "UTF-8", "CP932", nullptr, &written, nullptr);
  if (!converted) return false;
  utf8->assign(converted, written);
  g_free(converted);
  return true;
}

}  // namespace vx
