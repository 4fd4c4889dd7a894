// Inside the sound system: its log lines (one call per tag, each at level 2
// with the framework's source-position part) and the stream over memory.
#pragma once

#include <cstdint>
#include <span>

#include "base/sys_log.h"
#include "qss/qss.h"

#define QSS_LOG_TAG(tag, fmt, ...) \
  SYS_DbgMessage(SYS_LOG_NORMAL, tag "[%s:%d:%s()] " fmt "\n", SYS_POS __VA_OPT__(, ) __VA_ARGS__)
#define QSS_LOG(fmt, ...) QSS_LOG_TAG("[qss]", fmt __VA_OPT__(, ) __VA_ARGS__)
#define QSS_LOG_MUS(fmt, ...) QSS_LOG_TAG("[qss][mus]", fmt __VA_OPT__(, ) __VA_ARGS__)
#define QSS_LOG_VORBIS(fmt, ...) QSS_LOG_TAG("[vorbis]", fmt __VA_OPT__(, ) __VA_ARGS__)

namespace qss {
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
