// The sound system's log lines: one call per tag, each at level 2 with the
// framework's source-position part.
#pragma once

#include "base/sys_log.h"

#define QSS_LOG_TAG(tag, fmt, ...) \
  SYS_DbgMessage(SYS_LOG_NORMAL, tag "[%s:%d:%s()] " fmt "\n", SYS_POS __VA_OPT__(, ) __VA_ARGS__)
#define QSS_LOG(fmt, ...) QSS_LOG_TAG("[qss]", fmt __VA_OPT__(, ) __VA_ARGS__)
#define QSS_LOG_MUS(fmt, ...) QSS_LOG_TAG("[qss][mus]", fmt __VA_OPT__(, ) __VA_ARGS__)
#define QSS_LOG_VORBIS(fmt, ...) QSS_LOG_TAG("[vorbis]", fmt __VA_OPT__(, ) __VA_ARGS__)
