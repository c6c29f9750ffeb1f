// The editor opened and closed over and over on the main thread while a host thread renders with
// program changes (the engine posts to the panel's view) and sets parameters (the component posts to
// the view of the dirty sweep): each post reads a window handle and retains its view, so the handles
// must be published whole and cleared before a view goes. Run under ThreadSanitizer with the
// "concurrency" label.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "platform/appkit/window.h"
#include "tests/audiounit/support/au_host.h"
#include "tests/editor/support/panel_view.h"
#include "tests/windowing/win_testkit.h"
#include "tonekit/vexano.h"

namespace {

class EditorOpenClose : public wintest::GuiTest {
 protected:
  static constexpr int kBlocks = 300;  // rendered by the host thread per case
};

TEST_F(EditorOpenClose, HostThreadsPostWhileTheEditorComesAndGoes) {
  for (const edtest::EditorEnding& c : edtest::kEditorEndings) {
    SCOPED_TRACE(c.how);
    autest::CTestUnit unit(48000.0);
    CVexanotron* engine = unit.engine();
    VXCocoaViewFactoryEntry factory = autest::viewFactoryOf(unit.m_unit);
    ASSERT_NE(factory, nullptr);
    std::atomic<bool> done{false};
    std::atomic<bool> finite{true};
    std::thread host([&] {
      for (int block = 0; block < kBlocks; ++block) {
        // A program change now and then: the engine reads the patch and posts to the panel.
        if (block % 16 == 0) unit.midi(0xC0, unsigned(block / 16 % 3), 0, 0);
        unit.midi(0x90, 60, 100, 0);
        AudioUnitSetParameter(unit.m_unit, 19, kAudioUnitScope_Global, 0, float(block % 10) / 10, 0);
        float left[256], right[256];
        unit.renderInto(256, left, right);
        for (float v : left) finite = finite && std::isfinite(v);
        std::this_thread::yield();  // lets the editor take the engine's lock between blocks
      }
      done = true;
    });
    // At least a few rounds, and rounds for as long as the host works.
    for (int round = 0; round < 3 || !done.load(); ++round) {
      vx::Ref<vx::View> view = vx::adopt(factory(unit.m_unit, 0, 0));
      ASSERT_TRUE(view);
      vx::Ref<vx::Window> window = vx::Window::create({60, 60, 466, 340}, vx::WindowStyle::Titled);
      window->contentView()->addSubview(view.get());
      settle();
      edtest::endEditor(c, window.get(), view.get());
      EXPECT_EQ(engine->m_hSynWin.load(), nullptr);
      EXPECT_EQ(engine->m_hParamsWnd.load(), nullptr);
      view = vx::Ref<vx::View>();
      if (!window->isClosed()) window->close();
      settle();
    }
    host.join();
    settle();
    EXPECT_TRUE(finite.load());
  }
}

}  // namespace
