// What the core and the FreeType handler share: the debug flag and the log
// line helpers, written only when "debug-fr" was given at ftInit.
#pragma once

#include "fr/fr.h"

namespace fr {

extern bool gDebug;

// The TrueType handler (ttf.cpp).
extern fr_handler_t ttfHandler;

}  // namespace fr

namespace fr::testing {
// Makes the next insert into the face list fail as when memory runs out.
void failNextFaceInsert();
}  // namespace fr::testing

#define FR_LOG_TAGGED(tag, fmt, ...)                                                          \
  do {                                                                                        \
    if (::fr::gDebug)                                                                         \
      SYS_DbgMessage(SYS_LOG_NORMAL, tag "[%s:%d:%s()]" fmt "\n", SYS_POS __VA_OPT__(, ) __VA_ARGS__); \
  } while (0)
#define FR_LOG(fmt, ...) FR_LOG_TAGGED("[fr]", fmt __VA_OPT__(, ) __VA_ARGS__)
#define TTF_LOG(fmt, ...) FR_LOG_TAGGED("[fr][ttf]", fmt __VA_OPT__(, ) __VA_ARGS__)
