// Cost of telling the editor from the render call: a coalesced notice while one is already pending (the
// usual case between two frames of the editor), and a post with its delivery on the coalesced and the
// boxed path. Posting runs on the benchmark's own thread, which is the main thread.
#include <benchmark/benchmark.h>

#include "platform/foundation/mainthread.h"
#include "services/winemu_au.h"

namespace {

class CSinkView : public vx::Object, public IMessageReceiver {
 public:
  void recieveEvent(MSMessageParam*) override { ++m_nReceived; }
  long m_nReceived = 0;
};

void drain() {
  while (vx::runMainLoopOnce(false)) {
  }
}

void BM_PostCoalesced_Pending(benchmark::State& state) {
  vx::Ref<CSinkView> view = vx::adopt(new CSinkView);
  PostMessageCoalesced(view.get(), WM_USER_REDRAW_STATUS);
  for (auto _ : state) PostMessageCoalesced(view.get(), WM_USER_REDRAW_STATUS);
  drain();
}
BENCHMARK(BM_PostCoalesced_Pending);

// One post and its delivery per iteration, so every post claims a slot and wakes the loop: the round trip
// of the coalesced path beside the boxed one.
void BM_PostCoalesced_RoundTrip(benchmark::State& state) {
  vx::Ref<CSinkView> view = vx::adopt(new CSinkView);
  for (auto _ : state) {
    PostMessageCoalesced(view.get(), WM_USER_REDRAW_STATUS);
    drain();
  }
}
BENCHMARK(BM_PostCoalesced_RoundTrip);

void BM_PostBoxed_RoundTrip(benchmark::State& state) {
  vx::Ref<CSinkView> view = vx::adopt(new CSinkView);
  for (auto _ : state) {
    PostMessage(view.get(), WM_USER_REDRAW_STATUS, 0, 0);
    drain();
  }
}
BENCHMARK(BM_PostBoxed_RoundTrip);

}  // namespace
