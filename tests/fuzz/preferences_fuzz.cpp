// Any bytes as a domain's settings file, read by the store: it must take the file as a dictionary of
// sections of strings or set it aside as damaged, never crash, and a write after it must land.
#include <pthread.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "platform/foundation/preferences.h"
#include "tests/fuzz/support/fuzz_target.h"
#include "tests/support/test_env.h"

namespace {

constexpr const char* kDomain = "com.example.fuzz";

// Replaces the file through a rename, so the store sees a new file (a new inode) every time and reads it.
void replaceFile(const std::string& path, const std::string& bytes) {
  const std::string temp = path + ".in";
  vxtest::writeFile(temp, bytes);
  rename(temp.c_str(), path.c_str());
}

vx::StringDictionary dictOf(std::initializer_list<vx::StringDictionary::Entry> entries) {
  vx::StringDictionary d;
  for (const auto& e : entries) d.set(e.first, e.second);
  return d;
}

// The first read of a process happens while a host thread builds the first engine, and such a thread's
// stack may be small: markup nested deeper than the store's own, slipping past its shape check into the
// recursive parser, overflows this one long before the fuzzer's inputs grow large.
void readOnSmallStack() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 32 << 10);
  pthread_t thread;
  auto read = [](void*) -> void* {
    vx::synchronizeAppPreferences(kDomain);
    return nullptr;
  };
  if (pthread_create(&thread, &attr, read, nullptr) != 0) __builtin_trap();
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

}  // namespace

std::vector<std::string> vxfuzz::seeds() {
  const char* domain = "com.example.seeds";
  const std::string path = vx::preferencesFilePath(domain);
  std::vector<std::string> files;
  auto keep = [&] {
    vx::synchronizeAppPreferences(domain);
    files.push_back(vxtest::readFile(path));
  };
  auto global = dictOf({{"mastertune", "440"}, {"bankfolder0", "/home/user/Documents/banks/one"}});
  vx::setAppPreference("global", &global, domain);
  keep();
  auto other = dictOf({{"CCMap", "1,7\n2,10\n"}, {"text", "a & b <c> \"d\" '\xC3\xA4'"}, {"empty", ""}});
  vx::setAppPreference("other", &other, domain);
  auto none = dictOf({});
  vx::setAppPreference("none", &none, domain);
  keep();
  vx::setAppPreference("other", nullptr, domain);
  keep();
  // The last file as another writer may save it, after a byte-order mark.
  files.push_back("\xEF\xBB\xBF" + files.back());
  return files;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = vx::preferencesFilePath(kDomain);
  replaceFile(path, std::string(reinterpret_cast<const char*>(data), size));
  readOnSmallStack();
  vx::StringDictionary global;
  const bool found = vx::copyAppPreference("global", kDomain, &global);
  auto written = dictOf({{"fuzz", std::to_string(size)}});
  vx::setAppPreference("written", &written, kDomain);
  if (!vx::synchronizeAppPreferences(kDomain)) __builtin_trap();
  // What was read survives the write beside it, and the write can be read back.
  vx::StringDictionary again, back;
  if (found != vx::copyAppPreference("global", kDomain, &again) || (found && !(again == global)))
    __builtin_trap();
  if (!vx::copyAppPreference("written", kDomain, &back) || !(back == written)) __builtin_trap();
  unlink((path + ".damaged").c_str());
  return 0;
}
