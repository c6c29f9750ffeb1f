// Hooks through which the window system serves the few platform calls that need a display: alerts, the
// state of the modifier keys and moving the pointer.
//
// libvxplatform must load where there is no display (the component draws nothing), so it holds only
// these hooks; libvxappkit installs its GTK implementations when it starts. Until a hook is installed:
// an alert writes its caption and text to standard error and counts as OK, every key reads as up, and a
// pointer move fails.
//
// Hooks are plain function pointers, read and replaced atomically. Each may be called from any thread:
// an implementation that needs the main thread gets there itself (performOnMainThread with waiting) and
// should fall back to standard error when no display or main loop is available. Installing null puts
// the fallback back.
#pragma once

namespace vx {

// Shows a modal note alert: caption as the bold first line, text below it, one OK button that is the
// default. Returns 0 when OK was pressed, 1 otherwise. Both strings are UTF-8 and never null; they may
// still hold invalid UTF-8 from outside input, which the implementation must show safely.
using AlertHandler = int (*)(const char* caption, const char* text);

enum class ModifierKey { Shift, Control, Command, Option };
// True while the key is held down, as the keyboard is at the moment of the call.
using ModifierKeyHandler = bool (*)(ModifierKey key);

// Moves the pointer to (x, y) in global screen coordinates (origin at the top-left corner of the main
// display, y downward) without generating mouse events. Returns 0 on success, else an error code.
using PointerMoveHandler = int (*)(int x, int y);

void setAlertHandler(AlertHandler handler);
void setModifierKeyHandler(ModifierKeyHandler handler);
void setPointerMoveHandler(PointerMoveHandler handler);

// The calls the services make; they use the installed hook or the fallback described above.
int runAlert(const char* caption, const char* text);
bool isModifierKeyDown(ModifierKey key);
int movePointer(int x, int y);

// What movePointer() returns while no window system is installed.
constexpr int kNoWindowSystem = -1;

}  // namespace vx
