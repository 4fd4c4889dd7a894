// The debug log: one formatted call with a level for framework modules, an
// unformatted one for plain lines, and the per-module detail flags read from
// the command line at start.
#pragma once

#include <cstdint>
#include <string_view>

// Log levels. A module passes 2 * its own flag for routine lines, so they are
// written when its option (or "debug-all") is given.
enum : int32_t { SYS_LOG_DEBUG = 0, SYS_LOG_WARN = 1, SYS_LOG_NORMAL = 2, SYS_LOG_ERROR = 3 };

// Flags word bits.
enum : int32_t { SYS_DBG_FILE = 1, SYS_DBG_STDOUT = 2, SYS_DBG_STAMP = 4 };

// The base library's per-module options, one list: (field, option name).
#define SYS_DBG_MODULE_OPTIONS(X) \
  X(all, "debug-all")             \
  X(file, "debug-file")           \
  X(dl, "debug-dl")               \
  X(info, "debug-info")           \
  X(cpu, "debug-cpu")             \
  X(base, "debug-base")           \
  X(xml, "debug-xml")

struct SYS_DbgModules {
#define SYS_DBG_FIELD(field, option) int32_t field = 0;
  SYS_DBG_MODULE_OPTIONS(SYS_DBG_FIELD)
#undef SYS_DBG_FIELD
  int32_t dlsymbols = 0;  // "debug-dlsymbols", read only when logging is on
};

// Read once by SYS_DbgInit; read-only afterwards.
extern SYS_DbgModules sysDbg;

namespace base {
// The routine field of a log line. Inside a lambda __func__ names the
// lambda's "operator()" instead of the routine, so a position taken there
// does not compile: such a line is written by the routine itself, outside
// the lambda.
consteval const char* logRoutine(const char* name) {
  if (std::string_view(name) == "operator()") throw "a log line's position is taken inside a lambda";
  return name;
}
}  // namespace base

// The position part of a framework log line: "[%s:%d:%s()]".
#define SYS_POS __FILE__, __LINE__, ::base::logRoutine(__func__)

int32_t SYS_DbgInit();
int32_t SYS_DbgDone();
void SYS_DbgMessage(int32_t level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int32_t SYS_DbgPrintf(int32_t stamp, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int32_t SYS_DbgLog(const char* text);
int32_t SYS_DbgSetFlag(int32_t flags);
int32_t SYS_DbgLogFile(const char* name);

// The flags word as it stands (tests and the modules that ask whether the
// log is on at all).
int32_t SYS_DbgGetFlag();
