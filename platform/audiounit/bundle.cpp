// Bundle loading: Info.plist read through the guarded parser, the executable opened by absolute path
// from Contents/Linux, and a process-wide list of loaded bundles that is never shortened (code of a
// loaded bundle may be running anywhere in the host).
#include <dlfcn.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audiounit/bundle_private.h"
#include "platform/audiounit/plist_xml.h"

namespace {

// Turns a folder path into one shared record per bundle and answers later lookups from the list of
// those records. A load resolves the path, searches the list, and otherwise builds a record
// without the lock, then takes the lock again to publish it. Callers receive plain pointers into
// the list, which stay valid because published records are neither removed nor changed by the code
// here.
constexpr int kInfoListDepth = 8;

std::mutex g_bundlesLock;
// Callers hold g_bundlesLock. The list is created on first use and never destroyed, so static
// destructors at process exit cannot free records still in use.
std::vector<std::unique_ptr<VXBundleRecord>>& bundles() {
  static auto* list = new std::vector<std::unique_ptr<VXBundleRecord>>();
  return *list;
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A file name inside its folder: nothing that names another folder.
bool isPlainName(const char* name) {
  return name && *name && !strchr(name, '/') && strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

VXBundleRecord* findLoaded(const std::string& path) {
  std::lock_guard<std::mutex> hold(g_bundlesLock);
  for (auto& b : bundles())
    if (b->m_path == path) return b.get();
  return nullptr;
}

}  // namespace

// The returned text belongs to the plist node, so it lasts as long as the dictionary. Comparing
// strlen with the stored length finds an embedded NUL: four bytes with a NUL in third place give 2
// against 4.
const char* vx::infoString(plist_t dict, const char* key) {
  plist_t node = dict ? plist_dict_get_item(dict, key) : nullptr;
  if (!node || plist_get_node_type(node) != PLIST_STRING) return nullptr;
  uint64_t length = 0;
  const char* text = plist_get_string_ptr(node, &length);
  return text && strlen(text) == length ? text : nullptr;
}

extern "C" {

OSStatus VXBundleLoad(const char* path, VXBundleRef* bundle) {
  if (!path || !bundle) return kAudio_ParamError;
  *bundle = nullptr;
  char resolved[PATH_MAX];
  // Resolving links and relative parts first gives each folder one spelling, so comparing paths as
  // strings is enough to find a loaded bundle.
  if (!realpath(path, resolved) || !isDirectory(resolved)) return kAudioComponentErr_BundleNotFound;
  if ((*bundle = findLoaded(resolved))) return noErr;
  // Read and opened outside the list's lock: the executable's initialisers may look bundles up.
  auto record = std::make_unique<VXBundleRecord>();
  record->m_path = resolved;
  std::string bytes;
  if (!vx::readWholeFile((record->m_path + "/Contents/Info.plist").c_str(), &bytes))
    return kAudioComponentErr_BadInfoList;
  record->m_info = vx::parseXmlPlist(bytes, kInfoListDepth);
  if (!record->m_info || plist_get_node_type(record->m_info) != PLIST_DICT)
    return kAudioComponentErr_BadInfoList;
  const char* identifier = vx::infoString(record->m_info, "CFBundleIdentifier");
  if (!identifier || !*identifier) return kAudioComponentErr_BadInfoList;
  record->m_identifier = identifier;
  // A key that is present but not a string reaches isPlainName as null and is refused, while an
  // absent key is a valid bundle without code.
  if (plist_dict_get_item(record->m_info, "CFBundleExecutable")) {
    const char* executable = vx::infoString(record->m_info, "CFBundleExecutable");
    if (!isPlainName(executable)) return kAudioComponentErr_BadInfoList;
    std::string so = record->m_path + "/Contents/Linux/" + executable + ".so";
    if (!exists(so)) return kAudioComponentErr_ExecutableNotFound;
    // RTLD_NOW makes unresolved functions fail here instead of at a later call; RTLD_LOCAL lets
    // several bundles export the same symbol names.
    record->m_pHandle = dlopen(so.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!record->m_pHandle) {
      fprintf(stderr, "bundle %s: %s\n", record->m_path.c_str(), dlerror());
      return kAudioComponentErr_ExecutableNotFound;
    }
  }
  std::lock_guard<std::mutex> hold(g_bundlesLock);
  for (auto& b : bundles()) {
    if (b->m_path == record->m_path) {  // loaded meanwhile by another thread: its record stands
      *bundle = b.get();
      return noErr;
    }
  }
  *bundle = record.get();
  // The vector owns records through pointers, so growing it leaves handles already given out
  // valid.
  bundles().push_back(std::move(record));
  return noErr;
}

// When two folders share an identifier, the one loaded first is returned.
VXBundleRef VXBundleGetWithIdentifier(const char* identifier) {
  if (!identifier) return nullptr;
  std::lock_guard<std::mutex> hold(g_bundlesLock);
  for (auto& b : bundles())
    if (b->m_identifier == identifier) return b.get();
  return nullptr;
}

const char* VXBundleGetPath(VXBundleRef bundle) {
  return bundle ? bundle->m_path.c_str() : nullptr;
}

void* VXBundleGetFunction(VXBundleRef bundle, const char* name) {
  // The handle is tested because dlsym with a null handle may search the whole process instead of
  // this bundle.
  return bundle && bundle->m_pHandle && name ? dlsym(bundle->m_pHandle, name) : nullptr;
}

VXPlistRef VXBundleCopyResourceURL(VXBundleRef bundle, const char* name, const char* type) {
  if (!bundle || !isPlainName(name) || (type && strchr(type, '/'))) return nullptr;
  std::string path = bundle->m_path + "/Contents/Resources/" + name;
  // A null or empty type adds no dot: "icon" with "png" looks for icon.png, "icon" alone for icon.
  if (type && *type) path += std::string(".") + type;
  return exists(path) ? VXPlistCreateString(path.c_str()) : nullptr;
}

}  // extern "C"
