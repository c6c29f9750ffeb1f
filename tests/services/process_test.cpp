// Process services: aligned blocks, string stepping, tick count, the window-system calls with and without
// a window system, and the sandbox test.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/foundation/windowsystem.h"
#include "services/winemu_au.h"

namespace {

// Every byte of the block is usable (the sanitizer build catches a short block) and aligned as asked.
TEST(ProcessServices, AlignedMalloc_AlignedAndWholeForEverySizeAndAlignment) {
  for (unsigned long alignment : {1ul, 3ul, 8ul, 16ul, 32ul, 64ul, 4096ul}) {
    for (unsigned long size : {0ul, 1ul, 15ul, 16ul, 17ul, 1000ul, 65536ul}) {
      SCOPED_TRACE(std::to_string(size) + " bytes at " + std::to_string(alignment));
      void* p = _aligned_malloc(size, alignment);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
      memset(p, 0xA5, size);
      _aligned_free(p);
    }
  }
}

TEST(ProcessServices, AlignedMalloc_RefusesOverflowAndZeroAlignment) {
  EXPECT_EQ(_aligned_malloc(ULONG_MAX, 16), nullptr);
  EXPECT_EQ(_aligned_malloc(ULONG_MAX - 16, 16), nullptr);  // size + alignment fits, + 8 does not
  EXPECT_EQ(_aligned_malloc(16, ULONG_MAX), nullptr);
  EXPECT_EQ(_aligned_malloc(16, 0), nullptr);
  _aligned_free(nullptr);
}

TEST(ProcessServices, CharStepping_SingleByteAndNeverBeforeStart) {
  char s[] = "abc";
  EXPECT_EQ(CharPrev(s, s), s);
  EXPECT_EQ(CharPrev(s, s + 3), s + 2);
  EXPECT_EQ(CharNext(s), s + 1);
  EXPECT_EQ(CharNext(s + 3), s + 4);  // also from the terminating NUL
}

TEST(ProcessServices, CharLower_OnlyAsciiLettersChange) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"MiXeD Case.ZIP", "mixed case.zip"},
      {"0123-_!@[]`{}", "0123-_!@[]`{}"},
      {"", ""},
      {"\xC3\x84\xC3\x96", "\xC3\x84\xC3\x96"},  // UTF-8 bytes are not letters in the C locale
  };
  for (const auto& c : cases) {
    std::string buf = c.in;
    EXPECT_EQ(CharLower(buf.data()), buf.data());
    EXPECT_EQ(buf, c.out);
  }
}

TEST(ProcessServices, GetTickCount_MillisecondsOfTheMonotonicClock) {
  using namespace std::chrono;
  auto before = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  uint64_t ticks = GetTickCount();
  auto after = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  EXPECT_GE(ticks, uint64_t(before));
  EXPECT_LE(ticks, uint64_t(after));
}

// Without a window system the calls fall back: alerts on standard error, keys up, pointer moves fail.
TEST(ProcessServices, WindowSystemCalls_FallBackWithoutAWindowSystem) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBox(nullptr, "Midi CC learn mode end.", "Vexano", 0), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Vexano"), std::string::npos);
  EXPECT_NE(err.find("Midi CC learn mode end."), std::string::npos);
  EXPECT_LT(err.find("Vexano"), err.find("Midi CC"));
  for (int vk = 0; vk < 256; ++vk) EXPECT_EQ(GetKeyState(vk), 0) << vk;
  EXPECT_NE(SetCursorPos(10, 20), 0);
}

// A stand-in window system: Shift and Option held, pointer moves recorded, alerts answered.
struct tagFakeWindowSystem {
  static inline std::string s_alert;
  static inline int s_x = 0, s_y = 0;
  static int alert(const char* caption, const char* text) {
    s_alert = std::string(caption) + "|" + text;
    return 0;
  }
  static bool keyDown(vx::ModifierKey key) { return key == vx::ModifierKey::Shift || key == vx::ModifierKey::Option; }
  static int move(int x, int y) {
    s_x = x;
    s_y = y;
    return 0;
  }
};

TEST(ProcessServices, WindowSystemCalls_GoThroughInstalledHooks) {
  vx::setAlertHandler(&tagFakeWindowSystem::alert);
  vx::setModifierKeyHandler(&tagFakeWindowSystem::keyDown);
  vx::setPointerMoveHandler(&tagFakeWindowSystem::move);
  EXPECT_EQ(MessageBox(nullptr, "could not write", "Write Error", 1), 0);
  EXPECT_EQ(tagFakeWindowSystem::s_alert, "Write Error|could not write");
  struct {
    int vk;
    int state;
  } keys[] = {{16, -32768}, {17, 0}, {18, 0}, {19, -32768}, {20, 0}, {15, 0}, {-1, 0}};
  for (const auto& k : keys) EXPECT_EQ(GetKeyState(k.vk), k.state) << k.vk;
  EXPECT_TRUE(GetKeyState(16) & 0x8000);
  EXPECT_EQ(SetCursorPos(-5, 700), 0);
  EXPECT_EQ(tagFakeWindowSystem::s_x, -5);
  EXPECT_EQ(tagFakeWindowSystem::s_y, 700);
  vx::setAlertHandler(nullptr);
  vx::setModifierKeyHandler(nullptr);
  vx::setPointerMoveHandler(nullptr);
  EXPECT_EQ(GetKeyState(16), 0);
  EXPECT_NE(SetCursorPos(0, 0), 0);
}

// The answer is worked out once per process: a child process that sees FLATPAK_ID first says 1; this
// process, once it has answered 0, keeps that answer.
TEST(ProcessServices, IsSandBox_FlatpakAndCachedPerProcess) {
  struct stat st;
  if (stat("/.flatpak-info", &st) == 0) GTEST_SKIP() << "the tests themselves run in a sandbox";
  EXPECT_EXIT(
      {
        setenv("FLATPAK_ID", "org.example.Host", 1);
        exit(isSandBox());
      },
      testing::ExitedWithCode(1), "");
  EXPECT_EQ(isSandBox(), 0);
  setenv("FLATPAK_ID", "org.example.Host", 1);
  EXPECT_EQ(isSandBox(), 0);
  unsetenv("FLATPAK_ID");
}

}  // namespace
