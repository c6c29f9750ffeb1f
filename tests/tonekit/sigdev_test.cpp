/*
 * Checks the signal device base class from four sides: its array routines, the stereo entry it
 * builds on a mono-only device, the sampling rate setter with its callback, and the SSE flag
 * shared by all instances. Two small devices supply the overrides that the base class calls back
 * into. The tests that use the array routines set the static m_bSSE to 1 themselves, so they don't
 * depend on what ran earlier.
 */
#include "tonekit/sigdev.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace {

// Test device: a fixed mono source that can report silence.
class CTestSource : public CSignalDevice {
 public:
  bool m_bSilent = false;
  int m_nLimit = 1 << 30;  // most samples done per call
  int processSignal(int n, float* buf, int* silent) override {
    // A limit below n makes a short delivery: with a limit of 3, a request for 8 returns 3.
    int g = n < m_nLimit ? n : m_nLimit;
    *silent = m_bSilent;
    // In silence the buffer isn't written, so a caller must look at the flag before it reads
    // samples.
    if (!m_bSilent)
      for (int i = 0; i < g; ++i) buf[i] = float(i + 1);
    return g;
  }
};

// Counts rate notifications. Its processSignal reports silence because it never writes the buffer.
class CRateDevice : public CSignalDevice {
 public:
  int m_nCalls = 0;
  int processSignal(int n, float*, int* silent) override {
    *silent = 1;
    return n;
  }
  void onChangeSamplingFreq() override { ++m_nCalls; }
};

// Aligned to 16 bytes, so offsets of 0 to 3 floats reach each position within a four-float vector.
// The furthest access is offset 4 plus 9 elements, well inside 32.
alignas(16) float g_a[32];
alignas(16) float g_b[32];
alignas(16) float g_d[32];

// The square term makes the step between neighbours vary, so a swapped or shifted lane can't match
// by chance.
void fill(float* p, int n, float seed) {
  for (int i = 0; i < n; ++i) p[i] = seed + 0.37f * float(i) - 0.011f * float(i * i);
}

// Compares bits, so 0 and -0 count as different. The test for n == 0 keeps memcmp away from the
// possibly null data() of an empty vector.
bool sameBits(const float* x, const float* y, int n) { return n == 0 || std::memcmp(x, y, n * sizeof(float)) == 0; }

void copyN(float* d, const std::vector<float>& s) { std::copy(s.begin(), s.end(), d); }

}  // namespace

// Every routine on its 4-wide path against the plain element loop, over lengths, offsets and in place.
TEST(SignalDevice_ArrayRoutines, MatchPlainLoopForEveryLengthOffsetAndInPlace) {
  CSignalDevice::m_bSSE = 1;
  const float factors[] = {0.5f, -1.75f, 3.0f};
  for (int off = 0; off < 4; ++off) {
    // Lengths 0 to 9 cover the empty array, fewer than four elements, one and two full groups of
    // four, and the leftovers after them.
    for (int n = 0; n <= 9; ++n) {
      for (float f : factors) {
        SCOPED_TRACE(testing::Message() << "offset " << off << " n " << n << " f " << f);
        std::vector<float> ref(n), a(n), b(n);
        fill(a.data(), n, 1.0f);
        fill(b.data(), n, -2.0f);
        float* d = g_d + off;
        float* s = g_a + off + 1;  // a source at another alignment
        float* t = g_b + off;

        for (int i = 0; i < n; ++i) ref[i] = a[i] * f;
        copyN(d, a);
        CSignalDevice::mulArray2SSE(d, f, n);
        EXPECT_TRUE(sameBits(d, ref.data(), n));

        for (int i = 0; i < n; ++i) ref[i] = a[i] + b[i];
        copyN(d, a);
        copyN(s, b);
        CSignalDevice::addArraySSE(d, s, n);
        EXPECT_TRUE(sameBits(d, ref.data(), n));

        for (int i = 0; i < n; ++i) ref[i] = b[i] * f;
        // s still holds b from the addition above, so this step must stay after it.
        CSignalDevice::mulArraySSE(d, s, f, n);
        EXPECT_TRUE(sameBits(d, ref.data(), n));
        copyN(d, b);
        CSignalDevice::mulArraySSE(d, d, f, n);  // in place
        EXPECT_TRUE(sameBits(d, ref.data(), n));

        for (int i = 0; i < n; ++i) ref[i] = a[i] + b[i] * f;
        copyN(t, a);
        CSignalDevice::addMulArraySSE(d, t, s, f, n);
        EXPECT_TRUE(sameBits(d, ref.data(), n));
        copyN(d, a);
        CSignalDevice::addMulArraySSE(d, d, s, f, n);  // in place
        EXPECT_TRUE(sameBits(d, ref.data(), n));
      }
    }
  }
}

