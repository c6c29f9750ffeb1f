// The window-system hooks and their fallbacks for a process without a display.
#include "platform/foundation/windowsystem.h"

#include <atomic>
#include <cstdio>

namespace vx {

namespace {
// Each hook lives in one process-wide atomic pointer that a setter replaces and a call loads once
// into a local. The call tests and uses that same copy, so a hook reset to null meanwhile cannot
// turn into a null call.
std::atomic<AlertHandler> g_alertHandler{nullptr};
std::atomic<ModifierKeyHandler> g_modifierKeyHandler{nullptr};
std::atomic<PointerMoveHandler> g_pointerMoveHandler{nullptr};
}  // namespace

void setAlertHandler(AlertHandler handler) { g_alertHandler.store(handler); }
void setModifierKeyHandler(ModifierKeyHandler handler) { g_modifierKeyHandler.store(handler); }
void setPointerMoveHandler(PointerMoveHandler handler) { g_pointerMoveHandler.store(handler); }

int runAlert(const char* caption, const char* text) {
  // Handlers are promised non-null strings, and the %s output below needs them just as much.
  if (!caption) caption = "";
  if (!text) text = "";
  if (AlertHandler handler = g_alertHandler.load()) return handler(caption, text);
  fprintf(stderr, "%s\n%s\n", caption, text);
  return 0;
}

bool isModifierKeyDown(ModifierKey key) {
  ModifierKeyHandler handler = g_modifierKeyHandler.load();
  return handler && handler(key);
}

int movePointer(int x, int y) {
  PointerMoveHandler handler = g_pointerMoveHandler.load();
  return handler ? handler(x, y) : kNoWindowSystem;
}

}  // namespace vx
