// CVexanotron: sound parameter application. Every change of a sound parameter (panel, host automation,
// CC map, controller slots, program load, restored state) ends in setSoundParam2EngineMain, which adds
// the controller slots' offsets, clamps the value to the id's range and hands it to the device that the
// id drives through the id's value curve. The curves are computed once per call and passed to all 32
// voices.
#include <algorithm>
#include <cmath>

#include "services/winemu_au.h"
#include "tonekit/params/paramids.h"
#include "tonekit/patch/patchconvert.h"
#include "tonekit/vexano.h"
#include "tonekit/vxg.h"

namespace {

// x = v / 127 in single precision, the curve's power in double.
float knob(int v) {
  // The MIDI range 0..127 maps to 0..1 with both ends exact. No position gives one half: 63 is
  // about 0.496 and 64 about 0.504.
  return static_cast<float>(v) / 127.0f;
}

float powKnob(double base, float x) {
  return static_cast<float>(std::pow(base, static_cast<double>(x)));
}

// Envelope times in seconds: attacks 0.0005..28, decays and releases 0.01..60.
float attackTime(float x) {
  // Each step of the dial lengthens the time by about 9 percent, which gives short times fine
  // resolution; 64 gives about 0.124 s.
  return static_cast<float>(std::pow(56000.0, static_cast<double>(x)) * 0.0005);
}

float decayTime(float x) {
  // Here a step adds about 7 percent; 64 gives about 0.8 s.
  return static_cast<float>(std::pow(6000.0, static_cast<double>(x)) * 0.01);
}

// Fine tune in cents with a dead band of 62..66 round the centre.
int fineTune(int v) {
  // Each side counts from its edge of the dead band, so the tuning leaves it without a jump: 61
  // gives -1, 67 gives 1. The ends are -62 and 61.
  if (v <= 61) return v - 62;
  if (v >= 67) return v - 66;
  return 0;
}

// Amplifier sustain and gain: 2048^(y^0.3) / 2048, 0 at 0.
float ampLevel(int v) {
  // The curve itself would end at 1/2048 for 0, so silence needs this case. Further up, 64 gives
  // about 0.24 and 127 gives 1.
  if (v == 0) return 0.0f;
  const double y = static_cast<double>(v) / 127.0;
  return static_cast<float>(std::pow(2048.0, std::pow(y, 0.3)) / 2048.0);
}

// e^(k (x - 1)) x v / 127, with x - 1 in single precision.
double expKnob(double k, int v) {
  // The result runs from 0 at 0 to 1 at 127, and a larger k holds the lower part of the dial down
  // further. With k = 5.8, 64 gives about 0.028.
  const float x = knob(v);
  return std::exp(k * static_cast<double>(x - 1.0f)) * v / 127.0;
}

// Controller slot sensitivity -1..1; 63 and 64 both give 0.
float slotSens(int v) {
  // Both halves span 63 steps, so 0 gives exactly -1 and 127 exactly 1.
  return v <= 63 ? static_cast<float>(v - 63) / 63.0f : static_cast<float>(v - 64) / 63.0f;
}

float chorusDelaySeconds(float x) {
  // Two curves that meet at 15 ms: the lower half rises from 0.05 ms as a power, the upper half is
  // linear up to 30 ms. Dial values 63 and 64 give about 14.6 and 15.1 ms.
  const double ms = x < 0.5f ? 0.05 * std::pow(300.0, std::pow(2.0 * x, 0.6)) : 30.0 * x;
  return static_cast<float>(ms / 1000.0);
}

// Delay spread in seconds: 0 at 64, about +-0.000112 next to it, +-0.1 at the ends.
float delaySpread(int v) {
  // The curve would give 0.0001 s at the centre, hence the separate case.
  if (v == 64) return 0.0f;
  // 64 steps lie below the centre and 63 above it; the limit of 1 makes dial value 0 give the same
  // 0.1 s as value 1.
  const float a = static_cast<float>(std::min(1.0, std::abs(v - 64) / 63.0));
  const float t = static_cast<float>(std::pow(1000.0, static_cast<double>(a)) * 0.0001);
  return v < 64 ? -t : t;
}

float balance(int v) {
  // The halves have different divisors because 64 steps lie below the centre and 63 above it; this
  // way both ends reach exactly -1 and 1.
  return v <= 64 ? static_cast<float>(v - 64) / 64.0f : static_cast<float>(v - 64) / 63.0f;
}

}  // namespace

