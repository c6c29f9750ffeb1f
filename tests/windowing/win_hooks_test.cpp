// The platform calls that the window layer serves: message boxes, the modifier keys, pointer moves.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "platform/appkit/screen.h"
#include "services/winemu_au.h"
#include "tests/windowing/win_testkit.h"

namespace {

// Drives MessageBox, GetKeyState and SetCursorPos against the real main loop, first from the main
// thread and then from a worker. On the main thread MessageBox runs a loop of its own, so the step
// that answers it is posted beforehand. A call made on a worker gets its effect or its answer from
// the main loop, which the tests run with pumpUntil. Worker results come back in atomics that
// start at a value the call is not expected to give.
class Hooks_Alert : public wintest::GuiTest {};

TEST_F(Hooks_Alert, ShowsCaptionBoldAndTextBelowWithOneOk) {
  // A lone FF or 83 byte cannot occur in UTF-8, so each is expected as U+FFFD, which is the three
  // bytes EF BF BD.
  const struct {
    const char* caption;
    const char* text;
    const char* shownCaption;
    const char* shownText;
  } cases[] = {
      {"Write Error", "Please select an internal bank number and the program number.", "Write Error",
       "Please select an internal bank number and the program number."},
      {"Vexano", "<b>bank & folder</b>", "Vexano", "<b>bank & folder</b>"},  // plain text, not markup
      {"Bad \xFF name", "\x83", "Bad \xEF\xBF\xBD name", "\xEF\xBF\xBD"},  // invalid bytes shown replaced
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.caption);
    std::string caption, text;
    bool answered = false;
    vx::Ref<wintest::CallDriver> driver =
        vx::adopt(new wintest::CallDriver([&] { answered = vx::synth::answerAlert(&caption, &text); }));
    // Must come before MessageBox, which returns only once the alert is answered.
    PostMessage(driver.get(), 1, 0, 0);  // runs inside the alert's own loop
    EXPECT_EQ(MessageBox(nullptr, c.text, c.caption, 0), 0);
    EXPECT_TRUE(answered);
    EXPECT_EQ(caption, c.shownCaption);
    EXPECT_EQ(text, c.shownText);
  }
}

TEST_F(Hooks_Alert, FromAnotherThreadItIsShownOnTheMainThreadWithoutWaiting) {
  std::string caption, text;
  std::atomic<bool> returned{false};
  bool answered = false;
  vx::Ref<wintest::CallDriver> driver =
      vx::adopt(new wintest::CallDriver([&] { answered = vx::synth::answerAlert(&caption, &text); }));
  std::thread worker([&] {
    EXPECT_EQ(MessageBox(nullptr, "Midi CC learn mode end.", "Vexano", 0), 0);
    returned = true;
    PostMessage(driver.get(), 1, 0, 0);  // queued behind the alert
  });
  worker.join();  // the worker never waited for the main thread
  EXPECT_TRUE(returned);
  // The alert opens and is answered inside this pumping. On a timeout the test stops here, as both
  // strings would still be empty.
  ASSERT_TRUE(vxtest::pumpUntil([&] { return answered; }));
  EXPECT_EQ(caption, "Vexano");
  EXPECT_EQ(text, "Midi CC learn mode end.");
}

class Hooks_Input : public wintest::GuiTest {};

TEST_F(Hooks_Input, KeysReadUpWhenNoneIsHeld) {
  for (int vk : {16, 17, 18, 19, 20, 0, 65}) EXPECT_EQ(GetKeyState(vk), 0) << vk;
  std::atomic<int> fromWorker{-1};
  std::thread worker([&] { fromWorker = GetKeyState(16); });  // waits for the main thread's answer
  // Pumping has to come before the join: the worker is waiting for this thread, and joining first
  // would block both for good.
  ASSERT_TRUE(vxtest::pumpUntil([&] { return fromWorker != -1; }));
  worker.join();
  EXPECT_EQ(fromWorker, 0);
}

TEST_F(Hooks_Input, SetCursorPosMovesThePointerFromTheTopLeft) {
  // pointerLocation counts y from the bottom of the screen, so the height minus y is the distance
  // from the top. On a screen 768 high, 45 from the top reads as y = 723, and 768 - 723 = 45.
  const double m = vx::mainScreenFrame().height;
  EXPECT_EQ(SetCursorPos(123, 45), 0);
  settle();
  vx::Point p = vx::synth::pointerLocation();
  EXPECT_EQ(p.x, 123);
  EXPECT_EQ(m - p.y, 45);

  std::atomic<int> result{-99};
  std::thread worker([&] { result = SetCursorPos(300, 200); });
  ASSERT_TRUE(vxtest::pumpUntil([&] { return result != -99; }));
  worker.join();
  EXPECT_EQ(result, 0);
  settle();
  p = vx::synth::pointerLocation();
  EXPECT_EQ(p.x, 300);
  EXPECT_EQ(m - p.y, 200);
}

}  // namespace
