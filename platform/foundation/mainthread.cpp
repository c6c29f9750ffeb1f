// Main-thread dispatch on the GLib default context: one queue of pending calls and one source that runs
// them. Posters only take the queue's lock to append and then wake the context, so they never wait for
// the main thread's work. The source may recurse, so calls keep arriving inside nested main loops
// (modal dialogs, mouse tracking) that a call or the window system runs. Coalesced calls bypass the queue:
// a fixed table of slots, claimed with compare-and-swap and drained by the same source, so the audio
// thread can post without allocating or locking.
#include "platform/foundation/mainthread.h"

#include <glib.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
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

// One pending (target, selector) pair of performCoalescedOnMainThread(). m_pTarget is null while the slot
// is free, busy() while a poster fills it or the main thread takes it, else the target it holds a
// reference to. m_nPosters counts posters between finding the slot and confirming it is still theirs; the
// main thread takes a slot only when none is, so a confirmed post is never lost to the take.
struct tagCoalescedSlot {
  std::atomic<Object*> m_pTarget{nullptr};
  std::atomic<MainThreadSelector> m_pSelector{nullptr};
  std::atomic<int> m_nPosters{0};
};

// Enough for every window of every instance in a process; a full table only costs the boxed path.
constexpr int kCoalescedSlots = 64;

// Constant-initialised: the first post needs no construction, whichever thread makes it.
tagCoalescedSlot g_coalescedSlots[kCoalescedSlots];
std::atomic<bool> g_bCoalescedDue{false};
// Set once the queue's source is attached; before that the first main loop finds the due flag itself.
std::atomic<GMainContext*> g_pWakeContext{nullptr};

char g_busyTag;
Object* busy() {
  return reinterpret_cast<Object*>(&g_busyTag);
}

// Main thread only. The due slots are taken first and freed before any selector runs, so a nested loop
// inside a selector and posts made meanwhile find consistent slots, and a post from then on claims a slot
// again.
void runCoalesced() {
  if (!g_bCoalescedDue.exchange(false)) return;
  struct tagTaken {
    Object* m_pTarget;
    MainThreadSelector m_pSelector;
  } taken[kCoalescedSlots];
  int nTaken = 0;
  for (tagCoalescedSlot& slot : g_coalescedSlots) {
    Object* target = slot.m_pTarget.load();
    if (!target || target == busy()) continue;
    slot.m_pTarget.store(busy());
    if (slot.m_nPosters.load() != 0) {
      // A poster is confirming this slot: it stays for the next round.
      slot.m_pTarget.store(target);
      g_bCoalescedDue.store(true);
      continue;
    }
    taken[nTaken++] = {target, slot.m_pSelector.load()};
    slot.m_pTarget.store(nullptr);
  }
  for (int i = 0; i < nTaken; ++i) {
    Object* target = taken[i].m_pTarget;
    // References still held here for this target; when they are all it has, its owners let it go and
    // there is nobody to tell.
    int held = 0;
    for (int j = i; j < nTaken; ++j) held += taken[j].m_pTarget == target;
    if (target->retainCount() > held) taken[i].m_pSelector(target, nullptr);
    target->release();
  }
}

class CMainQueue {
 public:
  CMainQueue() {
    static GSourceFuncs funcs = {&prepare, &check, &dispatch, nullptr, nullptr, nullptr};
    m_pSource = g_source_new(&funcs, sizeof(GSource));
    g_source_set_can_recurse(m_pSource, TRUE);
    g_source_set_name(m_pSource, "vx main-thread calls");
    g_source_attach(m_pSource, g_main_context_default());
    g_pWakeContext.store(g_main_context_default());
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

  void runLocked(const std::function<void()>& fn) {
    std::lock_guard<std::mutex> lock(m_mutex);
    fn();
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
    return self().hasWork();
  }
  static gboolean check(GSource*) { return self().hasWork(); }
  static gboolean dispatch(GSource*, GSourceFunc, gpointer) {
    self().runPending();
    runCoalesced();
    return G_SOURCE_CONTINUE;
  }

  bool hasWork() const { return m_nPending.load(std::memory_order_acquire) > 0 || g_bCoalescedDue.load(); }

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

bool performCoalescedOnMainThread(Object* target, MainThreadSelector selector) {
  if (!target) return false;
  for (tagCoalescedSlot& slot : g_coalescedSlots) {
    if (slot.m_pTarget.load() != target || slot.m_pSelector.load() != selector) continue;
    slot.m_nPosters.fetch_add(1);
    const bool pending = slot.m_pTarget.load() == target && slot.m_pSelector.load() == selector;
    slot.m_nPosters.fetch_sub(1);
    if (pending) return true;
  }
  target->retain();
  for (tagCoalescedSlot& slot : g_coalescedSlots) {
    Object* expected = nullptr;
    if (!slot.m_pTarget.compare_exchange_strong(expected, busy())) continue;
    slot.m_pSelector.store(selector);
    slot.m_pTarget.store(target);
    // Only the post that raises the flag wakes the loop: one write to the context's wake-up descriptor.
    if (!g_bCoalescedDue.exchange(true)) {
      if (GMainContext* context = g_pWakeContext.load()) g_main_context_wakeup(context);
    }
    return true;
  }
  // The caller holds its own reference, so this is never the last one.
  target->release();
  return false;
}

void runWithMainQueueLocked(const std::function<void()>& fn) {
  queue().runLocked(fn);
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
