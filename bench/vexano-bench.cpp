// vexano-bench: offline CPU timing of the component as a host drives it, to stand in one table beside
// the peer synthesizers' render hosts. It takes their arguments and prints their one result line:
//
//   vexano-bench [BUNDLE.component] N T [RATE] [--wav PATH] [--set ID=VALUE]... [--omit I]
//
// The bundle (build/VexanoAudioUnit.component beside this program's folder unless named) is loaded
// with the platform loader and one instance opened and initialised at RATE (44100 unless given). Each
// --set gives parameter ID its host value 0..1 before the notes. N note-ons (keys 36 + (3 i mod 92),
// velocity 100; --omit leaves out voice I, for the peers' voice check) go to frame 0 of the first timed
// block, after an untimed pre-roll of 256 silent frames; T seconds are rendered in 256-frame blocks.
// cpu_s is CLOCK_PROCESS_CPUTIME_ID around the render loop only; --wav writes the timed render.
#include <sndfile.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench/component_path.h"
#include "platform/audiounit/audiounit.h"

namespace {

constexpr uint32_t kBlock = 256;
constexpr uint32_t kPreroll = 256;
constexpr int kBaseKey = 36;
constexpr int kKeySpan = 128 - kBaseKey;  // 92 keys: 3 is prime to it, so N <= 92 keys are distinct
constexpr int kKeyStep = 3;
constexpr int kVelocity = 100;
// The whole render is kept for its level and the WAV file: 2 GiB of stereo float at most.
constexpr uint64_t kMostFrames = uint64_t(1) << 28;

struct tagSet {
  AudioUnitParameterID id;
  float value;
};

struct tagOptions {
  std::string bundle;
  int voices = 0;
  double seconds = 0;
  double rate = 44100;
  int omit = -1;
  const char* wav = nullptr;
  std::vector<tagSet> sets;
};

[[noreturn]] void usage(const char* prog) {
  fprintf(stderr,
          "usage: %s [BUNDLE.component] N T [RATE] [--wav PATH] [--set ID=VALUE]... [--omit I]\n"
          "  N     voices: N note-ons at frame 0, keys 36 + (3 i mod 92)\n"
          "  T     seconds rendered (notes held)\n"
          "  RATE  sample rate, default 44100\n"
          "  --set ID=VALUE  parameter ID (0..98) at host value VALUE (0..1); repeatable\n"
          "  --wav PATH      write the timed render as a 32-bit float WAV\n"
          "  --omit I        leave out the note-on of voice I\n",
          prog);
  exit(2);
}

bool parseInt(const char* s, long lo, long hi, long* out) {
  char* end;
  const long v = strtol(s, &end, 10);
  if (end == s || *end || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool parseDouble(const char* s, double* out) {
  char* end;
  *out = strtod(s, &end);
  return end != s && !*end && std::isfinite(*out);
}

bool endsWith(const std::string& s, const char* tail) {
  const size_t n = strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

tagOptions parse(int argc, char** argv) {
  tagOptions o;
  std::vector<const char*> pos;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (!strcmp(a, "--wav") && hasValue) {
      o.wav = argv[++i];
    } else if (!strcmp(a, "--set") && hasValue) {
      const char* s = argv[++i];
      const char* eq = strchr(s, '=');
      long id;
      double value;
      if (!eq || !parseInt(std::string(s, eq).c_str(), 0, INT_MAX, &id) || !parseDouble(eq + 1, &value))
        usage(argv[0]);
      o.sets.push_back({AudioUnitParameterID(id), float(value)});
    } else if (!strcmp(a, "--omit") && hasValue) {
      long v;
      if (!parseInt(argv[++i], 0, INT_MAX, &v)) usage(argv[0]);
      o.omit = int(v);
    } else if (a[0] == '-' && a[1] == '-') {
      usage(argv[0]);
    } else {
      pos.push_back(a);
    }
  }
  // The peers' scripts pass the plug-in first; an empty one means the bundle beside this program.
  if (!pos.empty() && (endsWith(pos[0], ".component") || endsWith(pos[0], ".component/") || !*pos[0])) {
    o.bundle = pos[0];
    pos.erase(pos.begin());
  }
  if (o.bundle.empty()) o.bundle = vxbench::builtComponentPath();
  long voices;
  if (pos.size() < 2 || pos.size() > 3 || !parseInt(pos[0], 0, kKeySpan, &voices) ||
      !parseDouble(pos[1], &o.seconds) || o.seconds < 0 ||
      (pos.size() == 3 && !parseDouble(pos[2], &o.rate)) || o.rate < 1000 || o.rate > 1e6)
    usage(argv[0]);
  o.voices = int(voices);
  return o;
}

double clockNow(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

struct tagTimes {
  double cpu, thread, wall;
};

tagTimes timesNow() {
  return {clockNow(CLOCK_PROCESS_CPUTIME_ID), clockNow(CLOCK_THREAD_CPUTIME_ID), clockNow(CLOCK_MONOTONIC)};
}

OSStatus setFormat(AudioUnit unit, double rate) {
  const AudioStreamBasicDescription f = VXStereoFloatFormat(rate);
  return AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &f, sizeof f);
}

// One host render call of `frames` frames into the two channel buffers.
OSStatus renderBlock(AudioUnit unit, double sampleTime, uint32_t frames, float* left, float* right) {
  alignas(AudioBufferList) unsigned char room[sizeof(AudioBufferList) + 2 * sizeof(AudioBuffer)] = {};
  auto* list = new (room) AudioBufferList{2};
  list->mBuffers[0] = {1, frames * 4u, left};
  list->mBuffers[1] = {1, frames * 4u, right};
  AudioTimeStamp ts{sampleTime, 1};
  AudioUnitRenderActionFlags flags = 0;
  return AudioUnitRender(unit, &flags, &ts, 0, frames, list);
}

int writeWav(const char* path, const std::vector<float>& interleaved, int rate) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path, SFM_WRITE, &info);
  if (!f) {
    fprintf(stderr, "%s: %s\n", path, sf_strerror(nullptr));
    return 1;
  }
  const sf_count_t frames = sf_count_t(interleaved.size() / 2);
  const bool ok = sf_writef_float(f, interleaved.data(), frames) == frames;
  if (sf_close(f) != 0 || !ok) {
    fprintf(stderr, "%s: write failed\n", path);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const tagOptions o = parse(argc, argv);

  AudioComponent component = nullptr;
  AudioUnit unit = nullptr;
  OSStatus status = AudioComponentLoadBundle(o.bundle.c_str(), &component);
  if (status != noErr) {
    fprintf(stderr, "%s: cannot load the component (%d)\n", o.bundle.c_str(), int(status));
    return 1;
  }
  if ((status = AudioComponentInstanceNew(component, &unit)) != noErr ||
      (status = setFormat(unit, o.rate)) != noErr || (status = AudioUnitInitialize(unit)) != noErr) {
    fprintf(stderr, "cannot open and initialise an instance (%d)\n", int(status));
    return 1;
  }
  for (const tagSet& s : o.sets) {
    // Only the ids the unit lists as writable: the kit would take any other id without complaint.
    AudioUnitParameterInfo info{};
    uint32_t size = sizeof info;
    status = AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, s.id, &info,
                                  &size);
    if (status == noErr && (info.flags & kAudioUnitParameterFlag_CFNameRelease))
      VXPlistRelease(info.cfNameString);
    if (status == noErr && !(info.flags & kAudioUnitParameterFlag_IsWritable))
      status = kAudioUnitErr_InvalidParameter;
    if (status == noErr) status = AudioUnitSetParameter(unit, s.id, kAudioUnitScope_Global, 0, s.value, 0);
    if (status != noErr) {
      fprintf(stderr, "--set %u=%g: refused (%d)\n", s.id, double(s.value), int(status));
      return 1;
    }
  }

  const uint64_t total = uint64_t(std::llround(o.seconds * o.rate));
  if (total > kMostFrames) {
    fprintf(stderr, "T=%g: more than %llu frames to keep\n", o.seconds, (unsigned long long)kMostFrames);
    return 2;
  }
  std::vector<float> left(kBlock), right(kBlock), out(total * 2);
  double sampleTime = 0;
  if ((status = renderBlock(unit, sampleTime, kPreroll, left.data(), right.data())) != noErr) {
    fprintf(stderr, "render failed (%d)\n", int(status));
    return 1;
  }
  sampleTime += kPreroll;

  int keyLo = 128, keyHi = -1;
  for (int v = 0; v < o.voices; ++v) {
    if (v == o.omit) continue;
    const int key = kBaseKey + (kKeyStep * v) % kKeySpan;
    keyLo = std::min(keyLo, key);
    keyHi = std::max(keyHi, key);
    MusicDeviceMIDIEvent(unit, 0x90, uint32_t(key), kVelocity, 0);
  }

  const tagTimes start = timesNow();
  for (uint64_t done = 0; done < total && status == noErr;) {
    const uint32_t n = uint32_t(std::min<uint64_t>(total - done, kBlock));
    status = renderBlock(unit, sampleTime, n, left.data(), right.data());
    float* dst = out.data() + 2 * done;
    for (uint32_t k = 0; k < n; ++k) {
      dst[2 * k] = left[k];
      dst[2 * k + 1] = right[k];
    }
    sampleTime += n;
    done += n;
  }
  const tagTimes end = timesNow();
  if (status != noErr) {
    fprintf(stderr, "render failed (%d)\n", int(status));
    return 1;
  }

  double sum = 0, peak = 0;
  long nonfinite = 0;
  for (float x : out) {
    if (!std::isfinite(x)) {
      ++nonfinite;
      continue;
    }
    sum += double(x) * x;
    peak = std::max(peak, double(std::fabs(x)));
  }
  const double rms = out.empty() ? 0.0 : std::sqrt(sum / double(out.size()));
  const double cpu = end.cpu - start.cpu;
  const double nsFrame = total ? cpu * 1e9 / double(total) : 0.0;
  printf("vexano-bench plugin=%s N=%d T=%g rate=%g channels=2 cpu_s=%.6f ns_per_sample=%.2f ",
         o.bundle.c_str(), o.voices, o.seconds, o.rate, cpu, nsFrame);
  if (o.voices > 0)
    printf("ns_per_voice_sample=%.3f rms=%.5f peak=%.5f keys=%d..%d", nsFrame / o.voices, rms, peak, keyLo,
           keyHi);
  else
    printf("ns_per_voice_sample=- rms=%.5f peak=%.5f keys=none", rms, peak);
  printf(" thread_cpu_s=%.6f wall_s=%.6f", end.thread - start.thread, end.wall - start.wall);
  if (nonfinite) printf(" nonfinite=%ld", nonfinite);
  printf("\n");
  fflush(stdout);

  int result = 0;
  if (o.wav) result = writeWav(o.wav, out, int(std::lround(o.rate)));
  AudioUnitUninitialize(unit);
  AudioComponentInstanceDispose(unit);
  return result;
}
