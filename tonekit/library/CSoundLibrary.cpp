// CSoundLibrary: set-up of the shared banks, requests, the program reader and writer, and the editor's
// bank queries. The zip side is in zipbank.cpp.
#include "tonekit/library/CSoundLibrary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/folders.h"
#include "platform/foundation/pausepoint.h"
#include "platform/foundation/readfile.h"
#include "services/winemu_au.h"
#include "tonekit/vxg.h"

namespace {

// Connects the shared banks with one current sound per library. The first library sets up the
// banks from default or stored folders, and the last one frees the zip banks. A request only
// records bank, path and slot; isReqPatchLoaded compares it with the current sound, and
// loadProgram then resolves the bank and reads the file over a default sound. Saving goes the
// other way, from the current sound through a temporary file into a numbered bank, and then marks
// the slot as filled.
constexpr const char* kNotFound = "not found";
constexpr const char* kInvalidFolder = "invalid folder";

// The Documents folder as the defaults use it, "/" when there is none.
std::string documentsPrefix() {
  std::string docs = vx::documentsFolder();
  if (docs.empty() || docs.size() >= VX_PATH_SIZE) docs = "/";
  return docs;
}

// "<Documents>/VexanoPatches/<leaf>", without a doubled slash.
std::string defaultFolder(const std::string& leaf) {
  // The "/" fallback already ends with a slash, so one is added only when it is missing.
  std::string docs = documentsPrefix();
  if (docs.back() != '/') docs += '/';
  return docs + "VexanoPatches/" + leaf;
}

std::string defaultBankFolder(int b) {
  char leaf[32];
  snprintf(leaf, sizeof leaf, "soundbank%02d", b);
  return defaultFolder(leaf);
}

void bankFolderKey(char* key, size_t size, int b) {
  // The number is not padded here, unlike in the default folder: bank 7 has the key "bankfolder7"
  // but the folder "soundbank07". Set-up reads this key and changeBankFolder writes it, so both
  // must build it here.
  snprintf(key, size, "bankfolder%d", b);
}

// The name as the first line of a patch file: cut at the first line end, at most 31 bytes, and without a
// UTF-8 sequence left incomplete by that cut or by the caller's buffer.
void patchFileName(char* out, const char* name) {
  auto byte = [name](size_t i) { return static_cast<unsigned char>(name[i]); };
  size_t n = std::min(strcspn(name, "\r\n"), size_t(kSoundNameSize - 1));
  if (n > 0 && byte(n - 1) >= 0x80) {
    // Walks back over continuation bytes (10xxxxxx) to the byte that starts the last character;
    // its high bits tell how long the sequence should be.
    size_t lead = n - 1;
    while (lead > 0 && (byte(lead) & 0xC0) == 0x80) --lead;
    unsigned char b = byte(lead);
    size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    // With 30 ASCII bytes and then a three-byte character, n is 31 and lead is 30; 30 + 3 > 31, so
    // the name ends at 30 bytes. A complete last character gives lead + length == n and stays.
    if (lead + length > n) n = lead;
  }
  memcpy(out, name, n);
  out[n] = '\0';
}

// The whole text, written with checks at every step into a temporary file in folder, then renamed over
// path: a failed write leaves the old file as it was. The temporary name is not a slot name, so a folder
// scan never counts it.
bool replaceFile(const char* folder, const char* path, const std::string& text) {
  char name[64];
  getFileName(name, path, sizeof name);
  char tempName[96];
  // Slot 4 gives ".005.vxp.<pid>.tmp". The file lies in the same folder as its target, so the
  // rename stays within one file system.
  snprintf(tempName, sizeof tempName, ".%s.%d.tmp", name, int(getpid()));
  char temp[VX_PATH_SIZE] = "";
  connectPath(temp, folder, tempName);
  if (temp[0] == '\0') return false;
  // O_TRUNC empties a leftover of the same name, and O_NOFOLLOW makes the open fail if that name
  // is a link.
  int fd = open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  FILE* f = fdopen(fd, "w");
  if (!f) {
    // A failed fdopen does not take over the descriptor, so it is closed here; after success
    // fclose closes it.
    close(fd);
    unlink(temp);
    return false;
  }
  bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  // The call stands before "&& ok", so each step runs even after an earlier failure; fclose in
  // particular must run to release the stream.
  ok = fflush(f) == 0 && ok;
  // The data is pushed to storage before the rename, so the new name does not come to stand for
  // contents still waiting to be written.
  ok = fsync(fileno(f)) == 0 && ok;
  ok = fclose(f) == 0 && ok;
  ok = ok && rename(temp, path) == 0;
  if (!ok) unlink(temp);
  return ok;
}

}  // namespace

