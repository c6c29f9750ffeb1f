// Preferences on XML property lists (libplist), with one cache per process. Each domain remembers which
// sections this process changed since it last wrote them; synchronising re-reads the file when another
// process replaced it, lays the changed sections over it and writes the result atomically, so a write
// never clobbers another process's sections and a crash never leaves half a file.
#include "platform/foundation/preferences.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <glib.h>
#include <plist/plist.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "platform/foundation/readfile.h"
#include "platform/foundation/text.h"
#include "platform/foundation/xmlshape.h"

namespace vx {

const std::string* StringDictionary::find(const std::string& key) const {
  const auto it = m_index.find(key);
  return it == m_index.end() ? nullptr : &m_entries[it->second].second;
}

void StringDictionary::set(const std::string& key, const std::string& value) {
  const auto [it, added] = m_index.try_emplace(key, m_entries.size());
  if (added)
    m_entries.emplace_back(key, value);
  else
    m_entries[it->second].second = value;
}

void StringDictionary::remove(const std::string& key) {
  const auto it = m_index.find(key);
  if (it == m_index.end()) return;
  const size_t at = it->second;
  m_index.erase(it);
  m_entries.erase(m_entries.begin() + ptrdiff_t(at));
  for (size_t i = at; i < m_entries.size(); ++i) m_index[m_entries[i].first] = i;
}

namespace {

// A preferences file larger than this is not one of ours. The instrument's is a few KB; the most it can
// write is about 0.6 MB: its 100 bank folders and zip folder, each a path of at most 1023 bytes even were
// every byte written as a six-byte XML entity, the CC map's text of under 1 KB and a few options.
constexpr size_t kMaxFileBytes = 1 << 20;

using Sections = std::vector<std::pair<std::string, StringDictionary>>;

// Which file was last read or written: a rename by any writer gives a new inode.
struct tagFileStamp {
  bool m_bExists = false;
  dev_t m_dev = 0;
  ino_t m_ino = 0;
  off_t m_size = 0;
  long m_mtimeSec = 0;
  long m_mtimeNsec = 0;

