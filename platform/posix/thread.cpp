// Threads and recursive mutexes over pthreads. A thread's priority is
// applied by the thread itself as its nice value (lowering always works,
// raising needs the privilege and is otherwise left at the default); the
// logical level is kept per thread so the caller can ask for it. Each
// thread runs with an alternate signal stack and a guard area below its
// stack, so a stack overflow there faults on the guard and the fatal-signal
// restore still runs (platform/posix/signals.h).
#include "platform/posix/thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <memory>
#include <new>

#include "platform/posix/signals.h"

namespace plat {

bool RecursiveMutex::init() {
  pthread_mutexattr_t attr;
  if (pthread_mutexattr_init(&attr) != 0) return false;
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  int rc = pthread_mutex_init(&m, &attr);
  pthread_mutexattr_destroy(&attr);
  return rc == 0;
}
void RecursiveMutex::destroy() { pthread_mutex_destroy(&m); }
void RecursiveMutex::lock() { pthread_mutex_lock(&m); }
void RecursiveMutex::unlock() { pthread_mutex_unlock(&m); }
bool RecursiveMutex::tryLock() { return pthread_mutex_trylock(&m) == 0; }

namespace {

thread_local int32_t tPriority = kPriorityNormal;

// Larger than any frame of ours, so a recursion that runs out of stack
// lands on the guard rather than stepping over a single guard page into
// another mapping.
constexpr size_t kGuardBytes = 64 * 1024;

struct Start {
  ThreadFn fn;
  void* arg;
  int32_t priority;
};

int niceFor(int32_t priority) {
  switch (priority) {
    case kPriorityBelow: return 5;
    case kPriorityAbove: return -5;
    case kPriorityHighest: return -10;
    default: return 0;
  }
}

void* trampoline(void* p) {
  // Gone when the thread ends, also through threadExit, which unwinds.
  const AltSignalStack signalStack;
  std::unique_ptr<Start> s(static_cast<Start*>(p));
  int32_t prio = s->priority;
  if (prio < kPriorityBelow || prio > kPriorityHighest) prio = kPriorityNormal;
  tPriority = prio;
  if (int n = niceFor(prio)) {
    pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
    // Relative to the process's own nice value; a refused raise keeps the default.
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid), getpriority(PRIO_PROCESS, 0) + n);
  }
  ThreadFn fn = s->fn;
  void* arg = s->arg;
  s.reset();
  fn(arg);
  return nullptr;
}

}  // namespace

bool threadStart(ThreadFn fn, void* arg, int32_t priority, uintptr_t& handle) {
  std::unique_ptr<Start> s;
  try {
    s = std::make_unique<Start>(Start{fn, arg, priority});
  } catch (const std::bad_alloc&) {
    return false;
  }
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setguardsize(&attr, kGuardBytes);
  pthread_t t;
  const bool started = pthread_create(&t, &attr, trampoline, s.get()) == 0;
  pthread_attr_destroy(&attr);
  if (!started) return false;
  s.release();  // the thread owns it now
  handle = static_cast<uintptr_t>(t);
  return true;
}

void threadJoin(uintptr_t handle) { pthread_join(static_cast<pthread_t>(handle), nullptr); }

void threadDetach(uintptr_t handle) { pthread_detach(static_cast<pthread_t>(handle)); }

uintptr_t threadSelf() { return static_cast<uintptr_t>(pthread_self()); }

int32_t threadPriority() { return tPriority; }

void threadExit() { pthread_exit(nullptr); }

}  // namespace plat
