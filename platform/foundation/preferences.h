// Preferences: per-user settings of one application domain, kept as an XML property list at
// $XDG_CONFIG_HOME/<domain>.plist (~/.config when unset). A domain's file is a dictionary of sections;
// each section is a dictionary of strings.
//
// The process keeps one cache of every domain it has touched (in libvxplatform, so the component and
// the editor share it). Reads and changes work on the cache; synchronising writes the changed sections
// to the file atomically (temporary file, fsync, rename), merged over what the file holds by then, and
// picks up changes other processes made. A file that cannot be parsed is moved aside with a ".damaged"
// suffix and reported on standard error, and the domain starts empty. All calls are thread-safe.
#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vx {

// String keys to string values, enumerated in the order the keys were first added. Keys are found
// through an index, so a dictionary of n keys is built in time linear in n.
class StringDictionary {
 public:
  using Entry = std::pair<std::string, std::string>;

  const std::string* find(const std::string& key) const;
  // Replaces the value of a present key in place, or adds the key at the end.
  void set(const std::string& key, const std::string& value);
  // Linear in the keys after the removed one.
  void remove(const std::string& key);

  const std::vector<Entry>& entries() const { return m_entries; }
  bool operator==(const StringDictionary& other) const { return m_entries == other.m_entries; }

 private:
  std::vector<Entry> m_entries;
  std::unordered_map<std::string, size_t> m_index;  // each key's place in m_entries
};

// A domain names a file, so it must be a non-empty UTF-8 name without "/" other than "." and "..".
// Null means the running application's own domain (the program's name).
bool isValidPreferencesDomain(const char* domain);

// Copies a section of the domain into *value. False, leaving *value alone, when the domain is not
// valid or the section is absent.
bool copyAppPreference(const std::string& section, const char* domain, StringDictionary* value);

// Replaces the section (null: removes it). Lands in the file at the next synchronisation. False when the
// domain is not valid.
bool setAppPreference(const std::string& section, const StringDictionary* value, const char* domain);

// Gives key of the section this value for the rest of the process, in memory only: reads see it in
// place of what the file holds, and synchronising never writes it. A write that changes or removes the key
// ends the override and lands in the file as usual. False when the domain is not valid.
bool overrideAppPreference(const std::string& section, const std::string& key, const std::string& value,
                           const char* domain);

// Writes the domain's pending changes and reads what others changed. False when the domain is not valid
// or its file could not be read or written (reported on standard error; the changes stay pending).
bool synchronizeAppPreferences(const char* domain);

// The file behind a domain; empty when the domain is not valid.
std::string preferencesFilePath(const char* domain);

}  // namespace vx