CSoundLibrary::CSoundLibrary() : m_nReqProgNo(0), m_nReqBankNo(0), m_szReqBankName{}, m_current() {
  // Held through the set-up, so a second library built at the same time waits until the banks are
  // ready.
  std::lock_guard<CMyCS> init(vxg->initMutex);
  vxg->libraryCount += 1;
  if (vxg->libraryCount == 1) setUpBanks();
}

CSoundLibrary::~CSoundLibrary() {
  std::lock_guard<CMyCS> init(vxg->initMutex);
  vxg->libraryCount -= 1;
  if (vxg->libraryCount == 0) freeZipBanks();
}

void CSoundLibrary::setUpBanks() {
  const bool sandboxed = isSandBox() != 0;
  for (int b = 0; b < VXG::kBankCount; ++b) {
    CBank& bank = vxg->banks[b];
    bank.m_nBankNo = b;
    std::string def = defaultBankFolder(b);
    char folder[VX_PATH_SIZE];
    snprintf(folder, sizeof folder, "%s", def.c_str());
    if (!sandboxed) {
      char key[32];
      bankFolderKey(key, sizeof key, b);
      getIniString(key, folder, sizeof folder, def.c_str());
    }
    // Only bank 0's default folder is created; a missing folder chosen by the user is left
    // missing, and its bank scans as empty.
    if (b == 0 && def == folder && !isExistFile(folder, 1)) myMkDir(folder);
    bank.setPath(folder);
  }
  std::string zipDef = defaultFolder("zipbank");
  snprintf(vxg->zipFolder, sizeof vxg->zipFolder, "%s", zipDef.c_str());
  if (!sandboxed) getIniString("zipfolder", vxg->zipFolder, sizeof vxg->zipFolder, zipDef.c_str());
  if (zipDef == vxg->zipFolder && !isExistFile(vxg->zipFolder, 1)) myMkDir(vxg->zipFolder);
  // Both containers must exist before checkZipFile, which returns at once when either is null.
  vxg->zipRoots = new std::vector<CBank*>();
  vxg->zipMap = new ZipMap();
  checkZipFile();
}

void CSoundLibrary::freeZipBanks() {
  std::vector<CBank*>* roots = nullptr;
  ZipMap* map = nullptr;
  {
    std::lock_guard<CMyCS> tree(vxg->zipTreeMutex);
    std::swap(roots, vxg->zipRoots);
    std::swap(map, vxg->zipMap);
  }
  if (roots)
    for (CBank* root : *roots) delete root;
  delete roots;
  delete map;
  vxg->zipHash = 0;
}

void CSoundLibrary::setReqProgNo(int p) {
  if (p >= 0 && p <= kLastSlot) m_nReqProgNo = p;
}

void CSoundLibrary::setReqBankNo(int b, const char* innerPath) {
  if (b < kBankZip || b > kLastBank) return;
  m_nReqBankNo = b;
  snprintf(m_szReqBankName, sizeof m_szReqBankName, "%s", innerPath ? innerPath : "");
}

int CSoundLibrary::isReqPatchLoaded() {
  m_nReqProgNo = std::clamp(m_nReqProgNo, 0, kLastSlot);
  if (m_nReqBankNo != kBankZip) {
    m_nReqBankNo = std::clamp(m_nReqBankNo, 0, kLastBank);
    return m_current.m_nProgram == m_nReqProgNo && m_current.m_nBank == m_nReqBankNo;
  }
  // All zip banks share the number -1, so the inner path has to match as well.
  return m_current.m_nProgram == m_nReqProgNo && m_current.m_nBank == kBankZip &&
         strcmp(m_current.m_szBankName, m_szReqBankName) == 0;
}