// NaN or infinity times 0 is NaN, so a plain multiply would spoil these results. Exact zeros, and
// an exact copy of a, show that a zero factor is handled apart.
TEST(SignalDevice_ArrayRoutines, FactorZeroNeverReadsTheScaledSource) {
  CSignalDevice::m_bSSE = 1;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  float src[7] = {nan, inf, -inf, nan, 1.0f, nan, 2.0f};
  float a[7] = {1, 2, 3, 4, 5, 6, 7};
  alignas(16) float d[8];
  CSignalDevice::mulArraySSE(d + 1, src, 0.0f, 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(d[1 + i], 0.0f) << i;
  CSignalDevice::addMulArraySSE(d + 1, a, src, 0.0f, 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(d[1 + i], a[i]) << i;
}

// Widening in one buffer must not lose unread input: the right copy of frame 0 lands in slot 1,
// where mono sample 1 was. Eight stereo frames fill all 16 floats.
TEST(SignalDevice_ProcessSignalW, WidensMonoInPlaceAndPassesSilenceUntouched) {
  CTestSource src;
  float buf[16];
  int silent = -1;
  EXPECT_EQ(src.processSignalW(5, buf, &silent), 5);
  EXPECT_EQ(silent, 0);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(buf[2 * i], float(i + 1));
    EXPECT_EQ(buf[2 * i + 1], float(i + 1));
  }

  src.m_nLimit = 3;  // fewer frames done than asked
  EXPECT_EQ(src.processSignalW(8, buf, &silent), 3);

  src.m_bSilent = true;
  // The sentinel fills the whole buffer, so a write anywhere during the silent call would show.
  for (float& f : buf) f = -7.0f;
  EXPECT_EQ(src.processSignalW(3, buf, &silent), 3);
  EXPECT_EQ(silent, 1);
  for (float f : buf) EXPECT_EQ(f, -7.0f);
}

TEST(SignalDevice_SamplingFreq, DefaultsTo44100AndNotifiesEvenWhenUnchanged) {
  CRateDevice dev;
  EXPECT_EQ(dev.m_nSamplingFreq, 44100);
  EXPECT_EQ(dev.m_pInputDevice, nullptr);
  // Same rate as the default, yet it counts as one of the two notifications expected below.
  dev.setSamplingFreq(44100);
  dev.setSamplingFreq(48000);
  EXPECT_EQ(dev.m_nCalls, 2);
  EXPECT_EQ(dev.m_nSamplingFreq, 48000);
  EXPECT_EQ(CheckSSEFunc(), 1);
}

// One instance renders while the host constructs another on its own thread: the flag that every
// constructor writes is read by the array routines meanwhile, so it must be safe to share (the
// sanitizers' thread checker sees the race otherwise). The rendered values stay exact throughout.
TEST(SignalDevice_SseFlag, ConstructionOnAnotherThreadWhileRendering) {
  CSignalDevice::m_bSSE = 1;
  std::atomic<bool> done{false};
  std::thread host([&] {
    for (int i = 0; i < 2000; ++i) CRateDevice device;
    done = true;
  });
  alignas(16) float buf[64];
  bool exact = true;
  while (!done) {
    // Refilled on each pass because the scaling is in place. 2.0 times 0.5 is exactly 1.0, so the
    // comparison needs no tolerance.
    std::fill(buf, buf + 64, 2.0f);
    CSignalDevice::mulArray2SSE(buf, 0.5f, 64);
    exact = exact && std::all_of(buf, buf + 64, [](float v) { return v == 1.0f; });
  }
  // The thread uses done by reference and a joinable thread can't be destroyed, so the join must
  // come before either leaves scope.
  host.join();
  EXPECT_TRUE(exact);
}
