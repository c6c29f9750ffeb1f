// Any bytes as a patch file in a bank folder: the folder scan and the slot's name and colour, the line
// reader at the input's own buffer size, and the library's program reader filling the current sound from
// the file, which is then converted from the version the file names.
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/fuzz/support/fuzz_target.h"
#include "tests/support/test_env.h"
#include "tonekit/library/CBank.h"
#include "tonekit/library/CSoundLibrary.h"
#include "tonekit/library/patchfile.h"
#include "tonekit/patch/CSoundData.h"
#include "tonekit/patch/patchconvert.h"
#include "tonekit/util/vxutil.h"

namespace {

const CSoundData& initialSound() {
  static CSoundData* s_pInitial = [] {
    auto* sound = new CSoundData;
    fillInitialSound(sound);
    return sound;
  }();
  return *s_pInitial;
}

// A library whose bank 0 is the fuzzing folder, set up once: the folder is stored in the settings.
CSoundLibrary& library(const std::string& folder) {
  static CSoundLibrary* s_pLibrary = [&folder] {
    auto* library = new CSoundLibrary;
    if (!CSoundLibrary::changeBankFolder(0, folder.c_str())) __builtin_trap();
    library->setReqBankNo(0, "");
    library->setReqProgNo(0);
    return library;
  }();
  return *s_pLibrary;
}

std::string patchText(const CSoundData& sound, const char* lineEnd) {
  char color[32] = "";
  getColorStringFromVal(color, unsigned(sound.m_nColor));
  std::string text = std::string(sound.m_szName) + lineEnd + vxpatch::kColorPrefix + color + lineEnd +
                     vxpatch::kVersionPrefix + std::to_string(sound.m_nVersion) + lineEnd;
  for (int i = 0; i < sound.getParamsNum(); ++i) {
    int id = 0, value = 0;
    sound.enumParam(i, &id, &value);
    text += std::to_string(id) + "," + std::to_string(value) + lineEnd;
  }
  return text;
}

}  // namespace

std::vector<std::string> vxfuzz::seeds() {
  CSoundData sound = initialSound();
  std::vector<std::string> files = {patchText(sound, "\n")};
  sound.m_nColor = 0xFFFF00;
  strcpy(sound.m_szName, "Bright Lead");
  files.push_back(patchText(sound, "\r\n"));
  CSoundData old;
  strcpy(old.m_szName, "An old sound with a name longer than the buffer");
  old.m_nVersion = 100;
  for (int id : {0, 19, 40, 120, 200}) old.setParamVal(id, id % 128);
  files.push_back(patchText(old, "\n"));
  files.push_back("Only a name\n");
  return files;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = vxtest::makeTempDir("bank");
  static const std::string path = folder + "/001.vxp";
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  vxtest::writeFile(path, bytes);

  CSoundLibrary& lib = library(folder);
  CBank* bank = CSoundLibrary::getBank(0, nullptr);
  bank->setPath(folder.c_str());
  if (bank->m_nPatchNum != 1) __builtin_trap();
  CPatch& slot = bank->m_patches[0];
  if (strlen(slot.getName()) >= sizeof slot.m_szName) __builtin_trap();
  slot.getColor();

  // The line reader at a buffer size of the input's choosing: never past the buffer, always terminated.
  FILE* f = fopen(path.c_str(), "r");
  if (!f) __builtin_trap();
  const int lineSize = size ? 2 + data[0] % 300 : 2;
  std::string buf(size_t(lineSize) + 16, '\x7F');
  while (readLine(f, buf.data(), lineSize)) {
    if (strnlen(buf.data(), size_t(lineSize)) >= size_t(lineSize)) __builtin_trap();
    if (buf.compare(size_t(lineSize), 16, std::string(16, '\x7F')) != 0) __builtin_trap();
  }
  fclose(f);
  CSoundData* sound = lib.loadProgram(&initialSound());
  if (strnlen(sound->m_szName, sizeof sound->m_szName) >= sizeof sound->m_szName) __builtin_trap();
  if (sound->m_nBank != 0 || sound->m_nProgram != 0) __builtin_trap();
  vxpatch::convertParams(sound, &initialSound());
  if (sound->getParamsNum() < 0 || sound->getParamsNum() > kSoundParamSlots) __builtin_trap();
  return 0;
}
