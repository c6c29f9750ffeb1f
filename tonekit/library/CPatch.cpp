// CPatch: a slot's name and colour, read on demand from its patch file.
#include "tonekit/library/CPatch.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/foundation/readfile.h"
#include "tonekit/library/CBank.h"
#include "tonekit/util/vxutil.h"

// Reads a slot's name and colour from its file whenever they are asked for. getName, getColor and
// loadPatchInfo all go through readSlot, which gets the path under the bank's lock, reads the file
// unlocked, then locks again to store the outcome. A failed read marks the slot empty, so getName
// and getColor then answer without opening the file.
CPatch::CPatch() : m_nProgNo(0), m_pBank(nullptr), m_szName{}, m_nColor(-1), m_bNoFile(0) {}

CPatch::~CPatch() = default;

const char* CPatch::getName() {
  // The returned pointer stays valid after the call, but the next getName on the same thread
  // overwrites its text, whichever slot it is for.
  thread_local char name[vxpatch::kNameSize];
  int color;
  return readSlot(name, &color, false) ? name : vxpatch::kEmptySlotName;
}

int CPatch::getColor() {
  char name[vxpatch::kNameSize];
  int color;
  return readSlot(name, &color, false) ? color : -1;
}

void CPatch::loadPatchInfo() {
  char name[vxpatch::kNameSize];
  int color;
  readSlot(name, &color, true);  // a slot marked empty is read all the same, as it always was here
}

bool CPatch::readSlot(char* name, int* color, bool evenIfMarkedEmpty) {
  char path[VX_PATH_SIZE];
  if (!slotPath(path, evenIfMarkedEmpty)) return false;
  const bool read = readInfo(path, name, color);
  storeInfo(read, name, *color);
  return read;
}

bool CPatch::getFilePath(char* path) {
  return slotPath(path, false);
}

bool CPatch::slotPath(char* path, bool evenIfMarkedEmpty) {
  if (!m_pBank) {
    m_bNoFile = 1;
    return false;
  }
  // The lock is already held here, so progPathLocked is called; getProgPath would lock the mutex a
  // second time.
  std::lock_guard hold(m_pBank->m_cacheLock);
  if (m_bNoFile && !evenIfMarkedEmpty) return false;
  if (m_pBank->progPathLocked(m_nProgNo, path)) return true;
  m_bNoFile = 1;
  return false;
}

bool CPatch::readInfo(const char* path, char* name, int* color) {
  FILE* f = vx::openRegularFileStream(path, vxpatch::kMaxFileBytes);
  if (!f) return false;
  char line[vxpatch::kLineSize];
  // Both lines must be readable; a second line without the colour prefix still succeeds, with
  // colour -1.
  const bool read = readNameLine(f, name, vxpatch::kNameSize) && readLine(f, line, sizeof line);
  if (read) {
    size_t prefix = strlen(vxpatch::kColorPrefix);
    *color = strncmp(line, vxpatch::kColorPrefix, prefix) == 0 ? getColorFromString(line + prefix) : -1;
  }
  fclose(f);
  return read;
}

void CPatch::storeInfo(bool read, const char* name, int color) {
  std::lock_guard hold(m_pBank->m_cacheLock);
  if (!read) {
    m_bNoFile = 1;
    return;
  }
  memcpy(m_szName, name, sizeof m_szName);
  m_nColor = color;
}
