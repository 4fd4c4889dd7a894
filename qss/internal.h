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
// stream, which Vorbis_Close closes. The fuzzer feeds its inputs this way.
Vorbis_p openMemoryStream(std::span<const uint8_t> bytes);

// Decoders the stream layer holds open: those ov_open_callbacks opened and
// ov_clear has not yet cleared. The leak check cannot tell a decoder left
// uncleared from libvorbisfile's own leak on a failed open, so it leaves
// libvorbisfile out (scripts/lsan.supp); the tests check instead that this
// count is back where it was after every test.
int32_t openDecoders();
}  // namespace qss
