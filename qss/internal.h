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
}  // namespace qss
