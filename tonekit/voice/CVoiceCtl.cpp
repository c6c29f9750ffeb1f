/*
 * Turns keyboard changes into voice triggers and releases, and spreads unison groups in pitch and
 * pan. The setters work out which voices are enabled and how they are tuned and placed;
 * controlVoiceTrigger then handles a changed keyboard through processPoly or processMono. Both
 * keep the active list in trigger order, oldest first, and poly mode steals from its front.
 */
#include "tonekit/voice/CVoiceCtl.h"

#include <algorithm>
#include <cmath>

#include "tonekit/keys/CKeyboardInfo.h"
#include "tonekit/voice/CMixDevice.h"
#include "tonekit/voice/CVoice.h"

namespace {

constexpr double kExp2Minus1 = 6.38905609893065;  // e^2 - 1: the spread curve reaches 100 cents at d = 127
constexpr int kUnisonPitchCentre = 2400;          // parameter value 24 is no offset

}  // namespace

CActiveVoiceList::CActiveVoiceList()
    : m_nHead(kNone), m_nTail(kNone), m_nSize(0), m_nNext{}, m_nPrev{}, m_bLinked{} {}

// Unlinking first means a voice is in the list at most once, and adding it again moves it to the
// newest end.
void CActiveVoiceList::pushBack(int voice) {
  remove(voice);
  m_nPrev[voice] = m_nTail;
  m_nNext[voice] = kNone;
  if (m_nTail == kNone)
    m_nHead = voice;
  else
    m_nNext[m_nTail] = voice;
  m_nTail = voice;
  m_bLinked[voice] = true;
  ++m_nSize;
}

void CActiveVoiceList::remove(int voice) {
  if (!m_bLinked[voice]) return;
  const int prev = m_nPrev[voice], next = m_nNext[voice];
  if (prev == kNone)
    m_nHead = next;
  else
    m_nNext[prev] = next;
  if (next == kNone)
    m_nTail = prev;
  else
    m_nPrev[next] = prev;
  m_bLinked[voice] = false;
  --m_nSize;
}

CVoiceCtl::CVoiceCtl()
    : m_pMixer(nullptr),
      m_pVoices{},
      m_nVoiceStatus{},
      m_nVoiceNum(0),
      m_nPolyMode(kPoly),
      m_nPolyNum(0),
      m_bUnisonMode(0),
      m_nUnisonVoiceNum(1),
      m_nUnisonDetune(0),
      m_nUnisonPitch(0),
      m_fVoicePan(0.0f),
      m_pKbdInfo(nullptr),
      m_nEnableVoiceNum(0),
      m_nLastVoice(-1),
      m_nMonoVelocity(0) {}

void CVoiceCtl::setVoiceNum(int n) {
  n = std::clamp(n, 0, vxlimits::kVoiceCount);
  m_nVoiceNum = m_nPolyNum = m_nEnableVoiceNum = n;
  if (m_pMixer) m_pMixer->setEnableVoiceNum(n);
}

void CVoiceCtl::setVoice(int i, CVoice* v) {
  if (i < 0 || i >= vxlimits::kVoiceCount) return;
  m_pVoices[i] = v;
  if (v) v->m_nVoiceNo = i;
}

void CVoiceCtl::setPolyMode(int m) {
  if (m == m_nPolyMode) return;
  m_nPolyMode = m;
  calcEnableVoices();
}

void CVoiceCtl::setPolyNum(int n) {
  if (n == m_nPolyNum) return;
  m_nPolyNum = std::min(std::max(n, 1), m_nVoiceNum);
  calcEnableVoices();
  // With -1 the round robin begins at voice 0 again instead of continuing from a voice that may
  // now be disabled.
  m_nLastVoice = -1;
}

void CVoiceCtl::setUnisonMode(int m) {
  const int on = m == 1 ? 1 : 0;
  if (on == m_bUnisonMode) return;
  m_bUnisonMode = on;
  regroupVoices();
}

void CVoiceCtl::setUnisonVoiceNum(int n) {
  if (n == m_nUnisonVoiceNum) return;
  m_nUnisonVoiceNum = n;
  if (m_bUnisonMode) regroupVoices();
}

// The unison groups changed: tune, place and enable the voices anew; the round robin starts over.
void CVoiceCtl::regroupVoices() {
  calcUnisonDetuneParams();
  calcUnisonPan();
  calcEnableVoices();
  m_nLastVoice = -1;
}

void CVoiceCtl::setUnisonDetune(int d) {
  if (d == m_nUnisonDetune) return;
  m_nUnisonDetune = d;
  if (m_bUnisonMode) calcUnisonDetuneParams();
}

