// Tagged memory: every block carries a header with a magic word, its size,
// links into the list of live blocks and a short text saying where it was
// allocated. Blocks come zeroed; a free clears the caller's pointer; a bad or
// double free is reported instead of crashing; the live blocks can be listed
// in a leak report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

inline constexpr uint32_t SYS_MEM_MAGIC = 0x716C6B21u;  // "qlk!"

// Placed directly before the caller's bytes. The padding keeps the caller's
// bytes 16-byte aligned on 64-bit machines.
struct SYS_MemHeader_t {
  uint32_t magic;
  uint32_t size;
  SYS_MemHeader_t* newer;
  SYS_MemHeader_t* older;
  char info[32];
  char pad[8];
};
static_assert(sizeof(SYS_MemHeader_t) % 16 == 0);

void* _SYS_MemGet(size_t size, const char* file, int32_t line, const char* desc);
// The same block with its bytes left unset: for a buffer the caller fills
// whole straight away.
void* _SYS_MemGetRaw(size_t size, const char* file, int32_t line, const char* desc);
int32_t _SYS_MemFree(void** pp, const char* file, int32_t line);
void* _SYS_MemRealloc(void** pp, size_t size, const char* file, int32_t line, const char* desc);
char* _SYS_StrDup(const char* text, const char* file, int32_t line);
int32_t SYS_MemSize(const void* p);
uint32_t SYS_MemTotal();
uint32_t SYS_MemAvail();
int32_t SYS_MemDump(const void* p);
int32_t SYS_MemInfo(const char* file);
int32_t SYS_MemInit();
int32_t SYS_MemDone();

// The framework's allocation calls, with the caller's source position.
#define SYS_MEM_GET(size, desc) _SYS_MemGet((size), __FILE__, __LINE__, (desc))
#define SYS_MEM_GET_RAW(size, desc) _SYS_MemGetRaw((size), __FILE__, __LINE__, (desc))
#define SYS_MEM_FREE(ptr) _SYS_MemFree(reinterpret_cast<void**>(&(ptr)), __FILE__, __LINE__)
#define SYS_MEM_REALLOC(ptr, size, desc) \
  _SYS_MemRealloc(reinterpret_cast<void**>(&(ptr)), (size), __FILE__, __LINE__, (desc))
#define SYS_STRDUP(text) _SYS_StrDup((text), __FILE__, __LINE__)

namespace base {

// Owns a tracked block and frees it through the memory manager.
struct MemDeleter {
  void operator()(void* p) const noexcept { _SYS_MemFree(&p, "[raii]", 0); }
};
template <class T>
using MemPtr = std::unique_ptr<T, MemDeleter>;

// A tracked, zeroed array of n objects of a trivial type; null when n is 0
// or memory ran out.
template <class T>
MemPtr<T> memAlloc(size_t n, const char* file, int32_t line, const char* desc) {
  return MemPtr<T>(static_cast<T*>(_SYS_MemGet(n * sizeof(T), file, line, desc)));
}

// Holds the memory list's lock while alive: the list is also reached from
// the music player's thread.
class MemListLock {
 public:
  MemListLock();
  ~MemListLock();
  MemListLock(const MemListLock&) = delete;
  MemListLock& operator=(const MemListLock&) = delete;
};

// How many times SYS_MemDone has released every block in this process (the
// base library's stop does, as its last step, after unmounting every pack).
// A module that keeps tracked blocks or a pack's record from call to call
// notes the count when it takes them and counts them as gone, not to be
// read or freed, once the count has moved.
uint32_t memReleaseCount();

}  // namespace base

#define SYS_MEM_ALLOC(T, n, desc) ::base::memAlloc<T>((n), __FILE__, __LINE__, (desc))