void CVexanotron::getParamValRange(int id, int* min, int* max) {
  const VXG* g = vxg;
  // Before the shared record exists, and for ids outside its table, both bounds are kNoRange.
  // Callers have to test for that before calculating with them.
  const bool known = g && id >= 0 && id < VXG::kParamRangeNum;
  *min = known ? g->paramRange[id].min : vxparams::kNoRange;
  *max = known ? g->paramRange[id].max : vxparams::kNoRange;
}

int CVexanotron::checkSoundParam(int id, int cc, int* out) {
  int lo, hi;
  getParamValRange(id, &lo, &hi);
  // An inverted range is refused as well, since hi = lo - 1 would make the span 0 and the modulo
  // below a division by zero.
  if ((lo & hi) == vxparams::kNoRange || hi < lo) return 0;
  const int span = hi - lo + 1;
  // With a range of 0..3 the span is 4, so controller value 6 gives 2 and 127 gives 3.
  int wrapped = cc % span;
  if (wrapped < 0) wrapped += span;  // a true modulo, so the result stays in range
  *out = lo + wrapped;
  return 1;
}

int CVexanotron::isMidiCCAssignable(int id) {
  const MidiAssignParam* row = vxparams::findParam(id);
  return row && row->defaultCC != vxparams::kNeverAssignable;
}

void CVexanotron::setSoundParam(int id, int v, int notify) {
  if (id < 0 || id >= VXG::kParamRangeNum) return;
  // Just the last pair is remembered: a value sent twice in a row is dropped, but it is applied
  // again once another id or value has come in between.
  if (id == lastParamId && v == lastParamVal) return;
  lastParamId = id;
  lastParamVal = v;
  // The value is stored as given. The slots' offsets and the clamping are applied on the way to
  // the device and never enter the sound.
  m_pCurrentSound->setParamVal(id, v);
  setSoundParam2EngineMain(id, v);
  // The handle is loaded once, so the test and the post use the same window even if the editor's
  // thread changes it in between.
  HWND win = m_hSynWin.load(std::memory_order_relaxed);
  if (notify && win) PostMessageControl(win, WM_USER_SOUNDPARAM_CHANGED, id, v);
}

void CVexanotron::setSoundParam2Engine(int id, int v) {
  setSoundParam2EngineMain(id, v);
}

void CVexanotron::applyCurrentSound() {
  // The count is read again on every step: applying a pair may add one to the sound. Ids a patch file
  // holds beyond the sound and common parameters stay stored, so that the file saves back unchanged.
  for (int i = 0; i < m_pCurrentSound->getParamsNum(); ++i) {
    int id, v;
    m_pCurrentSound->enumParam(i, &id, &v);
    // The patch version id falls in neither group, so it is never applied as a parameter.
    const bool sound = id >= 0 && id < kSoundParamCount;
    const bool common = id > kParamPatchVersion && id < VXG::kParamRangeNum;
    if (sound || common) setSoundParam(id, v, 0);
  }
}

void CVexanotron::createInitialSound() {
  // restoreSound copies this sound and convertParams fills missing values from it, so it has to be
  // built before either of them runs.
  fillInitialSound(&m_initialSound);
}

void CVexanotron::convertParams(CSoundData* sound) {
  vxpatch::convertParams(sound, &m_initialSound);
}

void CVexanotron::reapplyParam(int id) {
  // Works from the stored value, which holds no slot offset; applying it repeatedly therefore does
  // not add the offset up.
  setSoundParam2EngineMain(id, m_pCurrentSound->getParamVal(id));
}

void CVexanotron::changeLFOSetting(int lfo) {
  for (CVoice& voice : m_voices) voice.changeLFOSetting(lfo);
  m_pan.changeLFOSetting(lfo);
}

void CVexanotron::setLFOEnable(int lfo, int v) {
  if (lfo < 0 || lfo > 1) return;
  // Value 1 alone switches the LFO on, whereas the delay, chorus and arpeggiator switches take any
  // value other than 0.
  m_lfo[lfo].setEnable(v == 1 ? 1 : 0);
  // Has to follow the change to the LFO, because the voices and the balance read its new state
  // here. In the other order they would keep the old routing.
  changeLFOSetting(lfo);
}

void CVexanotron::setLFODest(int lfo, int d) {
  if (lfo < 0 || lfo > 1) return;
  m_lfo[lfo].setDestination(d);
  changeLFOSetting(lfo);
}

