// Any MIDI byte stream into a rendering engine: short messages at offsets of the input's choosing, audio
// pulled in blocks of a length it chooses, at one of the supported rates. Every render call must make
// progress without returning more than asked, and what it renders must stay finite and bounded.
#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/fuzz/support/fuzz_engine.h"
#include "tests/fuzz/support/fuzz_target.h"

namespace {

constexpr int kRates[] = {22050, 44100, 48000, 96000, 192000};
constexpr int kBlockLengths[] = {1, 7, 32, 64, 100, 256, 512, 1024};
constexpr int kMaxBlock = 1024;
constexpr int kMaxGap = 511;  // frames between two messages
// Work per input at most, in frames, render calls and messages: the checked engine renders slowly, and a
// longer input adds time faster than it adds cases.
constexpr int kMaxFrames = 256;
constexpr int kMaxCalls = 8;
constexpr int kMaxMessages = 256;
constexpr float kBound = 1000.0f;  // far above any real level; catches blow-ups, not loudness

// Renders frames frames in blocks of the given length and checks every call, while calls are left; false
// when a call or a sample is out of bounds.
bool render(CVexanotron& engine, int frames, int block, int* calls, std::vector<float>& buf) {
  while (frames > 0 && *calls > 0) {
    const int n = frames < block ? frames : block;
    int done = 0;
    while (done<n&& * calls> 0) {
      int silent = -1;
      const int got = engine.processSignalW(n - done, buf.data(), &silent);
      --*calls;
      if (got <= 0 || got > n - done || (silent != 0 && silent != 1)) return false;
      if (!silent)
        for (int i = 0; i < 2 * got; ++i)
          if (!std::isfinite(buf[i]) || std::fabs(buf[i]) >= kBound) return false;
      done += got;
    }
    frames -= n;
  }
  return true;
}

// One event as this target reads it: the gap before it (16 bits, little-endian) and three message bytes.
void putEvent(std::string& s, unsigned gap, unsigned char status, unsigned char d1, unsigned char d2) {
  s += char(gap & 0xFF);
  s += char(gap >> 8);
  s += char(status);
  s += char(d1);
  s += char(d2);
}

}  // namespace

std::vector<std::string> vxfuzz::seeds() {
  std::vector<std::string> files;
  // Header: rate, block length and tempo choices.
  std::string chord = {1, 5, 120};
  for (unsigned char key : {60, 64, 67}) putEvent(chord, 0, 0x90, key, 100);
  putEvent(chord, 200, 0xE0, 0x7F, 0x7F);
  putEvent(chord, 200, 0xB0, 64, 127);
  for (unsigned char key : {60, 64, 67}) putEvent(chord, 100, 0x80, key, 0);
  putEvent(chord, 200, 0xB0, 64, 0);
  files.push_back(chord);

  std::string controllers = {2, 3, 60};
  putEvent(controllers, 0, 0x91, 48, 127);
  for (unsigned char cc : {0, 32, 7, 1, 99, 98, 6, 38, 121, 123, 120})
    putEvent(controllers, 60, 0xB0 | (cc & 0x0F), cc, cc == 7 ? 20 : 64);
  putEvent(controllers, 10, 0xC0, 5, 0);
  putEvent(controllers, 10, 0xD0, 90, 0);
  files.push_back(controllers);

  std::string fast = {4, 0, char(0xFF)};
  for (int i = 0; i < 40; ++i)
    putEvent(fast, unsigned(i * 37 % 50), (unsigned char)(0x90 + i % 16), (unsigned char)(30 + i),
             (unsigned char)(i % 3 ? 90 : 0));
  files.push_back(fast);
  return files;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int rate = kRates[(size ? data[0] : 0) % std::size(kRates)];
  vxfuzz::CFuzzEngine::get().run(rate, data, size, [&](CVexanotron& engine) {
    vxfuzz::CByteReader in(data, size);
    in.byte();  // the rate
    const int block = kBlockLengths[in.byte() % std::size(kBlockLengths)];
    engine.setBaseTempo(float(1 + in.byte() * 4));
    static std::vector<float> s_buf(2 * kMaxBlock + 8);
    int calls = kMaxCalls;
    int frames = 0;
    for (int messages = 0; !in.empty() && calls > 0 && messages < kMaxMessages; ++messages) {
      const int gap = std::min(int(in.word() % (kMaxGap + 1)), kMaxFrames - frames);
      if (!render(engine, gap, block, &calls, s_buf)) return false;
      frames += gap;
      const uint8_t status = in.byte(), d1 = in.byte(), d2 = in.byte();
      engine.processMIDIShortData(status, d1, d2);
    }
    // What the last message did: one block more, within the frames left (a frame at least).
    calls = std::max(calls, 1);
    return render(engine, std::clamp(kMaxFrames - frames, 1, block), block, &calls, s_buf);
  });
  return 0;
}
