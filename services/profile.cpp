// Profile strings on the preferences store: a section is one preference of the domain whose value is a
// dictionary of strings. Every write is synchronised at once, so it reaches the disk before the call
// returns. Text that is not valid UTF-8 counts as absent. No read writes at or past the buffer's size.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/foundation/preferences.h"
#include "platform/foundation/text.h"
#include "services/winemu_au.h"

namespace {

bool isText(const char* s) { return s && vx::isValidUtf8(s); }

bool copySection(const char* section, const char* domain, vx::StringDictionary* out) {
  return isText(section) && vx::copyAppPreference(section, domain, out);
}

// Copies text into buf, cut on a character boundary to fit size - 1 bytes, and clears the rest.
unsigned copyCut(char* buf, unsigned size, const std::string& text) {
  size_t n = vx::utf8PrefixLength(text.c_str(), size - 1);
  memcpy(buf, text.data(), n);
  memset(buf + n, 0, size - n);
  return unsigned(n);
}

// The keys one after another, each with its NUL, then one more NUL. Only whole keys go in: a key that
// would leave no room for its NUL and the final one ends the list there.
void listKeys(const vx::StringDictionary& dict, char* buf, unsigned size) {
  memset(buf, 0, size);
  size_t pos = 0;
  for (const auto& entry : dict.entries()) {
    const std::string& key = entry.first;
    if (pos + key.size() + 2 > size) break;
    memcpy(buf + pos, key.data(), key.size());
    pos += key.size() + 1;
  }
}

}  // namespace

unsigned GetPrivateProfileString(const char* section, const char* key, const char* def, char* buf, unsigned size,
                                 const char* domain) {
  if (!buf || size == 0) return 0;
  // The default goes in first, strncpy-style: cut to size - 1 bytes and padded with NULs to the end.
  if (!def) def = "";
  size_t n = strnlen(def, size - 1);
  memcpy(buf, def, n);
  memset(buf + n, 0, size - n);

  vx::StringDictionary dict;
  if (!copySection(section, domain, &dict)) return unsigned(strlen(buf));
  if (!key) {
    listKeys(dict, buf, size);
    return unsigned(strlen(buf));
  }
  const std::string* value = isText(key) ? dict.find(key) : nullptr;
  if (!value) return unsigned(strlen(buf));
  return copyCut(buf, size, *value);
}

// Read as atoi does (white space, sign, digits, stop at anything else), but an out-of-range number is
// clamped to the int range rather than left undefined.
int GetPrivateProfileInt(const char* section, const char* key, int def, const char* domain) {
  vx::StringDictionary dict;
  if (!isText(key) || !copySection(section, domain, &dict)) return def;
  const std::string* value = dict.find(key);
  if (!value) return def;
  char text[256];
  copyCut(text, sizeof(text), *value);
  long number = strtol(text, nullptr, 10);
  if (number > INT_MAX) return INT_MAX;
  if (number < INT_MIN) return INT_MIN;
  return int(number);
}

// Key and value null: removes the section. A null value alone removes the key, a null key alone changes
// nothing.
int WritePrivateProfileString(const char* section, const char* key, const char* value, const char* domain) {
  if (!vx::isValidPreferencesDomain(domain)) return 1;
  if (isText(section)) {
    if (!key && !value) {
      vx::setAppPreference(section, nullptr, domain);
    } else if (isText(key) && (!value || isText(value))) {
      vx::StringDictionary dict;
      bool present = vx::copyAppPreference(section, domain, &dict);
      if (value)
        dict.set(key, value);
      else
        dict.remove(key);
      if (value || present) vx::setAppPreference(section, &dict, domain);
    }
  }
  vx::synchronizeAppPreferences(domain);
  return 1;
}
