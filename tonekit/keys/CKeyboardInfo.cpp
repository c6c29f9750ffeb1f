#include "tonekit/keys/CKeyboardInfo.h"

namespace {
bool isKey(int key) {
  return key >= 0 && key < kKeyCount;
}
}  // namespace

CKeyboardInfo::CKeyboardInfo()
    : m_nCount(0), m_nVelocity{}, m_nOrder{}, m_bDumper(0), m_bSustained{}, m_bChanged(0) {}

CKeyboardInfo::~CKeyboardInfo() = default;

void CKeyboardInfo::onKey(int key, int velocity) {
  if (!isKey(key)) return;  // the arrays hold MIDI keys only
  // Releasing first moves a key already down to the newest place. Done even at velocity 0, so that an
  // entry a velocity-0 press left is dropped too and a key stands in the list at most once.
  offKeyImpl(key);
  m_nVelocity[key] = velocity;
  m_bSustained[key] = 0;
  m_nOrder[m_nCount++] = key + kNewKeyMark;
  m_bChanged = 1;
}

void CKeyboardInfo::offKeyImpl(int key) {
  if (!isKey(key)) return;
  m_nVelocity[key] = 0;
  m_bChanged = 1;
  for (int i = 0; i < m_nCount; ++i) {
    if (keyOf(m_nOrder[i]) != key) continue;
    for (int j = i + 1; j < m_nCount; ++j) m_nOrder[j - 1] = m_nOrder[j];
    --m_nCount;
    return;
  }
}

void CKeyboardInfo::setDumper(int on) {
  m_bDumper = on;
  if (on) return;
  for (int key = 0; key < kKeyCount; ++key) {
    if (!m_bSustained[key]) continue;
    m_bSustained[key] = 0;
    offKeyImpl(key);
  }
}
