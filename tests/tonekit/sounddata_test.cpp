/*
 * Checks the sound record as a bounded list of id and value pairs, read by position through
 * enumParam or by id through getParamVal. The first test fills one record past its capacity and
 * then resets it, so its steps build on each other. The second checks the pairs that
 * fillInitialSound writes and that a copy carries them along.
 */
#include <gtest/gtest.h>

#include <set>

#include "tonekit/patch/CSoundData.h"

TEST(SoundData_Pairs, KeepFirstSetOrderReplaceInPlaceAndDropThe101stId) {
  CSoundData s;
  EXPECT_STREQ(s.m_szName, "not defined");
  EXPECT_EQ(s.getParamsNum(), 0);
  // An id of -1 marks a free slot.
  for (int i = 0; i < kSoundParamSlots; ++i) EXPECT_EQ(s.m_nParamId[i], -1);
  EXPECT_EQ(s.m_nBank, 0);
  EXPECT_EQ(s.m_nProgram, 0);
  EXPECT_EQ(s.m_nVersion, 0);
  EXPECT_EQ(s.m_szBankName[0], '\0');

  s.setParamVal(19, 10);
  s.setParamVal(5, 64);
  s.setParamVal(19, 99);  // same id: one pair, the second value, the first place
  EXPECT_EQ(s.getParamsNum(), 2);
  int id, value;
  s.enumParam(0, &id, &value);
  EXPECT_EQ(id, 19);
  EXPECT_EQ(value, 99);
  s.enumParam(1, &id, &value);
  EXPECT_EQ(id, 5);
  EXPECT_EQ(value, 64);
  EXPECT_EQ(s.getParamVal(7), 0);  // never set

  // Ids 19 and 5 already hold two of the 100 slots, so 1000 to 1097 fit and the last two are
  // dropped. That makes 1097 the last id stored.
  for (int i = 0; i < kSoundParamSlots; ++i) s.setParamVal(1000 + i, i);
  EXPECT_EQ(s.getParamsNum(), kSoundParamSlots);
  s.setParamVal(5000, 1);  // a 101st distinct id: nothing
  EXPECT_EQ(s.getParamsNum(), kSoundParamSlots);
  // An id that isn't stored reads as 0, just like a stored 0; only the count tells them apart.
  EXPECT_EQ(s.getParamVal(5000), 0);
  s.setParamVal(5, -3);  // one of the stored ids still changes
  EXPECT_EQ(s.getParamVal(5), -3);
  EXPECT_EQ(s.getParamVal(1000 + 97), 97);

  s.m_nBank = 7;
  s.m_nProgram = 12;
  s.m_nVersion = 105;
  s.init();  // frees the pairs, keeps the origin
  EXPECT_EQ(s.getParamsNum(), 0);
  EXPECT_EQ(s.getParamVal(5), 0);
  EXPECT_STREQ(s.m_szName, "not defined");
  EXPECT_EQ(s.m_nBank, 7);
  EXPECT_EQ(s.m_nProgram, 12);
  EXPECT_EQ(s.m_nVersion, 105);
  EXPECT_EQ(SoundData_getBankNo(&s), 7);
  EXPECT_EQ(SoundData_getProgramNo(&s), 12);
  // Compares addresses, not text: the accessor returns the record's own name buffer.
  EXPECT_EQ(SoundData_getName(&s), s.m_szName);
}

TEST(SoundData_InitialSound, HoldsOnePairPerParameterInTableOrder) {
  CSoundData s;
  fillInitialSound(&s);
  EXPECT_STREQ(s.m_szName, "initial sound");
  EXPECT_EQ(s.m_nVersion, 113);
  EXPECT_EQ(s.m_nColor, -1);
  EXPECT_EQ(SoundData_getColor(&s), -1);
  // Stops the test on a wrong count, since the table below reads positions up to 98.
  ASSERT_EQ(s.getParamsNum(), 99);

  std::set<int> ids;
  for (int i = 0; i < s.getParamsNum(); ++i) {
    int id, value;
    s.enumParam(i, &id, &value);
    ids.insert(id);
  }
  // With 99 distinct ids, a lowest of 0 and a highest of 98 leave no gap in the range.
  EXPECT_EQ(ids.size(), 99u);
  EXPECT_EQ(*ids.begin(), 0);
  EXPECT_EQ(*ids.rbegin(), 98);

  // The index is a position in the list, not an id: position 1 holds id 45. Reordering the initial
  // pairs would therefore fail here even with all values intact.
  struct Pair {
    int index, id, value;
  } pairs[] = {
      {0, 0, 2},     {1, 45, 0},   {2, 76, 0},      {16, 71, 0},  {21, 97, 1},  {22, 14, 1},
      {29, 21, 128},  // filter amount one above its range
      {39, 59, 0},   {40, 31, 1},  {42, 33, 11},    {43, 34, 64}, {69, 94, 16}, {73, 93, 2},
      {74, 75, 22},  {78, 40, 12}, {79, 86, 45057}, {80, 50, 74}, {81, 87, 44}, {82, 88, 45057},
      {83, 51, 74},  {84, 89, 43}, {85, 57, 1},     {92, 58, 1},  {98, 70, 0},
  };
  for (const Pair& p : pairs) {
    int id, value;
    s.enumParam(p.index, &id, &value);
    EXPECT_EQ(id, p.id) << "pair " << p.index;
    EXPECT_EQ(value, p.value) << "pair " << p.index;
  }

  CSoundData copy = s;  // restores start from a copy of it
  EXPECT_EQ(copy.getParamVal(21), 128);
  EXPECT_STREQ(copy.m_szName, "initial sound");
}
