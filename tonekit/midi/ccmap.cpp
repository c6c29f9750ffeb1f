// CVexanotron: the CC map, MIDI learn and the two controller modulation slots. The CC map lives in the
// shared record (every engine and the editor see one map) and sends controller 0..119 to one sound
// parameter, which takes the controller's value; MIDI learn fills it from the controllers that arrive
// while the panel names a target. Each slot lets a source (controller 1..11, channel pressure, pitch
// bend) add an offset to one parameter as played, leaving the stored sound alone. The map's text form is
// its 128 entries as decimal integers separated by commas, stored under the setting "CCMap".
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "services/winemu_au.h"
#include "tonekit/params/paramtable.h"
#include "tonekit/util/vxutil.h"
#include "tonekit/vexano.h"
#include "tonekit/vxg.h"

namespace {

constexpr const char* kCCMapKey = "CCMap";
constexpr int kCCMapControllers = 120;  // controllers 120..127 are channel mode messages
constexpr int kMaxMappedId = 255;       // the range table's last id
constexpr int kBoxOk = 2;

constexpr int kSrcValues[] = {0xB001, 0xB002, 0xB003, 0xB004, 0xB005, 0xB006, 0xB007,
                              0xB008, 0xB009, 0xB00A, 0xB00B, 0xD000, 0xE000};
constexpr const char* kSrcTexts[] = {"#1:mod wheel",  "#2:breath ctl", "#3:ctrl3",       "#4:foot ctrl",
                                     "#5:porta time", "#6:data entry", "#7:volume",      "#8:balance",
                                     "#9:ctrl9",      "#10;pan",       "#11:expression", "chan a.touch",
                                     "pitch bend"};
constexpr int kSrcCount = sizeof kSrcValues / sizeof kSrcValues[0];
static_assert(kSrcCount == sizeof kSrcTexts / sizeof kSrcTexts[0], "one text per source");

bool inList(const tagMidiCtrlList& list, int value) {
  for (int i = 0; i < list.count; ++i)
    if (list.values[i] == value) return true;
  return false;
}

// An entry the text form can hold: a parameter id 0..255 or -1.
int mapEntry(int v) {
  return v >= 0 && v <= kMaxMappedId ? v : -1;
}

// atoi's reading of a token's leading integer, without its undefined overflow: out of long's range
// reads as out of the map's range.
int leadingInt(const char* token) {
  errno = 0;
  const long v = std::strtol(token, nullptr, 10);
  if (errno == ERANGE || v > INT_MAX || v < INT_MIN) return -1;
  return static_cast<int>(v);
}

void saveCCMap() {
  int map[VXG::kCCNum];
  for (int i = 0; i < VXG::kCCNum; ++i) map[i] = vxg->ccMap[i].load(std::memory_order_relaxed);
  char text[CVexanotron::kCCMapTextSize];
  CVexanotron::createCSVStringFromCCMap(map, text);
  setIniString(kCCMapKey, text);
}

}  // namespace

void CVexanotron::initCCMap() {
  VXG* g = vxg;
  if (!g) return;  // no record yet: the engine's constructor sets one before it calls this
  std::call_once(g->ccMapOnce, [g] {
    g->ccMapNeedsInit = 0;

    char text[kCCMapTextSize];
    getIniString(kCCMapKey, text, sizeof text, "");
    int map[VXG::kCCNum];
    if (text[0] == '\0' || !getCCMapFromCSV(map, text)) {
      for (int& e : map) e = -1;
      for (const MidiAssignParam& row : g_midiAssignParams)
        if (row.defaultCC >= 0 && row.defaultCC < VXG::kCCNum) map[row.defaultCC] = row.id;
    }
    for (int i = 0; i < VXG::kCCNum; ++i) g->ccMap[i].store(map[i], std::memory_order_relaxed);

    vxparams::fillParamRanges(g->paramRange);
    g->midiCtrlSrcList = {kSrcCount, kSrcValues, kSrcTexts};
    g->midiCtrlAssignList = vxparams::buildAssignList();
  });
}

void CVexanotron::setCCMap(int* map) {
  for (int i = 0; i < VXG::kCCNum; ++i) vxg->ccMap[i].store(mapEntry(map[i]), std::memory_order_relaxed);
  saveCCMap();
}

// Entries outside -1..255 are written as -1 (the parser would refuse them anyway), so the text never
// passes 511 characters and always fits the callers' buffers.
void CVexanotron::createCSVStringFromCCMap(int* map, char* out) {
  char* p = out;
  for (int i = 0; i < VXG::kCCNum; ++i) p += std::sprintf(p, i == 0 ? "%d" : ",%d", mapEntry(map[i]));
}