// One step is a semitone: v = 31 gives 3100 - 2400 = 700 cents, v = 24 gives 0.
void CVoiceCtl::setUnisonPitch(int v) {
  const int cents = v * 100;
  if (cents == m_nUnisonPitch + kUnisonPitchCentre) return;
  m_nUnisonPitch = cents - kUnisonPitchCentre;
  if (m_bUnisonMode) calcUnisonDetuneParams();
}

void CVoiceCtl::setVoicePan(float s) {
  if (s == m_fVoicePan) return;
  m_fVoicePan = s;
  if (m_bUnisonMode) calcUnisonPan();
}

// Voices per key. Held inside the voice count: mono and legato address voices 0..U-1 directly.
int CVoiceCtl::unisonCount() const {
  if (!m_bUnisonMode) return 1;
  return std::clamp(m_nUnisonVoiceNum, 1, std::max(m_nVoiceNum, 1));
}

void CVoiceCtl::calcEnableVoices() {
  // Mono and legato need just one unison group: with 16 poly voices and 4 unison voices, e is 4.
  const int e = m_nPolyMode == kPoly ? m_nPolyNum : std::min(m_nPolyNum, unisonCount());
  m_nEnableVoiceNum = e;
  for (int i = 0; i < m_nVoiceNum; ++i) {
    CVoice* v = m_pVoices[i];
    if (!v) continue;
    if (i < e) {
      v->enable(1);
      continue;
    }
    if (v->m_bNoteOn) v->release(0);
    m_activeVoices.remove(i);
    v->enable(0);
  }
  if (m_pMixer) m_pMixer->setEnableVoiceNum(e);
}

// Tuning follows the voice's index, repeating after u voices. With u = 4 and a = 100 the
// oscillators get about -50, -16.7, 16.7 and 50 cents and the filters -50, -25, 0 and 25; odd
// places also shift by m_nUnisonPitch. With one voice per key the zeroed arrays clear earlier
// offsets.
void CVoiceCtl::calcUnisonDetuneParams() {
  const int u = unisonCount();
  float osc[vxlimits::kVoiceCount] = {};
  float filter[vxlimits::kVoiceCount] = {};
  if (u > 1) {
    // Spread a = (e^(2d/127) - 1) / (e^2 - 1) x 100 cents: 0 at d = 0, 100 at d = 127.
    const float x = float(2 * m_nUnisonDetune) / 127.0f;
    const float a = float((std::exp(double(x)) - 1.0) / kExp2Minus1 * 100.0);
    for (int i = 0; i < u; ++i) {
      osc[i] = float(i) / float(u - 1) * a - 0.5f * a;  // evenly from -a/2 to +a/2
      filter[i] = (float(i) / float(u) - 0.5f) * a;
      if (i & 1) osc[i] += float(m_nUnisonPitch);
    }
  }
  for (int k = 0; k < m_nVoiceNum; ++k) {
    CVoice* v = m_pVoices[k];
    if (!v) continue;
    v->m_vco.setDetune(osc[k % u]);
    v->m_vcf.setUnisonDetunedMod(filter[k % u]);
  }
}

// With u = 3 and s = 0.5 the places sit at -0.5, 0 and 0.5; without a group the voices return to
// the centre.
void CVoiceCtl::calcUnisonPan() {
  const int u = unisonCount();
  const float s = m_fVoicePan;
  for (int k = 0; k < m_nVoiceNum; ++k) {
    CVoice* v = m_pVoices[k];
    if (!v) continue;
    // One group spreads evenly from -s to +s.
    v->m_fPanVal = u > 1 ? float(k % u) / float(u - 1) * 2.0f * s - s : 0.0f;
  }
}

// Returns at once unless the keyboard has flagged a change. New keys carry kNewKeyMark for this
// pass; stripping it at the end keeps held keys from being triggered again next time.
void CVoiceCtl::controlVoiceTrigger() {
  CKeyboardInfo* kbd = m_pKbdInfo;
  if (!kbd || !kbd->m_bChanged) return;
  if (m_nPolyMode == kPoly)
    processPoly();
  else
    processMono();
  kbd->m_bChanged = 0;
  // Keys that got no voice in this pass never get one later.
  for (int i = 0; i < kbd->m_nCount; ++i) kbd->m_nOrder[i] = CKeyboardInfo::keyOf(kbd->m_nOrder[i]);
}

void CVoiceCtl::releaseAndDrop(int voice) {
  m_pVoices[voice]->release(0);
  m_activeVoices.remove(voice);
}

// Round robin from the voice after the last one triggered; a releasing voice counts as free.
int CVoiceCtl::findFreeVoice() const {
  // With e = 4 and m_nLastVoice = 2 the search runs 3, 0, 1, 2. With e = 0 the loop is skipped, so
  // the modulo never sees zero.
  const int e = m_nEnableVoiceNum;
  for (int step = 0; step < e; ++step) {
    const int i = (m_nLastVoice + 1 + step) % e;
    if (m_pVoices[i] && !m_pVoices[i]->m_bNoteOn) return i;
  }
  return CActiveVoiceList::kNone;
}

