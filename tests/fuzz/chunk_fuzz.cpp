// Any bytes as the host-state chunk a host hands back with a project: the version reader, and each
// restore (the current chunk, the first version, the older block) on an engine, whichever version the
// bytes claim. A chunk the version reader refuses changes nothing; any restore leaves a sound that saves
// again as a current chunk and renders finite audio.
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "tests/fuzz/support/fuzz_engine.h"
#include "tests/fuzz/support/fuzz_target.h"

using vxfuzz::chunkOf;

namespace {

// One block of a note: enough to run every device of the restored sound once. False when a call or a
// sample is out of bounds.
bool renderFinite(CVexanotron& e) {
  float buf[2 * 256];
  e.processMIDIShortData(0x90, 60, 100);
  for (int left = 256; left > 0;) {
    int silent = 1;
    const int got = e.processSignalW(256, buf, &silent);
    if (got <= 0 || got > 256) return false;
    if (!silent)
      for (int i = 0; i < 2 * got; ++i)
        if (!std::isfinite(buf[i]) || std::fabs(buf[i]) > 1000.0f) return false;
    left -= got;
  }
  return true;
}

std::string text(const std::vector<uint8_t>& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

std::vector<std::string> vxfuzz::seeds() {
  CVexanotron& e = vxfuzz::CFuzzEngine::get().reset(44100);
  std::vector<std::string> files = {text(chunkOf(e))};
  {
    std::lock_guard<CEngineLock> hold(e.m_lock);
    for (int id : {19, 20, 28, 36}) e.setSoundParam(id, id * 3 % 128, 0);
  }
  std::vector<uint8_t> edited = chunkOf(e);
  files.push_back(text(edited));
  // The first version: the same header, no bank path, the slots at its own offset.
  std::vector<uint8_t> v1(CVexanotron::kChunkV1Size, 0);
  memcpy(v1.data(), edited.data(), 40);
  v1[32] = 1;
  memcpy(v1.data() + 40, edited.data() + 560, 4);
  memcpy(v1.data() + 48, edited.data() + 568, v1.size() - 48);
  files.push_back(text(v1));
  // The older block: its header, then 255 slots of a presence byte, three unused bytes and a value.
  std::vector<uint8_t> dxi(CVexanotron::kDxiBlockSize, 0);
  static const char kDxi[] = "Vexano DXi Data Header V1.0";
  memcpy(dxi.data(), kDxi, sizeof kDxi);
  for (int id : {0, 19, 28, 40}) {
    dxi[28 + 8 * id] = 1;
    dxi[28 + 8 * id + 4] = uint8_t(id == 0 ? 100 : id);
  }
  files.push_back(text(dxi));
  return files;
}

namespace {

// False when a check fails.
bool restoreChecked(CVexanotron& e, const uint8_t* data, size_t size) {
  const int length = int(std::min<size_t>(size, 1 << 20));
  // The reset gives every input the engine's first saved state, so a case replays alone as it ran.
  const std::vector<uint8_t> before = chunkOf(e);
  if (before != vxfuzz::CFuzzEngine::get().initialChunk()) return false;
  // An owned copy: a reader past the input's end is then seen by the address checks.
  std::vector<uint8_t> bytes(data, data + length);
  const uint8_t* p = length ? bytes.data() : nullptr;
  const int version = CVexanotron::getChunkVer(p, length);
  if (version != CVexanotron::kChunkNotOurs && version != CVexanotron::kChunkDxiBlock && version < 1)
    return false;
  {
    std::lock_guard<CEngineLock> hold(e.m_lock);
    // Every restore sees the bytes, whatever the version reader said: each must check for itself.
    e.setVSTChunkData(p, length, 1);
    e.setVSTChunkData(p, length, CVexanotron::kChunkCurrentVersion);
    e.setDxiSaveParams(p, length);
  }
  const std::vector<uint8_t> after = chunkOf(e);
  const bool refused = version == CVexanotron::kChunkNotOurs || version > CVexanotron::kChunkCurrentVersion;
  if (refused && after != before) return false;
  if (CVexanotron::getChunkVer(after.data(), int(after.size())) != CVexanotron::kChunkCurrentVersion)
    return false;
  return renderFinite(e);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxfuzz::CFuzzEngine::get().run(44100, data, size,
                                 [&](CVexanotron& e) { return restoreChecked(e, data, size); });
  return 0;
}
