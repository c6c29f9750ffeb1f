// Main-thread dispatch: any thread hands a call to the main thread, which runs it from its main loop.
//
// The main thread is the process's initial thread; it runs the GLib main loop on the default context
// (the host does, through runMainLoop() or GTK). Queued calls run in posting order per posting thread,
// also inside nested loops (modal dialogs, mouse tracking) started from a call or from the window system.
// A queued call holds a reference to its target and its argument until it has run.
#pragma once

#include "platform/foundation/object.h"

namespace vx {

// What a queued call runs on the main thread: the target and the argument it was queued with.
using MainThreadSelector = void (*)(Object* target, Object* argument);

// Queues selector(target, argument) for the main thread. Without waiting it returns at once and never
// blocks on the main thread's work. With waiting it returns after the call has run; called on the main
// thread it runs the call at once, inside this call. target and argument may be null; non-null ones are
// retained until the call has run.
void performOnMainThread(Object* target, MainThreadSelector selector, Object* argument, bool waitUntilDone);

// True on the process's initial thread.
bool isMainThread();

// Runs the default context's main loop on the calling (main) thread until quitMainLoop(). Calls nest: a
// loop run from inside a queued call is a new level, and quitMainLoop() ends the innermost one.
void runMainLoop();
// Ends the innermost runMainLoop(); safe from any thread. Without a running loop it does nothing.
void quitMainLoop();
// One iteration of the default context; with mayBlock it waits for something to do. True when anything
// was dispatched.
bool runMainLoopOnce(bool mayBlock);

}  // namespace vx