CSoundData* CSoundLibrary::loadProgram(const CSoundData* defaultSound) {
  if (defaultSound) {
    m_current = *defaultSound;
  } else {
    m_current = CSoundData();
    fillInitialSound(&m_current);
  }
  readProgram(m_nReqBankNo, m_szReqBankName, m_nReqProgNo, &m_current);
  return &m_current;
}

void CSoundLibrary::readProgram(int bankNo, const char* innerPath, int slot, CSoundData* sound) {
  sound->m_nBank = bankNo;
  snprintf(sound->m_szBankName, sizeof sound->m_szBankName, "%s", innerPath);
  sound->m_nProgram = slot;

  char path[VX_PATH_SIZE];
  if (slot < 0 || slot > kLastSlot || !getProgPath(bankNo, innerPath, slot, path)) return;
  FILE* f = vx::openRegularFileStream(path, vxpatch::kMaxFileBytes);
  if (!f) return;
  char name[kSoundNameSize];
  if (!readNameLine(f, name, sizeof name)) {
    fclose(f);
    return;
  }
  memcpy(sound->m_szName, name, sizeof name);
  sound->m_nVersion = 100;
  const size_t colorPrefix = strlen(vxpatch::kColorPrefix), versionPrefix = strlen(vxpatch::kVersionPrefix);
  char line[vxpatch::kLineSize];
  while (readLine(f, line, sizeof line)) {
    // Ids are kept as read, whatever their range, so that a file comes back out as it went in.
    if (const char* comma = strchr(line, ',')) {
      sound->setParamVal(atoi(line), atoi(comma + 1));
    } else if (strncmp(line, vxpatch::kColorPrefix, colorPrefix) == 0) {
      sound->m_nColor = getColorFromString(line + colorPrefix);
    } else if (strncmp(line, vxpatch::kVersionPrefix, versionPrefix) == 0) {
      sound->m_nVersion = atoi(line + versionPrefix);
    }
  }
  fclose(f);
}

int CSoundLibrary::saveProgram(const tagWriteProgramInfo* info) {
  const int result = writeProgramFile(info, m_current);
  if (result == 1) takeSavedOrigin(info);
  return result;
}

int CSoundLibrary::writeProgramFile(const tagWriteProgramInfo* info, const CSoundData& sound) {
  std::lock_guard<CMyCS> file(vxg->fileMutex);
  if (!info || info->bankNo < 0 || info->bankNo > kLastBank || info->progNo < 0 || info->progNo > kLastSlot)
    return -1;
  CBank& bank = vxg->banks[info->bankNo];
  char folder[VX_PATH_SIZE], path[VX_PATH_SIZE];
  {
    std::lock_guard hold(bank.m_cacheLock);
    memcpy(folder, bank.m_szPath, sizeof folder);
  }
  if (folder[0] == '\0') return 0;
  if (!bank.getProgPath(info->progNo, path)) return -1;
  myMkDir(folder);

  char name[kSoundNameSize];
  patchFileName(name, info->szName);
  char colorName[16];
  getColorStringFromVal(colorName, info->color);
  std::string text = std::string(name) + "\n" + vxpatch::kColorPrefix + colorName + "\n" +
                     vxpatch::kVersionPrefix + std::to_string(sound.m_nVersion) + "\n";
  for (int i = 0; i < sound.getParamsNum(); ++i) {
    int id, value;
    sound.enumParam(i, &id, &value);
    text += std::to_string(id) + "," + std::to_string(value) + "\n";
  }
  if (!replaceFile(folder, path, text)) return -1;
  std::lock_guard hold(bank.m_cacheLock);
  bank.m_patches[info->progNo].m_bNoFile = 0;
  return 1;
}

void CSoundLibrary::takeSavedOrigin(const tagWriteProgramInfo* info) {
  m_current.m_nBank = info->bankNo;
  m_current.m_nProgram = info->progNo;
  patchFileName(m_current.m_szName, info->szName);
  m_current.m_nColor = int(info->color);
}

CBank* CSoundLibrary::getBank(int bankNo, const char* innerPath) {
  // Numbered banks live as long as the shared record, but a zip bank pointer is good only until
  // checkZipFile rebuilds the trees; lockZipBank holds that off.
  if (bankNo >= 0 && bankNo <= kLastBank) return &vxg->banks[bankNo];
  if (bankNo != kBankZip || !innerPath || !vxg->zipMap) return nullptr;
  auto it = vxg->zipMap->find(innerPath);
  return it == vxg->zipMap->end() ? nullptr : it->second;
}

