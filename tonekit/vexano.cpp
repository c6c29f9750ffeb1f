// CVexanotron: the render loop with its sub-block cuts, the master gain, the pitch-bend glide, the rate
// and tempo hand-overs and the editor notification of the render call.
#include "tonekit/vexano.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "services/winemu_au.h"
#include "tonekit/util/vxutil.h"

const int g_nDelayBeat[kDelayBeatCount] = {0, 1, 2, 3, 4, 6, 8, 9, 12, 16, 18, 21, 24, 32, 36, 42, 48, 72, 84, 96};

namespace {

constexpr float kGainSnap = 1.0f / 65536.0f;  // 2^-16: closer than this, the gain lands on its target
constexpr int kLfoSampleAndHold = 3;
constexpr int kLfoSmoothRandom = 4;
constexpr int kBendSteps = 63;  // bend steps each side of the centre
constexpr int kBendScale = 756;  // 63 steps x 12: bend range in semitones to 1/128 octave

}  // namespace

CVexanotron::CVexanotron()
    : masterVolume(0),
      masterGain(0.0f),
      m_hParamsWnd(nullptr),
      m_bParamDirty{},
      m_hSynWin(nullptr),
      delayTimeIndex(0),
      m_pCurrentSound(nullptr),
      m_nBendCur(0),
      m_nBendTarget(0),
      m_bBendGlide(0),
      m_fBaseTempo(120.0f),
      m_fGainCur(0.0f),
      m_fGainCoef(gainCoefFor(m_nSamplingFreq)),
      lastParamId(-1),
      lastParamVal(0),
      m_bMidiLearning(0),
      m_nMidiLearnParamID(-1),
      m_pChainEnd(nullptr),
      m_pRatedDevices{},
      m_pArpClock(nullptr),
      m_pLfoClock{},
      m_pVoiceSection(nullptr),
      m_pDelayTime(nullptr) {
  readSwitchSettings();
}

CVexanotron::~CVexanotron() = default;

// 1 - 0.5^(1 / (rate x 0.002)): the product in single precision, the power in double.
float CVexanotron::gainCoefFor(int rate) {
  float floatsPerHalving = static_cast<float>(rate) * 0.002f;
  return static_cast<float>(1.0 - std::pow(0.5, 1.0 / static_cast<double>(floatsPerHalving)));
}

int CVexanotron::processSignal(int n, float*, int* silent) {
  *silent = 1;
  return n;
}

int CVexanotron::processSignalW(int n, float* buf, int* silent) {
  *silent = 1;
  if (n <= 0) return 0;

  IArpClock* arp = m_pArpClock;
  IVoiceSection* voices = m_pVoiceSection;
  CSignalDevice* chain = m_pChainEnd;
  const bool arpPlaying = arp && arp->isPlaying();

  int remaining = n;
  float* p = buf;
  bool firstSilent = false;
  for (;;) {
    // The sub-block: at most one request's worth, cut at the next arpeggiator event, to a bend piece
    // and at a random LFO's cycle end.
    int e = std::min(remaining, vxlimits::kMaxFrames);
    if (arpPlaying) {
      int w = arp->getNextWaitTime();
      if (w == 0) w = arp->processArpeggiator();
      e = std::min(w, e);
    }
    if (voices) voices->controlVoiceTrigger();
    if (m_bBendGlide) {
      e = std::min(e, vxlimits::kBendPieceFrames);
      processChangeParams();
    }
    for (ILfoClock* lfo : m_pLfoClock) {
      if (!lfo || lfo->isEnabled() != 1) continue;
      int type = lfo->getType();
      if (type != kLfoSampleAndHold && type != kLfoSmoothRandom) continue;
      int rest = lfo->getNextCycleRestTime();
      if (e >= rest) e = rest;
    }
    // A cut of 0 (an event due again at once, a cycle already at its end) still renders one frame, so
    // the call always moves on.
    e = std::max(e, 1);

    int subSilent = 1;
    int g = chain ? chain->processSignalW(e, p, &subSilent) : e;
    g = std::clamp(g, 0, e);
    if (subSilent) {
      if (remaining == n) {
        firstSilent = true;
      } else {
        std::memset(p, 0, sizeof(float) * 2 * g);
      }
    }
    if (arpPlaying) arp->incCurTime(g);
    for (ILfoClock* lfo : m_pLfoClock)
      if (lfo) lfo->incCurTime(g);

    remaining -= g;
    if (remaining == 0 || subSilent || g == 0) break;
    p += 2 * g;
  }
  *silent = firstSilent ? 1 : 0;

  const int done = n - remaining;
  processMainVolume(buf, 2 * done, *silent);

  HWND win = m_hSynWin.load(std::memory_order_relaxed);
  if (win && voices && voices->isVoicesStatusChanged()) PostMessageControl(win, WM_USER_REDRAW_STATUS, 0, 0);
  return done;
}

