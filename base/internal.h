// What the base library's own files share behind its public edge.
#pragma once

#include <cstdint>
#include <new>

#include "base/saturate.h"
#include "base/sys_err.h"

namespace base {

// SYS_BaseDone's steps for what lives in tracked blocks, which SYS_MemDone
// then releases: threadStopAll stops and joins every thread still listed,
// dlReleaseList frees the module registry, and threadForgetList empties the
// thread list under its lock just before the release, so that no lookup
// walks a released node.
void threadForgetList();
void threadStopAll();
void dlReleaseList();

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

// Runs body and tells whether it completed: false when it ran out of memory
// in the standard library (std::bad_alloc), which never crosses the base
// library's edge. The caller releases what it holds and reports error 5.
template <class F>
bool completes(F&& body) noexcept {
  try {
    body();
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// The result of body, or failed with error 5 when it ran out of memory.
template <class R, class F>
R orNoMem(R failed, F&& body) noexcept {
  R out = failed;
  if (!completes([&] { out = body(); })) {
    errSetLastError(SYS_ERR_NOMEM);
    return failed;
  }
  return out;
}

}  // namespace base
