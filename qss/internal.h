// Inside the sound system: its log lines (one call per tag, each at level 2
// with the framework's source-position part), OpenAL's accesses to our
// memory as ThreadSanitizer is told of them, and the stream over memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ranges>
#include <span>
#include <utility>

#include "base/sys_log.h"
#include "qss/qss.h"

#define QSS_LOG_TAG(tag, fmt, ...) \
  SYS_DbgMessage(SYS_LOG_NORMAL, tag "[%s:%d:%s()] " fmt "\n", SYS_POS __VA_OPT__(, ) __VA_ARGS__)
#define QSS_LOG(fmt, ...) QSS_LOG_TAG("[qss]", fmt __VA_OPT__(, ) __VA_ARGS__)
#define QSS_LOG_MUS(fmt, ...) QSS_LOG_TAG("[qss][mus]", fmt __VA_OPT__(, ) __VA_ARGS__)
#define QSS_LOG_VORBIS(fmt, ...) QSS_LOG_TAG("[vorbis]", fmt __VA_OPT__(, ) __VA_ARGS__)

#include "platform/posix/sanitizers.h"
#ifdef QUELL_HAS_TSAN
extern "C" void __tsan_read_range(void* addr, unsigned long size);
extern "C" void __tsan_write_range(void* addr, unsigned long size);
#endif

namespace qss {
// ThreadSanitizer sees none of OpenAL's own reads and writes of our memory:
// the library is not instrumented, and scripts/tsan.supp leaves its calls
// into the sanitizer's interceptors out. Under it, these announce such an
// access as the calling thread's own, at the call, so that another thread
// of ours touching that memory unordered with the call is still reported;
// in other builds they are nothing.
inline void announceRead([[maybe_unused]] const void* p, [[maybe_unused]] size_t bytes) {
#ifdef QUELL_HAS_TSAN
  __tsan_read_range(const_cast<void*>(p), bytes);
#endif
}
inline void announceWrite([[maybe_unused]] void* p, [[maybe_unused]] size_t bytes) {
#ifdef QUELL_HAS_TSAN
  __tsan_write_range(p, bytes);
#endif
}

// Makes an AL or ALC call that writes into out, one object or a contiguous
// run of them (a C array, a vector), as call(args..., pointer to out's
// first element), and announces the write. Every such call goes through
// here, whether out is a handle's field a thread of ours shares or a local.
template <typename T, typename Call, typename... Args>
void alInto(T& out, Call&& call, Args&&... args) {
  if constexpr (std::ranges::contiguous_range<T>) {
    std::forward<Call>(call)(std::forward<Args>(args)..., std::ranges::data(out));
    announceWrite(std::ranges::data(out), std::ranges::size(out) * sizeof(*std::ranges::data(out)));
  } else {
    std::forward<Call>(call)(std::forward<Args>(args)..., &out);
    announceWrite(&out, sizeof out);
  }
}

// A stream over Ogg Vorbis bytes in memory, as Vorbis_Open makes one over a
// file (null with 5 or 1); the bytes stay the caller's and must outlive the
// stream, which Vorbis_Close closes. The fuzzer feeds its inputs this way,
// and through Vorbis_Open on a memory file.
Vorbis_p openMemoryStream(std::span<const uint8_t> bytes);

namespace testing {
// Decoders the stream layer holds open: those ov_open_callbacks opened and
// ov_clear has not yet cleared. The leak check cannot tell a decoder left
// uncleared from libvorbisfile's own loss on a failed open, and lets what
// the library's open allocates through (qss/vorbis.cpp); the tests check
// instead that this count is back where it was after every test, and the
// Vorbis fuzzer that it is back at zero after every input.
int32_t openDecoders();
}  // namespace testing
}  // namespace qss
