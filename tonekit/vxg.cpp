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

VXG::VXG() : libraryCount(0), zipLockCount(0) {}
