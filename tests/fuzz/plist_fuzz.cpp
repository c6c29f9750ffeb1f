// Any bytes as a saved state's property-list file, read as a host reads it: the reader refuses it or
// gives a value (the parser makes one of much that is not a property list: the state's caller checks
// for its dictionary), never crashes, also on a small stack; what it gives is written out, and reading
// and writing that again gives the same file.
#include <string>

#include "platform/audiounit/plist.h"
#include "tests/fuzz/support/fuzz_target.h"
#include "tests/platform/support/deep_nesting.h"
#include "tests/support/test_env.h"

namespace {

// A host may restore state on a worker thread with a small stack.
VXPlistRef readOnSmallStack(const std::string& path) {
  VXPlistRef value = nullptr;
  if (!vxtest::runOnSmallStack(32 << 10, [&] { value = VXPlistReadXMLFile(path.c_str()); })) __builtin_trap();
  return value;
}

const std::string& folder() {
  static const std::string dir = vxtest::makeTempDir("plist-fuzz");
  return dir;
}

void put(VXPlistRef dict, const char* key, VXPlistRef value) {
  VXPlistDictionarySet(dict, key, value);
  VXPlistRelease(value);
}

}  // namespace

std::vector<std::string> vxfuzz::seeds() {
  const std::string path = folder() + "/seed.plist";
  std::vector<std::string> files;
  auto keep = [&](VXPlistRef value) {
    if (VXPlistWriteXMLFile(value, path.c_str()) != 0) __builtin_trap();
    files.push_back(vxtest::readFile(path));
    VXPlistRelease(value);
  };
  // A saved state as the component writes it.
  const unsigned char chunk[] = {'V', 'X', 'S', 'T', 0, 0, 0, 113, 0xFF, 0x80, 0, '<'};
  VXPlistRef state = VXPlistCreateDictionary();
  put(state, "version", VXPlistCreateInteger(0));
  put(state, "type", VXPlistCreateInteger(0x61756D75));
  put(state, "subtype", VXPlistCreateInteger(0x56786E6F));
  put(state, "manufacturer", VXPlistCreateInteger(-1));
  put(state, "data", VXPlistCreateData(chunk, sizeof chunk));
  put(state, "name", VXPlistCreateString("Pad <& \"night\" \xC3\xA9"));
  keep(state);
  // The same state wrapped by a host, a few levels down.
  VXPlistRef wrapped = VXPlistCreateDictionary();
  VXPlistRef inner = VXPlistCreateDictionary();
  put(inner, "empty", VXPlistCreateDictionary());
  put(inner, "no data", VXPlistCreateData(nullptr, 0));
  put(wrapped, "inner", inner);
  keep(wrapped);
  // The saved state as another writer may save it, after a byte-order mark.
  files.push_back("\xEF\xBB\xBF" + files.front());
  return files;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = folder() + "/input.plist", first = folder() + "/first.plist",
                    second = folder() + "/second.plist";
  vxtest::writeFile(input, std::string(reinterpret_cast<const char*>(data), size));
  VXPlistRef value = readOnSmallStack(input);
  if (!value) return 0;
  if (VXPlistWriteXMLFile(value, first.c_str()) != 0) __builtin_trap();
  VXPlistRelease(value);
  value = readOnSmallStack(first);
  if (!value || VXPlistWriteXMLFile(value, second.c_str()) != 0) __builtin_trap();
  VXPlistRelease(value);
  if (vxtest::readFile(first) != vxtest::readFile(second)) __builtin_trap();
  return 0;
}
