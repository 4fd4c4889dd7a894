// What the base library's own files share behind its public edge.
#pragma once

#include <cstdint>

namespace base {

// SYS_MemDone releases every block left, the thread list among them, so
// SYS_BaseDone has these forget their pointers afterwards instead of using
// released memory.
void threadForgetList();
void threadStopAll();
void dlForgetList();

// Leading decimal digits (with a sign) as int32, saturating at the range
// instead of overflowing; 0 when there are none.
int32_t toInt32(const char* s);

// The little-endian 32-bit word at p: the byte order of compressed block
// headers and of packed archives.
inline uint32_t readLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The option store's word at an index (the program path is word 0), or
// null past the end.
const char* cfgWord(int32_t index);

}  // namespace base
