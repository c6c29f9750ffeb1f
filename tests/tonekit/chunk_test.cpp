// Host-state chunks on real engines: the version-2 chunk byte for byte against its layout, its round trip
// into another engine, the version-1 chunk and the older block read, the chunk test by length and header,
// truncated and foreign chunks that change nothing, bank names at their size limit, clamped bank and
// program numbers, and chunks of random length and content read without going out of bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/support/test_env.h"
#include "tonekit/params/paramids.h"
#include "tonekit/vexano.h"
#include "tonekit/vxg.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put(Bytes& b, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(uint32_t(v) >> (8 * i));
}

int32_t get(const Bytes& b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(b[at + i]) << (8 * i);
  return int32_t(v);
}

// A chunk as a host would hand it back: header, version, and slots {present; value} at slotsAt.
struct tagChunk {
  Bytes bytes;
  size_t slotsAt;
  bool bytePresence;
  void slot(int id, int value) {
    const size_t at = slotsAt + 8 * size_t(id);
    if (bytePresence)
      bytes[at] = 1;
    else
      put(bytes, at, 1);
    put(bytes, at + 4, value);
  }
};

tagChunk version2(int patchVersion, const std::string& bankName = "") {
  tagChunk c{Bytes(2624, 0), 568, false};
  memcpy(c.bytes.data(), "Vexano VST Chunk Data", 22);
  put(c.bytes, 32, 2);
  memcpy(c.bytes.data() + 40, bankName.data(), bankName.size());
  put(c.bytes, 560, patchVersion);
  put(c.bytes, 564, 256);
  return c;
}

tagChunk version1(int patchVersion) {
  tagChunk c{Bytes(2096, 0), 48, false};
  memcpy(c.bytes.data(), "Vexano VST Chunk Data", 22);
  put(c.bytes, 32, 1);
  put(c.bytes, 40, patchVersion);
  return c;
}

tagChunk olderBlock() {
  tagChunk c{Bytes(2068, 0), 28, true};
  memcpy(c.bytes.data(), "Vexano DXi Data Header V1.0", 28);
  return c;
}

// What an engine holds that a restore may change.
struct tagState {
  std::vector<std::pair<int, int>> pairs;
  int bank, program, volume, reqBank, reqProgram;
  std::string bankName, name;
  bool operator==(const tagState&) const = default;
};

tagState stateOf(CVexanotron& e) {
  tagState s;
  const CSoundData& sound = *e.getCurrentSound();
  for (int i = 0; i < sound.getParamsNum(); ++i) {
    int id, v;
    sound.enumParam(i, &id, &v);
    s.pairs.push_back({id, v});
  }
  s.bank = sound.m_nBank;
  s.program = sound.m_nProgram;
  s.volume = e.masterVolume;
  s.reqBank = e.m_soundLibrary.m_nReqBankNo;
  s.reqProgram = e.m_soundLibrary.m_nReqProgNo;
  s.bankName = sound.m_szBankName;
  s.name = sound.m_szName;
  return s;
}

Bytes written(CVexanotron& e) {
  Bytes out(2624, 0xEE);
  EXPECT_EQ(e.makeVSTChunkData(out.data(), int(out.size())), 2624);
  return out;
}

}  // namespace

// The written chunk against the layout: header, zero padding, version, host switch, bank name, format
// version, slot count, the sound's pairs in their slots, the four fixed slots, and zeros elsewhere. A
// stored pair with a fixed slot's id overwrites that slot (saved projects carry this).
TEST(Chunk_Write, Version2ByteForByte) {
  auto e = std::make_unique<CVexanotron>();
  e->setSoundParam(kParamOscMix, 77, 0);
  e->setSoundParam(kParamFilterFreq, 3, 0);
  e->setCommonParam(kParamMasterVolume, 100, 0);
  CSoundData& sound = *e->getCurrentSound();
  sound.m_nBank = 7;
  sound.m_nProgram = 42;

  tagChunk want = version2(113);
  for (int i = 0; i < sound.getParamsNum(); ++i) {
    int id, v;
    sound.enumParam(i, &id, &v);
    ASSERT_LT(id, 99);
    want.slot(id, v);
  }
  want.slot(250, 113);
  want.slot(251, 7);
  want.slot(252, 42);
  want.slot(254, 100);
  EXPECT_EQ(written(*e), want.bytes);

  sound.setParamVal(kParamProgram, 9);  // a stored pair for a fixed slot
  sound.setParamVal(300, 1);            // beyond the slots: not written
  want.slot(252, 9);
  EXPECT_EQ(written(*e), want.bytes);

  Bytes small(2623, 0xEE);
  EXPECT_EQ(e->makeVSTChunkData(small.data(), int(small.size())), 0);
  EXPECT_EQ(small, Bytes(2623, 0xEE));
}

