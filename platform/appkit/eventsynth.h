// Synthesized pointer input, for tests: each event goes through GTK's own dispatch, synchronously, to the
// deepest GDK window under the point, as the X server would send it. A press holds the pointer on its
// window until the release, like the server's implicit grab.
#pragma once

#include <string>

#include "platform/appkit/window.h"

namespace vx::synth {

enum class MouseAction { Press, Release, Move };

// point in the window's content coordinates. A Move carries `held` as the button being held down (a
// drag), or none when held is false.
void mouse(Window* window, MouseAction action, const Point& point, MouseButton button, unsigned modifiers,
           bool held = false);

// Press and release at the point.
void click(Window* window, const Point& point, MouseButton button = MouseButton::Left, unsigned modifiers = 0);

// Presses and releases the key named as X names keys ("Escape", "Return", "End") in the window, as
// the server sends a key to the window that has the keyboard focus.
void key(Window* window, const char* name);

// Press and release at the centre of a control (a layout's button too) in its window.
void clickControl(View* control);

// Where the pointer is, in screen coordinates.
Point pointerLocation();

// Presses OK in the alert on screen (MessageBox) and gives its two lines; false when none is shown.
bool answerAlert(std::string* caption, std::string* text);

// Moves the window as the window manager would (behind the window's back, as a user's drag does).
void moveByWindowManager(Window* window, const Point& origin);

// The window's content rectangle as the X server has it now, in screen coordinates (a round trip).
Rect frameOnServer(Window* window);

// Returns when the X server has handled every request made so far; the events it sent in answer (window
// moves, focus changes) are then waiting in the main loop.
void syncWithServer();

}  // namespace vx::synth
