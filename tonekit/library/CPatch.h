// CPatch: one slot of a bank. It answers the slot's name and colour for the sound browser by reading the
// first two lines of its patch file again on every question, so a file changed on disk shows at once.
// The bank's folder scan says whether the slot has a file at all. The slot's fields are the bank's cache
// and go under its lock; the file is read outside it.
#pragma once

#include "tonekit/library/patchfile.h"

class CBank;

class CPatch {
 public:
  CPatch();
  virtual ~CPatch();

  // The file's name line, or "initial sound" for a slot without a (readable) file. The name is the
  // calling thread's copy, valid until its next call: another thread may read the slot meanwhile.
  const char* getName();
  // The file's colour (0x00BBGGRR), or -1 for none and for a slot without a (readable) file.
  int getColor();
  // Reads lines 1 and 2; a missing file or a missing second line marks the slot as having no file.
  void loadPatchInfo();

  // loadPatchInfo in its three steps, for callers that must not hold a lock of theirs across the read:
  // the slot's file (false, and nothing to read, for a slot without one); what a file says (name
  // kNameSize bytes; false when it cannot be opened or lacks its second line); and storing that.
  bool getFilePath(char* path);
  static bool readInfo(const char* path, char* name, int* color);
  void storeInfo(bool read, const char* name, int color);

  int m_nProgNo;
  CBank* m_pBank;
  char m_szName[vxpatch::kNameSize];
  int m_nColor;
  int m_bNoFile;

 private:
  // Reads the slot now (also one marked empty, when asked) and stores what it found; false when it has
  // no readable file.
  bool readSlot(char* name, int* color, bool evenIfMarkedEmpty);
  // The slot's file under the bank's lock; false (and the slot marked empty) when the bank has none for
  // it, and false for a slot marked empty unless asked to look all the same.
  bool slotPath(char* path, bool evenIfMarkedEmpty);
};