int CVexanotron::getCCMapFromCSV(int* map, char* text) {
  for (int i = 0; i < VXG::kCCNum; ++i) map[i] = -1;
  int found = 0;
  char* save = nullptr;
  for (char* token = text ? strtok_r(text, " ,\t\n", &save) : nullptr; token && found < VXG::kCCNum;
       token = strtok_r(nullptr, " ,\t\n", &save)) {
    map[found++] = mapEntry(leadingInt(token));
  }
  if (found < VXG::kCCNum) {
    MessageBox(nullptr, "getCCMapFromCSV()", "format Error", kBoxOk);
    return 0;
  }
  return 1;
}

int CVexanotron::startMidiLearning() {
  if (m_bMidiLearning.load()) return 0;
  HWND win = m_hSynWin.load(std::memory_order_relaxed);
  if (win) MessageBox(win, "Midi CC learn mode start.", "Vexano", kBoxOk);
  m_nMidiLearnParamID.store(-1);
  m_bMidiLearning.store(1);
  return 1;
}

int CVexanotron::endMidiLearning() {
  if (!m_bMidiLearning.load()) return 0;
  m_bMidiLearning.store(0);
  m_nMidiLearnParamID.store(-1);
  saveCCMap();
  HWND win = m_hSynWin.load(std::memory_order_relaxed);
  if (win) MessageBox(win, "Midi CC learn mode end.", "Vexano", kBoxOk);
  return 1;
}

void CVexanotron::setMidiCtrlSrc(int slot, int src) {
  if (slot < 0 || slot > 1 || !inList(vxg->midiCtrlSrcList, src)) return;
  MidiCtrlSlot& s = m_midiCtrlSlot[slot];
  s.src = src;
  s.value = 0.0f;
  if (s.paramId != -1) reapplyParam(s.paramId);
}

void CVexanotron::setMidiCtrlAssignParamID(int slot, int id) {
  if (slot < 0 || slot > 1 || !inList(vxg->midiCtrlAssignList, id)) return;
  MidiCtrlSlot& s = m_midiCtrlSlot[slot];
  if (s.paramId != -1) {
    // The old target returns to its stored value: applied once with this slot's offset taken as 0.
    const float value = s.value;
    s.value = 0.0f;
    reapplyParam(s.paramId);
    s.value = value;
  }
  s.paramId = id;
  if (id != -1) reapplyParam(id);
}

void CVexanotron::setMidiCtrlSens(int slot, float sens) {
  if (slot < 0 || slot > 1) return;
  MidiCtrlSlot& s = m_midiCtrlSlot[slot];
  s.sens = sens;
  if (s.paramId != -1) reapplyParam(s.paramId);
}

void CVexanotron::processMIDIShortDataIndividual(unsigned char status, unsigned char data1,
                                                 unsigned char data2) {
  const int kind = status & 0xF0;
  if (kind == 0xB0 && data1 < kCCMapControllers) {
    int id = -1;
    if (m_bMidiLearning.load()) {
      id = m_nMidiLearnParamID.load();
      if (id != -1) {
        // A later controller takes the target over from an earlier one.
        for (auto& entry : vxg->ccMap) {
          int expected = id;
          if (entry.compare_exchange_strong(expected, -1)) break;
        }
        vxg->ccMap[data1].store(id);
      }
    } else {
      id = vxg->ccMap[data1].load(std::memory_order_relaxed);
    }
    int v;
    if (id != -1 && checkSoundParam(id, data2, &v)) setSoundParam(id, v, 1);
  }

  for (MidiCtrlSlot& slot : m_midiCtrlSlot) {
    if (slot.paramId == -1 || (slot.src >> 8) != kind) continue;
    float value;
    if (kind == 0xB0) {
      if ((slot.src & 0xFF) != data1) continue;
      value = static_cast<float>(data2) / 127.0f;
    } else if (kind == 0xD0) {
      value = static_cast<float>(data1) / 127.0f;
    } else if (kind == 0xE0) {
      value = static_cast<float>(data1 + 128 * data2 - 8192) / 8192.0f;
    } else {
      continue;
    }
    slot.value = value;
    reapplyParam(slot.paramId);
  }
}

extern "C" {

std::atomic<int>* Vexanotron_getCCMapTable(CVexanotron*) {
  return vxg->ccMap;
}

void Vexanotron_setCCMap(CVexanotron*, int* map) {
  CVexanotron::setCCMap(map);
}

void Vexanotron_createCSVStringFromCCMap(CVexanotron*, int* map, char* out) {
  CVexanotron::createCSVStringFromCCMap(map, out);
}

int Vexanotron_getCCMapFromCSV(CVexanotron*, int* map, char* text) {
  return CVexanotron::getCCMapFromCSV(map, text);
}
}
