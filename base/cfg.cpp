// The option store: the words of the command line, in order, the program
// path first. Filled once during start-up and read afterwards from any
// thread without a lock.
#include <strings.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "base/internal.h"
#include "base/sys_cfg.h"
#include "base/sys_err.h"
#include "base/sys_mem.h"
#include "base/testing.h"

namespace base {
namespace {

char** gWords = nullptr;
int32_t gCount = 0;

// A real number truncated toward zero, saturating at the int32 range.
int32_t toTruncated(const char* s) { return truncToInt32(std::strtod(s, nullptr)); }

}  // namespace

const char* cfgWord(int32_t index) {
  if (index < 0 || index >= gCount) return nullptr;
  return gWords[index];
}

namespace testing {
void cfgReset() { SYS_CfgDone(); }
}  // namespace testing

}  // namespace base

int32_t SYS_CfgAdd(const char* word) {
  using namespace base;
  errClear();
  if (!word) {
    errSetLastError(SYS_ERR_ARG);
    return -1;
  }
  char* copy = SYS_STRDUP(word);
  if (!copy) {
    errSetLastError(SYS_ERR_NOMEM);
    return -1;
  }
  char** grown = gWords;
  if (!SYS_MEM_REALLOC(grown, sizeof(char*) * (static_cast<size_t>(gCount) + 1), "SYS_CfgAdd")) {
    SYS_MEM_FREE(copy);
    errSetLastError(SYS_ERR_NOMEM);
    return -1;
  }
  gWords = grown;
  gWords[gCount++] = copy;
  return 0;
}

int32_t SYS_CfgAddArgs(int32_t count, const char* const* words) {
  if (!words) count = 0;
  int32_t rc = 0;
  for (int32_t i = 0; i < count; ++i)
    if (SYS_CfgAdd(words[i]) != 0) rc = -1;
  return rc;
}

intptr_t SYS_CfgGet(const char* name, int32_t type) {
  using namespace base;
  errClear();
  if (!name) {
    errSetLastError(SYS_ERR_ARG);
    return -1;
  }
  for (int32_t i = 0; i < gCount; ++i) {
    const char* w = gWords[i];
    if ((w[0] != '-' && w[0] != '/') || strcasecmp(w + 1, name) != 0) continue;
    const char* next = i + 1 < gCount ? gWords[i + 1] : nullptr;
    switch (type) {
      case SYS_CFG_FLAG:
        return 1;
      case SYS_CFG_TEXT:
        if (!next) break;
        return reinterpret_cast<intptr_t>(next);
      case SYS_CFG_INT:
        if (!next) break;
        return toInt32(next);
      case SYS_CFG_REAL:
        if (!next) break;
        return toTruncated(next);
      default:
        continue;  // not a query type: pass the match over
    }
    errSetLastError(SYS_ERR_ARG);
    return type == SYS_CFG_TEXT ? 0 : -1;
  }
  return 0;
}

int32_t SYS_CfgDone() {
  using namespace base;
  for (int32_t i = 0; i < gCount; ++i) SYS_MEM_FREE(gWords[i]);
  SYS_MEM_FREE(gWords);
  gCount = 0;
  return 0;
}
