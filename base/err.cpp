// The process-wide last-error word and the error callback.
//
// The word is read and written under the error lock once SYS_DbgInit has
// created it; it is also an atomic, so that a code set on one thread is read
// whole on another before the lock exists.
#include <atomic>

#include "base/internal.h"
#include "base/sys_err.h"
#include "base/sys_thread.h"

namespace base {
namespace {

std::atomic<int32_t> gLastError{0};
std::atomic<SYS_Thread_Mutex_p> gErrLock{nullptr};
errCallback_t gCallback = nullptr;

class ErrGuard {
 public:
  ErrGuard() : m_(gErrLock.load()) { SYS_MutexLock(m_); }
  ~ErrGuard() { SYS_MutexUnlock(m_); }
  ErrGuard(const ErrGuard&) = delete;
  ErrGuard& operator=(const ErrGuard&) = delete;

 private:
  SYS_Thread_Mutex_p m_;
};

}  // namespace

void errCreateLock() {
  if (!gErrLock.load()) gErrLock.store(SYS_MutexCreate());
  gLastError.store(0);
}

void errForgetLock() { gErrLock.store(nullptr); }

void errDestroyLock() { SYS_MutexDestroy(gErrLock.exchange(nullptr)); }

}  // namespace base

void errSetLastError(int32_t code) {
  base::ErrGuard g;
  base::gLastError.store(code);
}

void errClear() {
  base::ErrGuard g;
  base::gLastError.store(0);
}

int32_t errGetLastError() {
  base::ErrGuard g;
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
  if (path && cb) return cb(code, path);
  return 0;
}
