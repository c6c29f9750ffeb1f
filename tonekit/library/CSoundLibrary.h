// CSoundLibrary: the engine's access to stored programs. It keeps the requested program (bank, zip bank
// path, slot) and the current sound, reads a requested patch file into the current sound and writes the
// current sound into a slot. All libraries of a process share the 100 numbered banks and the zip banks of
// the shared record; the first one up reads the folders from the settings and checks the zip folder, the
// last one down frees the zip banks. Static members and flat C functions serve the editor.
#pragma once

#include "tonekit/library/CBank.h"
#include "tonekit/patch/CSoundData.h"

// A save request, filled by the save dialog.
struct tagWriteProgramInfo {
  int bankNo;  // 0..99
  int progNo;  // slot 0..127
  char szName[32];
  unsigned color;  // 0x00BBGGRR, or -1 for the default colour
};

class CSoundLibrary {
 public:
  static constexpr int kBankZip = -1;
  static constexpr int kLastBank = 99;
  static constexpr int kLastSlot = vxpatch::kSlotCount - 1;

  CSoundLibrary();
  virtual ~CSoundLibrary();
  CSoundLibrary(const CSoundLibrary&) = delete;
  CSoundLibrary& operator=(const CSoundLibrary&) = delete;

  // Requests from MIDI and the editor; a slot outside 0..127 or a bank outside -1..99 changes nothing.
  void setReqProgNo(int p);
  void setReqBankNo(int b, const char* innerPath);
  // Clamps the request and says whether the current sound already is that program.
  int isReqPatchLoaded();
  // The current sound as defaultSound under the requested origin, overlaid with the requested file's
  // name, colour, version and pairs. Returns the current sound.
  CSoundData* loadProgram(const CSoundData* defaultSound);
  // Writes the current sound into a numbered slot: 1 saved, 0 the bank has no folder, -1 a zip bank, a
  // request out of range or a failed write (the old file then stays as it was).
  int saveProgram(const tagWriteProgramInfo* info);
  // The reader of loadProgram on its own: sound (already holding the default sound) becomes that origin,
  // overlaid with its file. Touches no library's state, so it needs no engine lock.
  static void readProgram(int bankNo, const char* innerPath, int slot, CSoundData* sound);
  // The writer of saveProgram on its own: writes sound into the slot with saveProgram's results and marks
  // the slot as having a file; touches no library's current sound.
  static int writeProgramFile(const tagWriteProgramInfo* info, const CSoundData& sound);
  // After a successful write: the current sound belongs to the slot written, under its name and colour.
  void takeSavedOrigin(const tagWriteProgramInfo* info);

  // Bank 0..99, or for -1 the zip bank of that inner path; null when there is none. A zip bank stays
  // alive only while no rebuild can run: on the thread that checks the zip folder (the main thread), while
  // the zip banks are held, or under zipTreeMutex.
  static CBank* getBank(int bankNo, const char* innerPath);
  // The patch file of a slot of bank 0..99 or of a zip bank, copied out under zipTreeMutex for a zip bank,
  // so that a program load reads the file after a rebuild may have freed the bank; 0 and an empty path
  // when there is no such bank or folder.
  static int getProgPath(int bankNo, const char* innerPath, int slot, char* out);
  // A slot's name and colour (each when given); 0 and "not found" when there is no such bank or slot.
  // The patch file is read with no lock held.
  static int getProgramNameColor(int bankNo, const char* innerPath, int slot, char* name, unsigned* color,
                                 int rescan);
  // Moves bank b to folder (rescanning it) and stores the folder unless sandboxed; 1, or 0 for a bank
  // outside 0..99 or a folder that does not fit.
  static int changeBankFolder(int b, const char* folder);

  // Zip banks (zipbank.cpp). Rebuilds them when the zip folder's archives changed and nobody holds them.
  static void checkZipFile();
  static void updateZipFolderPath(const char* folder);
  static char* getZipFolderPath();
  static void lockZipBank();
  static void unlockZipBank();
  static int getZipNum();
  // Root bank i, 0 <= i < getZipNum(); null otherwise.
  static CBank* getZipRootBank(int i);
  // Sum of the hashes of "<folder>/<name>:<size>:<mtime>" over the folder's ".zip" files; 0 for none.
  static int getZipFilesHash(const char* folder);
  static bool rootBankComp(CBank* a, CBank* b);

  int m_nReqProgNo;
  int m_nReqBankNo;
  char m_szReqBankName[kSoundBankNameSize];
  CSoundData m_current;

 private:
  // work(bank) on bank 0..99 or a zip bank, which stays alive meanwhile; 0 when there is no such bank.
  template <class Work>
  static int withBank(int bankNo, const char* innerPath, Work work);
  static void setUpBanks();
  static void freeZipBanks();
};

// Unpacks every entry of the archive below folder; 1, or 0 after the error box. Entries whose names would
// leave folder are not written.
int unzip(const char* zipFile, const char* folder);

extern "C" {
// Rescans bank b; countText = its patch count, or "invalid folder"; folderOut = its folder.
void SoundLibrary_getBankInfo(int b, char* countText, char* folderOut);
// out = "%02d:%s (%d)" with the bank number, name and count; returns the length.
int SoundLibrary_getBankInfo1(int b, char* out);
// The number of patch files in any folder.
int Bank_getPatchNum(const char* folder);
}