  bool operator==(const tagFileStamp&) const = default;
};

struct tagDomain {
  bool m_bLoaded = false;
  bool m_bReadFailed = false;  // the file exists but could not be read: never write over it
  Sections m_sections;
  std::set<std::string> m_changed;
  tagFileStamp m_stamp;
  Sections m_overrides;  // in memory only: laid over reads, kept out of the file
};

enum class ReadResult { Ok, Missing, Damaged, Failed };

std::mutex g_mutex;
// Never destroyed: other threads may still read settings while the process exits.
std::map<std::string, tagDomain>& domains() {
  static auto* s_pDomains = new std::map<std::string, tagDomain>;
  return *s_pDomains;
}

StringDictionary* findSection(Sections& sections, const std::string& name) {
  for (auto& s : sections)
    if (s.first == name) return &s.second;
  return nullptr;
}

void putSection(Sections& sections, const std::string& name, const StringDictionary* value) {
  auto it = std::find_if(sections.begin(), sections.end(), [&](const auto& s) { return s.first == name; });
  if (!value) {
    if (it != sections.end()) sections.erase(it);
  } else if (it != sections.end()) {
    it->second = *value;
  } else {
    sections.emplace_back(name, *value);
  }
}

bool resolveDomain(const char* domain, std::string* out) {
  const char* name = domain ? domain : program_invocation_short_name;
  if (!name || !*name || !isValidUtf8(name) || strchr(name, '/') || !strcmp(name, ".") || !strcmp(name, ".."))
    return false;
  *out = name;
  return true;
}

std::string configFolder() {
  const char* config = getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return config;
  return std::string(g_get_home_dir()) + "/.config";
}

std::string filePathOf(const std::string& domain) {
  return configFolder() + "/" + domain + ".plist";
}

tagFileStamp stampOf(const struct stat& st) {
  return {true, st.st_dev, st.st_ino, st.st_size, long(st.st_mtim.tv_sec), long(st.st_mtim.tv_nsec)};
}

tagFileStamp currentStamp(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? stampOf(st) : tagFileStamp();
}

// Every string must be UTF-8 text: anything else in the file is not ours to rewrite.
bool stringOf(plist_t node, std::string* out) {
  if (plist_get_node_type(node) != PLIST_STRING) return false;
  char* value = nullptr;
  plist_get_string_val(node, &value);
  bool ok = value && isValidUtf8(value);
  if (ok) *out = value;
  free(value);
  return ok;
}

// Walks a dictionary node, handing each key and value to take(); false when take() refuses one.
template <class Take>
bool forEachItem(plist_t dict, Take take) {
  if (plist_get_node_type(dict) != PLIST_DICT) return false;
  plist_dict_iter iter = nullptr;
  plist_dict_new_iter(dict, &iter);
  bool ok = true;
  for (;;) {
    char* key = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(dict, iter, &key, &value);
    if (!value) {
      free(key);
      break;
    }
    ok = key && isValidUtf8(key) && take(std::string(key), value);
    free(key);
    if (!ok) break;
  }
  free(iter);
  return ok;
}

// What this store writes is an XML property list of four element levels (plist, dict, dict, string);
// the parser sees only files that nest no deeper than that.
constexpr int kMaxElementDepth = 4;

bool parseSections(const std::string& bytes, Sections* out) {
  if (!xmlNestsWithin(bytes, kMaxElementDepth)) return false;
  plist_t root = nullptr;
  const size_t mark = byteOrderMarkLength(bytes);
  plist_from_memory(bytes.data() + mark, uint32_t(bytes.size() - mark), &root);
  if (!root) return false;
  Sections sections;
  bool ok = forEachItem(root, [&](const std::string& name, plist_t sectionNode) {
    StringDictionary section;
    bool sectionOk = forEachItem(sectionNode, [&](const std::string& key, plist_t valueNode) {
      std::string value;
      if (!stringOf(valueNode, &value)) return false;
      section.set(key, value);
      return true;
    });
    if (sectionOk) sections.emplace_back(name, std::move(section));
    return sectionOk;
  });
  plist_free(root);
  if (ok) *out = std::move(sections);
  return ok;
}

// Keeps the damaged file beside its place, so nothing the user had is lost when the domain is rewritten.
void moveAside(const std::string& path) {
  std::string aside = path + ".damaged";
  if (rename(path.c_str(), aside.c_str()) == 0)
    fprintf(stderr, "preferences: %s is damaged; moved aside to %s, starting with empty settings\n",
            path.c_str(), aside.c_str());
  else
    fprintf(stderr, "preferences: %s is damaged and could not be moved aside (%s)\n", path.c_str(),
            strerror(errno));
}

ReadResult readSections(const std::string& path, Sections* out, tagFileStamp* stamp) {
  *stamp = tagFileStamp();
  std::string bytes;
  struct stat st;
  const FileRead read = readRegularFile(path.c_str(), kMaxFileBytes, &bytes, &st);
  if (read == FileRead::Missing) return ReadResult::Missing;
  if (read == FileRead::Failed || read == FileRead::NotRegular) {
    fprintf(stderr, "preferences: cannot read %s (%s)\n", path.c_str(),
            read == FileRead::NotRegular ? "not a regular file" : strerror(errno));
    return ReadResult::Failed;
  }
  if (read == FileRead::TooLarge || !parseSections(bytes, out)) {
    moveAside(path);
    out->clear();
    return ReadResult::Damaged;
  }
  *stamp = stampOf(st);
  return ReadResult::Ok;
}

std::string serialise(const Sections& sections) {
  plist_t root = plist_new_dict();
  for (const auto& [name, section] : sections) {
    plist_t dict = plist_new_dict();
    for (const auto& [key, value] : section.entries())
      plist_dict_set_item(dict, key.c_str(), plist_new_string(value.c_str()));
    plist_dict_set_item(root, name.c_str(), dict);
  }
  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(root, &xml, &length);
  std::string text(xml ? xml : "", xml ? length : 0);
  plist_to_xml_free(xml);
  plist_free(root);
  return text;
}

bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// A temporary file is "<domain>.plist." and the six characters mkostemp chose.
constexpr size_t kTempSuffixLength = 6;

bool isTemporaryOf(const std::string& entry, const std::string& fileName) {
  if (entry.size() != fileName.size() + 1 + kTempSuffixLength ||
      entry.compare(0, fileName.size(), fileName) != 0 || entry[fileName.size()] != '.')
    return false;
  return std::all_of(entry.end() - kTempSuffixLength, entry.end(), [](char c) { return g_ascii_isalnum(c); });
}

// Removes the temporary files that writes of this file left behind when they were killed before their
// rename. A write in progress holds a lock on its temporary file until after the rename, so only
// abandoned ones are taken; links and other users' files are left alone.
void removeStaleTemporaries(const std::string& folder, const std::string& path) {
  const std::string fileName = path.substr(path.rfind('/') + 1);
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* e = readdir(dir)) {
    if (!isTemporaryOf(e->d_name, fileName)) continue;
    int fd = openat(dirfd(dir), e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        flock(fd, LOCK_EX | LOCK_NB) == 0)
      unlinkat(dirfd(dir), e->d_name, 0);
    close(fd);
  }
  closedir(dir);
}

// Temporary file beside the target, flushed to disk, then renamed over it; the folder is flushed too so
// the rename itself survives a crash. The temporary file stays locked until renamed, which tells a
// concurrent writer's clean-up that it is not abandoned.
bool writeAtomically(const std::string& path, const std::string& bytes, tagFileStamp* stamp) {
  std::string folder = configFolder();
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
    fprintf(stderr, "preferences: cannot create %s (%s)\n", folder.c_str(), strerror(errno));
    return false;
  }
  removeStaleTemporaries(folder, path);
  std::string temp = path + ".XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    fprintf(stderr, "preferences: cannot write %s (%s)\n", path.c_str(), strerror(errno));
    return false;
  }
  struct stat st;
  bool ok = flock(fd, LOCK_EX) == 0 && writeAll(fd, bytes) && fsync(fd) == 0 && fstat(fd, &st) == 0 &&
            rename(temp.c_str(), path.c_str()) == 0;
  if (close(fd) != 0) ok = false;
  if (!ok) {
    fprintf(stderr, "preferences: cannot write %s (%s)\n", path.c_str(), strerror(errno));
    unlink(temp.c_str());
    return false;
  }
  int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  *stamp = stampOf(st);
  return true;
}

