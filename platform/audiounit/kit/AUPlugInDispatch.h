// Entry templates of a unit class: APFactory makes the factory function (one malloc'd block holding the
// plug-in interface and then the unit), ComponentEntryPoint the older single entry function, and
// AUMusicLookup maps a music device's selectors to the methods of the plug-in interface. Units are
// constructed one at a time, under one component-open lock. Exceptions never leave a unit: an allocation
// failure becomes kAudio_MemFullError, anything else -1.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>

#include "platform/audiounit/kit/MusicDeviceBase.h"

namespace vxau {

std::mutex& componentOpenLock();

template <class F>
OSStatus guarded(F f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return kAudio_MemFullError;
  } catch (...) {
    return -1;
  }
}

// The block the factory returns: the interface first, so the block is the interface's self pointer.
struct tagPlugInBlock {
  AudioComponentPlugInInterface m_interface;
  AUBase* m_pUnit;  // null until opened
  alignas(std::max_align_t) unsigned char m_storage[1];
};

inline AUBase* unitOf(void* self) {
  return static_cast<tagPlugInBlock*>(self)->m_pUnit;
}

}  // namespace vxau

AudioComponentMethod AUMusicLookup(int16_t selector);

template <AudioComponentMethod (*Lookup)(int16_t), class Implementor>
class APFactory {
 public:
  static AudioComponentPlugInInterface* Factory(const AudioComponentDescription*) {
    void* memory = malloc(offsetof(vxau::tagPlugInBlock, m_storage) + sizeof(Implementor));
    if (!memory) return nullptr;
    auto* block = static_cast<vxau::tagPlugInBlock*>(memory);
    block->m_interface = {&Open, &Close, Lookup, nullptr};
    block->m_pUnit = nullptr;
    return &block->m_interface;
  }

 private:
  static OSStatus Open(void* self, AudioComponentInstance instance) {
    auto* block = static_cast<vxau::tagPlugInBlock*>(self);
    return vxau::guarded([&] {
      std::lock_guard<std::mutex> hold(vxau::componentOpenLock());
      auto* unit = new (block->m_storage) Implementor(instance);
      block->m_pUnit = unit;
      unit->PostConstructor();
      return OSStatus(noErr);
    });
  }

  static OSStatus Close(void* self) {
    auto* block = static_cast<vxau::tagPlugInBlock*>(self);
    if (block->m_pUnit) block->m_pUnit->~AUBase();
    free(block);
    return noErr;
  }
};

template <class Implementor>
class ComponentEntryPoint {
 public:
  static OSStatus Dispatch(ComponentParameters* params, void* storage) {
    if (!params) return kAudio_ParamError;
    if (params->what == kComponentOpenSelect) {
      auto instance = reinterpret_cast<AudioComponentInstance>(params->params[0]);
      auto* storageOut = reinterpret_cast<void**>(params->params[1]);
      if (!storageOut) return kAudio_ParamError;
      return vxau::guarded([&] {
        std::lock_guard<std::mutex> hold(vxau::componentOpenLock());
        AUBase* unit = new Implementor(instance);
        *storageOut = unit;
        unit->PostConstructor();
        return OSStatus(noErr);
      });
    }
    auto* unit = static_cast<AUBase*>(storage);
    if (!unit) return kAudio_ParamError;
    if (params->what == kComponentCloseSelect) {
      delete unit;
      return noErr;
    }
    return MusicDeviceBase::ComponentEntryDispatch(params, unit);
  }
};
