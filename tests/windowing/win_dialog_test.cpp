// Modal dialogs from layout files: OK that the window rejects, Cancel, the window manager's close
// button, the dialog ids, a missing layout, and messages posted from a worker while a dialog runs.
#include "windowing/modaldlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "platform/appkit/controls.h"
#include "tests/windowing/win_testkit.h"

namespace {

// Runs modal dialogs to their end and checks what the call returns and what the window was asked.
// ModalDialogMac blocks, so a test first hands its clicks to whenShown; when the dialog takes its
// parameter, the stored hook posts message 1 to the step driver, and the step runs while the
// dialog is up. A step has to close the dialog, itself or through a later step, or the call would
// not return. Results are copied into the test's locals and checked afterwards.
std::string dataFolder() {
  std::string here = __FILE__;
  // Cuts the source path at its last slash: tests/windowing/win_dialog_test.cpp gives
  // tests/windowing/data. A relative __FILE__ therefore works only from the folder it is relative
  // to.
  return here.substr(0, here.rfind('/')) + "/data";
}

// The test layouts' window: OK is accepted only with a name typed in.
class ProbeDialog : public vx::DialogWindow {
 public:
  explicit ProbeDialog(const char* layout) : layout(layout) {}
  void setParam(void* p) override {
    param = p;
    s_pShown = this;
    if (s_onShown) s_onShown(this);
  }
  bool doOK() override {
    ++okAsked;
    return !dynamic_cast<vx::TextField*>(outlet("name"))->stringValue().empty();
  }
  void performAction(const std::string& action, const std::string& sender) override {
    actions.push_back(action + ":" + sender);
  }
  void click(const char* id) { vx::synth::clickControl(outlet(id)); }

  std::string layout;
  void* param = nullptr;
  int okAsked = 0;
  std::vector<std::string> actions;

