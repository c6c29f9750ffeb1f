// What the component loader shares with the bundle loader: a bundle's record with its parsed Info.plist.
#pragma once

#include <plist/plist.h>

#include <string>

#include "platform/audiounit/bundle.h"

struct AudioComponentRecord;

struct VXBundleRecord {
  ~VXBundleRecord() { plist_free(m_info); }

  std::string m_path;  // absolute, resolved
  std::string m_identifier;
  plist_t m_info = nullptr;
  void* m_pHandle = nullptr;                     // the executable, or null when the bundle has none
  AudioComponentRecord* m_pComponent = nullptr;  // made on the first component load; lives as long
};

namespace vx {

// A string entry of an Info.plist dictionary; null when absent, not a string or holding a NUL.
const char* infoString(plist_t dict, const char* key);

}  // namespace vx