// Low-pass from 200 Hz (0) to 22 kHz (64), high-pass from about 11 Hz (65) to about 7.2 kHz (127).
void CVexanotron::setToneVal(int v) {
  // The centre belongs to the low-pass, which is wide open there: 64 x 0.015625 = 1 gives 200 x
  // 110 = 22000 Hz. Halfway down, 32 gives about 2.1 kHz; on the high-pass side 96 gives about 283
  // Hz.
  if (v <= 64) {
    m_tone.setMode(CEq::kModeLowPass);
    m_tone.setFreq(static_cast<float>(std::pow(110.0, static_cast<double>(v * 0.015625f)) * 200.0));
  } else {
    m_tone.setMode(CEq::kModeHighPass);
    m_tone.setFreq(static_cast<float>(std::pow(800.0, static_cast<double>((v - 64) * 0.015625f)) * 10.0));
  }
}

// 64 switches the filter in the delay's feedback path off; below it a low-pass 200 Hz..22 kHz, above
// it a high-pass 10 Hz..8 kHz.
void CVexanotron::setDelayToneVal(int v) {
  if (v == 64) {
    m_delayTone.m_bEnable = 0;
    return;
  }
  // Switched on again on every other value, since passing through 64 leaves the filter off.
  m_delayTone.m_bEnable = 1;
  if (v <= 63) {
    m_delayTone.setMode(CEq::kModeLowPass);
    // Dividing by 63 here and by 62 from 65 upwards makes each half reach its end frequencies
    // exactly: 63 gives 22 kHz, 65 gives 10 Hz and 127 gives 8 kHz.
    m_delayTone.setFreq(static_cast<float>(std::pow(110.0, v / 63.0) * 200.0));
  } else {
    m_delayTone.setMode(CEq::kModeHighPass);
    m_delayTone.setFreq(static_cast<float>(std::pow(800.0, (v - 65) / 62.0) * 10.0));
  }
}

