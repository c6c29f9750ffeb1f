// Pause points: places between a check and the work that relies on it, where a test can run something
// of its own on the thread that gets there (try another thread's work in that gap, say), so that a test
// of a guard fails every time the guard is missing rather than when the timing happens to fit. No hook
// is set outside tests; passing a point then costs one atomic load.
#pragma once

namespace vx {

// Each point with what it hands the hook.
enum class PausePoint {
  RenderBlockChecked,  // the render call has checked the block against the frame limit; its lock
  BankFound,           // a bank was looked up for a program load or a slot's name, not yet used; the bank
};

using PausePointHook = void (*)(PausePoint where, void* subject);
void setPausePointHook(PausePointHook hook);
void pausePoint(PausePoint where, void* subject);

}  // namespace vx
