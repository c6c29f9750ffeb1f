// Any bytes as the CC map's text form, as read back from the settings: the parser either refuses the
// text or fills all 128 entries with parameter ids 0..255 or -1; a map it took writes back as text that
// fits the callers' buffers and reads back as the same map.
#include <cstring>
#include <string>
#include <vector>

#include "platform/foundation/windowsystem.h"
#include "tests/fuzz/support/fuzz_target.h"
#include "tonekit/vexano.h"
#include "tonekit/vxg.h"

namespace {

int quietAlert(const char*, const char*) {
  return 0;
}

void setUp() {
  static bool s_bDone = [] {
    vx::setAlertHandler(&quietAlert);
    return true;
  }();
  (void)s_bDone;
}

// The text of a map, as the engine writes it.
std::string textOf(int* map) {
  std::vector<char> out(CVexanotron::kCCMapTextSize + 64, '\x7F');
  CVexanotron::createCSVStringFromCCMap(map, out.data());
  const size_t n = strnlen(out.data(), out.size());
  if (n >= size_t(CVexanotron::kCCMapTextSize)) __builtin_trap();
  for (size_t i = CVexanotron::kCCMapTextSize; i < out.size(); ++i)
    if (out[i] != '\x7F') __builtin_trap();
  return std::string(out.data(), n);
}

}  // namespace

std::vector<std::string> vxfuzz::seeds() {
  setUp();
  int map[VXG::kCCNum];
  for (int i = 0; i < VXG::kCCNum; ++i) map[i] = -1;
  std::vector<std::string> files = {textOf(map)};
  for (int i = 0; i < VXG::kCCNum; ++i) map[i] = i < 120 ? (i * 37) % 256 : -1;
  files.push_back(textOf(map));
  // Spaces, tabs and line ends between the entries, as a hand-edited setting may have them.
  std::string spaced = textOf(map);
  for (char& c : spaced)
    if (c == ',') c = ' ';
  files.push_back(spaced + "\n");
  files.push_back("\t" + textOf(map) + "\n\n");
  files.push_back("1,2,3");  // too few entries
  return files;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setUp();
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  int map[VXG::kCCNum + 1];
  map[VXG::kCCNum] = 0x5A5A5A5A;  // past the map's end: must stay untouched
  const int ok = CVexanotron::getCCMapFromCSV(map, text.data());
  if (map[VXG::kCCNum] != 0x5A5A5A5A) __builtin_trap();
  if (ok != 0 && ok != 1) __builtin_trap();
  if (!ok) return 0;
  for (int i = 0; i < VXG::kCCNum; ++i)
    if (map[i] < -1 || map[i] > 255) __builtin_trap();
  std::string again = textOf(map);
  int back[VXG::kCCNum];
  if (!CVexanotron::getCCMapFromCSV(back, again.data())) __builtin_trap();
  if (memcmp(back, map, sizeof back) != 0) __builtin_trap();
  return 0;
}
