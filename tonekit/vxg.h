// VXG: the process-wide shared record of the engine. One static instance lives in the component image
// (vxgArea, in its own file so that the editor can link the engine without it); every plug-in instance
// and the editor reach it through the image's global pointer vxg. It holds the 100 numbered banks, the
// sound library's live and zip-lock counters, the library's three critical sections, the CC map and
// controller lists, the pitch and cutoff tables, and the once-flags of those one-time builds.
#pragma once

#include <pthread.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "tonekit/library/CBank.h"
#include "tonekit/params/paramtable.h"
#include "tonekit/tables/cutofftable.h"
#include "tonekit/tables/pitchtables.h"

// A critical section holding one POSIX mutex. The mutex is never destroyed: the record that holds it
// lives until the image unloads, and a library torn down during unload may still take it.
class CMyCS {
 public:
  CMyCS();
  virtual ~CMyCS();
  CMyCS(const CMyCS&) = delete;
  CMyCS& operator=(const CMyCS&) = delete;

  // Lockable, so std::lock_guard and std::unique_lock work on it.
  void lock() { pthread_mutex_lock(&m_mutex); }
  void unlock() { pthread_mutex_unlock(&m_mutex); }
  bool try_lock() { return pthread_mutex_trylock(&m_mutex) == 0; }

  pthread_mutex_t m_mutex;
};

class VXG {
 public:
  static constexpr int kBankCount = 100;

  VXG();
  VXG(const VXG&) = delete;
  VXG& operator=(const VXG&) = delete;

  static constexpr int kZipFolderSize = 4096;
  static constexpr int kCCNum = 128;
  static constexpr int kParamRangeNum = 256;

  int zipHash;                     // hash of the zip folder's archives at the last scan; 0 before any
  char zipFolder[kZipFolderSize];  // folder of the zip banks; empty until the first library sets it
  int libraryCount;                // live sound libraries; the first one up sets up the banks
  int zipLockCount;                // raised while a sound browser holds the zip banks
  CBank banks[kBankCount];
  std::vector<CBank*>* zipRoots;          // the zip root banks, owned; made by the first library
  ZipMap* zipMap;                         // every zip bank by inner path, not owning
  CMyCS fileMutex;                        // saving a program, checking the zip folder
  CMyCS initMutex;                        // sound library set-up and tear-down (fileMutex is taken inside it)
  CMyCS zipLockMutex;                     // guards zipLockCount
  CMyCS zipTreeMutex;  // the zip lists against lookups through them: a rebuild holds it only to swap them
  int ccMapNeedsInit;                     // 1 until the first initCCMap builds the map
  std::atomic<int> ccMap[kCCNum];         // controller -> parameter id, -1 none; the editor writes it live
  tagParamRange paramRange[kParamRangeNum];  // value range by parameter id, {-1, -1} = none
  tagMidiCtrlList midiCtrlSrcList;           // selectable sources of the controller slots
  tagMidiCtrlList midiCtrlAssignList;        // parameters a controller slot can aim at
  // Note table, master tune, half A, fine and octave ratios: one set for the component's voices and the
  // editor, so that a master-tune change from either reaches every voice.
  tagPitchTables pitch;
  float vcfFreqTable[vxtables::kCutoffNum];  // cutoff frequencies by index
  // One-time builds, run with std::call_once so that instances constructed on several threads at once
  // build once. The flags live in the record, not in function statics, so that the editor's compiled
  // copy of the engine code finds the component's builds done.
  std::once_flag pitchTablesOnce;  // pitch ratio tables, by the first oscillator
  std::once_flag cutoffTableOnce;  // cutoff table, by the first filter
  std::once_flag ccMapOnce;        // CC map and controller lists, by the first engine
};

// The record this image works on: &vxgArea in the component (set by every instrument), the component's
// record in the editor (taken from the engine handoff).
extern VXG* vxg;

// The component image's one record.
extern VXG vxgArea;
