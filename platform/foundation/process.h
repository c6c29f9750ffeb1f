// Facts about the running process: a monotonic clock and whether the host runs sandboxed.
#pragma once

#include <cstdint>

namespace vx {

// Nanoseconds of a clock that never steps back and does not advance while the machine sleeps; its zero
// is a fixed point near the system's start.
uint64_t monotonicNanoseconds();

// True when the host process runs inside a Flatpak sandbox. Worked out on the first call and kept for the
// life of the process.
bool isSandboxedHost();

}  // namespace vx
