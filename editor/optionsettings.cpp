// The dialogs' rules on plain values. Fed by the option and save windows with what their controls hold;
// feeds them the texts to show and the values to store.
#include "editor/optionsettings.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/foundation/readfile.h"
#include "services/winemu_au.h"
#include "tonekit/params/paramtable.h"
#include "tonekit/util/vxutil.h"
#include "tonekit/vexano.h"

namespace vxoption {

const char* const kWriteErrorText = "Please select an internal bank number and the program number.";

namespace {

constexpr int kMinScale = 80;
constexpr int kMaxScale = 250;
constexpr int kScaleStep = 10;
// Ties the scale range to the item count in the header: (250 - 80) / 10 + 1 = 18. A changed limit
// or step stops the build here.
static_assert((kMaxScale - kMinScale) / kScaleStep + 1 == kZoomItems);

// -1 marks a character that is no hexadecimal digit, which lets the caller tell it from the digit
// 0.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes of the UTF-8 sequence led by c (1 for a stray continuation byte, so it is cut off as one unit).
int sequenceLength(unsigned char c) {
  // The tests run from the highest lead byte down, because 0xF0 would also pass the tests below
  // it. 0xE2 gives 3.
  if (c >= 0xF0) return 4;
  if (c >= 0xE0) return 3;
  if (c >= 0xC0) return 2;
  return 1;
}

}  // namespace

int zoomItemForScale(int scale) {
  // The clamp keeps the result in items 0 to 17 for whatever scale was stored. The division rounds
  // down, so 155 gives item 7, which is shown as 150.
  if (scale < kMinScale) scale = kMinScale;
  if (scale > kMaxScale) scale = kMaxScale;
  return (scale - kMinScale) / kScaleStep;
}

int scaleForZoomItem(int item) {
  return item * kScaleStep + kMinScale;
}

void colorText(int setting, char* out) {
  unsigned c = unsigned(setting);
  // Red is the lowest byte, so 0x803C2828 becomes "#28283c". The top byte, with its built-in flag,
  // is left out.
  std::snprintf(out, 8, "#%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

bool parseColorText(const char* text, unsigned* color) {
  // The length test guarantees that the six characters read below exist.
  if (!text || text[0] != '#' || std::strlen(text) != 7) return false;
  unsigned channel[3];
  for (int i = 0; i < 3; ++i) {
    int high = hexDigit(text[1 + 2 * i]), low = hexDigit(text[2 + 2 * i]);
    if (high < 0 || low < 0) return false;
    channel[i] = unsigned(high * 16 + low);
  }
  *color = channel[0] | channel[1] << 8 | channel[2] << 16;
  return true;
}

int colorSetting(unsigned color, bool custom) {
  // A parsed colour has a zero top byte, so the addition just sets the top bit: 0x003C2828 becomes
  // 0x803C2828.
  return int(custom ? color : color + kBuiltInColorFlag);
}

void masterTuneTexts(int cents, char* centText, char* a4Text) {
  std::snprintf(centText, 32, "%d Cents", cents);
  // An octave is 1200 cents, so 100 cents gives "A4=466.164Hz" and 0 gives the plain 440.
  std::snprintf(a4Text, 32, "A4=%.3fHz", 440.0 * std::pow(2.0, cents / 1200.0));
}

bool folderFits(const char* path, int size, const char* what) {
  if (std::strlen(path) < size_t(size)) return true;
  char text[160];
  std::snprintf(text, sizeof text, "The %s path is longer than %d bytes and was not taken.", what, size - 1);
  MessageBox(nullptr, text, "Folder Error", 0);
  return false;
}

void folderChooserStart(const char* start, char* out) {
  std::snprintf(out, kBankFolderSize, "%s", start ? start : "");
  if (!*out) return;
  // Each pass shortens the path by one name, so the loop ends: "/a/b" becomes "/a", then "/". A
  // relative path with no slash left also ends at "/".
  while (!isExistFile(out, 1)) {
    char* slash = std::strrchr(out, '/');
    if (!slash || slash == out) {
      std::strcpy(out, "/");
      return;
    }
    *slash = '\0';
  }
}

void CControllerMap::setMap(const int* map) {
  std::memcpy(m_map, map, sizeof m_map);
}

bool CControllerMap::rowTakesController(int row) {
  return g_midiAssignParams[row].defaultCC != vxparams::kNeverAssignable;
}

std::string CControllerMap::controllerText(int row) const {
  for (int c = 0; c < kControllers; ++c)
    if (m_map[c] == g_midiAssignParams[row].id) return std::to_string(c);
  return "-";
}

int CControllerMap::rowOfParam(int paramId) {
  for (int r = 0; r < g_midiAssignParamsNum; ++r)
    if (g_midiAssignParams[r].id == paramId) return r;
  return -1;
}

bool CControllerMap::update(int row, const char* text) {
  if (row < 0 || row >= g_midiAssignParamsNum || !text) return false;
  char typed[kControllerTextSize];
  std::snprintf(typed, sizeof typed, "%s", text);
  int controller = -1;
  if (std::strcmp(typed, "-") != 0) {
    // This refuses signs, spaces and empty text before the map is touched. Text after leading
    // digits is ignored, so "12abc" counts as 12.
    if (typed[0] < '0' || typed[0] > '9') return false;
    long n = 0;
    // The bound on n ends the loop before a long number can overflow: "99999" stops at 999, which
    // is then held to 127.
    for (const char* p = typed; *p >= '0' && *p <= '9' && n <= kControllers; ++p) n = n * 10 + (*p - '0');
    controller = n < 1 ? 0 : n > kControllers - 1 ? kControllers - 1 : int(n);
  }
  int param = g_midiAssignParams[row].id;
  // Clearing comes before the assignment below; the other way round it would wipe the new entry
  // too. With "-" the clearing is the whole change.
  for (int& e : m_map)
    if (e == param) e = -1;
  if (controller >= 0) m_map[controller] = param;  // whoever held it loses it
  return true;
}

// A map file is one line of at most kLineSize - 1 bytes, perhaps after comments; no larger one is read.
constexpr size_t kMaxControllerMapFileBytes = 64 << 10;

bool readControllerMapLine(const char* path, char* line) {
  FILE* f = vx::openRegularFileStream(path, kMaxControllerMapFileBytes);
  if (!f) return false;
  bool found = false;
  // found is tested before fgets, so the line that was found is not overwritten by the next one.
  while (!found && std::fgets(line, kLineSize, f)) {
    // The newline has to be looked for before the next statement cuts it off.
    bool whole = std::strchr(line, '\n') != nullptr;
    line[std::strcspn(line, "\r\n")] = '\0';
    found = line[0] != '\0' && line[0] != '#';
    if (!whole)  // the rest of an over-long line is no line of its own
      for (int c = std::fgetc(f); c != EOF && c != '\n'; c = std::fgetc(f)) {
      }
  }
  std::fclose(f);
  return found;
}

bool loadControllerMapFile(CVexanotron* engine, const char* path, int* map) {
  char line[kLineSize];
  if (!readControllerMapLine(path, line)) return false;
  // Parsing goes into a local array, and map is written in one copy after success, so a failed
  // parse cannot leave it half changed.
  int parsed[CControllerMap::kControllers];
  if (!Vexanotron_getCCMapFromCSV(engine, parsed, line)) return false;
  std::memcpy(map, parsed, sizeof parsed);
  return true;
}

bool saveControllerMapFile(CVexanotron* engine, const char* path, int* map) {
  FILE* f = path ? std::fopen(path, "w") : nullptr;
  if (!f) return false;
  char text[CVexanotron::kCCMapTextSize];
  Vexanotron_createCSVStringFromCCMap(engine, map, text);
  bool ok = std::fprintf(f, "%s\n", text) >= 0;
  // fclose stands first so that the file is closed even after a failed print. Its result counts
  // because buffered text may not reach the disk until then.
  return std::fclose(f) == 0 && ok;
}

void cleanSoundName(const char* name, char* out) {
  size_t used = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name ? name : ""); *p;) {
    size_t n = size_t(sequenceLength(*p));
    for (size_t i = 1; i < n; ++i)
      if (!p[i]) n = i;  // a sequence cut short by the end of the text
    // A character goes in whole or not at all: with 30 bytes used, a two-byte one no longer fits
    // the 31 and ends the name.
    if (used + n > size_t(kSoundNameSize - 1)) break;
    for (size_t i = 0; i < n; ++i) out[used + i] = char(p[i] < 0x20 || p[i] == 0x7F ? ' ' : p[i]);
    used += n;
    p += n;
  }
  out[used] = '\0';
}

bool fillWriteRequest(int bankItem, int slotItem, int colorItem, const char* name,
                      tagWriteProgramInfo* request) {
  if (bankItem < 0 || slotItem < 0) {
    MessageBox(nullptr, kWriteErrorText, "Write Error", 0);
    return false;
  }
  request->bankNo = bankItem;
  request->progNo = slotItem;
  cleanSoundName(name, request->szName);
  // Items 1 to 6 pick rows 0 to 5 of the table. Item 0, or a missing choice, stores 0xFFFFFFFF as
  // the mark for no colour.
  request->color = colorItem >= 1 && colorItem <= 6 ? g_defineColors[colorItem - 1].value : unsigned(-1);
  return true;
}

}  // namespace vxoption
