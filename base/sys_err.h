// The process-wide last-error word and the error callback.
//
// Framework calls clear the word on entry and set a numeric code when they
// fail; the production installs a callback that the file layer calls for a
// file that failed to open.
#pragma once

#include <cstdint>

// Error codes of the base library.
enum : int32_t {
  SYS_ERR_NONE = 0,
  SYS_ERR_NOTFOUND = 1,     // no handler has the path, no such entry, file missing
  SYS_ERR_OPEN = 2,         // open failed
  SYS_ERR_NOMEM = 5,        // out of memory
  SYS_ERR_RANGE = 6,        // value out of range
  SYS_ERR_ZLIB = 8,         // compression library failure
  SYS_ERR_CREATE = 9,       // file cannot be created
  SYS_ERR_ARG = 10,         // bad argument
  SYS_ERR_UNSUPPORTED = 11, // no handler, not supported, or read-only
  SYS_ERR_NOTPACK = 12,     // not a packed archive
  SYS_ERR_NOTINLIST = 14,   // not in a list
  SYS_ERR_NOTIMPL = 16,     // not implemented
  SYS_ERR_CPUID = 100,      // processor has no identification instruction
};

using errCallback_t = int32_t (*)(int32_t code, const char* path);

void errSetLastError(int32_t code);
void errClear();
int32_t errGetLastError();
errCallback_t errSetCallback(errCallback_t cb);
int32_t errSetLastErrorEx(int32_t code, const char* path);

// Reads the word without clearing it (tests and diagnostics).
int32_t errPeekLastError();

namespace base {
// While one lives, errSetLastErrorEx on its thread sets the code and calls
// no callback (it returns 0). A caller that reports a file it could not
// open or write itself, and goes on, holds it around the call: the
// production's callback would end the program. Other threads are not
// affected; holds nest.
class ErrorCallbackHold {
 public:
  ErrorCallbackHold();
  ~ErrorCallbackHold();
  ErrorCallbackHold(const ErrorCallbackHold&) = delete;
  ErrorCallbackHold& operator=(const ErrorCallbackHold&) = delete;
};
}  // namespace base
