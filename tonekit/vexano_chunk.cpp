// CVexanotron: the host-state chunk that a host keeps with its project. Version 2 (written and read)
// holds the bank path, the patch format version and 256 slots {present; value} by parameter id; version
// 1 (read) lacks the bank path; the older block (read) has 255 slots {u8 present; 3 unused; value}. All
// integers are 32-bit little-endian. Every reader checks the length first, so no chunk is read past its
// end.
#include <algorithm>
#include <cstring>

#include "services/winemu_au.h"
#include "tonekit/params/paramids.h"
#include "tonekit/util/vxutil.h"
#include "tonekit/vexano.h"

namespace {

constexpr char kChunkHeader[] = "Vexano VST Chunk Data";
constexpr char kDxiHeader[] = "Vexano DXi Data Header V1.0";
constexpr int kVersionOffset = 32;
constexpr int kHostSelectOffset = 36;
constexpr int kBankNameOffset = 40;
constexpr int kBankNameMax = 519;  // characters; the field's 520th byte stays 0
constexpr int kPatchVersionOffset = 560;
constexpr int kSlotCountOffset = 564;
constexpr int kSlotsOffset = 568;
constexpr int kSlotCount = 256;
constexpr int kSlotSize = 8;
constexpr int kV1PatchVersionOffset = 40;
constexpr int kV1SlotsOffset = 48;
// The header's 27 characters and its terminator fill bytes 0 to 27, so the first slot follows
// without a gap.
constexpr int kDxiSlotsOffset = 28;
constexpr int kDxiSlotCount = 255;
constexpr int kDxiDefaultVersion = 100;

// The layout adds up as 568 + 256 * 8 = 2616 bytes, plus 8 trailing bytes that stay zero, which
// makes 2624. Moving a field without adjusting the declared sizes stops the build here.
static_assert(kSlotsOffset + kSlotCount * kSlotSize + 8 == CVexanotron::kChunkSize);
static_assert(kV1SlotsOffset + kSlotCount * kSlotSize == CVexanotron::kChunkV1Size);
static_assert(kDxiSlotsOffset + kDxiSlotCount * kSlotSize == CVexanotron::kDxiBlockSize);
static_assert(kBankNameOffset + kBankNameMax + 1 == kPatchVersionOffset);

// Each byte is widened to unsigned before shifting, because a byte of 128 or more shifted by 24
// would not fit a signed int. Bytes 02 01 00 00 give 258, and four FF bytes give -1.
int32_t readInt(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

void writeInt(uint8_t* p, int32_t v) {
  const uint32_t u = uint32_t(v);
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(u >> (8 * i));
}

// Marks the slot present and stores its value. Id 3, for example, has its flag at byte 24 of the
// slot area and its value at byte 28. The id is not checked here, so callers must keep it within 0
// to 255.
void writeSlot(uint8_t* slots, int id, int value) {
  writeInt(slots + id * kSlotSize, 1);
  writeInt(slots + id * kSlotSize + 4, value);
}

// Callers pass the sizeof of the header, so the terminating zero is compared too and a longer text
// with the same beginning does not match.
bool startsWith(const uint8_t* data, int length, const char* header, int headerSize) {
  return length >= headerSize && memcmp(data, header, size_t(headerSize)) == 0;
}

// The length must match exactly, whereas getChunkVer lets version 1 and 2 chunks be longer than
// their layout.
bool isDxiBlock(const uint8_t* data, int length) {
  return data && length == CVexanotron::kDxiBlockSize &&
         startsWith(data, length, kDxiHeader, sizeof kDxiHeader);
}

int clampBank(int bank) {
  return std::clamp(bank, CSoundLibrary::kBankZip, CSoundLibrary::kLastBank);
}

int clampProgram(int program) {
  return std::clamp(program, 0, CSoundLibrary::kLastSlot);
}

}  // namespace

int CVexanotron::getChunkVer(const uint8_t* data, int length) {
  if (!data || length <= 0) return kChunkNotOurs;
  if (isDxiBlock(data, length)) return kChunkDxiBlock;
  // 36 bytes are the least that hold the version field at 32 to 35, so the read below stays inside
  // the data.
  if (length < kHostSelectOffset || !startsWith(data, length, kChunkHeader, sizeof kChunkHeader))
    return kChunkNotOurs;
  const int version = readInt(data + kVersionOffset);
  // A version of 0 or below would read as the older block's answer, or as none.
  if (version <= kChunkDxiBlock) return kChunkNotOurs;
  // A chunk cut short of what its version holds is not taken for one.
  if (version == kChunkCurrentVersion && length < kChunkSize) return kChunkNotOurs;
  if (version == 1 && length < kChunkV1Size) return kChunkNotOurs;
  // A version above the current one, such as 3, is returned as it stands; setVSTChunkData and
  // prepareChunkProgName both ignore it.
  return version;
}

int CVexanotron::canVSTHostChangePatch() {
  // The setting is read once, at the first call; a later change to it has no effect while the
  // process keeps this static.
  static const int allowed = getIniInt("hostselectprogram", 0);
  return allowed;
}

int CVexanotron::makeVSTChunkData(uint8_t* buffer, int size) {
  if (!buffer || size < kChunkSize) {
    MessageBox(nullptr, "Error", "makeVSTChunkData()", 2);
    return 0;
  }
  // Clears exactly the rest of the chunk. Slots not written below therefore read as absent, and
  // the bank path gets its terminator from here, since the copy below leaves it out.
  memset(buffer + sizeof kChunkHeader, 0, kChunkSize - sizeof kChunkHeader);
  memcpy(buffer, kChunkHeader, sizeof kChunkHeader);
  writeInt(buffer + kVersionOffset, kChunkCurrentVersion);
  writeInt(buffer + kHostSelectOffset, canVSTHostChangePatch());
  const CSoundData& sound = *m_pCurrentSound;
  memcpy(buffer + kBankNameOffset, sound.m_szBankName, strnlen(sound.m_szBankName, kBankNameMax));
  writeInt(buffer + kPatchVersionOffset, kPatchVersionCurrent);
  writeInt(buffer + kSlotCountOffset, kSlotCount);
  uint8_t* slots = buffer + kSlotsOffset;
  writeSlot(slots, kParamPatchVersion, kPatchVersionCurrent);
  writeSlot(slots, kParamBank, sound.m_nBank);
  writeSlot(slots, kParamProgram, sound.m_nProgram);
  writeSlot(slots, kParamMasterVolume, masterVolume);
  // Kept: a stored pair with an id of 250..255 overwrites the fixed slot; saved projects carry this.
  for (int i = 0; i < sound.getParamsNum(); ++i) {
    int id, value;
    sound.enumParam(i, &id, &value);
    // Ids outside the table are dropped, as writing them would land outside the slot area.
    if (id >= 0 && id < kSlotCount) writeSlot(slots, id, value);
  }
  return kChunkSize;
}

// Where a chunk of version 1 or 2 (length checked) asks the library to go; the three slots count whatever
// their presence flags say.
static void chunkOrigin(const uint8_t* data, int version, int* bank, char* bankName, int* program) {
  const bool current = version == CVexanotron::kChunkCurrentVersion;
  const uint8_t* slots = data + (current ? kSlotsOffset : kV1SlotsOffset);
  *bank = clampBank(readInt(slots + kParamBank * kSlotSize + 4));
  *program = clampProgram(readInt(slots + kParamProgram * kSlotSize + 4));
  // Version 1 has no path field, so its bank name stays empty. For version 2 the clearing supplies
  // the terminator, even for a stored path that fills all 519 characters.
  memset(bankName, 0, kBankNameMax + 1);
  if (current) {
    const char* stored = reinterpret_cast<const char*>(data + kBankNameOffset);
    memcpy(bankName, stored, strnlen(stored, kBankNameMax));
  }
}

void CVexanotron::setVSTChunkData(const uint8_t* data, int length, int version,
                                  const tagProgNameLookup* lookup) {
  // The caller's version must agree with what the data itself says. This also turns away null and
  // short data before any offset is used.
  if ((version != 1 && version != kChunkCurrentVersion) || getChunkVer(data, length) != version) return;
  const bool current = version == kChunkCurrentVersion;
  const uint8_t* slots = data + (current ? kSlotsOffset : kV1SlotsOffset);
  const int patchVersion = readInt(data + (current ? kPatchVersionOffset : kV1PatchVersionOffset));
  // The presence flag is not consulted, so the master volume is applied even from a slot marked
  // absent.
  auto value = [slots](int id) { return readInt(slots + id * kSlotSize + 4); };

  setCommonParam(kParamMasterVolume, value(kParamMasterVolume), 1);
  int bank, program;
  char bankName[kBankNameMax + 1];
  chunkOrigin(data, version, &bank, bankName, &program);
  m_soundLibrary.setReqProgNo(program);
  m_soundLibrary.setReqBankNo(bank, bankName);
  // Must follow the two request calls: it copies the requested bank and program into the current
  // sound, and takes the name from the lookup only if that names the same origin.
  setCurrentProgNameOnly(lookup);
  restoreSound(slots, false, patchVersion);
}

void CVexanotron::prepareChunkProgName(const uint8_t* data, int length, tagProgNameLookup* lookup,
                                       const tagProgNameLookup* request) {
  // Cleared first, so that each early return leaves a lookup that setCurrentProgNameOnly will not
  // use.
  lookup->valid = 0;
  const int version = getChunkVer(data, length);
  if (version == kChunkDxiBlock) {
    const uint8_t* slots = data + kDxiSlotsOffset;
    const bool hasBank = slots[kParamBank * kSlotSize], hasProgram = slots[kParamProgram * kSlotSize];
    // Without a request, a block lacking either value cannot name a program. Past this check,
    // request is non-null wherever a fallback below reads it.
    if (!(hasBank && hasProgram) && !request) return;
    // A bank from the block has no bank name; a kept request keeps its own.
    lookup->bank = hasBank ? clampBank(readInt(slots + kParamBank * kSlotSize + 4)) : request->bank;
    lookup->program =
        hasProgram ? clampProgram(readInt(slots + kParamProgram * kSlotSize + 4)) : request->program;
    snprintf(lookup->bankName, sizeof lookup->bankName, "%s", hasBank ? "" : request->bankName);
  } else if (version == 1 || version == kChunkCurrentVersion) {
    char bankName[kBankNameMax + 1];
    chunkOrigin(data, version, &lookup->bank, bankName, &lookup->program);
    snprintf(lookup->bankName, sizeof lookup->bankName, "%s", bankName);
  } else {
    return;
  }
  CSoundLibrary::getProgramNameColor(lookup->bank, lookup->bankName, lookup->program, lookup->name, nullptr,
                                     lookup->program == 0);
  lookup->valid = 1;
}

void CVexanotron::setDxiSaveParams(const uint8_t* data, int length, const tagProgNameLookup* lookup) {
  if (!isDxiBlock(data, length)) return;
  const uint8_t* slots = data + kDxiSlotsOffset;
  // Only the first byte is the flag here; the three after it are unused and must not count towards
  // presence.
  auto present = [slots](int id) { return slots[id * kSlotSize] != 0; };
  auto value = [slots](int id) { return readInt(slots + id * kSlotSize + 4); };

  for (int id : {kParamBank, kParamProgram, kParamReserved, kParamMasterVolume}) {
    if (!present(id)) continue;
    int v = value(id);
    if (id == kParamBank) v = clampBank(v);
    if (id == kParamProgram) v = clampProgram(v);
    setCommonParam(id, v, 1);
  }
  setCurrentProgNameOnly(lookup);
  // A block that does not state its patch version is converted as version 100.
  const int version = present(kParamPatchVersion) ? value(kParamPatchVersion) : kDxiDefaultVersion;
  restoreSound(slots, true, version);
}

// Builds the restored sound in a local copy and then applies it parameter by parameter. Ids
// without a present slot keep the initial sound's value rather than the one currently playing.
// kSoundParamCount must not exceed 255, because the older block ends after slot 254.
void CVexanotron::restoreSound(const uint8_t* slots, bool bytePresence, int version) {
  CSoundData sound = m_initialSound;
  for (int id = 0; id < kSoundParamCount; ++id) {
    const uint8_t* slot = slots + id * kSlotSize;
    // The two layouts need different tests: flag bytes 00 01 00 00 read as 256, hence present, in
    // a version 1 or 2 chunk, but as absent in the older block.
    const bool present = bytePresence ? slot[0] != 0 : readInt(slot) != 0;
    if (present) sound.setParamVal(id, readInt(slot + 4));
  }
  // The stored version has to be in place before convertParams, and the parameters are enumerated
  // only after it, so that converted values are what gets applied.
  sound.m_nVersion = version;
  convertParams(&sound);
  for (int i = 0; i < sound.getParamsNum(); ++i) {
    int id, v;
    sound.enumParam(i, &id, &v);
    setSoundParam(id, v, 1);
  }
}
