// Process services: tick count, aligned blocks for the DSP buffers, single-byte string stepping, modifier
// keys, pointer moves, message boxes and the sandbox test. The window-system calls go through the
// platform's hooks, so they work (as fallbacks) where there is no display.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/foundation/process.h"
#include "platform/foundation/windowsystem.h"
#include "services/winemu_au.h"

uint64_t GetTickCount() { return vx::monotonicNanoseconds() / 1000000u; }

// The block's own address is kept in the 8 bytes before the aligned result, which _aligned_free reads.
void* _aligned_malloc(unsigned long size, unsigned long alignment) {
  constexpr unsigned long kHeader = sizeof(void*);
  if (alignment == 0) return nullptr;
  unsigned long total;
  if (__builtin_add_overflow(size, alignment, &total) || __builtin_add_overflow(total, kHeader, &total))
    return nullptr;
  void* block = malloc(total);
  if (!block) return nullptr;
  uintptr_t aligned = reinterpret_cast<uintptr_t>(block) + kHeader + alignment;
  aligned -= aligned % alignment;
  // Alignments below 8 leave the slot unaligned for a pointer: copy bytes, do not store a void*.
  memcpy(reinterpret_cast<char*>(aligned) - kHeader, &block, kHeader);
  return reinterpret_cast<void*>(aligned);
}

void _aligned_free(void* p) {
  if (!p) return;
  void* block;
  memcpy(&block, static_cast<char*>(p) - sizeof(block), sizeof(block));
  free(block);
}

char* CharNext(const char* p) { return const_cast<char*>(p + 1); }

char* CharPrev(const char* start, const char* p) { return const_cast<char*>(p > start ? p - 1 : start); }

// The C locale's tolower: only A..Z change, every other byte stays.
char* CharLower(char* s) {
  for (char* c = s; *c; ++c)
    if (*c >= 'A' && *c <= 'Z') *c = char(*c - 'A' + 'a');
  return s;
}

int GetKeyState(int vk) {
  vx::ModifierKey key;
  switch (vk) {
    case 16: key = vx::ModifierKey::Shift; break;
    case 17: key = vx::ModifierKey::Control; break;
    case 18: key = vx::ModifierKey::Command; break;
    case 19: key = vx::ModifierKey::Option; break;
    default: return 0;
  }
  // 0x8000 as a 16-bit value widened with its sign, as callers of the Win32 call expect.
  return vx::isModifierKeyDown(key) ? int(int16_t(0x8000)) : 0;
}

int SetCursorPos(int x, int y) { return vx::movePointer(x, y); }

int MessageBox(HWND, const char* text, const char* caption, int) { return vx::runAlert(caption, text); }

int isSandBox() { return vx::isSandboxedHost() ? 1 : 0; }