// Written by one engine, read by another: the 99 values, bank, program and master volume come back and
// are applied to the devices.
TEST(Chunk_Read, RoundTripRestoresSoundOriginAndVolume) {
  auto from = std::make_unique<CVexanotron>();
  for (int id = 0; id < kSoundParamCount; ++id) {
    int lo, hi;
    CVexanotron::getParamValRange(id, &lo, &hi);
    if (lo != -1 && hi > lo) from->setSoundParam(id, lo + (id * 7) % (hi - lo + 1), 0);
  }
  from->setSoundParam(kParamOscMix, 20, 0);
  from->setCommonParam(kParamMasterVolume, 90, 0);
  from->getCurrentSound()->m_nBank = 12;
  from->getCurrentSound()->m_nProgram = 99;
  const Bytes chunk = written(*from);
  ASSERT_EQ(CVexanotron::getChunkVer(chunk.data(), int(chunk.size())), 2);

  auto to = std::make_unique<CVexanotron>();
  to->setVSTChunkData(chunk.data(), int(chunk.size()), 2);
  const tagState a = stateOf(*from), b = stateOf(*to);
  EXPECT_EQ(b.pairs, a.pairs);
  EXPECT_EQ(b.bank, 12);
  EXPECT_EQ(b.program, 99);
  EXPECT_EQ(b.reqBank, 12);
  EXPECT_EQ(b.reqProgram, 99);
  EXPECT_EQ(b.volume, 90);
  EXPECT_EQ(b.name, "initial sound");  // the name slot 99 of bank 12 has now: empty
  EXPECT_EQ(to->masterGain, CVexanotron::masterGainFor(90));
  EXPECT_EQ(to->m_voices[31].m_vco.m_fMix, 20.0f / 127.0f);
  EXPECT_EQ(written(*to), chunk);
}

// Version 1 takes its format version from offset 40 and its slots from 48 and has no bank name; the
// older block's slots are flagged by a byte, and without slot 250 it is converted from version 100. A
// version-2 chunk of an old format version is converted too.
TEST(Chunk_Read, Version1AndOlderBlock) {
  struct {
    const char* name;
    tagChunk chunk;
    int wantDelayMix;  // id 37: halved when converted from version 100
  } cases[] = {
      {"version 1, format 113", version1(113), 101},
      {"version 1, format 100", version1(100), 50},
      {"version 2, format 100", version2(100, "zip/inner"), 50},
      {"older block without slot 250", olderBlock(), 50},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = std::make_unique<CVexanotron>();
    e->getCurrentSound()->m_nBank = -1;
    snprintf(e->getCurrentSound()->m_szBankName, kSoundBankNameSize, "%s", "was here");
    c.chunk.slot(kParamDelayDryWet, 101);
    c.chunk.slot(kParamOscMix, 33);
    c.chunk.slot(kParamBank, 4);
    c.chunk.slot(kParamProgram, 17);
    c.chunk.slot(kParamMasterVolume, 50);
    const int version = CVexanotron::getChunkVer(c.chunk.bytes.data(), int(c.chunk.bytes.size()));
    if (version == 0)
      e->setDxiSaveParams(c.chunk.bytes.data(), int(c.chunk.bytes.size()));
    else
      e->setVSTChunkData(c.chunk.bytes.data(), int(c.chunk.bytes.size()), version);
    const tagState s = stateOf(*e);
    const CSoundData& sound = *e->getCurrentSound();
    EXPECT_EQ(sound.getParamVal(kParamDelayDryWet), c.wantDelayMix);
    EXPECT_EQ(sound.getParamVal(kParamOscMix), 33);
    EXPECT_EQ(sound.m_nVersion, 113);
    EXPECT_EQ(s.bank, 4);
    EXPECT_EQ(s.program, 17);
    EXPECT_EQ(s.volume, 50);
    EXPECT_EQ(s.bankName, version == 2 ? "zip/inner" : "");
    EXPECT_EQ(e->m_voices[0].m_vco.m_fMix, 33.0f / 127.0f);
  }
}

