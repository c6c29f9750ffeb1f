// CBank: bank folder, slot file names and the folder scan.
#include "tonekit/library/CBank.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "services/winemu_au.h"

// Tracks which patch files a bank folder holds and builds their paths. setPath stores the folder
// and the names derived from it, then runs checkCache, which works in three steps: copy the folder
// under m_cacheLock, list it unlocked into local results, then lock again to publish them.
// progPathLocked does the path building for getProgPath, checkCache and CPatch, and relies on its
// caller holding the lock.
CBank::CBank()
    : m_nBankNo(0),
      m_nPatchNum(0),
      m_szName{},
      m_szPath{},
      m_szReadmePath{},
      m_szZipPath{},
      m_szInnerPath{},
      m_bKeepChildren(0),
      m_bFolderExists(0) {
  for (int i = 0; i < vxpatch::kSlotCount; ++i) {
    m_patches[i].m_nProgNo = i;
    m_patches[i].m_pBank = this;
  }
}

CBank::~CBank() {
  // Deleting a child runs this destructor on it in turn, so a whole subtree goes unless a bank in
  // it keeps its children.
  if (!m_bKeepChildren)
    for (CBank* child : m_children) delete child;
}

// "007.vxp" gives slot 6; "000.vxp" and "129.vxp" pass the shape test but fall outside 1 to 128
// and give -1.
int CBank::slotOfFileName(const char* name) {
  if (strlen(name) != 7 || strcmp(name + 3, ".vxp") != 0) return -1;
  for (int i = 0; i < 3; ++i)
    if (!isdigit(static_cast<unsigned char>(name[i]))) return -1;
  int n = (name[0] - '0') * 100 + (name[1] - '0') * 10 + (name[2] - '0');
  return n >= 1 && n <= vxpatch::kSlotCount ? n - 1 : -1;
}

bool CBank::bankComp(CBank* a, CBank* b) { return strcmp(a->m_szInnerPath, b->m_szInnerPath) < 0; }

void CBank::setPath(const char* folder) {
  {
    // The inner scope ends before checkCache runs, because that locks the same non-recursive mutex
    // and would deadlock.
    std::lock_guard hold(m_cacheLock);
    snprintf(m_szPath, sizeof m_szPath, "%s", folder ? folder : "");
    m_szReadmePath[0] = '\0';
    connectPath(m_szReadmePath, m_szPath, vxpatch::kReadmeName);
    getFileName(m_szName, m_szPath, sizeof m_szName);
    for (CPatch& patch : m_patches) patch.m_bNoFile = 0;
  }
  checkCache();
}

int CBank::getProgPath(int slot, char* out) {
  std::lock_guard hold(m_cacheLock);
  return progPathLocked(slot, out);
}

int CBank::getPatchNum() const {
  std::lock_guard hold(m_cacheLock);
  return m_nPatchNum;
}

int CBank::progPathLocked(int slot, char* out) const {
  out[0] = '\0';
  if (m_szPath[0] == '\0') return 0;
  char name[32];
  if (slot == -1) {
    snprintf(name, sizeof name, "%s", vxpatch::kFilePattern);
  } else {
    snprintf(name, sizeof name, vxpatch::kFileFormat, slot + 1);
  }
  connectPath(out, m_szPath, name);
  return out[0] != '\0' ? 1 : 0;
}

void CBank::checkCache() {
  char folder[VX_PATH_SIZE], pattern[VX_PATH_SIZE];
  int hasPattern;
  {
    std::lock_guard hold(m_cacheLock);
    memcpy(folder, m_szPath, sizeof folder);
    hasPattern = progPathLocked(-1, pattern);
  }
  int count = 0;
  bool found[vxpatch::kSlotCount] = {};
  const int exists = isExistFile(folder, 1);
  if (exists && hasPattern) {
    _WIN32_FIND_DATA entry;
    HANDLE find = FindFirstFile(pattern, &entry);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        int slot = slotOfFileName(entry.cFileName);
        // In a do-while, continue jumps to the condition, so FindNextFile still advances past a
        // skipped name.
        if (slot < 0) continue;
        found[slot] = true;
        count += 1;
      } while (FindNextFile(find, &entry));
      FindClose(find);
    }
  }
  std::lock_guard hold(m_cacheLock);
  if (strcmp(folder, m_szPath) != 0) return;  // moved on meanwhile: the scan of its new folder counts
  m_nPatchNum = count;
  m_bFolderExists = exists;
  for (int i = 0; i < vxpatch::kSlotCount; ++i) m_patches[i].m_bNoFile = found[i] ? 0 : 1;
}
