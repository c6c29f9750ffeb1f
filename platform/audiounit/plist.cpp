// Property-list values over reference-counted objects; XML files through libplist.
#include "platform/audiounit/plist.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/audiounit/plist_xml.h"
#include "platform/foundation/object.h"
#include "platform/foundation/readfile.h"
#include "platform/foundation/text.h"
#include "platform/foundation/xmlshape.h"

// Holds one property-list value of any kind and converts whole trees of them to and from XML
// through libplist's own node type. Writing builds a libplist tree, turns it into XML bytes and
// puts them in place through a temporary file. Reading checks size and nesting first, then parses,
// then copies the nodes into values of this layer. Ownership rests on the reference count: a
// dictionary holds one reference to each entry and gives it up when it is destroyed.
struct VXPlistValue : vx::Object {
  explicit VXPlistValue(int kind) : m_nKind(kind) {}
  ~VXPlistValue() override {
    for (auto& entry : m_entries) entry.second->release();
  }

  int m_nKind;
  std::string m_string;
  int64_t m_nInteger = 0;
  std::vector<unsigned char> m_data;
  std::vector<std::pair<std::string, VXPlistValue*>> m_entries;  // each holds a reference, in the order added
  // Entries are never removed or moved to another place, so a stored position stays right as the
  // dictionary grows.
  std::unordered_map<std::string, size_t> m_index;               // each key's place in m_entries
};

namespace {

// Saved states are one flat dictionary; the room is for hosts that wrap them.
constexpr int kMaxReadDepth = 16;
// A saved state is about 4 KB (its 2,624-byte chunk in Base64 and five keys), a bundle's Info.plist
// about 2 KB; a file larger than this is neither.
constexpr size_t kMaxFileBytes = 1 << 20;

bool isKind(VXPlistRef value, int kind) {
  return value && value->m_nKind == kind;
}

// Builds a separate tree that shares nothing with the value. plist_dict_set_item hands each child
// to its dictionary, so freeing the root frees them all.
plist_t toLibplist(VXPlistRef value) {
  switch (value->m_nKind) {
    case kVXPlistDictionary: {
      plist_t dict = plist_new_dict();
      for (auto& [key, item] : value->m_entries) plist_dict_set_item(dict, key.c_str(), toLibplist(item));
      return dict;
    }
    case kVXPlistString:
      return plist_new_string(value->m_string.c_str());
    case kVXPlistInteger:
      return plist_new_uint(uint64_t(value->m_nInteger));  // written back as a signed number
    default:
      return plist_new_data(reinterpret_cast<const char*>(value->m_data.data()), value->m_data.size());
  }
}

// Null for kinds this layer does not carry (they are left out of their dictionary). A dictionary more
// than depthLeft levels down fails the whole conversion (*tooDeep), so it recurses no deeper than the
// scan let the file nest.
VXPlistRef fromLibplist(plist_t node, int depthLeft, bool* tooDeep) {
  switch (plist_get_node_type(node)) {
    case PLIST_DICT: {
      // With 16 levels allowed, the top dictionary arrives with 16 and the sixteenth nested one
      // with 1; a seventeenth arrives with 0 and fails. Leaves are not tested, so they may sit in
      // the deepest dictionary.
      if (depthLeft <= 0) {
        *tooDeep = true;
        return nullptr;
      }
      VXPlistRef dict = VXPlistCreateDictionary();
      plist_dict_iter iter = nullptr;
      plist_dict_new_iter(node, &iter);
      // Once a nested dictionary has set the flag, each enclosing loop stops as well; the partial
      // dictionary still goes back up for the reader to release.
      while (!*tooDeep) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, iter, &key, &item);
        // The iterator signals its end with a null item.
        if (!item) {
          free(key);
          break;
        }
        VXPlistRef value = fromLibplist(item, depthLeft - 1, tooDeep);
        // The dictionary takes its own reference, so the one from creation is dropped next and the
        // dictionary is left as sole owner.
        if (value) VXPlistDictionarySet(dict, key, value);
        VXPlistRelease(value);
        free(key);
      }
      free(iter);
      return dict;
    }
    case PLIST_STRING: {
      uint64_t length = 0;
      const char* text = plist_get_string_ptr(node, &length);
      if (!text || strlen(text) != length) return nullptr;  // an embedded NUL is not text
      return VXPlistCreateString(text);
    }
    case PLIST_UINT: {
      uint64_t v = 0;
      plist_get_uint_val(node, &v);
      return VXPlistCreateInteger(int64_t(v));
    }
    case PLIST_DATA: {
      uint64_t length = 0;
      const char* bytes = plist_get_data_ptr(node, &length);
      return VXPlistCreateData(bytes, bytes ? length : 0);
    }
    default:
      return nullptr;
  }
}

}  // namespace

namespace vx {

bool readWholeFile(const char* path, std::string* bytes) {
  return readRegularFile(path, kMaxFileBytes, bytes) == FileRead::Ok;
}

plist_t parseXmlPlist(const std::string& bytes, int maxDepth) {
  // Element levels: the plist element around the top value, and the leaf inside the deepest one.
  if (!xmlNestsWithin(bytes, maxDepth + 2)) return nullptr;
  // Stays null when the bytes do not parse, which is how callers learn of the failure.
  plist_t root = nullptr;
  // A leading byte order mark is skipped, so the parser starts at the markup itself.
  const size_t mark = byteOrderMarkLength(bytes);
  plist_from_xml(bytes.data() + mark, uint32_t(bytes.size() - mark), &root);
  return root;
}

}  // namespace vx