TEST(Chunk_Version, ByLengthAndHeader) {
  const tagChunk v2 = version2(113), v1 = version1(113), dxi = olderBlock();
  auto cut = [](const tagChunk& c, size_t n) { return Bytes(c.bytes.begin(), c.bytes.begin() + n); };
  Bytes other = v2.bytes;
  put(other, 32, 7);
  Bytes zero = v2.bytes;
  put(zero, 32, 0);
  Bytes negative = v2.bytes;
  put(negative, 32, -2);
  Bytes foreignDxi = dxi.bytes;
  foreignDxi[5] = 'X';
  Bytes dxiLonger = dxi.bytes;
  dxiLonger.push_back(0);
  Bytes longerV1 = v1.bytes;
  longerV1.resize(3000);
  Bytes noNul = v2.bytes;
  noNul[21] = '!';
  struct {
    const char* name;
    Bytes data;
    int want;
  } cases[] = {
      {"19 bytes of anything", Bytes(19, 'V'), -1},
      {"version 2", v2.bytes, 2},
      {"version 2 one byte short", cut(v2, 2623), -1},
      {"version 2 header only", cut(v2, 36), -1},
      {"header shorter than 36", cut(v2, 35), -1},
      {"header without its NUL", noNul, -1},
      {"version 1", v1.bytes, 1},
      {"version 1 one byte short", cut(v1, 2095), -1},
      {"version 1 with more after it", longerV1, 1},
      {"another version", cut({other, 0, false}, 40), 7},
      {"version 0: not the older block", cut({zero, 0, false}, 1103), -1},
      {"version 0 at the older block's size", cut({zero, 0, false}, 2068), -1},
      {"negative version", negative, -1},
      {"older block", dxi.bytes, 0},
      {"older block, other header", foreignDxi, -1},
      {"older block, longer", dxiLonger, -1},
      {"older block, shorter", cut(dxi, 2067), -1},
      {"empty", Bytes(), -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CVexanotron::getChunkVer(c.data.empty() ? nullptr : c.data.data(), int(c.data.size())), c.want)
        << c.name;
  }
}

// Chunks that getChunkVer does not accept for the version given change nothing at all.
TEST(Chunk_Read, TruncatedAndForeignChunksChangeNothing) {
  tagChunk v2 = version2(113), v1 = version1(113), dxi = olderBlock();
  for (tagChunk* c : {&v2, &v1, &dxi}) {
    c->slot(kParamOscMix, 1);
    c->slot(kParamBank, 5);
    c->slot(kParamProgram, 6);
    c->slot(kParamMasterVolume, 3);
  }
  Bytes v3 = v2.bytes;
  v3[32] = 3;  // the version int, little-endian: 2 becomes 3
  Bytes foreign = v2.bytes;
  foreign[0] = 'W';
  Bytes zero(v2.bytes.begin(), v2.bytes.begin() + 1103);
  zero[32] = 0;  // version 0, the older block's answer
  struct {
    const char* name;
    Bytes data;
    int version;  // -1: the older block's reader
  } cases[] = {
      {"version 2 cut by one byte", Bytes(v2.bytes.begin(), v2.bytes.end() - 1), 2},
      {"version 2 cut to its header", Bytes(v2.bytes.begin(), v2.bytes.begin() + 40), 2},
      {"version 1 cut by one byte", Bytes(v1.bytes.begin(), v1.bytes.end() - 1), 1},
      {"version 2 read as version 1", v2.bytes, 1},
      {"version 3", v3, 3},
      {"version 3 read as 2", v3, 2},
      {"foreign header", foreign, 2},
      {"older block cut by one byte", Bytes(dxi.bytes.begin(), dxi.bytes.end() - 1), -1},
      {"version 2 to the older block's reader", v2.bytes, -1},
      {"version 0 to the older block's reader", zero, -1},
  };
  auto e = std::make_unique<CVexanotron>();
  const tagState before = stateOf(*e);
  for (const auto& c : cases) {
    if (c.version == -1)
      e->setDxiSaveParams(c.data.data(), int(c.data.size()));
    else
      e->setVSTChunkData(c.data.data(), int(c.data.size()), c.version);
    EXPECT_EQ(stateOf(*e), before) << c.name;
  }
}

