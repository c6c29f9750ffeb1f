// Main-thread dispatch: any thread hands a call to the main thread, which runs it from its main loop.
//
// The main thread is the process's initial thread; it runs the GLib main loop on the default context
// (the host does, through runMainLoop() or GTK). Queued calls run in posting order per posting thread,
// also inside nested loops (modal dialogs, mouse tracking) started from a call or from the window system.
// A queued call holds a reference to its target and its argument until it has run.
#pragma once

#include <functional>

#include "platform/foundation/object.h"

namespace vx {

// What a queued call runs on the main thread: the target and the argument it was queued with.
using MainThreadSelector = void (*)(Object* target, Object* argument);

// Queues selector(target, argument) for the main thread. Without waiting it returns at once and never
// blocks on the main thread's work. With waiting it returns after the call has run; called on the main
// thread it runs the call at once, inside this call. target and argument may be null; non-null ones are
// retained until the call has run.
void performOnMainThread(Object* target, MainThreadSelector selector, Object* argument, bool waitUntilDone);

// The form of a not-waiting perform for posters that may neither allocate nor take a lock (the audio
// thread): each (target, selector) pair has one preallocated pending slot, claimed and checked with atomics
// only, and the main loop drains the slots after the queued calls it runs. Calls made for the same pair
// before the main thread takes its slot run once; every call still runs at least once after it was made,
// and what the caller wrote before the call is visible to the selector. The target is retained from the
// first call of a slot until the main thread takes it; when the slots' references are all the target has
// left by then, its owners let it go and the selector is not run. The argument is always null. False when
// target is null or every slot is in use: nothing was queued, and the caller falls back to
// performOnMainThread().
bool performCoalescedOnMainThread(Object* target, MainThreadSelector selector);

// Runs fn on the calling thread while it holds the lock of the queue behind performOnMainThread(): lets a
// test show which posts go on without that lock.
void runWithMainQueueLocked(const std::function<void()>& fn);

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
