// CVexanotron: the render loop with its sub-block cuts, the master gain, the pitch-bend glide, the rate
// and tempo hand-overs and the editor notification of the render call.
#include "tonekit/vexano.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "services/winemu_au.h"
#include "tonekit/params/paramids.h"
#include "tonekit/util/vxutil.h"
#include "tonekit/vxg.h"

const int g_nDelayBeat[kDelayBeatCount] = {0,  1,  2,  3,  4,  6,  8,  9,  12, 16,
                                           18, 21, 24, 32, 36, 42, 48, 72, 84, 96};

namespace {

constexpr float kGainSnap = 1.0f / 65536.0f;  // 2^-16: closer than this, the gain lands on its target
constexpr int kBendSteps = 63;                // bend steps each side of the centre
constexpr int kBendScale = 756;               // 63 steps x 12: bend range in semitones to 1/128 octave

}  // namespace

CVexanotron::CVexanotron()
    : masterVolume(0),
      masterGain(0.0f),
      m_hParamsWnd(nullptr),
      m_bParamDirty{},
      m_hSynWin(nullptr),
      delayTimeIndex(0),
      m_pCurrentSound(&m_soundLibrary.m_current),
      m_nBendCur(0),
      m_nBendTarget(0),
      m_bBendGlide(0),
      m_midiCtrlSlot{{0xB001, 0.0f, -1, 0.0f}, {0xB001, 0.0f, -1, 0.0f}},
      m_fBaseTempo(120.0f),
      m_fGainCur(0.0f),
      m_fGainCoef(gainCoefFor(m_nSamplingFreq)),
      lastParamId(-1),
      lastParamVal(0),
      m_bMidiLearning(0),
      m_nMidiLearnParamID(-1) {
  initCCMap();
  wireDevices();
  readSwitchSettings();
  setVolume(64);  // a new engine is heard at -1.67 dB
  m_soundLibrary.setReqProgNo(0);
  m_soundLibrary.setReqBankNo(0, nullptr);
  m_pCurrentSound->m_nProgram = -1;  // so that the first load is not taken as done already
  createInitialSound();
  loadProgram(0);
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

  m_arp.setInst(this);
  m_arp.setKbdInfo(&m_kbdInfo);
  for (CLFO& lfo : m_lfo) lfo.setVexano(this);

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
    case kParamBank:
      m_soundLibrary.setReqBankNo(v, nullptr);
      return;
    case kParamProgram:
      m_soundLibrary.setReqProgNo(v);
      return;
    case kParamMasterVolume:
      // Stored as given, applied within 0..127: a restored chunk's stray value must not blow the gain up.
      masterVolume = v;
      masterGain = masterGainFor(std::clamp(v, 0, 127));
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

  const bool arpPlaying = m_arp.isPlaying();
  int remaining = n;
  float* p = buf;
  bool firstSilent = false;
  for (;;) {
    // The sub-block: at most one request's worth, cut at the next arpeggiator event, to a bend piece
    // and at a random LFO's cycle end.
    int e = std::min(remaining, vxlimits::kMaxFrames);
    if (arpPlaying) {
      int w = m_arp.getNextWaitTime();
      if (w == 0) w = m_arp.processArpeggiator();
      e = std::min(w, e);
    }
    m_voiceCtl.controlVoiceTrigger();
    if (m_bBendGlide) {
      e = std::min(e, vxlimits::kBendPieceFrames);
      processChangeParams();
    }
    for (const CLFO& lfo : m_lfo) {
      const bool random = lfo.m_nType == CLFO::kSampleHold || lfo.m_nType == CLFO::kSmoothRandom;
      if (lfo.m_bEnable == 1 && random) e = std::min(e, lfo.getNextCycleRestTime());
    }
    // A cut of 0 (an event due again at once, a cycle already at its end) still renders one frame, so
    // the call always moves on.
    e = std::max(e, 1);

    int subSilent = 1;
    const int g = std::clamp(m_chorus.processSignalW(e, p, &subSilent), 0, e);
    if (subSilent) {
      if (remaining == n) {
        firstSilent = true;
      } else {
        std::memset(p, 0, sizeof(float) * 2 * g);
      }
    }
    if (arpPlaying) m_arp.incCurTime(g);
    for (CLFO& lfo : m_lfo) lfo.incCurTime(g);

    remaining -= g;
    if (remaining == 0 || subSilent || g == 0) break;
    p += 2 * g;
  }
  *silent = firstSilent ? 1 : 0;

  const int done = n - remaining;
  processMainVolume(buf, 2 * done, *silent);

  HWND win = m_hSynWin.load(std::memory_order_relaxed);
  if (win && m_voiceCtl.isVoicesStatusChanged()) PostMessageCoalesced(win, WM_USER_REDRAW_STATUS);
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
  // -8192..8191 to -63..63; the one step below -63 joins it. Values beyond 8191 (data bytes above 0x7F)
  // are held at the top, so a bend never goes past its range.
  m_nBendTarget = static_cast<int16_t>(std::clamp(bend / 128, -kBendSteps, kBendSteps));
  m_bBendGlide = 1;
}

