// CBank: one bank, a folder of up to 128 patch files named by slot ("001.vxp" .. "128.vxp") with an
// optional "readme.txt". A folder scan records which slots have a file without opening any; the slots
// read their own names on demand. The 100 numbered banks live in the shared record; zip banks are trees
// of CBank over unpacked archives (number -1), whose children the bank owns unless told to keep them.
//
// The numbered banks are shared by every instance and the editor, on their own threads: a state restore,
// a program load on the audio thread, the sound browser and the save dialog. The scan's results, the
// slots' names and the folder are read and stored under the bank's m_cacheLock; no file or folder is
// read while it is held, since a program change on the audio thread takes it to copy a slot's path. The
// folder, readme path and display name change only on the main thread (the option dialog) or before the
// bank is shared, so the editor, also on the main thread, reads those fields as they are.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tonekit/library/CPatch.h"
#include "tonekit/library/patchfile.h"
#include "tonekit/util/vxutil.h"

class CBank;
// Every zip bank by its inner path. The comparator is transparent, so that a lookup by a C string makes
// no std::string (program changes look banks up on the audio thread).
using ZipMap = std::map<std::string, CBank*, std::less<>>;

class CBank {
 public:
  CBank();
  virtual ~CBank();
  CBank(const CBank&) = delete;
  CBank& operator=(const CBank&) = delete;

  // Takes a new folder (name, readme path) and rescans it.
  void setPath(const char* folder);
  // Rescans the folder: which slots have a patch file, and how many. The folder is listed without the
  // lock; a scan of a folder that the bank left meanwhile is dropped.
  void checkCache();
  // The patch file of a slot (-1: the pattern of all patch files) joined to the folder; 0 and an empty
  // path when no folder is set or the joined path does not fit.
  int getProgPath(int slot, char* out);
  // The number of patch files the last scan found, for readers on other threads than the scan's.
  int getPatchNum() const;

  int getChildNum() const { return static_cast<int>(m_children.size()); }
  CBank* getChild(int i) const { return m_children[i]; }
  void addChildBank(CBank* bank) { m_children.push_back(bank); }
  // The slot a file name "NNN.vxp" stands for (three digits, suffix compared with case); -1 for any other
  // name.
  static int slotOfFileName(const char* name);
  // Orders zip banks by their path inside the archive.
  static bool bankComp(CBank* a, CBank* b);

  // Zip banks (zipbank.cpp). Makes this bank the root of an unpacked archive and builds its tree, entering
  // every bank in map; 0 when the archive cannot be unpacked.
  int setZipPath(const char* zipFile, unsigned size, ZipMap* map);
  // Unpacks the archive into its extraction folder (folderOut, VX_PATH_SIZE bytes) unless its marker says
  // that was done; 1 when the folder holds the complete archive.
  static int extractZipBank(const char* zipFile, char* folderOut, unsigned size);
  // A child bank for every sub-folder of folder, recursively, sorted by inner path.
  void constructZipBank(const char* folder, ZipMap* map);

  int m_nBankNo;
  int m_nPatchNum;
  char m_szName[256];
  char m_szPath[VX_PATH_SIZE];
  char m_szReadmePath[VX_PATH_SIZE];
  char m_szZipPath[VX_PATH_SIZE];
  char m_szInnerPath[2 * VX_PATH_SIZE];
  int m_bKeepChildren;
  CPatch m_patches[vxpatch::kSlotCount];
  int m_bFolderExists;
  std::vector<CBank*> m_children;
  // Guards m_nPatchNum, m_bFolderExists, the slots' m_szName, m_nColor and m_bNoFile, and the writes of
  // m_szPath; held for in-memory work only.
  mutable std::mutex m_cacheLock;

 private:
  // getProgPath with m_cacheLock held.
  int progPathLocked(int slot, char* out) const;
  friend class CPatch;
};
