// The debug log.
//
// A line is formatted into storage of the call's own (at most 4095
// characters with its level prefix), then written under the log lock to
// standard output (bit 1) and appended to the log file (bit 0). The file is
// opened, appended to and closed for every line, so it is complete after
// each; it is a text file, so its line ends are CR LF, while standard output
// gets plain LF. Nothing here allocates in the memory manager per line, so a
// line may come from any thread.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/internal.h"
#include "base/sys_cfg.h"
#include "base/sys_err.h"
#include "base/sys_info.h"
#include "base/sys_log.h"
#include "base/sys_mem.h"
#include "base/sys_thread.h"
#include "base/sys_time.h"
#include "base/testing.h"
#include "platform/posix/fs.h"

SYS_DbgModules sysDbg;

namespace base {
namespace {

constexpr size_t kLineSize = 4096;  // 4095 characters and the terminator
constexpr size_t kStampSize = 32;

// The flags word is read by every line, on any thread, without the lock;
// it is atomic, so a line always sees one whole value of it.
std::atomic<int32_t> gFlags{0};
char* gFileName = nullptr;
// The log lock serialises whole lines. It exists for the whole process, so
// logging switched on by SYS_DbgSetFlag alone is locked too, and a line on
// another thread never meets a lock that a stop released.
std::recursive_mutex gLogLock;
using LogGuard = std::lock_guard<std::recursive_mutex>;

const char* levelPrefix(int32_t level) {
  switch (level) {
    case SYS_LOG_WARN: return "[wrn]";
    case SYS_LOG_ERROR: return "[err]";
    default: return "";
  }
}

// Writes one finished line to the outputs the flags word asks for.
void emit(const char* line, bool stamp) {
  LogGuard g(gLogLock);
  const int32_t flags = gFlags.load();
  stamp = stamp && (flags & SYS_DBG_STAMP);
  char ts[kStampSize] = "";
  if (stamp) timeStamp(ts, sizeof ts);
  if (flags & SYS_DBG_STDOUT) {
    if (stamp) std::fprintf(stdout, "%s ", ts);
    std::fputs(line, stdout);
    std::fflush(stdout);
  }
  if (gFileName) {
    // Out of memory, the line does not reach the file; nothing is thrown.
    FILE* f = nullptr;
    base::completes([&] { f = plat::openStream(gFileName, "a+t"); });
    if (f) {
      if (stamp) std::fprintf(f, "%s ", ts);
      std::fputs(line, f);
      std::fflush(f);
      std::fclose(f);
    }
  }
}

void vprint(int32_t stamp, const char* fmt, va_list ap) {
  char line[kLineSize];
  std::vsnprintf(line, sizeof line, fmt, ap);
  emit(line, stamp != 0);
}

// The name is swapped under the log lock: a line being written on another
// thread still uses the old one.
void setFileName(const char* name) {
  char* copy = SYS_STRDUP(name);
  LogGuard g(gLogLock);
  SYS_MEM_FREE(gFileName);
  gFileName = copy;
}

}  // namespace

namespace testing {
void logReset() {
  gFlags = 0;
  {
    LogGuard g(gLogLock);
    SYS_MEM_FREE(gFileName);
  }
  sysDbg = SYS_DbgModules{};
}
}  // namespace testing

}  // namespace base

int32_t SYS_DbgInit() {
  using namespace base;
  errClear();

#define SYS_DBG_READ(field, option) sysDbg.field = SYS_CfgFlag(option) ? 1 : 0;
  SYS_DBG_MODULE_OPTIONS(SYS_DBG_READ)
#undef SYS_DBG_READ

  if (SYS_CfgFlag("v")) gFlags = SYS_DBG_FILE;
  if (SYS_CfgFlag("c")) gFlags = SYS_DBG_FILE | SYS_DBG_STDOUT;
  if (gFlags.load() == 0) return 0;
  if (SYS_CfgFlag("debug-ts")) gFlags |= SYS_DBG_STAMP;

  if (!gFileName) {
    const char* name = SYS_CfgText("debug-log");
    setFileName(name ? name : "debug.log");
  }
  if (!SYS_CfgFlag("debug-append")) plat::removeFile(gFileName);

  sysDbg.dlsymbols = SYS_CfgFlag("debug-dlsymbols") ? 1 : 0;

  char ts[kStampSize];
  timeStamp(ts, sizeof ts);
  const char* program = cfgWord(0);
  SYS_DbgPrintf(0, "\n\n");
  SYS_DbgPrintf(1, "--- Quellory application framework 0.85\n");
  SYS_DbgPrintf(1, "--- started : %s\n", ts);
  SYS_DbgPrintf(1, "--- application : %s\n\n", program ? program : "");

  SYS_DetectSystem();

  return 0;
}

int32_t SYS_DbgDone() {
  using namespace base;
  errClear();
  SYS_DbgPrintf(1, "\n--- End of log.\n\n");
  {
    LogGuard g(gLogLock);
    SYS_MEM_FREE(gFileName);
  }
  return 0;
}

void SYS_DbgMessage(int32_t level, const char* fmt, ...) {
  using namespace base;
  if (!(gFlags.load() & SYS_DBG_FILE)) return;
  if (level == SYS_LOG_DEBUG && !sysDbg.all) return;
  char line[kLineSize];
  const char* prefix = levelPrefix(level);
  size_t p = std::strlen(prefix);
  std::memcpy(line, prefix, p + 1);
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line + p, sizeof line - p, fmt, ap);
  va_end(ap);
  emit(line, true);
}

int32_t SYS_DbgPrintf(int32_t stamp, const char* fmt, ...) {
  if (!(base::gFlags.load() & SYS_DBG_FILE)) return 0;
  va_list ap;
  va_start(ap, fmt);
  base::vprint(stamp, fmt, ap);
  va_end(ap);
  return 0;
}

int32_t SYS_DbgLog(const char* text) {
  if (!text) return 0;
  return SYS_DbgPrintf(1, "%s", text);
}

int32_t SYS_DbgSetFlag(int32_t flags) {
  errClear();
  base::gFlags = flags;
  return 0;
}

int32_t SYS_DbgLogFile(const char* name) {
  errClear();
  if (!name) {
    errSetLastError(SYS_ERR_ARG);
    return -1;
  }
  base::setFileName(name);
  return 0;
}

int32_t SYS_DbgGetFlag() { return base::gFlags.load(); }
