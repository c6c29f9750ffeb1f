// Any bytes as an archive in the zip folder: the folder's hash, the rebuild of the zip banks (unpack,
// bank tree, single-folder collapse), and a program load from every slot of every bank it shows. Nothing
// may be written outside the archive's own extraction folder; every bank's names stay terminated.
#include <ftw.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/windowsystem.h"
#include "services/winemu_au.h"
#include "tests/fuzz/support/fuzz_target.h"
#include "tests/support/test_env.h"
#include "tonekit/patch/patchconvert.h"
#include "tonekit/sound.h"

namespace {

int quietAlert(const char*, const char*) {
  return 0;
}

struct tagSetting {
  CSoundLibrary* library;
  std::string zipFolder;   // where the archives lie
  std::string unpackRoot;  // where every archive is unpacked, one folder each
  CSoundData initial;
};

tagSetting& setting() {
  static tagSetting* s_pSetting = [] {
    vx::setAlertHandler(&quietAlert);
    auto* s = new tagSetting;
    s->library = new CSoundLibrary;
    s->zipFolder = vxtest::makeTempDir("zips");
    CSoundLibrary::updateZipFolderPath(s->zipFolder.c_str());
    char temp[VX_PATH_SIZE];
    GetTempPath(sizeof temp, temp);
    s->unpackRoot = std::string(temp) + "/vexano/zip";
    fillInitialSound(&s->initial);
    return s;
  }();
  return *s_pSetting;
}

int removeEntry(const char* path, const struct stat*, int, FTW*) {
  return remove(path);
}

// Removes a file or a folder with everything in it; links are removed, never followed.
void removeTree(const std::string& path) {
  nftw(path.c_str(), &removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void checkTerminated(const char* field, size_t size) {
  if (strnlen(field, size) >= size) __builtin_trap();
}

// Walks a bank and its children and loads every program each one lists.
void loadAll(CSoundLibrary& library, const CSoundData& initial, CBank* bank, int depth) {
  if (!bank || depth > 64) __builtin_trap();
  checkTerminated(bank->m_szName, sizeof bank->m_szName);
  checkTerminated(bank->m_szInnerPath, sizeof bank->m_szInnerPath);
  if (bank->m_nPatchNum < 0 || bank->m_nPatchNum > vxpatch::kSlotCount) __builtin_trap();
  if (CSoundLibrary::getBank(CSoundLibrary::kBankZip, bank->m_szInnerPath) == nullptr) __builtin_trap();
  library.setReqBankNo(CSoundLibrary::kBankZip, bank->m_szInnerPath);
  for (int slot = 0; slot < vxpatch::kSlotCount; ++slot) {
    const CPatch& patch = bank->m_patches[slot];
    checkTerminated(patch.m_szName, sizeof patch.m_szName);
    if (patch.m_szName[0] == '\0') continue;
    library.setReqProgNo(slot);
    CSoundData* sound = library.loadProgram(&initial);
    checkTerminated(sound->m_szName, sizeof sound->m_szName);
    vxpatch::convertParams(sound, &initial);
    if (sound->getParamsNum() < 0 || sound->getParamsNum() > kSoundParamSlots) __builtin_trap();
  }
  for (int i = 0; i < bank->getChildNum(); ++i) loadAll(library, initial, bank->getChild(i), depth + 1);
}

// An archive written with minizip: (name, bytes) entries, deflated or stored.
std::string archive(const std::vector<std::pair<std::string, std::string>>& entries, int method) {
  const std::string path = vxtest::makeTempDir("seed") + "/seed.zip";
  zipFile zf = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  if (!zf) __builtin_trap();
  for (const auto& [name, data] : entries) {
    zip_fileinfo info{};
    if (zipOpenNewFileInZip(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                            method ? Z_DEFAULT_COMPRESSION : 0) != ZIP_OK ||
        zipWriteInFileInZip(zf, data.data(), unsigned(data.size())) != ZIP_OK ||
        zipCloseFileInZip(zf) != ZIP_OK)
      __builtin_trap();
  }
  if (zipClose(zf, nullptr) != ZIP_OK) __builtin_trap();
  return vxtest::readFile(path);
}

}  // namespace

std::vector<std::string> vxfuzz::seeds() {
  const std::string lead = "Lead\ncolor=red\nver=113\n2,9\n19,64\n";
  const std::string pad = "Pad\ncolor=#00ff00\nver=100\n28,100\n";
  return {
      archive({{"001.vxp", lead}, {"002.vxp", pad}, {"readme.txt", "Two sounds.\n"}}, Z_DEFLATED),
      archive({{"Bank/", ""}, {"Bank/001.vxp", lead}, {"Bank/010.vxp", pad}}, Z_DEFLATED),
      archive({{"A/001.vxp", lead}, {"B/Inner/128.vxp", pad}, {"B/003.vxp", lead}}, 0),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tagSetting& s = setting();
  // A new name for every input: an archive is unpacked once per name and size, and the folder's hash
  // must change for the banks to be rebuilt.
  static unsigned s_nCount = 0;
  const std::string name = "bank" + std::to_string(s_nCount++) + ".zip";
  for (const std::string& old : vxtest::folderEntries(s.zipFolder)) removeTree(s.zipFolder + "/" + old);
  removeTree(s.unpackRoot);
  vxtest::writeFile(s.zipFolder + "/" + name, std::string(reinterpret_cast<const char*>(data), size));

  CSoundLibrary::checkZipFile();
  const int roots = CSoundLibrary::getZipNum();
  if (roots < 0 || roots > 1) __builtin_trap();
  for (int i = 0; i < roots; ++i) loadAll(*s.library, s.initial, CSoundLibrary::getZipRootBank(i), 0);

  // The archive is unpacked into one folder of its own and nowhere else.
  if (vxtest::folderEntries(s.zipFolder).size() != 1) __builtin_trap();
  if (vxtest::folderEntries(s.unpackRoot).size() > 1) __builtin_trap();
  return 0;
}
