/*
 * Stores a sound's parameters as parallel id and value arrays filled from the front without gaps,
 * with a count of the pairs in use. Setting a value searches those slots and appends when the id
 * is new; reading and enumerating go by the count. The initial sound is written through the same
 * setter into a new record.
 */
#include "tonekit/patch/CSoundData.h"

#include <cstdio>

namespace {

constexpr int kFreeSlot = -1;

struct tagParamPair {
  int id;
  int value;
};

// The initial sound, one pair per sound parameter in the order it is stored. Filter amount (21) is 128,
// one above its range: kept, stored sounds derived from it carry the same value and applying clamps it.
constexpr tagParamPair initProgram[] = {
    {0, 2},   {45, 0},     {76, 0},   {1, 1},   {2, 64},  {3, 81},  {4, 1},   {5, 64},     {6, 0},
    {7, 0},   {8, 64},     {9, 0},    {10, 0},  {11, 64}, {12, 0},  {13, 0},  {71, 0},     {72, 64},
    {91, 0},  {95, 0},     {96, 1},   {97, 1},  {14, 1},  {15, 0},  {16, 64}, {17, 32},    {18, 64},
    {19, 81}, {20, 14},    {21, 128}, {22, 64}, {23, 0},  {24, 1},  {25, 64}, {26, 64},    {27, 107},
    {28, 64}, {29, 107},   {30, 64},  {59, 0},  {31, 1},  {32, 0},  {33, 11}, {34, 64},    {65, 1},
    {82, 0},  {35, 8},     {83, 66},  {36, 40}, {98, 64}, {37, 20}, {66, 1},  {64, 2},     {52, 64},
    {53, 64}, {54, 50},    {55, 64},  {56, 40}, {60, 64}, {61, 64}, {62, 64}, {63, 64},    {90, 64},
    {77, 0},  {78, 0},     {79, 64},  {80, 64}, {81, 64}, {38, 0},  {94, 16}, {39, 0},     {74, 0},
    {73, 0},  {93, 2},     {75, 22},  {84, 64}, {85, 24}, {92, 0},  {40, 12}, {86, 45057}, {50, 74},
    {87, 44}, {88, 45057}, {51, 74},  {89, 43}, {57, 1},  {41, 2},  {42, 1},  {43, 64},    {44, 0},
    {67, 0},  {68, 0},     {58, 1},   {46, 5},  {47, 1},  {48, 64}, {49, 64}, {69, 0},     {70, 0},
};

}  // namespace

CSoundData::CSoundData()
    : m_szName{},
      m_nColor(0),
      m_nParamId{},
      m_nParamVal{},
      m_nParamNum(0),
      m_nBank(0),
      m_szBankName{},
      m_nProgram(0),
      m_nVersion(0) {
  // Needed after the zeroed arrays above: 0 is a real parameter id, so slots left at 0 would look
  // taken by it.
  init();
}

CSoundData::~CSoundData() = default;

void CSoundData::init() {
  for (int i = 0; i < kSoundParamSlots; ++i) {
    m_nParamId[i] = kFreeSlot;
    m_nParamVal[i] = 0;
  }
  m_nParamNum = 0;
  std::snprintf(m_szName, sizeof m_szName, "%s", "not defined");
}

void CSoundData::setParamVal(int id, int value) {
  // Slots fill in order and are freed only all together, so the first free one proves the id is
  // absent. Storing 0, 45, then 45 again leaves two pairs, the second overwritten.
  for (int i = 0; i < kSoundParamSlots; ++i) {
    if (m_nParamId[i] == id) {
      m_nParamVal[i] = value;
      return;
    }
    if (m_nParamId[i] == kFreeSlot) {
      m_nParamId[i] = id;
      m_nParamVal[i] = value;
      ++m_nParamNum;
      return;
    }
  }
}

int CSoundData::getParamVal(int id) const {
  for (int i = 0; i < m_nParamNum; ++i)
    if (m_nParamId[i] == id) return m_nParamVal[i];
  // An absent id and a stored 0 look the same to the caller.
  return 0;
}

void CSoundData::enumParam(int i, int* id, int* value) const {
  *id = m_nParamId[i];
  *value = m_nParamVal[i];
}

void fillInitialSound(CSoundData* sound) {
  // Marks the values as current, so convertParams leaves them as they are.
  sound->m_nVersion = kPatchVersionCurrent;
  sound->m_nColor = kColorDefault;
  std::snprintf(sound->m_szName, sizeof sound->m_szName, "%s", "initial sound");
  // The 99 pairs fit the 100 slots.
  for (const auto& p : initProgram) sound->setParamVal(p.id, p.value);
}

extern "C" {
int SoundData_getBankNo(CSoundData* sound) {
  return sound->m_nBank;
}
int SoundData_getProgramNo(CSoundData* sound) {
  return sound->m_nProgram;
}
// Points into the record itself, so it is valid only while the record lives.
char* SoundData_getName(CSoundData* sound) {
  return sound->m_szName;
}
int SoundData_getColor(CSoundData* sound) {
  return sound->m_nColor;
}
}