tagDomain& loadedDomain(const std::string& name) {
  tagDomain& d = domains()[name];
  if (!d.m_bLoaded) {
    d.m_bLoaded = true;
    d.m_bReadFailed = readSections(filePathOf(name), &d.m_sections, &d.m_stamp) == ReadResult::Failed;
  }
  return d;
}

bool synchronize(const std::string& name, tagDomain& d) {
  std::string path = filePathOf(name);
  bool replaced = d.m_bReadFailed || !(currentStamp(path) == d.m_stamp);
  if (d.m_changed.empty()) {
    if (!replaced) return true;
    Sections fresh;
    tagFileStamp stamp;
    if (readSections(path, &fresh, &stamp) == ReadResult::Failed) return false;
    d.m_sections = std::move(fresh);
    d.m_stamp = stamp;
    d.m_bReadFailed = false;
    return true;
  }
  Sections merged;
  if (replaced) {
    tagFileStamp stamp;
    if (readSections(path, &merged, &stamp) == ReadResult::Failed) return false;
    d.m_bReadFailed = false;
    for (const std::string& section : d.m_changed)
      putSection(merged, section, findSection(d.m_sections, section));
  } else {
    merged = d.m_sections;
  }
  d.m_sections = merged;
  if (!writeAtomically(path, serialise(merged), &d.m_stamp)) return false;
  d.m_changed.clear();
  return true;
}

}  // namespace

bool isValidPreferencesDomain(const char* domain) {
  std::string name;
  return resolveDomain(domain, &name);
}

std::string preferencesFilePath(const char* domain) {
  std::string name;
  return resolveDomain(domain, &name) ? filePathOf(name) : std::string();
}

bool copyAppPreference(const std::string& section, const char* domain, StringDictionary* value) {
  std::string name;
  if (!resolveDomain(domain, &name)) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  tagDomain& d = loadedDomain(name);
  const StringDictionary* found = findSection(d.m_sections, section);
  const StringDictionary* over = findSection(d.m_overrides, section);
  if (!found && !over) return false;
  *value = found ? *found : StringDictionary();
  if (over)
    for (const auto& [key, v] : over->entries()) value->set(key, v);
  return true;
}

bool overrideAppPreference(const std::string& section, const std::string& key, const std::string& value,
                           const char* domain) {
  std::string name;
  if (!resolveDomain(domain, &name)) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  tagDomain& d = loadedDomain(name);
  StringDictionary over;
  if (const StringDictionary* old = findSection(d.m_overrides, section)) over = *old;
  over.set(key, value);
  putSection(d.m_overrides, section, &over);
  return true;
}

bool setAppPreference(const std::string& section, const StringDictionary* value, const char* domain) {
  std::string name;
  if (!resolveDomain(domain, &name)) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  tagDomain& d = loadedDomain(name);
  StringDictionary* over = findSection(d.m_overrides, section);
  if (over && value) {
    // A section read with its overrides comes back with them: those left as they were keep the stored
    // value; one changed or removed is the caller's own and ends its override.
    StringDictionary stored = *value;
    const StringDictionary* old = findSection(d.m_sections, section);
    StringDictionary kept;
    for (const auto& [key, v] : over->entries()) {
      const std::string* now = value->find(key);
      if (!now || *now != v) continue;
      kept.set(key, v);
      const std::string* before = old ? old->find(key) : nullptr;
      if (before)
        stored.set(key, *before);
      else
        stored.remove(key);
    }
    putSection(d.m_overrides, section, kept.entries().empty() ? nullptr : &kept);
    putSection(d.m_sections, section, &stored);
  } else {
    if (over) putSection(d.m_overrides, section, nullptr);
    putSection(d.m_sections, section, value);
  }
  d.m_changed.insert(section);
  return true;
}

bool synchronizeAppPreferences(const char* domain) {
  std::string name;
  if (!resolveDomain(domain, &name)) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  return synchronize(name, loadedDomain(name));
}

}  // namespace vx
