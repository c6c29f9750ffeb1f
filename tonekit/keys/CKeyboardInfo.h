// CKeyboardInfo: the keys down with their velocities, oldest first, and the sustain pedal. Fed by the
// engine's note handlers (from MIDI, or from the arpeggiator into a second instance); read by voice
// allocation, which starts a voice for every entry still marked new (+256), then strips the marks and
// clears m_bChanged, and by the arpeggiator, which plays the keys whose velocity is not 0.
#pragma once

constexpr int kKeyCount = 128;
constexpr int kNewKeyMark = 256;  // added to an m_nOrder entry until voice allocation has handled it

class CKeyboardInfo {
 public:
  CKeyboardInfo();
  virtual ~CKeyboardInfo();

  // A key pressed; a key already down moves to the newest place with the new velocity.
  void onKey(int key, int velocity);
  // A key released, whatever the pedal: callers keep keys held by the pedal themselves.
  void offKeyImpl(int key);
  // Sustain pedal; lifting it releases every key marked sustained, in ascending key order.
  void setDumper(int on);

  static int keyOf(int entry) { return entry >= kNewKeyMark ? entry - kNewKeyMark : entry; }

  int m_nCount;                 // entries in m_nOrder
  int m_nVelocity[kKeyCount];   // 0: key not down
  int m_nOrder[kKeyCount];      // keys down, oldest first; key + kNewKeyMark while new
  int m_bDumper;                // pedal down
  int m_bSustained[kKeyCount];  // released under the pedal, still down
  int m_bChanged;               // a key changed since voice allocation last looked
};
