// The mouse capture record and the popup-closing observer.
#include "windowing/wincapture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/appkit/screen.h"
#include "tests/windowing/win_testkit.h"
#include "windowing/soundselectview.h"

namespace {

// A window handle that records the messages it is sent, and whether it held the capture meanwhile.
class Receiver : public vx::Object, public IMessageReceiver {
 public:
  void recieveEvent(MSMessageParam* m) override {
    messages.push_back(int(m->message()));
    heldWhileHandling.push_back(GetCapture(nullptr) == this);
  }
  std::vector<int> messages;
  std::vector<bool> heldWhileHandling;
};

class RecordingView : public vx::View, public IMessageReceiver {
 public:
  RecordingView() : vx::View({0, 0, 40, 40}) {}
  void recieveEvent(MSMessageParam* m) override { messages.push_back(int(m->message())); }
  std::vector<int> messages;
};

enum class Op { Set, Release, Drop };

struct Step {
  Op op;
  int who;              // 0: a, 1: b, -1: null
  int aGets, bGets;     // WM_CAPTURECHANGED received by each during the step
  int holderAfter;      // 0: a, 1: b, -1: none
};

TEST(Capture_Sequence, TellsThePreviousHolderFirst) {
  vx::Ref<Receiver> a = vx::adopt(new Receiver), b = vx::adopt(new Receiver);
  Receiver* who[] = {a.get(), b.get()};
  auto handle = [&](int i) -> HWND { return i < 0 ? nullptr : who[i]; };
  const Step steps[] = {
      {Op::Release, -1, 0, 0, -1},  // nothing held: nothing sent
      {Op::Set, 0, 0, 0, 0},
      {Op::Set, 0, 1, 0, 0},        // taken again by the holder: it is told, and holds it still
      {Op::Set, 1, 1, 0, 1},
      {Op::Drop, 0, 0, 0, 1},       // dropping another view's capture changes nothing
      {Op::Release, -1, 0, 1, -1},
      {Op::Set, 0, 0, 0, 0},
      {Op::Set, -1, 1, 0, -1},      // SetCapture(null) just ends it
      {Op::Set, 1, 0, 0, 1},
      {Op::Drop, 1, 0, 0, -1},      // a holder torn down: dropped without a message
  };
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "step " << n++);
    size_t aBefore = a->messages.size(), bBefore = b->messages.size();
    switch (s.op) {
      case Op::Set: EXPECT_EQ(SetCapture(handle(s.who)), 0); break;
      case Op::Release: ReleaseCapture(); break;
      case Op::Drop: DropCaptureOf(handle(s.who)); break;
    }
    EXPECT_EQ(int(a->messages.size() - aBefore), s.aGets);
    EXPECT_EQ(int(b->messages.size() - bBefore), s.bGets);
    int flag = 7;
    EXPECT_EQ(GetCapture(&flag), handle(s.holderAfter));
    EXPECT_EQ(flag, 0);
  }
  for (Receiver* r : who) {
    for (int m : r->messages) EXPECT_EQ(m, int(WM_CAPTURECHANGED));
    for (bool held : r->heldWhileHandling) EXPECT_TRUE(held);  // still the holder while it is told
  }
  EXPECT_EQ(GetCapture(nullptr), nullptr);
}

class Capture_Teardown : public wintest::GuiTest {};

enum class Teardown { DestroyControl, DestroyWithClose, AncestorRemoved, WindowClosed, LastReference };

TEST_F(Capture_Teardown, DropsTheCaptureSilentlyOnEveryPath) {
  const Teardown paths[] = {Teardown::DestroyControl, Teardown::DestroyWithClose, Teardown::AncestorRemoved,
                            Teardown::WindowClosed, Teardown::LastReference};
  for (Teardown path : paths) {
    SCOPED_TRACE(int(path));
    vx::Ref<vx::Window> window = vx::Window::create({100, 100, 200, 200}, vx::WindowStyle::Borderless);
    vx::Ref<vx::View> middle = vx::adopt(new vx::View({0, 0, 100, 100}));
    vx::Ref<RecordingView> holder = vx::adopt(new RecordingView);
    window->contentView()->addSubview(middle.get());
    middle->addSubview(holder.get());
    window->makeKeyAndOrderFront();
    SetCapture(holder.get());
    ASSERT_EQ(GetCapture(nullptr), holder.get());
    switch (path) {
      case Teardown::DestroyControl: DestroyWindowControl(holder.get()); break;
      case Teardown::DestroyWithClose: DestroyWindowWithParentCloseFlag(holder.get(), 1); break;
      case Teardown::AncestorRemoved: middle->removeFromSuperview(); break;
      case Teardown::WindowClosed: window->close(); break;
      case Teardown::LastReference: {
        RecordingView* raw = holder.get();
        raw->removeFromSuperview();
        SetCapture(raw);  // a view outside any window may hold it too
        EXPECT_EQ(raw->messages.size(), 0u);
        holder = {};  // the last reference: the view goes
        break;
      }
    }
    EXPECT_EQ(GetCapture(nullptr), nullptr);
    if (holder) {
      EXPECT_EQ(holder->messages.size(), 0u);
    }
    window->close();
    settle();
  }
}

class Capture_Observer : public wintest::GuiTest {
 protected:
  struct Shown {
    vx::Ref<vx::Window> window;
    vx::Ref<RecordingView> view;
  };
  static Shown show(int x, int y) {
    Shown s;
    s.window = vx::Window::create({double(x), double(y), 150, 150}, vx::WindowStyle::Titled);
    s.view = vx::adopt(new RecordingView);
    s.window->contentView()->addSubview(s.view.get());
    s.window->makeKeyAndOrderFront();
    settle();
    return s;
  }
  static int closeRequests(const RecordingView* v) {
    return int(std::count(v->messages.begin(), v->messages.end(), int(WM_APP_CLOSE_POPUP)));
  }
};

TEST_F(Capture_Observer, MovingOrLeavingThePanelWindowAsksToClosePopups) {
  Shown panel = show(100, 300);
  ASSERT_TRUE(panel.window->isKeyWindow());
  VexanoMouseCapture* observer = initCapture(panel.view.get());

  vx::synth::moveByWindowManager(panel.window.get(), {180, 320});  // the user drags it
  ASSERT_TRUE(vxtest::pumpUntil([&] { return closeRequests(panel.view.get()) == 1; }));

  Shown other = show(600, 300);  // takes the keyboard focus: the panel's window resigns key
  ASSERT_TRUE(vxtest::pumpUntil([&] { return closeRequests(panel.view.get()) == 2; }));

  panel.window->close();
  ASSERT_TRUE(vxtest::pumpUntil([&] { return closeRequests(panel.view.get()) == 3; }));

  exitCapture(observer);
  other.window->close();
  settle();
  EXPECT_EQ(closeRequests(panel.view.get()), 3);
}

TEST_F(Capture_Observer, LeavesTheWindowItRegisteredWith) {
  Shown first = show(100, 300);
  Shown second = show(500, 300);
  VexanoMouseCapture* observer = initCapture(first.view.get());
  second.window->contentView()->addSubview(first.view.get());  // the view moves on to another window
  exitCapture(observer);
  vx::synth::moveByWindowManager(first.window.get(), {150, 350});  // a registered observer would be called
  settle();
  first.window->close();
  second.window->close();
  settle();
  EXPECT_EQ(closeRequests(first.view.get()), 0);
}

}  // namespace