void CVexanotron::setSoundParam2EngineMain(int id, int v) {
  // Ids that do not index the range table are dropped here, also when the caller has not checked
  // them.
  if (id < 0 || id >= VXG::kParamRangeNum) return;
  int lo, hi;
  getParamValRange(id, &lo, &hi);
  if ((lo & hi) != vxparams::kNoRange) {
    // For a range of 0..127 the width is 128. A slot with value 1 and sensitivity 0.5 thus adds
    // 64: a stored 40 plays as 104, and a stored 100 reaches 164 and is clamped to 127. Slots
    // aimed at the same id add up, and an unassigned slot with target -1 never matches.
    float f = static_cast<float>(v);
    const float width = static_cast<float>(hi - lo + 1);
    for (const MidiCtrlSlot& slot : m_midiCtrlSlot)
      if (slot.paramId == id) f += slot.value * width * slot.sens;
    // Clamped before rounding, so that no offset can overflow the conversion; ties round to even.
    f = std::clamp(f, static_cast<float>(lo), static_cast<float>(hi));
    v = static_cast<int>(std::nearbyint(f));
  }

  // Taken after the offsets and the clamping, so the curves below follow the value as played.
  const float x = knob(v);
  // Voice parameters are written to all voices, sounding or not, so that a note starting later on
  // an idle voice plays with the same settings.
  switch (id) {
    case kParamOsc1Shape:
      for (CVoice& voice : m_voices) voice.m_vco.setShape(v);
      break;
    case kParamOsc2Shape:
      for (CVoice& voice : m_voices) voice.m_vco.setShape2(v);
      break;
    // The integer division maps the 128 dial positions to 121 semitones, so a few neighbouring
    // positions share a pitch. 64 gives 60 - 60 = 0, 65 gives 61 and so a twelfth of an octave,
    // 127 gives 5 octaves.
    case kParamOsc2Pitch: {
      // Octaves -5..5 in semitone steps.
      const float octaves = static_cast<float>(((120 * v) / 127 - 60) * 5) / 60.0f;
      for (CVoice& voice : m_voices) voice.m_vco.setOsc2Pitch(octaves);
      break;
    }
    case kParamOsc2FineTune:
      for (CVoice& voice : m_voices) voice.m_vco.setOsc2Tune(fineTune(v));
      break;
    case kParamOsc2KbdTrack:
      for (CVoice& voice : m_voices) voice.m_vco.setOsc2KbdTrack(v);
      break;
    case kParamOscMix:
      for (CVoice& voice : m_voices) voice.m_vco.setMix(x);
      break;
    case kParamOsc2Sync:
      for (CVoice& voice : m_voices) voice.m_vco.setSync(v);
      break;
    case kParamOsc2Ring:
      for (CVoice& voice : m_voices) voice.m_vco.setRing(v);
      break;
    case kParamOscPulseWidth:
      for (CVoice& voice : m_voices) voice.m_vco.setPW(x);
      break;
    case kParamOscKeyShift:
      for (CVoice& voice : m_voices) voice.m_vco.setKeyShift(v);
      break;
    case kParamOscModEnvOn:
      for (CVoice& voice : m_voices) voice.m_vco.setOsc2PitchEnvEnable(v);
      break;
    case kParamOscModEnvAmount:
      for (CVoice& voice : m_voices) voice.m_vco.setOsc2PitchAmount(v);
      break;
    case kParamOscModEnvAttack: {
      const float t = attackTime(x);
      for (CVoice& voice : m_voices) voice.m_vco.setOsc2PitchAttack(t);
      break;
    }
    case kParamOscModEnvDecay: {
      const float t = decayTime(x);
      for (CVoice& voice : m_voices) voice.m_vco.setOsc2PitchDecay(t);
      break;
    }
    case kParamFilterType:
      for (CVoice& voice : m_voices) voice.m_vcf.setType(v);
      break;
    case kParamFilterAttack: {
      const float t = attackTime(x);
      for (CVoice& voice : m_voices) voice.m_vcf.setAttack(t);
      break;
    }
    case kParamFilterDecay: {
      const float t = decayTime(x);
      for (CVoice& voice : m_voices) voice.m_vcf.setDecay(t);
      break;
    }
    case kParamFilterSustain:
      for (CVoice& voice : m_voices) voice.m_vcf.setSustain(x);
      break;
    case kParamFilterRelease: {
      const float t = decayTime(x);
      for (CVoice& voice : m_voices) voice.m_vcf.setRelease(t);
      break;
    }
    case kParamFilterFreq:
      for (CVoice& voice : m_voices) voice.m_vcf.setFreq(x);
      break;
    case kParamFilterResonance:
      for (CVoice& voice : m_voices) voice.m_vcf.setResonance(x);
      break;
    // The amount is 0 at 63, not at 64; it runs from about -0.98 at 0 to exactly 1 at 127.
    case kParamFilterAmount: {
      const float a = static_cast<float>(v - 63) * 0.015625f;
      for (CVoice& voice : m_voices) voice.m_vcf.setAmount(a);
      break;
    }
    case kParamFilterKbdTrack:
      for (CVoice& voice : m_voices) voice.m_vcf.setKbdTrack(x);
      break;
    case kParamFilterSaturation: {
      const float d = static_cast<float>(expKnob(5.8, v));
      for (CVoice& voice : m_voices) voice.m_vcf.setDistortion(d);
      break;
    }
    case kParamFilterVelocitySwitch:
      for (CVoice& voice : m_voices) voice.m_vcf.setVelocitySensEnable(v);
      break;
    case kParamAmpAttack: {
      const float t = attackTime(x);
      for (CVoice& voice : m_voices) voice.m_vca.setAttack(t);
      break;
    }
    case kParamAmpDecay: {
      const float t = decayTime(x);
      for (CVoice& voice : m_voices) voice.m_vca.setDecay(t);
      break;
    }
    case kParamAmpSustain: {
      const float s = ampLevel(v);
      for (CVoice& voice : m_voices) voice.m_vca.setSustain(s);
      break;
    }
    case kParamAmpRelease: {
      const float t = decayTime(x);
      for (CVoice& voice : m_voices) voice.m_vca.setRelease(t);
      break;
    }
    case kParamAmpGain: {
      const float g = ampLevel(v);
      for (CVoice& voice : m_voices) voice.m_vca.setGain(g);
      break;
    }
    case kParamAmpVelocitySens:
      for (CVoice& voice : m_voices) voice.m_vca.setVelocitySens(x);
      break;
    case kParamArpType:
      m_arp.setType(v);
      break;
    case kParamArpOctRange:
      m_arp.setOctRange(v);
      break;
    case kParamArpBeat:
      m_arp.setBeat(v);
      break;
    case kParamArpGate:
      m_arp.setGateTime(v);
      break;
    case kParamDelayTime: {
      delayTimeIndex = v;
      // The index is clamped for the table access alone; delayTimeIndex keeps the value as
      // applied. A length of 24 at a tempo of 120 gives 24 x 60 / (120 x 24) = 0.5 s. The tempo is
      // a divisor and must not be 0.
      const int beats = g_nDelayBeat[std::clamp(v, 0, kDelayBeatCount - 1)];
      m_delay.setDelayTime(static_cast<float>(beats * 60) / (m_fBaseTempo * 24.0f));
      break;
    }
    case kParamDelayFeedback:
      m_delay.setFeedback(x);
      break;
    case kParamDelayDryWet:
      m_delay.setDelayLevel(v);
      break;
    case kParamPlayMode:
      m_voiceCtl.setPolyMode(v);
      break;
    case kParamPortamentTime: {
      // 0 gives a time of 0, 64 about 0.36 and 127 gives 2.5.
      const float t = static_cast<float>(expKnob(2.5, v) * 2.5);
      for (CVoice& voice : m_voices) voice.m_vco.setPortamentTime(t);
      break;
    }
    case kParamPitchBendRange:
      m_nBendRange = static_cast<int16_t>(v);
      break;
    case kParamLfo1Destination:
      // Goes through setLFODest because a new destination also has to reach the voices and the
      // balance; type, speed and depth concern the LFO alone.
      setLFODest(0, v);
      break;
    case kParamLfo1Type:
      m_lfo[0].setType(v);
      break;
    case kParamLfo1Speed:
      m_lfo[0].setSpeedDial(v);
      break;
    case kParamLfo1Depth:
      m_lfo[0].setAmountDial(v);
      break;
    case kParamOsc1FM:
      for (CVoice& voice : m_voices) voice.m_vco.setFMAmount(v);
      break;
    case kParamLfo2Destination:
      setLFODest(1, v);
      break;
    case kParamLfo2Type:
      m_lfo[1].setType(v);
      break;
    case kParamLfo2Speed:
      m_lfo[1].setSpeedDial(v);
      break;
    case kParamLfo2Depth:
      m_lfo[1].setAmountDial(v);
      break;
    case kParamMidiCtrlSens1:
      setMidiCtrlSens(0, slotSens(v));
      break;
    case kParamMidiCtrlSens2:
      setMidiCtrlSens(1, slotSens(v));
      break;
    case kParamChorusDelayTime:
      m_chorus.setDelayTime(chorusDelaySeconds(x));
      break;
    case kParamChorusDepth:
      // Subtracting 1 and dividing by 99 pins the ends to exactly 0 and 1; the middle stays low,
      // about 0.09 at 64.
      m_chorus.setDepth(static_cast<float>((std::pow(100.0, static_cast<double>(x)) - 1.0) / 99.0));
      break;
    case kParamChorusRate:
      // 0 is set apart at 0.01, half of what the curve would give there. From 1 upwards the rate
      // climbs from about 0.022 to 400.
      m_chorus.setRate(v == 0 ? 0.01f : static_cast<float>(std::pow(20000.0, static_cast<double>(x)) * 0.02));
      break;
    case kParamChorusFeedback:
      // The factor 0.99 keeps the magnitude below 1, so that the feedback dies away: the range is
      // -0.99 at 0 to about 0.97 at 127, with 0 at 64.
      m_chorus.setFeedback(static_cast<float>(v - 64) * 0.015625f * 0.99f);
      break;
    case kParamChorusLevel:
      m_chorus.setLevel(x);
      break;
    case kParamLfo1On:
      setLFOEnable(0, v);
      break;
    case kParamLfo2On:
      setLFOEnable(1, v);
      break;
    case kParamArpOn:
      // Voice allocation follows the keys the arpeggiator plays while it is on, the live keys otherwise.
      m_arp.setEnable(v != 0 ? 1 : 0);
      m_voiceCtl.setKeyboardInfo(v != 0 ? &m_kbdInfoArp : &m_kbdInfo);
      break;
    case kParamEqTone:
      setToneVal(v);
      break;
    case kParamEqFreq:
      // 50 Hz to 16 kHz, with about 915 Hz at 64.
      m_eq.setFreq(powKnob(320.0, x) * 50.0f);
      break;
    case kParamEqLevel:
      // 0 at 64, and about -25.2 and 24.8 at the ends.
      m_eq.setGain(static_cast<float>(v - 64) / 127.0f * 50.0f);
      break;
    case kParamEqQ:
      // Runs from 1 to 10, with about 3.2 at 64.
      m_eq.setQ(powKnob(10.0, x));
      break;
    case kParamChorusType:
      m_chorus.setKind(v);
      break;
    case kParamDelayOn:
      m_delay.setEnable(v != 0 ? 1 : 0);
      break;
    case kParamChorusOn:
      m_chorus.setEnable(v != 0 ? 1 : 0);
      break;
    case kParamLfo1TempoSync:
      m_lfo[0].setTempoSync(v != 0 ? 1 : 0);
      break;
    case kParamLfo1KeySync:
      m_lfo[0].setKeySync(v != 0 ? 1 : 0);
      break;
    case kParamLfo2TempoSync:
      m_lfo[1].setTempoSync(v != 0 ? 1 : 0);
      break;
    case kParamLfo2KeySync:
      m_lfo[1].setKeySync(v != 0 ? 1 : 0);
      break;
    case kParamOscModDest:
      for (CVoice& voice : m_voices) voice.m_vco.setOscModEnvDest(v);
      break;
    case kParamOscCommonFineTune:
      for (CVoice& voice : m_voices) voice.m_vco.setCommonTune(fineTune(v));
      break;
    case kParamUnisonMode: {
      // With unison on the whole master chain runs in stereo.
      m_voiceCtl.setUnisonMode(v);
      // Stereo is tied to value 1 exactly, while setUnisonMode receives the value itself.
      const int stereo = v == 1 ? 1 : 0;
      m_effector.setStereoMode(stereo);
      m_eq.setStereoMode(stereo);
      m_tone.setStereoMode(stereo);
      break;
    }
    case kParamPortamentAuto:
      for (CVoice& voice : m_voices) voice.m_nPortamentAutoMode = v;
      break;
    case kParamUnisonDetune:
      m_voiceCtl.setUnisonDetune(v);
      break;
    case kParamOsc1Detune:
      // The detune grows linearly from 0 to 20.
      for (CVoice& voice : m_voices) voice.m_vco.setSSDetune(x * 20.0f);
      break;
    case kParamEffectOn:
      m_effector.setEnable(v != 0 ? 1 : 0);
      break;
    case kParamEffectType:
      m_effector.setType(v);
      break;
    case kParamEffectControl1:
      m_effector.setCont1(v);
      break;
    case kParamEffectControl2:
      m_effector.setCont2(v);
      break;
    case kParamEffectLevel:
      m_effector.setLevel(v);
      break;
    case kParamDelayType:
      m_delay.setType(v);
      break;
    case kParamDelayTimeSpread:
      m_delay.setTimeBalance(delaySpread(v));
      break;
    case kParamUnisonPanSpread:
      // The spread is signed: -1 at 0, none at 64 and about 0.98 at 127.
      m_voiceCtl.setVoicePan(static_cast<float>(v - 64) * 0.015625f);
      break;
    case kParamUnisonPitch:
      m_voiceCtl.setUnisonPitch(v);
      break;
    case kParamMidiCtrlSrc1:
      // The slots' sources, targets and sensitivities are themselves sound parameters, so loading
      // a program also changes the controller routing.
      setMidiCtrlSrc(0, v);
      break;
    case kParamMidiCtrlAssign1:
      setMidiCtrlAssignParamID(0, v);
      break;
    case kParamMidiCtrlSrc2:
      setMidiCtrlSrc(1, v);
      break;
    case kParamMidiCtrlAssign2:
      setMidiCtrlAssignParamID(1, v);
      break;
    case kParamPan:
      m_pan.setBalance(balance(v));
      break;
    case kParamOscPhaseShift:
      for (CVoice& voice : m_voices) voice.m_vco.setPhaseShift(v);
      break;
    case kParamUnisonPhaseShift:
      for (CVoice& voice : m_voices) voice.setUnisonPhaseShift(v);
      break;
    case kParamUnisonVoiceNum:
      m_voiceCtl.setUnisonVoiceNum(v);
      break;
    case kParamPolyphony:
      m_voiceCtl.setPolyNum(v);
      break;
    case kParamSubOscGain: {
      // Gain 0..4, reaching about 1 at 32. The multiplication is done in integers before the
      // conversion to float.
      const float g = static_cast<float>(4 * v) / 127.0f;
      for (CVoice& voice : m_voices) voice.m_vco.setSubOscGain(g);
      break;
    }
    case kParamSubOscShape:
      for (CVoice& voice : m_voices) voice.m_vco.setSubWaveForm(v);
      break;
    case kParamSubOscOctave:
      for (CVoice& voice : m_voices) voice.m_vco.setSubOct(v);
      break;
    case kParamDelayTone:
      setDelayToneVal(v);
      break;
    default:
      // An id that drives no device is ignored here, although setSoundParam has already stored its
      // value in the sound.
      break;
  }
}