// The bank name is written and read as at most 519 characters, whether the sound's path or the stored
// field is longer; the format version after it stays intact.
TEST(Chunk_BankName, CutTo519Characters) {
  const std::string path(600, 'p');
  auto e = std::make_unique<CVexanotron>();
  e->getCurrentSound()->m_nBank = -1;
  snprintf(e->getCurrentSound()->m_szBankName, kSoundBankNameSize, "%s", path.c_str());
  const Bytes chunk = written(*e);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(chunk.data() + 40)), path.substr(0, 519));
  EXPECT_EQ(get(chunk, 560), 113);
  EXPECT_EQ(chunk[40 + 519], 0);

  tagChunk full = version2(113);
  memset(full.bytes.data() + 40, 'q', 520);  // no NUL inside the field
  full.slot(kParamBank, -1);
  auto r = std::make_unique<CVexanotron>();
  r->setVSTChunkData(full.bytes.data(), int(full.bytes.size()), 2);
  EXPECT_EQ(std::string(r->getCurrentSound()->m_szBankName), std::string(519, 'q'));
  EXPECT_EQ(std::string(r->m_soundLibrary.m_szReqBankName), std::string(519, 'q'));
}

// Restored bank and program numbers are clamped to a bank -1..99 and a slot 0..127 before use, on both
// readers.
TEST(Chunk_Read, BankAndProgramClamped) {
  struct {
    int bank, program, wantBank, wantProgram;
  } cases[] = {
      {1000, 500, 99, 127},
      {-7, -5, -1, 0},
      {-1, 127, -1, 127},
      {0, 0, 0, 0},
      {INT32_MIN, INT32_MAX, -1, 127},
  };
  for (const auto& c : cases) {
    for (bool older : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.bank << ", " << c.program << (older ? " older block" : ""));
      tagChunk chunk = older ? olderBlock() : version2(113);
      chunk.slot(kParamBank, c.bank);
      chunk.slot(kParamProgram, c.program);
      auto e = std::make_unique<CVexanotron>();
      if (older)
        e->setDxiSaveParams(chunk.bytes.data(), int(chunk.bytes.size()));
      else
        e->setVSTChunkData(chunk.bytes.data(), int(chunk.bytes.size()), 2);
      EXPECT_EQ(e->getCurrentSound()->m_nBank, c.wantBank);
      EXPECT_EQ(e->getCurrentSound()->m_nProgram, c.wantProgram);
      EXPECT_EQ(e->m_soundLibrary.m_nReqBankNo, c.wantBank);
      EXPECT_EQ(e->m_soundLibrary.m_nReqProgNo, c.wantProgram);
    }
  }
}

// A restored master volume is kept as stored but applied within 0..127: a stray value cannot push the
// gain to infinity.
TEST(Chunk_Read, MasterVolumeAppliedWithinItsRange) {
  struct {
    int stored, applied;
  } cases[] = {{100000, 127}, {128, 127}, {-3, 0}, {90, 90}};
  for (const auto& c : cases) {
    tagChunk chunk = version2(113);
    chunk.slot(kParamMasterVolume, c.stored);
    auto e = std::make_unique<CVexanotron>();
    e->setVSTChunkData(chunk.bytes.data(), int(chunk.bytes.size()), 2);
    EXPECT_EQ(e->masterVolume, c.stored);
    EXPECT_EQ(e->masterGain, CVexanotron::masterGainFor(c.applied)) << c.stored;
    EXPECT_TRUE(std::isfinite(e->masterGain));
  }
}

