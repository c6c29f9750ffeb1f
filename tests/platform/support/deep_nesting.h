// For tests of readers that must not recurse once per level of their input: deeply nested property
// lists, and a thread with a small stack (as a host's worker threads may have) to read them on, which
// such a reader would overflow long before the main thread's.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <string>

namespace vxtest {

// Dictionaries nested levels deep, each the value of the key "k" in the one around it (the parser
// builds a level of its tree for each), the innermost holding a string.
inline std::string nestedDictionaries(int levels) {
  std::string open, close;
  for (int i = 0; i < levels; ++i) {
    open += "<dict><key>k</key>";
    close += "</dict>";
  }
  return open + "<string>x</string>" + close;
}

// False when the thread could not be made (the call did not run).
inline bool runOnSmallStack(size_t stackBytes, const std::function<void()>& call) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stackBytes);
  pthread_t thread;
  auto run = [](void* p) -> void* {
    (*static_cast<const std::function<void()>*>(p))();
    return nullptr;
  };
  const bool made = pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&call)) == 0;
  pthread_attr_destroy(&attr);
  if (made) pthread_join(thread, nullptr);
  return made;
}

}  // namespace vxtest
