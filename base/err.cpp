// The process-wide last-error word and the error callback.
//
// The word is read and written under the error lock. The lock is a plain
// process-lifetime mutex rather than a tracked block: a thread that sets a
// code while the base library stops or starts again (a sound callback, a
// thread of a library) never meets a released or missing lock.
#include <atomic>
#include <mutex>

#include "base/internal.h"
#include "base/sys_err.h"

namespace base {
namespace {

std::atomic<int32_t> gLastError{0};
// Constant-initialised and never destroyed in effect (its destructor is
// trivial), so it serves from before main until the process ends.
std::mutex gErrLock;
errCallback_t gCallback = nullptr;
// The ErrorCallbackHolds alive on this thread.
thread_local int gHolds = 0;

using ErrGuard = std::lock_guard<std::mutex>;

}  // namespace
}  // namespace base

void errSetLastError(int32_t code) {
  base::ErrGuard g(base::gErrLock);
  base::gLastError.store(code);
}

void errClear() {
  base::ErrGuard g(base::gErrLock);
  base::gLastError.store(0);
}

int32_t errGetLastError() {
  base::ErrGuard g(base::gErrLock);
  return base::gLastError.exchange(0);
}
int32_t errPeekLastError() { return base::gLastError.load(); }

errCallback_t errSetCallback(errCallback_t cb) {
  base::gCallback = cb;
  return cb;
}

int32_t errSetLastErrorEx(int32_t code, const char* path) {
  errSetLastError(code);
  errCallback_t cb = base::gCallback;
  if (path && cb && base::gHolds == 0) return cb(code, path);
  return 0;
}

base::ErrorCallbackHold::ErrorCallbackHold() { ++gHolds; }
base::ErrorCallbackHold::~ErrorCallbackHold() { --gHolds; }