void CVexanotron::processMainVolume(float* buf, int count, int silent) {
  const float target = masterGain;
  if (silent) {
    m_fGainCur = target;
    return;
  }
  float cur = m_fGainCur;
  if (cur == target) {
    mulArray2SSE(buf, target, count);
    return;
  }
  // Left and right alternate, so the gain moves twice per frame.
  const float coef = m_fGainCoef;
  for (int i = 0; i < count; ++i) {
    cur += (target - cur) * coef;
    buf[i] *= cur;
  }
  if (std::fabs(target - cur) < kGainSnap) cur = target;
  m_fGainCur = cur;
}

void CVexanotron::setPitchBend(short bend) {
  // -8192..8191 to -63..63; the one step below -63 joins it.
  m_nBendTarget = static_cast<int16_t>(std::max(bend / 128, -kBendSteps));
  m_bBendGlide = 1;
}

void CVexanotron::processChangeParams() {
  if (m_nBendCur != m_nBendTarget) m_nBendCur += m_nBendCur < m_nBendTarget ? 1 : -1;
  int bend = (m_nBendRange * m_nBendCur * 128) / kBendScale;
  if (m_pVoiceSection) m_pVoiceSection->setBend(bend);
  if (m_nBendCur == m_nBendTarget) m_bBendGlide = 0;
}

void CVexanotron::onChangeSamplingFreq() {
  const int rate = m_nSamplingFreq;
  m_fGainCoef = gainCoefFor(rate);
  for (CSignalDevice* device : m_pRatedDevices)
    if (device) device->setSamplingFreq(rate);
  if (m_pArpClock) m_pArpClock->setSamplingFreq(rate);
  for (ILfoClock* lfo : m_pLfoClock)
    if (lfo) lfo->setSamplingFreq(rate);
  if (m_pVoiceSection) m_pVoiceSection->setSamplingFreq(rate);
}

void CVexanotron::setBaseTempo(float tempo) {
  if (tempo == m_fBaseTempo) return;
  m_fBaseTempo = tempo;
  if (m_pArpClock) m_pArpClock->setTempo(tempo);
  if (m_pDelayTime) {
    int beats = g_nDelayBeat[std::clamp(delayTimeIndex, 0, kDelayBeatCount - 1)];
    m_pDelayTime->setDelayTime(static_cast<float>(beats * 60) / (tempo * 24.0f));
  }
  for (ILfoClock* lfo : m_pLfoClock)
    if (lfo && lfo->isTempoSync()) lfo->recalcSpeed();
}

extern "C" {

CSoundData* Vexanotron_getCurrentSound(CVexanotron* engine) { return engine->getCurrentSound(); }

int Vexanotron_getEnableBankSelect(CVexanotron* engine) { return engine->getEnableBankSelect(); }

int Vexanotron_getEnableProgramChange(CVexanotron* engine) { return engine->getEnableProgramChange(); }

void Vexanotron_setEnableBankSelect(CVexanotron* engine, int on) {
  engine->enableBankSelect(on);
  setIniInt(CInst::kEnableBankSelectKey, on);
}

void Vexanotron_setEnableProgramChange(CVexanotron* engine, int on) {
  engine->enableProgramChange(on);
  setIniInt(CInst::kEnableProgramChangeKey, on);
}

}
