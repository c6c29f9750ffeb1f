// CVexanotron: the engine's side of its editor views. The views register here, so that the instance can
// tell every one of them when it goes, also a view that shows no panel at the moment; and the engine
// outlives its instance until each view has been told, so that no view is left with a pointer to it.
#include <algorithm>

#include "platform/foundation/mainthread.h"
#include "tonekit/vexano.h"

namespace {

// The notice as it reaches the views; the last reference to it deletes the engine, on the main thread
// unless the instance went on the main thread itself.
class CInstanceGoneNotice : public MSMessageParam {
 public:
  explicit CInstanceGoneNotice(CVexanotron* engine)
      : MSMessageParam(WM_APP_INSTANCE_GONE, 0, 0), m_pEngine(engine) {}

 protected:
  ~CInstanceGoneNotice() override { delete m_pEngine; }

 private:
  CVexanotron* m_pEngine;
};

void deliverNotice(vx::Object* view, vx::Object* notice) {
  if (auto* receiver = dynamic_cast<IMessageReceiver*>(view))
    receiver->recieveEvent(static_cast<MSMessageParam*>(notice));
}

}  // namespace

void CVexanotron::addEditorView(HWND view) {
  if (!view) return;
  view->retain();
  std::lock_guard<CEngineLock> hold(m_lock);
  m_editorViews.push_back(view);
}

void CVexanotron::removeEditorView(HWND view) {
  bool found = false;
  {
    std::lock_guard<CEngineLock> hold(m_lock);
    auto it = std::find(m_editorViews.begin(), m_editorViews.end(), view);
    if (it != m_editorViews.end()) {
      m_editorViews.erase(it);
      found = true;
    }
  }
  if (found) view->release();
}

void CVexanotron::retire(CVexanotron* engine) {
  if (!engine) return;
  const bool onMain = vx::isMainThread();
  bool insideEditorCall = false;
  {
    // On the main thread the editor may be inside one of its calls into the instance (a host listener
    // disposing it): nothing else takes this lock there, so a failed try means this very thread holds it.
    std::unique_lock<std::mutex> hold(engine->m_instanceLock, std::defer_lock);
    if (onMain)
      insideEditorCall = !hold.try_lock();
    else
      hold.lock();
    engine->m_bInstanceGone.store(true, std::memory_order_relaxed);
  }
  // Inside the editor's call the panel's procedure and the engine's withInstance are still on the stack:
  // the views are told from the main loop once that call has returned, and the engine lives until then.
  const bool tellAtOnce = onMain && !insideEditorCall;
  std::vector<HWND> views;
  {
    std::lock_guard<CEngineLock> hold(engine->m_lock);
    views.swap(engine->m_editorViews);
  }
  vx::Ref<MSMessageParam> notice = vx::adopt<MSMessageParam>(new CInstanceGoneNotice(engine));
  for (HWND view : views) {
    // Told at once on the main thread; from another thread only queued, so that it never waits there.
    vx::performOnMainThread(view, &deliverNotice, notice.get(), tellAtOnce);
    view->release();
  }
}
