// The editor opened and closed over and over on the main thread while a host thread renders with
// program changes (the engine posts to the panel's view) and sets parameters (the component posts to
// the view of the dirty sweep): each post reads a window handle and retains its view, so the handles
// must be published whole and cleared before a view goes. And the panel at work under such a host
// thread: knob drags with their read-outs, paints and redraws read the engine only under its lock. Run
// under ThreadSanitizer with the "concurrency" label.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "audiounit/cocoaview/VexanoCocoaView.h"
#include "editor/CSynthWin.h"
#include "platform/appkit/eventsynth.h"
#include "platform/appkit/window.h"
#include "tests/audiounit/support/au_host.h"
#include "tests/editor/support/panel_view.h"
#include "tests/windowing/win_testkit.h"
#include "tonekit/params/paramids.h"
#include "tonekit/vexano.h"

namespace {

class EditorOpenClose : public wintest::GuiTest {
 protected:
  static constexpr int kBlocks = 300;  // rendered by the host thread per case
};

// The editor's objects are the bundle's own copies of these classes: read without the sanitizer's
// dynamic type check, which cannot see the bundle's hidden type information.
#define VX_BUNDLE_READ __attribute__((no_sanitize("vptr")))
VX_BUNDLE_READ CGUICollection* collectionOf(vx::View* view) {
  CSynthWin* panel = static_cast<VexanoCocoaView*>(view)->m_synwin;
  return panel ? &panel->m_collection : nullptr;
}
VX_BUNDLE_READ tagRECT partRect(vx::View* view, int id) {
  CGuiParts* part = collectionOf(view) ? collectionOf(view)->getGui(id) : nullptr;
  return part ? part->m_rect : tagRECT{};
}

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

// The two LFO speed knobs turned through the value slider and through the drag with its bubble, whose
// read-outs ask the engine whether the LFO runs tempo-synced, while the host thread switches that (by
// automation and by program changes) and renders; the component's dirty sweep and the voice lamps redraw
// meanwhile.
TEST_F(EditorOpenClose, ThePanelAtWorkReadsTheEngineUnderItsLockWhileTheHostRenders) {
  for (int sliderType : {1, 0}) {
    SCOPED_TRACE(sliderType ? "value slider" : "drag with bubble");
    setIniInt("slidertype", sliderType);
    setIniInt("coordinatesscale", 100);
    autest::CTestUnit unit(48000.0);
    VXCocoaViewFactoryEntry factory = autest::viewFactoryOf(unit.m_unit);
    ASSERT_NE(factory, nullptr);
    vx::Ref<vx::View> view = vx::adopt(factory(unit.m_unit, 0, 0));
    ASSERT_TRUE(view);
    vx::Ref<vx::Window> window = vx::Window::create({60, 60, 466, 340}, vx::WindowStyle::Titled);
    window->contentView()->addSubview(view.get());
    window->makeKeyAndOrderFront();
    settle();
    ASSERT_NE(collectionOf(view.get()), nullptr);
    collectionOf(view.get())->changedSliderType();  // as the option dialog's OK does
    edtest::nextFrame(window.get());
    std::atomic<bool> done{false};
    std::thread host([&] {
      for (int block = 0; block < kBlocks; ++block) {
        if (block % 16 == 0) unit.midi(0xC0, unsigned(block / 16 % 3), 0, 0);
        if (block % 4 == 0) {
          const float on = float(block / 4 % 2);
          AudioUnitSetParameter(unit.m_unit, kParamLfo1TempoSync, kAudioUnitScope_Global, 0, on, 0);
          AudioUnitSetParameter(unit.m_unit, kParamLfo2TempoSync, kAudioUnitScope_Global, 0, 1 - on, 0);
        }
        unit.midi(0x90, 60, 100, 0);
        float left[256], right[256];
        unit.renderInto(256, left, right);
        std::this_thread::yield();
      }
      done = true;
    });
    const double height = view->frame().height;
    for (int round = 0; round < 3 || !done.load(); ++round) {
      for (int id : {1043, 1048}) {
        tagRECT r = partRect(view.get(), id);
        ASSERT_LT(r.left, r.right) << id;
        const vx::Point p{(r.left + r.right) / 2 + 0.5, height - (r.top + r.bottom) / 2 - 0.5};
        vx::synth::mouse(window.get(), vx::synth::MouseAction::Press, p, vx::MouseButton::Left, 0);
        edtest::nextFrame(window.get());
        for (int step = 1; step <= 4; ++step) {
          vx::synth::mouse(window.get(), vx::synth::MouseAction::Move, {p.x, p.y + 6.0 * step},
                           vx::MouseButton::Left, 0, true);
          edtest::nextFrame(window.get());
        }
        vx::synth::mouse(window.get(), vx::synth::MouseAction::Release, {p.x, p.y + 24},
                         vx::MouseButton::Left, 0);
        settle();
      }
    }
    host.join();
    window->close();
    view = vx::Ref<vx::View>();
    settle();
  }
}

}  // namespace
