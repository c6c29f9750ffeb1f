// CVexanotron: the render loop with its sub-block cuts, the master gain, the pitch-bend glide, the rate
// and tempo hand-overs and the editor notification of the render call.
#include "tonekit/vexano.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "services/winemu_au.h"
#include "tonekit/params/paramids.h"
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
      m_pDelayTime(nullptr),
      m_arpLink(m_arp),
      m_lfoLinks{CLfoClockLink<CLFO>(m_lfo[0]), CLfoClockLink<CLFO>(m_lfo[1])},
      m_delayTimeLink(m_delay),
      m_voiceLink(m_voiceCtl, m_voices) {
  wireDevices();
  readSwitchSettings();
  setVolume(64);  // a new engine is heard at -1.67 dB
}

void CVexanotron::wireDevices() {
  m_mixer.setChannelNum(vxlimits::kVoiceCount);
  for (int i = 0; i < vxlimits::kVoiceCount; ++i) m_mixer.inputMixDeviceIs(i, &m_voices[i]);

  // The master chain, front to back; its last device is what the render loop pulls.
  m_effector.inputDeviceIs(&m_mixer);
  m_eq.inputDeviceIs(&m_effector);
  m_eq.setMode(CEq::kModePeaking);
  m_eq.setGain(0.0f);
  m_eq.setFreq(1000.0f);
  m_eq.setQ(8.0f);
  m_tone.inputDeviceIs(&m_eq);
  m_tone.setMode(CEq::kModeLowPass);
  m_tone.setFreq(10000.0f);
  m_pan.inputDeviceIs(&m_tone);
  m_pan.setLfo(&m_lfo[0], &m_lfo[1]);
  m_delay.inputDeviceIs(&m_pan);
  m_delayTone.m_bEnable = 0;
  m_delayTone.setFreq(10000.0f);
  m_delay.setInsertionFilter(&m_delayTone, nullptr, nullptr, nullptr);
  m_chorus.inputDeviceIs(&m_delay);
  m_chorus.setDelaySigPointer(m_delay.m_pWetBuf, &m_delay.m_bWetValid);
  m_pChainEnd = &m_chorus;
  m_pDelayTime = &m_delayTimeLink;
  CSignalDevice* const rated[] = {&m_mixer, &m_eq,        &m_tone,   &m_effector,
                                  &m_delay, &m_delayTone, &m_chorus, &m_pan};
  static_assert(std::size(rated) == kRatedDeviceCount);
  std::copy(std::begin(rated), std::end(rated), m_pRatedDevices);

  m_arp.setInst(this);
  m_arp.setKbdInfo(&m_kbdInfo);
  m_pArpClock = &m_arpLink;
  for (int i = 0; i < 2; ++i) {
    m_lfo[i].setVexano(this);
    m_pLfoClock[i] = &m_lfoLinks[i];
  }

  m_voiceCtl.setMixer(&m_mixer);
  m_voiceCtl.setPolyMode(CVoiceCtl::kPoly);
  m_voiceCtl.setUnisonMode(0);
  for (int i = 0; i < vxlimits::kVoiceCount; ++i) {
    CVoice& voice = m_voices[i];
    voice.setLfo(&m_lfo[0], &m_lfo[1]);
    voice.enable(1);
    voice.m_vco.m_nBend = 0;
    voice.m_vco.setVoiceNo(i);
    voice.m_vco.init();
  }
  // Voice count, polyphony and enabled count all 32, the mixer told so: a first sound at full
  // polyphony is mixed on every voice.
  m_voiceCtl.setKeyboardInfo(&m_kbdInfo);
  m_voiceCtl.setVoiceNum(vxlimits::kVoiceCount);
  for (int i = 0; i < vxlimits::kVoiceCount; ++i) m_voiceCtl.setVoice(i, &m_voices[i]);
  m_pVoiceSection = &m_voiceLink;
}

CVexanotron::~CVexanotron() = default;

// 1 - 0.5^(1 / (rate x 0.002)): the product in single precision, the power in double.
float CVexanotron::gainCoefFor(int rate) {
  float floatsPerHalving = static_cast<float>(rate) * 0.002f;
  return static_cast<float>(1.0 - std::pow(0.5, 1.0 / static_cast<double>(floatsPerHalving)));
}

// x = v / 127 in single precision, the curve in double, the gain stored as a float.
float CVexanotron::masterGainFor(int volume) {
  const float x = static_cast<float>(volume) / 127.0f;
  if (x == 0.0f) return 0.0f;
  const double p = static_cast<double>(x) + 0.01;
  return static_cast<float>(std::pow(10.0, (20.0 * p - 1.0 / p - 10.0) / 20.0));
}

void CVexanotron::setVolume(unsigned char value) {
  setCommonParam(kParamMasterVolume, value, 1);
}

void CVexanotron::setCommonParam(int id, int v, int notify) {
  switch (id) {
    case kParamBank:     // requests a bank from the sound library
    case kParamProgram:  // requests a program from the sound library
      return;
    case kParamMasterVolume:
      masterVolume = v;
      masterGain = masterGainFor(v);
      break;
    default:
      break;
  }
  HWND win = m_hSynWin.load(std::memory_order_relaxed);
  if (notify && win) PostMessageControl(win, WM_USER_SOUNDPARAM_CHANGED, id, v);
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

CSoundData* Vexanotron_getCurrentSound(CVexanotron* engine) {
  return engine->getCurrentSound();
}

int Vexanotron_getEnableBankSelect(CVexanotron* engine) {
  return engine->getEnableBankSelect();
}

int Vexanotron_getEnableProgramChange(CVexanotron* engine) {
  return engine->getEnableProgramChange();
}

void Vexanotron_setEnableBankSelect(CVexanotron* engine, int on) {
  engine->enableBankSelect(on);
  setIniInt(CInst::kEnableBankSelectKey, on);
}

void Vexanotron_setEnableProgramChange(CVexanotron* engine, int on) {
  engine->enableProgramChange(on);
  setIniInt(CInst::kEnableProgramChangeKey, on);
}
}