// Random lengths and bytes, some behind a valid header: every reader stays inside the data (the
// sanitizer build checks) and the engine still renders finite audio.
TEST(Chunk_Read, RandomChunksStayInBounds) {
  std::mt19937 rng(20261219);
  auto e = std::make_unique<CVexanotron>();
  const Bytes headers[] = {version2(113).bytes, version1(113).bytes, olderBlock().bytes};
  for (int round = 0; round < 400; ++round) {
    const int length = int(rng() % 3000);
    Bytes data(static_cast<size_t>(length));
    for (uint8_t& b : data) b = uint8_t(rng());
    const Bytes& h = headers[rng() % 3];
    const size_t keep = std::min(data.size(), size_t(rng() % 2 ? 36 : 28));
    std::copy(h.begin(), h.begin() + keep, data.begin());
    if (data.size() >= 36 && rng() % 2) put(data, 32, int(rng() % 4));
    const uint8_t* p = data.empty() ? nullptr : data.data();
    const int version = CVexanotron::getChunkVer(p, length);
    e->setVSTChunkData(p, length, version);
    e->setVSTChunkData(p, length, 2);
    e->setVSTChunkData(p, length, 1);
    e->setDxiSaveParams(p, length);
  }
  e->processMIDIShortData(0x90, 60, 100);
  std::vector<float> out(2 * 256);
  int silent = 0;
  for (int block = 0; block < 40; ++block) {
    e->processSignalW(256, out.data(), &silent);
    if (silent) continue;
    for (float x : out) ASSERT_TRUE(std::isfinite(x));
  }
}

// A state restore looks the slot's name up before it takes the engine lock; applying it then reads no
// folder or patch file. The file is removed between the two, so a restore that still read it would find
// the slot empty.
TEST(Chunk_Read, SlotNamePreparedAheadIsTaken) {
  auto engine = std::make_unique<CVexanotron>();
  const std::string patch = std::string(vxg->banks[0].m_szPath) + "/001.vxp";
  vxtest::writeFile(patch, "Warm Pad\ncolor=-1\nver=113\n");
  tagChunk c = version2(113);
  c.slot(kParamBank, 0);
  c.slot(kParamProgram, 0);
  auto lookup = std::make_unique<CVexanotron::tagProgNameLookup>();
  CVexanotron::prepareChunkProgName(c.bytes.data(), int(c.bytes.size()), lookup.get());
  ASSERT_TRUE(lookup->valid);
  EXPECT_STREQ(lookup->name, "Warm Pad");
  ASSERT_EQ(remove(patch.c_str()), 0);

  engine->setVSTChunkData(c.bytes.data(), int(c.bytes.size()), 2, lookup.get());
  EXPECT_STREQ(engine->getCurrentSound()->m_szName, "Warm Pad");
  // Without a prepared name, or with one for another slot, the restore looks the slot up itself.
  engine->setVSTChunkData(c.bytes.data(), int(c.bytes.size()), 2);
  EXPECT_STRNE(engine->getCurrentSound()->m_szName, "Warm Pad");
  vxtest::writeFile(patch, "Warm Pad\ncolor=-1\nver=113\n");
  CVexanotron::prepareChunkProgName(c.bytes.data(), int(c.bytes.size()), lookup.get());
  c.slot(kParamProgram, 1);
  engine->setVSTChunkData(c.bytes.data(), int(c.bytes.size()), 2, lookup.get());
  EXPECT_EQ(engine->getCurrentSound()->m_nProgram, 1);
  EXPECT_STRNE(engine->getCurrentSound()->m_szName, "Warm Pad");

  // An older block that leaves its program out keeps the request it finds: nothing is prepared for it.
  tagChunk older = olderBlock();
  older.slot(kParamBank, 0);
  CVexanotron::prepareChunkProgName(older.bytes.data(), int(older.bytes.size()), lookup.get());
  EXPECT_FALSE(lookup->valid);
}