template <class Work>
int CSoundLibrary::withBank(int bankNo, const char* innerPath, Work work) {
  // A zip bank is looked up and used under the tree mutex, so that a rebuild cannot free it in between;
  // the work is in-memory only, since a program change on the audio thread waits here.
  std::unique_lock<CMyCS> tree(vxg->zipTreeMutex, std::defer_lock);
  if (bankNo == kBankZip) tree.lock();
  CBank* bank = getBank(bankNo, innerPath);
  if (!bank) return 0;
  vx::pausePoint(vx::PausePoint::BankFound, bank);
  return work(bank);
}

int CSoundLibrary::getProgPath(int bankNo, const char* innerPath, int slot, char* out) {
  out[0] = '\0';
  return withBank(bankNo, innerPath, [&](CBank* bank) { return bank->getProgPath(slot, out); });
}

int CSoundLibrary::getProgramNameColor(int bankNo, const char* innerPath, int slot, char* name,
                                       unsigned* color, int rescan) {
  const bool numbered = bankNo >= 0 && bankNo <= kLastBank;
  char path[VX_PATH_SIZE];
  bool hasFile = false;
  auto slotFile = [&](CBank* bank) {
    if (numbered && rescan) bank->checkCache();  // a numbered bank takes no lock here
    hasFile = bank->m_patches[slot].getFilePath(path);
    return 1;
  };
  if (slot < 0 || slot > kLastSlot || !withBank(bankNo, innerPath, slotFile)) {
    if (name) strcpy(name, kNotFound);
    return 0;
  }
  // Read with no lock held, so that a program change on the audio thread never waits on this read.
  char slotName[vxpatch::kNameSize];
  int slotColor = -1;
  const bool read = hasFile && CPatch::readInfo(path, slotName, &slotColor);
  // A numbered bank lives as long as the record and keeps what the read found; a zip bank may have been
  // rebuilt meanwhile, and its slots answer for themselves when the browser asks them.
  if (hasFile && numbered) vxg->banks[bankNo].m_patches[slot].storeInfo(read, slotName, slotColor);
  if (name) snprintf(name, kSoundNameSize, "%s", read ? slotName : vxpatch::kEmptySlotName);
  if (color) *color = unsigned(read ? slotColor : -1);
  return 1;
}

int CSoundLibrary::changeBankFolder(int b, const char* folder) {
  // A folder that does not fit is refused rather than cut: a cut path would name some other folder.
  if (b < 0 || b > kLastBank || !folder || strlen(folder) >= VX_PATH_SIZE) return 0;
  vxg->banks[b].setPath(folder);
  if (!isSandBox()) {
    char key[32];
    bankFolderKey(key, sizeof key, b);
    setIniString(key, folder);
  }
  return 1;
}

void SoundLibrary_getBankInfo(int b, char* countText, char* folderOut) {
  CBank* bank = CSoundLibrary::getBank(b, nullptr);
  if (!bank) {
    if (countText) strcpy(countText, kInvalidFolder);
    if (folderOut) folderOut[0] = '\0';
    return;
  }
  bank->checkCache();
  std::lock_guard hold(bank->m_cacheLock);
  if (countText) {
    if (bank->m_bFolderExists) {
      sprintf(countText, "%d", bank->m_nPatchNum);
    } else {
      strcpy(countText, kInvalidFolder);
    }
  }
  if (folderOut) snprintf(folderOut, VX_PATH_SIZE, "%s", bank->m_szPath);
}

int SoundLibrary_getBankInfo1(int b, char* out) {
  CBank* bank = CSoundLibrary::getBank(b, nullptr);
  if (!bank) {
    out[0] = '\0';
    return 0;
  }
  std::lock_guard hold(bank->m_cacheLock);
  return sprintf(out, "%02d:%s (%d)", b, bank->m_szName, bank->m_nPatchNum);
}

int Bank_getPatchNum(const char* folder) {
  CBank bank;
  bank.setPath(folder);
  return bank.getPatchNum();
}
