// VXG and CMyCS: construction of the shared record and its critical sections. The static instance is in
// vxgArea.cpp.
#include "tonekit/vxg.h"

#include <cstring>

VXG* vxg = nullptr;

CMyCS::CMyCS() {
  memset(&m_mutex, 0, sizeof m_mutex);
  pthread_mutex_init(&m_mutex, nullptr);
}

CMyCS::~CMyCS() = default;

VXG::VXG()
    : zipHash(0),
      zipFolder{},
      libraryCount(0),
      zipLockCount(0),
      zipRoots(nullptr),
      zipMap(nullptr),
      ccMapNeedsInit(1),
      paramRange{},
      midiCtrlSrcList{},
      midiCtrlAssignList{},
      vcfFreqTable{} {
  for (auto& c : ccMap) c.store(-1, std::memory_order_relaxed);
}
