// Main-thread dispatch on the GLib default context: one queue of pending calls and one source that runs
// them. Posters only take the queue's lock to append and then wake the context, so they never wait for
// the main thread's work. The source may recurse, so calls keep arriving inside nested main loops
// (modal dialogs, mouse tracking) that a call or the window system runs.
#include "platform/foundation/mainthread.h"

#include <glib.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace vx {

namespace {

// A caller that waits until its call has run.
struct tagWaiter {
  std::mutex m_mutex;
  std::condition_variable m_done;
  bool m_bDone = false;
};

struct tagPendingCall {
  Object* m_pTarget;
  MainThreadSelector m_pSelector;
  Object* m_pArgument;
  tagWaiter* m_pWaiter;
};

class CMainQueue {
 public:
  CMainQueue() {
    static GSourceFuncs funcs = {&prepare, &check, &dispatch, nullptr, nullptr, nullptr};
    m_pSource = g_source_new(&funcs, sizeof(GSource));
    g_source_set_can_recurse(m_pSource, TRUE);
    g_source_set_name(m_pSource, "vx main-thread calls");
    g_source_attach(m_pSource, g_main_context_default());
  }

  void push(const tagPendingCall& call) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_calls.push_back(call);
      m_nPending.fetch_add(1, std::memory_order_release);
    }
    g_main_context_wakeup(g_main_context_default());
  }

  // Runs the calls queued when it starts; later ones wait for the next dispatch so that a steady stream
  // of posts cannot hold the loop here. A nested loop inside a call takes the following calls itself.
  void runPending() {
    size_t n = m_nPending.load(std::memory_order_acquire);
    for (size_t i = 0; i < n; ++i) {
      tagPendingCall call;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_calls.empty()) return;
        call = m_calls.front();
        m_calls.pop_front();
        m_nPending.fetch_sub(1, std::memory_order_relaxed);
      }
      run(call);
    }
  }

  static void run(const tagPendingCall& call) {
    call.m_pSelector(call.m_pTarget, call.m_pArgument);
    if (call.m_pArgument) call.m_pArgument->release();
    if (call.m_pTarget) call.m_pTarget->release();
    if (call.m_pWaiter) {
      std::lock_guard<std::mutex> lock(call.m_pWaiter->m_mutex);
      call.m_pWaiter->m_bDone = true;
      call.m_pWaiter->m_done.notify_all();
    }
  }

 private:
  static CMainQueue& self();

  static gboolean prepare(GSource*, gint* timeout) {
    *timeout = -1;
    return self().m_nPending.load(std::memory_order_acquire) > 0;
  }
  static gboolean check(GSource*) { return self().m_nPending.load(std::memory_order_acquire) > 0; }
  static gboolean dispatch(GSource*, GSourceFunc, gpointer) {
    self().runPending();
    return G_SOURCE_CONTINUE;
  }

  std::mutex m_mutex;
  std::deque<tagPendingCall> m_calls;
  std::atomic<size_t> m_nPending{0};
  GSource* m_pSource;
};

// Never destroyed: threads may still post while the process exits.
CMainQueue& queue() {
  static CMainQueue* s_pQueue = new CMainQueue;
  return *s_pQueue;
}

CMainQueue& CMainQueue::self() { return queue(); }

// The loops runMainLoop() started, innermost last; touched on the main thread only.
std::vector<GMainLoop*>& loopStack() {
  static std::vector<GMainLoop*>* s_pLoops = new std::vector<GMainLoop*>;
  return *s_pLoops;
}

void quitInnermost(Object*, Object*) {
  if (!loopStack().empty()) g_main_loop_quit(loopStack().back());
}

}  // namespace

bool isMainThread() { return gettid() == getpid(); }

void performOnMainThread(Object* target, MainThreadSelector selector, Object* argument, bool waitUntilDone) {
  if (target) target->retain();
  if (argument) argument->retain();
  if (waitUntilDone && isMainThread()) {
    CMainQueue::run({target, selector, argument, nullptr});
    return;
  }
  if (!waitUntilDone) {
    queue().push({target, selector, argument, nullptr});
    return;
  }
  tagWaiter waiter;
  queue().push({target, selector, argument, &waiter});
  std::unique_lock<std::mutex> lock(waiter.m_mutex);
  waiter.m_done.wait(lock, [&] { return waiter.m_bDone; });
}

void runMainLoop() {
  queue();  // the source is attached before the loop first sleeps
  GMainLoop* loop = g_main_loop_new(g_main_context_default(), FALSE);
  loopStack().push_back(loop);
  g_main_loop_run(loop);
  loopStack().pop_back();
  g_main_loop_unref(loop);
}

// From another thread the quit is queued behind that thread's earlier posts, so they are delivered first.
void quitMainLoop() {
  if (isMainThread())
    quitInnermost(nullptr, nullptr);
  else
    performOnMainThread(nullptr, &quitInnermost, nullptr, false);
}

bool runMainLoopOnce(bool mayBlock) {
  queue();
  return g_main_context_iteration(g_main_context_default(), mayBlock);
}

}  // namespace vx
