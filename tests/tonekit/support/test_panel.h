// A stand-in for the editor's panel: a real message receiver that records every message the main loop
// delivers to it, for tests of what the engine posts.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/foundation/object.h"
#include "services/winobj_au.h"

namespace vxtest {

class CTestPanel : public vx::Object, public IMessageReceiver {
 public:
  std::vector<std::vector<uint64_t>> m_received;  // {message, wParam, lParam} in delivery order
  void recieveEvent(MSMessageParam* m) override {
    m_received.push_back({m->message(), m->wparam(), m->lparam()});
  }
};

}  // namespace vxtest
