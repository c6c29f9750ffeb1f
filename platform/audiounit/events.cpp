// Parameter-change events: listeners ask for event types on parameters; a notification reaches every
// listener that asked, except its sender, on the notifying thread. A listener being disposed while a
// notification runs stays alive until that notification is done with it, and is not called once
// disposal has begun. The unit a notification is about stays whole until the notification is done,
// even when a listener disposes of it.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <vector>

#include "platform/audiounit/audiounit.h"
#include "platform/audiounit/instancecall_private.h"
#include "platform/foundation/object.h"

// Reference counted. The reference from its creation is the one AUListenerDispose gives up; each
// call a notification has collected holds another, so the record is freed by whichever lets go
// last.
struct AUEventListenerRecord : vx::Object {
  struct tagInterest {
    void* object;
    AudioUnitEvent event;
  };

  AUEventListenerProc m_proc;
  void* m_pUserData;
  std::vector<tagInterest> m_interests;  // guarded by the registry's lock
  // Atomic because AUEventListenerNotify reads it after letting go of the registry's lock.
  std::atomic<bool> m_bDisposed{false};
};

namespace {

std::mutex g_listenersLock;
// The list is allocated once and not destroyed, so it can still be used by code that runs while
// the process's static objects are being torn down.
std::vector<AUEventListenerRecord*>& listeners() {
  static auto* list = new std::vector<AUEventListenerRecord*>();
  return *list;
}

// Every field has to match and there are no wildcards: an interest in element 0 does not hear of
// element 1.
bool sameEvent(const AudioUnitEvent& a, const AudioUnitEvent& b) {
  const AudioUnitParameter &p = a.mArgument.mParameter, &q = b.mArgument.mParameter;
  return a.mEventType == b.mEventType && p.mAudioUnit == q.mAudioUnit && p.mParameterID == q.mParameterID &&
         p.mScope == q.mScope && p.mElement == q.mElement;
}

// Later event types are refused because sameEvent and the notification read mArgument as a
// parameter.
bool isKnownType(const AudioUnitEvent* event) {
  return event && event->mEventType <= kAudioUnitEvent_EndParameterChangeGesture;
}

}  // namespace

extern "C" {

OSStatus AUEventListenerCreate(AUEventListenerProc proc, void* userData, AUEventListenerRef* listener) {
  if (!proc || !listener) return kAudio_ParamError;
  auto* record = new (std::nothrow) AUEventListenerRecord();
  if (!record) return kAudio_MemFullError;
  record->m_proc = proc;
  record->m_pUserData = userData;
  std::lock_guard<std::mutex> hold(g_listenersLock);
  listeners().push_back(record);
  *listener = record;
  return noErr;
}

OSStatus AUEventListenerAddEventType(AUEventListenerRef listener, void* object, const AudioUnitEvent* event) {
  if (!listener || !isKnownType(event)) return kAudio_ParamError;
  std::lock_guard<std::mutex> hold(g_listenersLock);
  // Duplicates are kept: adding the same object and event twice gives two calls per notification,
  // and one removal takes both away.
  listener->m_interests.push_back({object, *event});
  return noErr;
}

OSStatus AUEventListenerRemoveEventType(AUEventListenerRef listener, void* object,
                                        const AudioUnitEvent* event) {
  if (!listener || !isKnownType(event)) return kAudio_ParamError;
  std::lock_guard<std::mutex> hold(g_listenersLock);
  auto& list = listener->m_interests;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const auto& i) { return i.object == object && sameEvent(i.event, *event); }),
             list.end());
  return noErr;
}

OSStatus AUListenerDispose(AUEventListenerRef listener) {
  if (!listener) return kAudio_ParamError;
  {
    std::lock_guard<std::mutex> hold(g_listenersLock);
    auto& list = listeners();
    auto it = std::find(list.begin(), list.end(), listener);
    // The pointer is compared and not followed, so a listener already taken off the list is
    // refused without its record being read.
    if (it == list.end()) return kAudio_ParamError;
    list.erase(it);
    listener->m_bDisposed.store(true);
  }
  // Done outside the lock. If a notification still holds a reference, the record lives on until
  // that notification finishes.
  listener->release();
  return noErr;
}

OSStatus AUEventListenerNotify(AUEventListenerRef sendingListener, void* sendingObject,
                               const AudioUnitEvent* event) {
  if (!isKnownType(event)) return kAudio_ParamError;
  struct tagCall {
    vx::Ref<AUEventListenerRecord> listener;
    void* object;
  };
  // The calls are collected under the lock and made after it is released, so a listener may add,
  // remove, dispose or notify from its callback without locking up on g_listenersLock.
  std::vector<tagCall> calls;
  {
    std::lock_guard<std::mutex> hold(g_listenersLock);
    for (AUEventListenerRecord* l : listeners()) {
      for (const auto& interest : l->m_interests) {
        if (!sameEvent(interest.event, *event)) continue;
        // With no sending object all of the sender's interests are skipped. With one, only that
        // object's are: if the sender listens for A and B and names A, B is still told.
        if (l == sendingListener && (!sendingObject || interest.object == sendingObject)) continue;
        calls.push_back({vx::Ref<AUEventListenerRecord>(l), interest.object});
      }
    }
  }
  vx::CInstanceCall about(event->mArgument.mParameter.mAudioUnit);
  AudioUnitParameterValue value = 0;
  // Read once, so all listeners of this notification get the same value. Gesture events carry 0,
  // and the unit is not asked when nobody is listening.
  if (event->mEventType == kAudioUnitEvent_ParameterValueChange && !calls.empty()) {
    const AudioUnitParameter& p = event->mArgument.mParameter;
    AudioUnitGetParameter(p.mAudioUnit, p.mParameterID, p.mScope, p.mElement, &value);
  }
  // The flag is tested right before each call, since a listener earlier in the loop may have
  // disposed of a later one.
  for (const tagCall& call : calls)
    if (!call.listener->m_bDisposed.load())
      call.listener->m_proc(call.listener->m_pUserData, call.object, event, value);
  return noErr;
}

}  // extern "C"
