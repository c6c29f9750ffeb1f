// CPatch: one slot of a bank. It answers the slot's name and colour for the sound browser by reading the
// first two lines of its patch file again on every question, so a file changed on disk shows at once.
// The bank's folder scan says whether the slot has a file at all.
#pragma once

#include "tonekit/library/patchfile.h"

class CBank;

class CPatch {
 public:
  CPatch();
  virtual ~CPatch();

  // The file's name line, or "initial sound" for a slot without a (readable) file.
  const char* getName();
  // The file's colour (0x00BBGGRR), or -1 for none and for a slot without a (readable) file.
  int getColor();
  // Reads lines 1 and 2; a missing file or a missing second line marks the slot as having no file.
  void loadPatchInfo();

  int m_nProgNo;
  CBank* m_pBank;
  char m_szName[vxpatch::kNameSize];
  int m_nColor;
  int m_bNoFile;
};