// Voices of lifted keys are released first, which frees them for the new keys below.
void CVoiceCtl::processPoly() {
  const CKeyboardInfo& kbd = *m_pKbdInfo;
  for (int i = m_activeVoices.front(); i != CActiveVoiceList::kNone;) {
    const int next = m_activeVoices.next(i);
    if (kbd.m_nVelocity[m_pVoices[i]->m_nNote] == 0) releaseAndDrop(i);
    i = next;
  }
  if (m_nEnableVoiceNum <= 0) return;

  const int u = unisonCount();
  const int keys = std::min(m_nEnableVoiceNum, kbd.m_nCount);
  // Newest keys first; the first entry already handled ends the walk.
  for (int j = 0; j < keys; ++j) {
    const int entry = kbd.m_nOrder[kbd.m_nCount - 1 - j];
    if (entry < kNewKeyMark) break;
    const int key = entry - kNewKeyMark;
    // A key struck again lets go of its old voices before it gets new ones, so it does not hold
    // two groups.
    for (int i = m_activeVoices.front(); i != CActiveVoiceList::kNone;) {
      const int next = m_activeVoices.next(i);
      if (m_pVoices[i]->m_nNote == key) releaseAndDrop(i);
      i = next;
    }
    CVoice* first = nullptr;
    for (int k = 0; k < u; ++k) {
      int i = findFreeVoice();
      if (i == CActiveVoiceList::kNone) {
        // Steal the oldest sounding voice, without a release.
        if (m_activeVoices.empty()) return;
        // A stolen voice keeps m_bNoteOn set, so portamento auto mode glides it from its old
        // pitch.
        i = m_activeVoices.front();
        m_activeVoices.remove(i);
      }
      m_nLastVoice = i;
      CVoice* v = m_pVoices[i];
      if (k == 0) first = v;
      v->setNoteInfo(key, kbd.m_nVelocity[key]);
      v->setUnisonInfo(first, u, k);
      v->trigger();
      m_activeVoices.pushBack(i);
    }
  }
}

// Plays the newest key on voices 0 to u - 1. With two keys held, lifting the newer one leaves the
// older as the last entry, without a mark, and the group returns to it: mono triggers again,
// legato only moves the pitch.
void CVoiceCtl::processMono() {
  const CKeyboardInfo& kbd = *m_pKbdInfo;
  const int u = unisonCount();
  if (kbd.m_nCount == 0) {
    for (int k = 0; k < u; ++k) {
      if (!m_pVoices[k]) continue;
      m_activeVoices.remove(k);
      if (m_pVoices[k]->m_bNoteOn) m_pVoices[k]->release(0);
    }
    m_nMonoVelocity = 0;
    return;
  }

  CVoice* first = m_pVoices[0];
  if (!first) return;
  const int entry = kbd.m_nOrder[kbd.m_nCount - 1];
  int key;
  if (entry >= kNewKeyMark) {
    key = entry - kNewKeyMark;
    m_nMonoVelocity = kbd.m_nVelocity[key];
  } else {
    // Back to an older key: it plays with the velocity of the last key pressed.
    key = entry;
    // The sounding key is still the newest, for example after an older key was lifted, so nothing
    // changes.
    if (first->m_bNoteOn && first->m_nNote == key) return;
  }

  for (int k = 0; k < u; ++k) {
    CVoice* v = m_pVoices[k];
    if (!v) continue;
    // Comes before the held check because this call is what moves a held voice's pitch in legato.
    v->setNoteInfo(key, m_nMonoVelocity);
    if (m_nPolyMode == kLegato) {
      // A held voice only changes pitch.
      if (v->m_bNoteOn) continue;
      v->setUnisonInfo(first, u, k);
      v->trigger();
      m_activeVoices.pushBack(k);
    } else {
      v->setUnisonInfo(first, u, k);
      v->trigger();
      m_activeVoices.pushBack(k);  // moved to the newest place
    }
  }
}

// Compares with the status stored by the previous call and does not stop at the first difference,
// so later voices are brought up to date too. Relaxed order keeps each slot atomic but promises no
// order between slots.
int CVoiceCtl::isVoicesStatusChanged() {
  int changed = 0;
  for (int i = 0; i < m_nVoiceNum; ++i) {
    if (!m_pVoices[i]) continue;
    const int s = m_pVoices[i]->getCurStatus();
    if (s != m_nVoiceStatus[i].load(std::memory_order_relaxed)) {
      m_nVoiceStatus[i].store(s, std::memory_order_relaxed);
      changed = 1;
    }
  }
  return changed;
}
