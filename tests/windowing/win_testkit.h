// Shared pieces of the window-system tests: a window object that records its messages, receivers that run
// a test's steps when a posted message reaches them (inside a modal loop), and a fixture for tests on a real
// display that fails a test on any GTK warning or critical.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/appkit/appkit.h"
#include "platform/appkit/eventsynth.h"
#include "platform/foundation/object.h"
#include "services/winobj_au.h"
#include "tests/platform/support/pump.h"
#include "windowing/ccwindow.h"

namespace wintest {

struct Message {
  HWND hwnd;
  int message;
  WPARAM wParam;
  LPARAM lParam;
  HWND hWndThen;  // the object's hWnd when the message arrived
};

// A window object that records every message and answers 0; with `popup` it creates the browser's popup.
class RecordingWindow : public CPopupWin {
 public:
  explicit RecordingWindow(bool popup = true) {
    if (popup) m_nWindowKind = kWindowKindPopup;
  }
  ~RecordingWindow() override { Destroy(); }  // so this procedure sees WM_CLOSE

  long myWndProc(HWND hwnd, int message, WPARAM wParam, LPARAM lParam) override {
    log.push_back({hwnd, message, wParam, lParam, hWnd});
    if (onMessage) onMessage(message, wParam, lParam);
    return 0;
  }

  int count(int message) const {
    int n = 0;
    for (const Message& m : log) n += m.message == message;
    return n;
  }
  std::vector<int> ids() const {
    std::vector<int> out;
    for (const Message& m : log) out.push_back(m.message);
    return out;
  }
  // The messages from index `from` on, without the given noise (paints, moves).
  std::vector<Message> since(size_t from, std::initializer_list<int> without = {}) const {
    std::vector<Message> out;
    for (size_t i = from; i < log.size(); ++i) {
      bool skip = false;
      for (int w : without) skip |= log[i].message == w;
      if (!skip) out.push_back(log[i]);
    }
    return out;
  }

  std::vector<Message> log;
  std::function<void(int, WPARAM, LPARAM)> onMessage;
};

// Runs its step whenever a message reaches it, whatever the message; a step may set the next one.
class CallDriver : public vx::Object, public IMessageReceiver {
 public:
  explicit CallDriver(std::function<void()> first = {}) : step(std::move(first)) {}
  void recieveEvent(MSMessageParam*) override {
    std::function<void()> running = step;  // outlives a step that replaces itself
    running();
  }
  std::function<void()> step;
};

// Runs steps inside a modal loop: each message it receives runs the step of that number.
class StepDriver : public vx::Object, public IMessageReceiver {
 public:
  void recieveEvent(MSMessageParam* m) override { steps.at(m->message())(); }
  std::map<unsigned, std::function<void()>> steps;
};

// Counts GTK's, GDK's, GLib's and Pango's warnings and criticals while it lives.
class GtkComplaints {
 public:
  GtkComplaints() {
    for (const char* domain : kDomains)
      m_ids.push_back(g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL),
                                        &GtkComplaints::handle, this));
  }
  ~GtkComplaints() {
    for (size_t i = 0; i < m_ids.size(); ++i) g_log_remove_handler(kDomains[i], m_ids[i]);
  }
  const std::vector<std::string>& messages() const { return m_messages; }

 private:
  static constexpr const char* kDomains[] = {"Gtk", "Gdk", "GLib", "GLib-GObject", "Pango"};
  static void handle(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer self) {
    static_cast<GtkComplaints*>(self)->m_messages.push_back(std::string(domain) + ": " + message);
  }
  std::vector<guint> m_ids;
  std::vector<std::string> m_messages;
};

// Tests on a real display (Xvfb under scripts/test; ctest runs the window-system programs one at a time,
// since focus and pointer belong to the one X server). Without DISPLAY they are skipped.
class GuiTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    // No accessibility bus under Xvfb: GTK's bridge to it would only leave its D-Bus buffers behind.
    setenv("NO_AT_BRIDGE", "1", 0);
    ASSERT_TRUE(vx::appKitAvailable());
    m_complaints = std::make_unique<GtkComplaints>();
  }
  void TearDown() override {
    if (!m_complaints) return;
    settle();
    for (const std::string& m : m_complaints->messages()) ADD_FAILURE() << m;
    m_complaints.reset();
  }
  // Lets the X server answer and the main loop deliver what is pending.
  static void settle() {
    vx::synth::syncWithServer();
    vxtest::pumpPending();
  }

 private:
  std::unique_ptr<GtkComplaints> m_complaints;
};

}  // namespace wintest
