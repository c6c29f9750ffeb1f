// CPatch: a slot's name and colour, read on demand from its patch file.
#include "tonekit/library/CPatch.h"

#include <cstdio>
#include <cstring>

#include "platform/foundation/readfile.h"
#include "tonekit/library/CBank.h"
#include "tonekit/util/vxutil.h"

CPatch::CPatch() : m_nProgNo(0), m_pBank(nullptr), m_szName{}, m_nColor(-1), m_bNoFile(0) {}

CPatch::~CPatch() = default;

const char* CPatch::getName() {
  if (!m_bNoFile) loadPatchInfo();
  return m_bNoFile ? vxpatch::kEmptySlotName : m_szName;
}

int CPatch::getColor() {
  if (!m_bNoFile) loadPatchInfo();
  return m_bNoFile ? -1 : m_nColor;
}

void CPatch::loadPatchInfo() {
  char path[VX_PATH_SIZE];
  if (!m_pBank || !m_pBank->getProgPath(m_nProgNo, path)) {
    m_bNoFile = 1;
    return;
  }
  FILE* f = vx::openRegularFileStream(path, vxpatch::kMaxFileBytes);
  if (!f) {
    m_bNoFile = 1;
    return;
  }
  char line[vxpatch::kLineSize];
  if (!readNameLine(f, m_szName, sizeof m_szName) || !readLine(f, line, sizeof line)) {
    m_bNoFile = 1;
  } else {
    size_t prefix = strlen(vxpatch::kColorPrefix);
    m_nColor = strncmp(line, vxpatch::kColorPrefix, prefix) == 0 ? getColorFromString(line + prefix) : -1;
  }
  fclose(f);
}
