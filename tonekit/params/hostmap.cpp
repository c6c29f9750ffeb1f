// Host value mapping: the host sees every sound parameter as a float 0..1, the engine keeps integers.
// Continuous parameters spread evenly over 0..1 (each value at the centre of its band); switches and
// small choices sit on fixed points with threshold bands between them. Reverse conversions truncate
// toward zero after a single-precision multiplication; hosts may send NaN, infinities or values far
// outside 0..1, and those saturate instead of overflowing the conversion.
#include <cmath>
#include <cstdint>
#include <limits>

#include "tonekit/params/paramids.h"
#include "tonekit/params/paramtable.h"
#include "tonekit/vexano.h"

namespace {

enum class MapKind { None, Continuous, Switch, Routing, Steps, Points, Bank, Version };

// Evenly spaced steps: `count` values from `lo`.
struct tagSteps {
  int lo;
  int count;
};

// Fixed points: value i of `values` sits at `points[i]`; band i ends below `edges[i]`; the last value
// also stands for every value not listed. Edges flagged double are compared in double precision.
struct tagPoints {
  int count;
  int values[7];
  float points[7];
  double edges[6];
  bool edgeInDouble[6];
};

constexpr tagPoints kShape = {4, {0, 1, 2, 3}, {0.125f, 0.375f, 0.625f, 0.875f}, {0.25, 0.5, 0.75}, {}};
constexpr tagPoints kShape2 = {4, {1, 2, 3, 4}, {0.125f, 0.375f, 0.625f, 0.875f}, {0.25, 0.5, 0.75}, {}};
constexpr tagPoints kFilterType = {
    5, {0, 1, 2, 3, 4}, {0.1f, 0.3f, 0.5f, 0.7f, 0.9f}, {0.2, 0.4, 0.6, 0.8}, {true, true, true, true}};
constexpr tagPoints kPlayMode = {3, {0, 1, 2}, {0.125f, 0.625f, 0.875f}, {0.5, 0.75}, {}};
constexpr tagPoints kLfoType = {6,
                                {0, 1, 5, 2, 3, 4},
                                {0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f},
                                {0.25, 0.35, 0.45, 0.55, 0.65},
                                {false, true, true, true, true}};
constexpr tagPoints kLfoDest = {7,
                                {1, 2, 3, 4, 5, 6, 7},
                                {0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f},
                                {0.25, 0.35, 0.45, 0.55, 0.65, 0.75},
                                {false, true, true, true, true, false}};
// Type 3 is never offered by the editor: it maps to the last point and comes back as 4.
constexpr tagPoints kChorusType = {3, {1, 2, 4}, {0.125f, 0.375f, 0.875f}, {0.25, 0.75}, {}};
constexpr tagPoints kOscModDest = {3, {0, 1, 2}, {0.166f, 0.5f, 0.833f}, {0.33, 0.66}, {true, true}};

struct tagMapping {
  MapKind kind;
  tagSteps steps;
  const tagPoints* points;
};

tagMapping mappingOf(int id) {
  switch (id) {
    case kParamOsc2KbdTrack:
    case kParamOsc2Sync:
    case kParamOsc2Ring:
    case kParamOscModEnvOn:
    case kParamFilterVelocitySwitch:
    case kParamLfo1On:
    case kParamLfo2On:
    case kParamArpOn:
    case kParamDelayOn:
    case kParamChorusOn:
    case kParamLfo1TempoSync:
    case kParamLfo1KeySync:
    case kParamLfo2TempoSync:
    case kParamLfo2KeySync:
    case kParamUnisonMode:
    case kParamPortamentAuto:
    case kParamEffectOn:
    case kParamSubOscOctave:
      return {MapKind::Switch, {}, nullptr};
    case kParamMidiCtrlSrc1:
    case kParamMidiCtrlAssign1:
    case kParamMidiCtrlSrc2:
    case kParamMidiCtrlAssign2:
      return {MapKind::Routing, {}, nullptr};
    case kParamOscKeyShift:
    case kParamArpBeat:
    case kParamDelayTime:
    case kParamPitchBendRange:
    case kParamEffectType:
    case kParamDelayType:
    case kParamUnisonPitch:
    case kParamUnisonVoiceNum:
    case kParamArpOctRange: {
      // Every value of the parameter's table range.
      const MidiAssignParam* row = vxparams::findParam(id);
      return {MapKind::Steps, {row->min, row->max - row->min + 1}, nullptr};
    }
    case kParamPolyphony:  // no table row: 1..32 voices
      return {MapKind::Steps, {1, 32}, nullptr};
    case kParamOsc1Shape:
    case kParamSubOscShape:
      return {MapKind::Points, {}, &kShape};
    case kParamOsc2Shape:
    case kParamArpType:
      return {MapKind::Points, {}, &kShape2};
    case kParamFilterType:
      return {MapKind::Points, {}, &kFilterType};
    case kParamPlayMode:
      return {MapKind::Points, {}, &kPlayMode};
    case kParamLfo1Type:
    case kParamLfo2Type:
      return {MapKind::Points, {}, &kLfoType};
    case kParamLfo1Destination:
    case kParamLfo2Destination:
      return {MapKind::Points, {}, &kLfoDest};
    case kParamChorusType:
      return {MapKind::Points, {}, &kChorusType};
    case kParamOscModDest:
      return {MapKind::Points, {}, &kOscModDest};
    case kParamBank:
      return {MapKind::Bank, {}, nullptr};
    case kParamPatchVersion:
      return {MapKind::Version, {}, nullptr};
    case kParamProgram:
    case kParamMasterVolume:
      return {MapKind::Continuous, {}, nullptr};
    default:
      if (id >= 0 && id < kSoundParamCount) return {MapKind::Continuous, {}, nullptr};
      return {MapKind::None, {}, nullptr};
  }
}

// trunc(t) held inside the int range; NaN gives 0.
int64_t truncSat(double t) {
  constexpr double kLimit = 2147483647.0;
  if (std::isnan(t)) return 0;
  if (t >= kLimit) return std::numeric_limits<int>::max();
  if (t <= -kLimit) return std::numeric_limits<int>::min();
  return static_cast<int64_t>(t);
}

int toInt(int64_t v) {
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

float forward(const tagMapping& m, int id, int v) {
  switch (m.kind) {
    case MapKind::Continuous:
      return static_cast<float>(v) / 128.0f + 1.0f / 256.0f;
    case MapKind::Switch:
      return v == 0 ? 0.25f : 0.75f;
    case MapKind::Routing:
      return static_cast<float>(static_cast<double>(v) + 1.0) / 65536.0f;
    case MapKind::Steps: {
      const int n = m.steps.count;
      // Kept: these two are computed wholly in single precision, the others add the half band in double.
      if (id == kParamPolyphony || id == kParamArpOctRange) {
        const float band = 1.0f / static_cast<float>(n);
        return static_cast<float>(int64_t{v} - m.steps.lo) * band + band * 0.5f;
      }
      const float f = static_cast<float>(int64_t{v} - m.steps.lo) / static_cast<float>(n);
      return static_cast<float>(static_cast<double>(f) + 0.5 / n);
    }
    case MapKind::Points: {
      const tagPoints& p = *m.points;
      for (int i = 0; i < p.count - 1; ++i)
        if (p.values[i] == v) return p.points[i];
      return p.points[p.count - 1];
    }
    case MapKind::Bank:
      return static_cast<float>(static_cast<double>(static_cast<float>(v) / 100.0f) + 1.0 / 200.0);
    case MapKind::Version:
      return static_cast<float>(v) / 1000.0f;
    case MapKind::None:
      break;
  }
  return 0.0f;
}

int reverse(const tagMapping& m, float f) {
  switch (m.kind) {
    case MapKind::Continuous: {
      const float t = 128.0f * f;
      return t < 127.0f ? toInt(truncSat(t)) : 127;  // NaN fails the test: 127
    }
    case MapKind::Switch:
      return f < 0.5f ? 0 : 1;
    case MapKind::Routing:
      return toInt(truncSat(65536.0f * f) - 1);
    case MapKind::Steps: {
      const int n = m.steps.count;
      const float t = static_cast<float>(n) * f;
      if (t < static_cast<float>(n - 1)) return toInt(truncSat(t) + m.steps.lo);
      return m.steps.lo + n - 1;
    }
    case MapKind::Points: {
      const tagPoints& p = *m.points;
      for (int i = 0; i < p.count - 1; ++i) {
        const bool below =
            p.edgeInDouble[i] ? static_cast<double>(f) < p.edges[i] : f < static_cast<float>(p.edges[i]);
        if (below) return p.values[i];
      }
      return p.values[p.count - 1];
    }
    case MapKind::Bank: {
      const float t = 100.0f * f;
      return toInt(truncSat(t < 99.0f ? t : 99.0f));
    }
    case MapKind::Version:
      return toInt(truncSat(1000.0f * f));
    case MapKind::None:
      break;
  }
  return 0;
}

}  // namespace

// Every caller passes the current patch format version; the mappings are those of that version.
int CVexanotron::convValIntFloat(int id, int* value, float* host, int toHost, int) {
  const tagMapping m = mappingOf(id);
  if (m.kind == MapKind::None) return 0;
  if (toHost)
    *host = forward(m, id, *value);
  else
    *value = reverse(m, *host);
  return 1;
}

float CVexanotron::valSyn2Vst(int id, int value, int version) {
  float host = 0.0f;
  convValIntFloat(id, &value, &host, 1, version);
  return host;
}

int CVexanotron::valVst2Syn(int id, float host, int version) {
  int value = 0;
  convValIntFloat(id, &value, &host, 0, version);
  return value;
}
