// Reading the settings file and a saved state of many keys, so that a cost per key that grows with the
// file shows at once. BM_ReadSettings: the settings store reads a file of one section of n keys (as at
// every start of the host) and copies the section out, as each read of a setting does. BM_ReadState:
// the property-list reader reads a state of n keys. BM_BuildDictionary: the settings' dictionary takes
// n keys. per_key = CPU time per key; it stays flat from 256 to 16 Ki keys (a file of 16 Ki keys is near the
// bound of both readers, 1 MiB) when the cost is linear.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/private_root.h"
#include "platform/audiounit/plist.h"
#include "platform/foundation/preferences.h"
#include "tests/support/test_env.h"

namespace {

using vxbench::privateRoot;

std::string keys(int count, const char* value) {
  std::string xml;
  for (int i = 0; i < count; ++i) xml += "<key>key" + std::to_string(i) + "</key>" + value + "\n";
  return xml;
}

std::string plist(const std::string& dict) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + dict +
         "</dict>\n</plist>\n";
}

void setPerKey(benchmark::State& state, int count) {
  state.counters["per_key"] = benchmark::Counter(double(count) * double(state.iterations()),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ReadSettings(benchmark::State& state) {
  const int count = int(state.range(0));
  privateRoot();
  const std::string domain = "bench.settings" + std::to_string(count);
  const std::string path = vx::preferencesFilePath(domain.c_str());
  // Two copies of the file: the store reads the file again when another one (another inode) stands in
  // its place, so each round puts the other copy there.
  const std::string bytes =
      plist("<key>global</key>\n<dict>\n" + keys(count, "<string>value</string>") + "</dict>\n");
  const std::string folder = path.substr(0, path.rfind('/'));
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    state.SkipWithError("cannot make the settings folder");
  const std::string copies[2] = {path + ".a", path + ".b"};
  for (const std::string& copy : copies) vxtest::writeFile(copy, bytes);
  static int s_nRound = 0;  // on over the benchmark's runs, so that each round changes the file
  for (auto _ : state) {
    state.PauseTiming();
    const std::string& next = copies[s_nRound++ % 2];
    unlink(path.c_str());
    if (link(next.c_str(), path.c_str()) != 0) {
      state.SkipWithError("cannot put the settings file in place");
      break;
    }
    state.ResumeTiming();
    vx::StringDictionary section;
    if (!vx::synchronizeAppPreferences(domain.c_str()) ||
        !vx::copyAppPreference("global", domain.c_str(), &section) ||
        section.entries().size() != size_t(count)) {
      state.SkipWithError("the settings were not read");
      break;
    }
  }
  setPerKey(state, count);
}
BENCHMARK(BM_ReadSettings)->RangeMultiplier(4)->Range(1 << 8, 1 << 14)->Unit(benchmark::kMillisecond);

void BM_ReadState(benchmark::State& state) {
  const int count = int(state.range(0));
  const std::string path = privateRoot() + "/state" + std::to_string(count) + ".plist";
  vxtest::writeFile(path, plist(keys(count, "<integer>1</integer>")));
  for (auto _ : state) {
    VXPlistRef value = VXPlistReadXMLFile(path.c_str());
    const size_t read = VXPlistDictionaryCount(value);
    VXPlistRelease(value);
    if (read != size_t(count)) {
      state.SkipWithError("the state was not read");
      break;
    }
  }
  setPerKey(state, count);
}
BENCHMARK(BM_ReadState)->RangeMultiplier(4)->Range(1 << 8, 1 << 14)->Unit(benchmark::kMillisecond);

void BM_BuildDictionary(benchmark::State& state) {
  const int count = int(state.range(0));
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back("key" + std::to_string(i));
  for (auto _ : state) {
    vx::StringDictionary dict;
    for (const std::string& name : names) dict.set(name, "value");
    benchmark::DoNotOptimize(dict.find(names.back()));
  }
  setPerKey(state, count);
}
BENCHMARK(BM_BuildDictionary)->RangeMultiplier(4)->Range(1 << 8, 1 << 14)->Unit(benchmark::kMillisecond);

}  // namespace
