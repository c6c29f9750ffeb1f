// The component's two exports: the factory the host opens instances through and the older single
// entry function. Everything else in the component is hidden.
#include "audiounit/Vexano.h"
#include "platform/audiounit/kit/AUPlugInDispatch.h"

#define VX_EXPORT extern "C" __attribute__((visibility("default")))

VX_EXPORT AudioComponentPlugInInterface* VexanoFactory(const AudioComponentDescription* desc) {
  return APFactory<AUMusicLookup, Vexano>::Factory(desc);
}

VX_EXPORT OSStatus VexanoEntry(ComponentParameters* params, void* storage) {
  return ComponentEntryPoint<Vexano>::Dispatch(params, storage);
}