extern "C" {

VXPlistRef VXPlistCreateDictionary(void) {
  return new VXPlistValue(kVXPlistDictionary);
}

VXPlistRef VXPlistCreateString(const char* utf8) {
  if (!vx::isValidUtf8(utf8)) return nullptr;
  VXPlistRef value = new VXPlistValue(kVXPlistString);
  value->m_string = utf8;
  return value;
}

VXPlistRef VXPlistCreateInteger(int64_t v) {
  VXPlistRef value = new VXPlistValue(kVXPlistInteger);
  value->m_nInteger = v;
  return value;
}

VXPlistRef VXPlistCreateData(const void* bytes, size_t length) {
  VXPlistRef value = new VXPlistValue(kVXPlistData);
  if (bytes && length)
    value->m_data.assign(static_cast<const unsigned char*>(bytes),
                         static_cast<const unsigned char*>(bytes) + length);
  return value;
}

VXPlistRef VXPlistRetain(VXPlistRef value) {
  if (value) value->retain();
  return value;
}

void VXPlistRelease(VXPlistRef value) {
  if (value) value->release();
}

int VXPlistGetKind(VXPlistRef value) {
  // Kinds start at 1, so 0 cannot be mistaken for one.
  return value ? value->m_nKind : 0;
}

const char* VXPlistGetString(VXPlistRef value) {
  // The pointer reaches into the value and lasts only as long as the caller keeps the value alive.
  return isKind(value, kVXPlistString) ? value->m_string.c_str() : nullptr;
}

int64_t VXPlistGetInteger(VXPlistRef value) {
  return isKind(value, kVXPlistInteger) ? value->m_nInteger : 0;
}

const void* VXPlistGetDataBytes(VXPlistRef value) {
  return isKind(value, kVXPlistData) && !value->m_data.empty() ? value->m_data.data() : nullptr;
}

size_t VXPlistGetDataLength(VXPlistRef value) {
  return isKind(value, kVXPlistData) ? value->m_data.size() : 0;
}

int VXPlistDictionarySet(VXPlistRef dict, const char* key, VXPlistRef value) {
  if (!isKind(dict, kVXPlistDictionary) || !value || !vx::isValidUtf8(key)) return 0;
  // Retained before the old value is released: if the same value is set again and the dictionary
  // holds its last reference, releasing first would destroy it.
  value->retain();
  // The size is the place a new key will take; an existing key keeps its old one. After "a" and
  // "b", setting "a" again finds place 0, replaces that value and leaves the count at 2.
  const auto [it, added] = dict->m_index.try_emplace(key, dict->m_entries.size());
  if (added) {
    dict->m_entries.emplace_back(key, value);
  } else {
    VXPlistValue*& held = dict->m_entries[it->second].second;
    held->release();
    held = value;
  }
  return 1;
}

VXPlistRef VXPlistDictionaryGet(VXPlistRef dict, const char* key) {
  if (!isKind(dict, kVXPlistDictionary) || !key) return nullptr;
  const auto it = dict->m_index.find(key);
  return it == dict->m_index.end() ? nullptr : dict->m_entries[it->second].second;
}

size_t VXPlistDictionaryCount(VXPlistRef dict) {
  return isKind(dict, kVXPlistDictionary) ? dict->m_entries.size() : 0;
}

VXPlistRef VXPlistCreateXMLData(VXPlistRef value) {
  if (!value) return nullptr;
  plist_t root = toLibplist(value);
  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(root, &xml, &length);
  plist_free(root);
  if (!xml) return nullptr;
  VXPlistRef data = VXPlistCreateData(xml, length);
  // The text was copied into the data value, and the buffer is libplist's to free.
  plist_to_xml_free(xml);
  return data;
}

int VXPlistWriteXMLFile(VXPlistRef value, const char* path) {
  if (!value || !path) return EINVAL;
  VXPlistRef data = VXPlistCreateXMLData(value);
  if (!data) return ENOMEM;
  const char* xml = static_cast<const char*>(VXPlistGetDataBytes(data));
  const size_t length = VXPlistGetDataLength(data);
  // The temporary file sits beside the target because rename replaces atomically only within one
  // file system.
  std::string temp = std::string(path) + ".XXXXXX";
  int fd = mkstemp(temp.data());
  int err = fd < 0 ? errno : 0;
  // A write may take only part of the bytes, so the loop continues from done; an interrupted call
  // is simply repeated.
  for (size_t done = 0; !err && done < length;) {
    ssize_t n = write(fd, xml + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      err = errno;
    else
      done += size_t(n);
  }
  VXPlistRelease(data);
  if (fd >= 0) {
    // The bytes are flushed before the rename, so the final name does not come to refer to
    // contents still unwritten. The descriptor is closed even after an error, and the first error
    // is the one reported. On failure the temporary file is removed and the old file stays as it
    // was.
    if (!err && fsync(fd) != 0) err = errno;
    if (close(fd) != 0 && !err) err = errno;
    if (!err && rename(temp.c_str(), path) != 0) err = errno;
    if (err) unlink(temp.c_str());
  }
  return err;
}

VXPlistRef VXPlistReadXMLFile(const char* path) {
  std::string bytes;
  if (!vx::readWholeFile(path, &bytes)) return nullptr;
  plist_t root = vx::parseXmlPlist(bytes, kMaxReadDepth);
  if (!root) return nullptr;
  bool tooDeep = false;
  VXPlistRef value = fromLibplist(root, kMaxReadDepth, &tooDeep);
  plist_free(root);
  // The nesting scan counts 18 element levels, so an empty seventeenth dictionary can pass it and
  // is caught only here. The partly built value is released, not returned.
  if (tooDeep) {
    VXPlistRelease(value);
    return nullptr;
  }
  return value;
}

}  // extern "C"
