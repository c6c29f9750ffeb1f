// What every fuzz target provides besides LLVMFuzzerTestOneInput, and a reader of its input bytes.
// Each target runs in a private test root (HOME, XDG_CONFIG_HOME and TMPDIR inside it), set up before
// the first input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace vxfuzz {

// The target's seed inputs, made with the project's own code; VX_FUZZ_WRITE_SEEDS=<folder> writes them
// there as seed-NN files and exits instead of fuzzing.
std::vector<std::string> seeds();

// Takes values off the front of the input; past its end every value is 0 and every string empty.
class CByteReader {
 public:
  CByteReader(const uint8_t* data, size_t size) : m_pData(data), m_nLeft(size) {}
  bool empty() const { return m_nLeft == 0; }
  uint8_t byte() {
    if (!m_nLeft) return 0;
    --m_nLeft;
    return *m_pData++;
  }
  // A little-endian 16-bit value.
  unsigned word() {
    unsigned low = byte();
    return low | unsigned(byte()) << 8;
  }
  std::string rest() {
    std::string s(reinterpret_cast<const char*>(m_pData), m_nLeft);
    m_pData += m_nLeft;
    m_nLeft = 0;
    return s;
  }

 private:
  const uint8_t* m_pData;
  size_t m_nLeft;
};

}  // namespace vxfuzz
