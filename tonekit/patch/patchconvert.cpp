#include "tonekit/patch/patchconvert.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "tonekit/params/paramids.h"
#include "tonekit/patch/CSoundData.h"

namespace vxpatch {
namespace {

// Float to int, truncating toward zero and saturating: stored values can be any integer, so a curve
// may give a value beyond int or, through a logarithm of a negative number, NaN (taken as 0).
int truncSat(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 2147483648.0) return INT_MAX;
  if (d <= -2147483649.0) return INT_MIN;
  return static_cast<int>(d);
}

int clampToInt(int64_t v) {
  return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

// The value v' whose current curve comes nearest the old value: walks up from 0 and stops at the first
// candidate whose error grows. Kept: candidate 127 is never weighed and reaching it answers 127, so old
// sounds convert as they always have.
template <typename Curve>
int search(double oldValue, Curve curve) {
  double prev = std::fabs(curve(0) - oldValue);
  for (int c = 1; c < 127; ++c) {
    double err = std::fabs(curve(c) - oldValue);
    if (err > prev) return c - 1;
    prev = err;
  }
  return 127;
}

// The mark "single": the current curve's value as the engine would hold it, in single precision.
double single(double d) {
  return static_cast<float>(d);
}

// Current curves, v' = candidate value.
double attackCurve(int c) {
  return single(std::pow(56000.0, c / 127.0) * 0.0005);
}  // seconds
double decayCurve(int c) {
  return single(std::pow(6000.0, c / 127.0) * 0.01);
}  // seconds
double fineTuneCents(int c) {
  return c < 62 ? c - 62 : c <= 66 ? 0 : c - 66;
}

constexpr int kStepA = 1 << 0;  // version 100 to 105
constexpr int kStepB = 1 << 1;  // 105 to 107, with B2 right after it
constexpr int kStepC = 1 << 2;  // 107 to 109
constexpr int kStepD = 1 << 3;  // 109 on
constexpr int kStepE = 1 << 4;  // 111 on

int stepsOf(int version) {
  switch (version) {
    case 100:
      return kStepA | kStepB | kStepC | kStepD;
    case 105:
    case 106:
      return kStepB | kStepC | kStepD;
    case 107:
    case 108:
      return kStepC | kStepD;
    case 109:
      return kStepD;
    case 111:
      return kStepE;
    default:
      return 0;
  }
}

int stepA(int id, int v, const CSoundData* initial) {
  const double x = v / 127.0;
  switch (id) {
    case kParamOsc2FineTune: {
      // Old: semitones -1..1, snapped to whole semitones near them; new: cents with a dead band.
      float c = 2.0f * (static_cast<float>(v) / 127.0f - 0.5f);
      for (float snap : {-1.0f, 0.0f, 1.0f}) {
        if (std::fabs(c - snap) < 0.03f) {
          c = snap;
          break;
        }
      }
      double oldRatio = std::pow(2.0, c / 12.0f);
      return search(oldRatio, [](int cand) { return std::pow(2.0, fineTuneCents(cand) / 1200.0); });
    }
    case kParamOscModEnvAttack:
    case kParamFilterAttack:
    case kParamAmpAttack: {
      double old = x >= 0.5 ? std::pow(30.0, std::pow(x, 4.6)) - 1.0 : std::pow(1.75, x * x) - 1.0 + 0.0005;
      return search(old, attackCurve);
    }
    case kParamAmpSustain:
    case kParamAmpGain:
      return search(x, [](int c) {
        return c == 0 ? 0.0 : single(std::pow(2048.0, std::pow(c / 127.0, 0.3)) / 2048.0);
      });
    case kParamAmpVelocitySens:
      return search(1.0 - 0.9 * x, [](int c) { return std::pow(10.0, -1.5 * c / 127.0); });
    case kParamLfo1Speed:
    case kParamLfo2Speed:
      return search(std::pow(20.0, x) - 0.9833333333333333,
                    [](int c) { return single(std::pow(1500.0, c / 127.0) / 12.0); });
    default:
      if (id >= kParamLfo1TempoSync && id <= kParamOscCommonFineTune) return initial->getParamVal(id);
      return v;
  }
}

int stepB(int id, int v, const CSoundData* initial) {
  const double x = v / 127.0;
  switch (id) {
    case kParamOscModEnvDecay:
    case kParamFilterDecay:
    case kParamFilterRelease:
    case kParamAmpDecay:
    case kParamAmpRelease:
      return search(std::pow(60.0, std::pow(x, 2.95)) - 1.0, decayCurve);
    case kParamFilterAmount:
      return search(static_cast<float>(v) / 127.0f, [](int c) { return (c - 63) / 64.0f; });
    case kParamDelayDryWet:
      return v / 2;
    case kParamChorusDelayTime: {
      double old = (x >= 0.5 ? 30.0 * x : 0.3 * std::pow(50.0, 2.0 * x)) / 1000.0;
      return search(old, [](int c) {
        double y = c / 127.0;
        return single((y >= 0.5 ? 30.0 * y : 0.05 * std::pow(300.0, std::pow(2.0 * y, 0.6))) / 1000.0);
      });
    }
    case kParamChorusRate:
      return search(std::pow(10.0, std::pow(x, 1.8)) - 1.0 + 0.05, [](int c) {
        return c == 0 ? single(0.01) : single(0.02 * std::pow(20000.0, static_cast<float>(c) / 127.0f));
      });
    case kParamChorusFeedback:
      return search(-0.9 * x, [](int c) { return (c - 64) / 64.0f * 0.99f; });
    case kParamPan:
      return initial->getParamVal(id);
    default:
      if (id >= kParamUnisonDetune && id <= kParamUnisonPitch) return initial->getParamVal(id);
      return v;
  }
}

// Unison pan spread and pitch and the controller routing restart from fixed values.
int stepB2(int id, int v) {
  switch (id) {
    case kParamUnisonPanSpread:
      return 64;
    case kParamUnisonPitch:
      return 24;
    case kParamMidiCtrlSrc1:
    case kParamMidiCtrlAssign1:
    case kParamMidiCtrlSrc2:
    case kParamMidiCtrlAssign2:
      return 0;
    default:
      return v;
  }
}

// Controller sensitivity: the old one was scaled down by how deep the LFO already went.
int ctrlSens(int v, int depth) {
  float r = (1.0f - static_cast<float>(depth) / 127.0f) * static_cast<float>(v) / 127.0f * 63.0f;
  return clampToInt(int64_t{truncSat(r)} + 64);
}

int stepC(int id, int v, const CSoundData* sound, const CSoundData* initial) {
  const bool poly = sound->getParamVal(kParamPlayMode) == 0;
  switch (id) {
    case kParamMidiCtrlSrc1:
    case kParamMidiCtrlAssign1:
    case kParamMidiCtrlSrc2:
    case kParamMidiCtrlAssign2:
    case kParamOscPhaseShift:
    case kParamUnisonPhaseShift:
    case kParamPolyphony:
      return initial->getParamVal(id);
    case kParamUnisonDetune: {
      // The old detune was v x t / 127 cents; this inverts the current curve, (e^2 - 1) / 100 and 127 / 2.
      const int t = poly ? 100 : 180;
      float cents = static_cast<float>(int64_t{v} * t) / 127.0f + 0.5f;
      int r = truncSat(63.5 * std::log(1.0 + 0.06389056098930651 * cents));
      return r > 127 ? 127 : r;
    }
    case kParamUnisonVoiceNum:
      return poly ? 2 : 4;
    case kParamMidiCtrlSens1:
      return ctrlSens(v, sound->getParamVal(kParamLfo1Depth));
    case kParamMidiCtrlSens2:
      return ctrlSens(v, sound->getParamVal(kParamLfo1Speed));
    default:
      return v;
  }
}

int stepD(int id, int v, const CSoundData* initial) {
  return id >= kParamSubOscGain && id <= kParamDelayTone ? initial->getParamVal(id) : v;
}

int stepE(int id, int v, const CSoundData* initial) {
  return id == kParamDelayTone ? initial->getParamVal(id) : v;
}

}  // namespace

int convertSingleParam(int id, int value, int version, const CSoundData* sound, const CSoundData* initial) {
  const int steps = stepsOf(version);
  int v = value;
  if (steps & kStepA) v = stepA(id, v, initial);
  if (steps & kStepB) v = stepB2(id, stepB(id, v, initial));
  if (steps & kStepC) v = stepC(id, v, sound, initial);
  if (steps & kStepD) v = stepD(id, v, initial);
  if (steps & kStepE) v = stepE(id, v, initial);
  return v;
}

void convertParams(CSoundData* sound, const CSoundData* initial) {
  if (sound->m_nVersion < kPatchVersionCurrent) {
    // Collected apart so that every conversion reads the sound's values from before conversion.
    CSoundData changed;
    for (int i = 0; i < sound->getParamsNum(); ++i) {
      int id, value;
      sound->enumParam(i, &id, &value);
      if (id >= kSoundParamCount && id <= kParamPatchVersion) continue;
      int converted = convertSingleParam(id, value, sound->m_nVersion, sound, initial);
      if (converted != value) changed.setParamVal(id, converted);
    }
    for (int i = 0; i < changed.getParamsNum(); ++i) {
      int id, value;
      changed.enumParam(i, &id, &value);
      sound->setParamVal(id, value);
    }
  }
  sound->m_nVersion = kPatchVersionCurrent;
}

}  // namespace vxpatch
