// Pause points for tests.
#include "platform/foundation/pausepoint.h"

#include <atomic>

namespace vx {

namespace {
std::atomic<PausePointHook> g_hook{nullptr};
}  // namespace

// Null removes the hook; a pausePoint() already past its load still calls the old one.
void setPausePointHook(PausePointHook hook) {
  g_hook.store(hook, std::memory_order_release);
}

void pausePoint(PausePoint where, void* subject) {
  // Loaded once, so the pointer tested is the one called even if another thread swaps it.
  if (PausePointHook hook = g_hook.load(std::memory_order_acquire)) hook(where, subject);
}

}  // namespace vx
