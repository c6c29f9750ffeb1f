// What the component loader shares with the parameter events: the calls in progress on an instance.
// While the calling thread is inside one (a method of the instance, or a notification about one of its
// parameters), a dispose of that instance from the same thread (a host's listener or callback run from
// inside the call) only marks it; the outermost call tears it down as it returns, so no frame on the stack
// is left with a freed instance. Disposals from other threads are not deferred.
#pragma once

#include "platform/audiounit/audiounit.h"

namespace vx {

class CInstanceCall {
 public:
  explicit CInstanceCall(AudioComponentInstance unit);
  ~CInstanceCall();
  CInstanceCall(const CInstanceCall&) = delete;
  CInstanceCall& operator=(const CInstanceCall&) = delete;

 private:
  AudioComponentInstance m_unit;
  bool m_bTracked;  // false when the thread's record of calls was full (the dispose then is not deferred)
};

}  // namespace vx