void CVexanotron::processChangeParams() {
  if (m_nBendCur != m_nBendTarget) m_nBendCur += m_nBendCur < m_nBendTarget ? 1 : -1;
  int bend = (m_nBendRange * m_nBendCur * 128) / kBendScale;
  for (CVoice& voice : m_voices) voice.m_vco.m_nBend = bend;
  if (m_nBendCur == m_nBendTarget) m_bBendGlide = 0;
}

void CVexanotron::onChangeSamplingFreq() {
  const int rate = m_nSamplingFreq;
  m_fGainCoef = gainCoefFor(rate);
  CSignalDevice* const chain[] = {&m_mixer, &m_eq,        &m_tone,   &m_effector,
                                  &m_delay, &m_delayTone, &m_chorus, &m_pan};
  for (CSignalDevice* device : chain) device->setSamplingFreq(rate);
  m_arp.setSamplingFreq(rate);
  for (CLFO& lfo : m_lfo) lfo.setSamplingFreq(rate);
  // The voices' stages, not the voice objects: a voice reads no rate of its own.
  for (CVoice& voice : m_voices) {
    voice.m_vco.setSamplingFreq(rate);
    voice.m_vcf.setSamplingFreq(rate);
    voice.m_vca.setSamplingFreq(rate);
  }
}

void CVexanotron::setBaseTempo(float tempo) {
  if (tempo == m_fBaseTempo) return;
  m_fBaseTempo = tempo;
  m_arp.setTempo(tempo);
  const int beats = g_nDelayBeat[std::clamp(delayTimeIndex, 0, kDelayBeatCount - 1)];
  m_delay.setDelayTime(static_cast<float>(beats * 60) / (tempo * 24.0f));
  for (CLFO& lfo : m_lfo)
    if (lfo.m_bTempoSync) lfo.recalcSpeed();
}

extern "C" {

CSoundData* Vexanotron_getCurrentSound(CVexanotron* engine) {
  return engine->getCurrentSound();
}

int Vexanotron_getCurrentSoundBankNo(CVexanotron* engine) {
  return engine->getCurrentSound()->m_nBank;
}

char* Vexanotron_getZipFolderPath(CVexanotron*) {
  return CSoundLibrary::getZipFolderPath();
}

void Vexanotron_changeBankFolder(CVexanotron*, int bank, char* path) {
  CSoundLibrary::changeBankFolder(bank, path);
}

void Vexanotron_updateZipFolderPath(CVexanotron*, char* path) {
  CSoundLibrary::updateZipFolderPath(path);
}

void Vexanotron_setMasterTune(CVexanotron*, int cents) {
  CVco::makeFreqTable(cents);
}

int Vexanotron_getProgramName(CVexanotron*, int bank, char* bankPath, int program, char* nameOut) {
  return CSoundLibrary::getProgramNameColor(bank, bankPath, program, nameOut, nullptr, program == 0);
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