  // Static because the registered factory creates the dialog inside the modal call, where a test
  // has no pointer to it. After a run s_pShown is only compared with null, not followed.
  static inline ProbeDialog* s_pShown = nullptr;
  static inline std::function<void(ProbeDialog*)> s_onShown;
};

class Dialog_Modal : public wintest::GuiTest {
 protected:
  static void SetUpTestSuite() {
    vx::setDialogFolder(dataFolder().c_str());
    vx::registerDialogWindowClass("SaveProbe", [] () -> vx::DialogWindow* { return new ProbeDialog("IDD_SAVESOUND"); });
    vx::registerDialogWindowClass("OptionProbe", [] () -> vx::DialogWindow* { return new ProbeDialog("IDD_OPTION"); });
  }
  void SetUp() override {
    wintest::GuiTest::SetUp();
    ProbeDialog::s_pShown = nullptr;
    ProbeDialog::s_onShown = nullptr;
    m_driver = vx::adopt(new wintest::StepDriver);
  }
  void TearDown() override {
    // The hook captures the fixture and refers to locals of the finished test, so it must not
    // outlive them.
    ProbeDialog::s_onShown = nullptr;
    m_driver = {};
    wintest::GuiTest::TearDown();
  }
  // Step 1 runs once the dialog is up (posted when it takes its parameter).
  void whenShown(std::function<void(ProbeDialog*)> step) {
    ProbeDialog::s_onShown = [this, step](ProbeDialog* d) {
      // The step is stored before its message is posted, and captured by value because whenShown
      // has returned by the time the dialog appears.
      m_driver->steps[1] = [step, d] { step(d); };
      PostMessage(m_driver.get(), 1, 0, 0);
    };
  }
  vx::Ref<wintest::StepDriver> m_driver;
};

TEST_F(Dialog_Modal, RejectedOkKeepsItOpenAndWorkerMessagesArriveMeanwhile) {
  bool openAfterRejection = false, arrivedDuringTheRun = false;
  int okAsked = 0;
  void* paramSeen = nullptr;
  std::thread worker;
  int param = 7;
  whenShown([&](ProbeDialog* d) {
    paramSeen = d->param;
    d->click("ok");  // no name yet: rejected
    openAfterRejection = !d->isClosed() && d->isVisible();
    // d is copied because this step runs after the outer one, whose parameter is gone by then. The
    // test's locals are still alive, as the modal call has not returned.
    m_driver->steps[2] = [&, d] {
      arrivedDuringTheRun = !d->isClosed() && d->isVisible();
      dynamic_cast<vx::TextField*>(d->outlet("name"))->setStringValue("Warm Pad");
      d->click("ok");
      okAsked = d->okAsked;
    };
    worker = std::thread([this] { PostMessage(m_driver.get(), 2, 0, 0); });
  });
  EXPECT_EQ(ModalDialogMac(nullptr, "IDD_SAVESOUND", &param), 1);
  worker.join();
  EXPECT_EQ(paramSeen, &param);
  EXPECT_TRUE(openAfterRejection);
  EXPECT_TRUE(arrivedDuringTheRun);
  EXPECT_EQ(okAsked, 2);
}

TEST_F(Dialog_Modal, CancelEndsWithZeroWithoutAskingTheWindow) {
  int okAsked = -1;
  whenShown([&](ProbeDialog* d) {
    // With a name typed in, doOK would accept, so a result of 0 shows that Cancel did not go
    // through it.
    dynamic_cast<vx::TextField*>(d->outlet("name"))->setStringValue("typed");
    d->click("cancel");
    okAsked = d->okAsked;
  });
  EXPECT_EQ(ModalDialogMac(nullptr, "IDD_SAVESOUND", nullptr), 0);
  EXPECT_EQ(okAsked, 0);
}

TEST_F(Dialog_Modal, TheCloseButtonActsAsCancel) {
  int okAsked = -1;
  whenShown([&](ProbeDialog* d) {
    d->performClose();
    okAsked = d->okAsked;
  });
  EXPECT_EQ(ModalDialogMac(nullptr, "IDD_OPTION", nullptr), 0);
  EXPECT_EQ(okAsked, 0);
}

TEST_F(Dialog_Modal, OtherActionsReachTheWindowWithTheirSender) {
  std::vector<std::string> actions;
  whenShown([&](ProbeDialog* d) {
    d->click("bump");
    actions = d->actions;
    d->click("cancel");
  });
  EXPECT_EQ(ModalDialogMac(nullptr, "IDD_OPTION", nullptr), 0);
  EXPECT_EQ(actions, (std::vector<std::string>{"doBump:bump"}));
}

TEST_F(Dialog_Modal, DialogIdsOpenTheirLayouts) {
  const struct {
    intptr_t id;
    const char* layout;  // null: nothing is shown
  } cases[] = {{166, "IDD_OPTION"}, {165, "IDD_SAVESOUND"}, {164, nullptr}, {0, nullptr}};
  for (auto c : cases) {
    SCOPED_TRACE(c.id);
    std::string shown;
    ProbeDialog::s_pShown = nullptr;
    whenShown([&](ProbeDialog* d) {
      shown = d->layout;
      d->click("cancel");
    });
    CCDialog dialog;
    // open gives 0 for a cancelled dialog and for an unknown id alike, so the recorded layout and
    // s_pShown tell the two apart.
    EXPECT_EQ(dialog.open(nullptr, c.id, nullptr), 0);
    EXPECT_EQ(shown, c.layout ? c.layout : "");
    EXPECT_EQ(ProbeDialog::s_pShown != nullptr, c.layout != nullptr);
  }
}

TEST_F(Dialog_Modal, AMissingLayoutIsReportedAndRunsNothing) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(ModalDialogMac(nullptr, "IDD_MISSING", nullptr), 0);
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("IDD_MISSING"), std::string::npos) << said;
  // Still null from SetUp: no dialog got as far as setParam.
  EXPECT_EQ(ProbeDialog::s_pShown, nullptr);
}

}  // namespace
