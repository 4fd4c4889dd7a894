// Named threads with a cooperative stop protocol, and recursive locks.
//
// A thread learns that it should stop by polling SYS_ThreadExit with its own
// record, and ends through SYS_ThreadExit with null, which marks its record
// exited. SYS_ThreadKill asks for the stop and waits until the system thread
// has ended and the record reads exited. The state changes are atomic: a
// stop request never overwrites "exited", so a kill that meets a thread
// ending by itself still returns.
#include <cstring>
#include <mutex>

#include "base/internal.h"
#include "base/sys_main.h"
#include "base/sys_err.h"
#include "base/sys_log.h"
#include "base/sys_mem.h"
#include "base/sys_str.h"
#include "base/sys_thread.h"
#include "base/sys_time.h"
#include "base/testing.h"
#include "platform/posix/thread.h"

// A lock: a recursive mutex of the platform in a tracked block.
struct SYS_Thread_Mutex_t {
  plat::RecursiveMutex m;
};

namespace base {
namespace {

// The lock kind chosen at start: both kinds are recursive mutexes here and
// differ only in their description, as a probe lock that can be tried
// chooses the lighter kind.
const char* gMutexDesc = "SYS_MutexCreate: CS";
SYS_Thread_Mutex_p gProbe = nullptr;
SYS_List_p gThreads = nullptr;

// The thread-list lock is a process-lifetime mutex, not a tracked block: a
// thread still ending while the base library stops, or a lookup racing a new
// start, always finds the same lock, and a guard unlocks the lock it took.
// It also orders a new thread's start after its creator's last use of the
// record (SYS_ThreadCreate, threadMain).
std::mutex gListLock;

class ListGuard {
 public:
  ListGuard() : g_(gListLock) {}

 private:
  std::lock_guard<std::mutex> g_;
};

// The record of the framework thread running here (null on other threads),
// and whether the base library was stopped from this thread: its record is
// then released with every other block and must not be touched again.
thread_local SYS_Thread_p tSelf = nullptr;
thread_local bool tOrphaned = false;

// Marks a record exited, whatever it read before.
void markExited(SYS_Thread_p t) {
  t->stop.store(0);
  t->state.store(SYS_THREAD_EXITED);
}

// The start routine of every thread: records the thread's id, runs its
// function, and marks the record exited when the function returns without
// SYS_ThreadExit, so that a kill never waits for a state that cannot come.
// It takes the list lock first, which its creator holds until it is done
// with the record: the handle is written by then, and a function that stops
// the base library at once releases the record only after that.
void threadMain(void* arg) {
  auto* t = static_cast<SYS_Thread_p>(arg);
  {
    ListGuard g;
    t->threadId = plat::threadSelf();
  }
  tSelf = t;
  t->proc(t->data);
  if (!tOrphaned) markExited(t);
}

void logUnterminated(SYS_Thread_p t) {
  SYS_DbgMessage(SYS_LOG_NORMAL, "[thread][%s:%d:%s()] !!! Unterminated thread: \"%s\"\n", SYS_POS, t->name);
}

void freeRecord(SYS_Thread_p t) {
  SYS_MEM_FREE(t->name);
  t->stop.~atomic();
  t->state.~atomic();
  SYS_MEM_FREE(t);
}

}  // namespace

// Names every thread still listed as unterminated, then stops and joins it:
// the base library's stop releases every block next, the records and the
// list lock among them, which a running thread would still touch.
// A stop called on a framework thread (an error callback on the music
// thread ending the show) skips that thread, which cannot join itself: its
// system thread is detached and its record left to the release.
void threadStopAll() {
  for (;;) {
    SYS_Thread_p t = nullptr;
    {
      ListGuard g;
      for (SYS_List_p n = gThreads; n && !t; n = n->next)
        if (n->data != tSelf) t = static_cast<SYS_Thread_p>(n->data);
      if (!t) break;
    }
    logUnterminated(t);
    SYS_ThreadKill(t);
  }
  if (tSelf && !tOrphaned) {
    logUnterminated(tSelf);
    plat::threadDetach(tSelf->handle);
    tOrphaned = true;
  }
}

void threadForgetList() {
  ListGuard g;
  gThreads = nullptr;
  gProbe = nullptr;
}

namespace testing {
bool threadListed(const SYS_Thread_t* t) {
  ListGuard g;
  for (SYS_List_p n = gThreads; n; n = n->next)
    if (n->data == t) return true;
  return false;
}
}  // namespace testing

}  // namespace base

int32_t SYS_ThreadInit() {
  using namespace base;
  if (gProbe) return 0;
  // Probe whether a lock of the lighter kind can be tried.
  gMutexDesc = "SYS_MutexCreate: CS";
  gProbe = SYS_MutexCreate();
  if (!gProbe || !gProbe->m.tryLock()) {
    gMutexDesc = "SYS_MutexCreate: Mutex";
  } else {
    gProbe->m.unlock();
  }
  return 0;
}

int32_t SYS_ThreadDone() {
  using namespace base;
  SYS_MutexDestroy(gProbe);
  gProbe = nullptr;
  ListGuard g;
  for (SYS_List_p n = gThreads; n; n = n->next) logUnterminated(static_cast<SYS_Thread_p>(n->data));
  return 0;
}

SYS_Thread_Mutex_p SYS_MutexCreate() {
  auto* m = static_cast<SYS_Thread_Mutex_p>(SYS_MEM_GET(sizeof(SYS_Thread_Mutex_t), base::gMutexDesc));
  if (!m) return nullptr;
  if (!m->m.init()) {
    SYS_MEM_FREE(m);
    return nullptr;
  }
  return m;
}

int32_t SYS_MutexDestroy(SYS_Thread_Mutex_p m) {
  if (!m) return 0;
  m->m.destroy();
  SYS_MEM_FREE(m);
  return 0;
}

int32_t SYS_MutexLock(SYS_Thread_Mutex_p m) {
  if (m) m->m.lock();
  return 0;
}

int32_t SYS_MutexUnlock(SYS_Thread_Mutex_p m) {
  if (m) m->m.unlock();
  return 0;
}

SYS_Thread_p SYS_ThreadCreate(SYS_Thread_proc proc, void* data, int32_t priority, const char* name) {
  using namespace base;
  errClear();
  auto* t = static_cast<SYS_Thread_p>(SYS_MEM_GET(sizeof(SYS_Thread_t), "SYS_ThreadCreate: new entry"));
  if (!t) {
    errSetLastError(SYS_ERR_NOMEM);
    return nullptr;
  }
  ::new (&t->stop) std::atomic<int32_t>(0);
  ::new (&t->state) std::atomic<int32_t>(SYS_THREAD_NEW);
  t->name = SYS_STRDUP(name ? name : "");
  if (!t->name) {
    freeRecord(t);
    errSetLastError(SYS_ERR_NOMEM);
    return nullptr;
  }
  t->proc = proc;
  t->data = data;
  // Held from the listing to the last use of the record here: the new thread
  // waits for it before it runs (threadMain), so it reads a written handle,
  // and a thread that stops the base library at once, releasing every block
  // and this record with them, cannot do so under the lines below.
  ListGuard g;
  SYS_List_p head = SYS_ListAddFirst(gThreads, t);
  if (head == gThreads) {  // no node: the list is unchanged
    freeRecord(t);
    errSetLastError(SYS_ERR_NOMEM);
    return nullptr;
  }
  gThreads = head;
  SYS_DbgMessage(SYS_LOG_NORMAL, "[thread][%s:%d:%s()] create thread: \"%s\"\n", SYS_POS, t->name);
  t->state.store(SYS_THREAD_RUNNING);
  if (!plat::threadStart(threadMain, t, priority, t->handle)) {
    gThreads = SYS_ListDelItem(gThreads, t);
    freeRecord(t);
    errSetLastError(SYS_ERR_NOMEM);
    return nullptr;
  }
  SYS_DbgMessage(SYS_LOG_NORMAL, "[thread][%s:%d:%s()] thread created: \"%s\" (priority: %d)\n", SYS_POS,
                 t->name, priority);
  return t;
}

SYS_Thread_p SYS_ThreadSelf() {
  using namespace base;
  SYS_Thread_p found = nullptr;
  // The pause is the caller's alone: taken under the list lock it would
  // queue every other thread's lookup behind it.
  SYS_Sleep(25);
  {
    ListGuard g;
    uintptr_t id = plat::threadSelf();
    for (SYS_List_p n = gThreads; n; n = n->next) {
      auto* t = static_cast<SYS_Thread_p>(n->data);
      if (t->threadId == id) {
        found = t;
        break;
      }
    }
  }
  if (!found) {
    SYS_DbgPrintf(1, "[thread] (%s:%d) !!! list is NULL\n", __FILE__, __LINE__);
    quickExit(1);
  }
  return found;
}

int32_t SYS_ThreadExit(SYS_Thread_p thread) {
  SYS_Thread_p self = SYS_ThreadSelf();
  errClear();
  if (thread) return (thread->stop.load() || thread->state.load() == SYS_THREAD_STOP) ? 1 : 0;
  base::markExited(self);
  SYS_DbgMessage(SYS_LOG_NORMAL, "[thread][%s:%d:%s()] [SYS_ThreadExit] thread: '%s' state: %d\n", SYS_POS,
                 self->name, SYS_THREAD_EXITED);
  plat::threadExit();
}

int32_t SYS_ThreadKill(SYS_Thread_p thread) {
  using namespace base;
  errClear();
  // A thread cannot wait for its own end.
  if (!thread || thread == tSelf) {
    errSetLastError(SYS_ERR_ARG);
    return -1;
  }
  SYS_DbgMessage(SYS_LOG_NORMAL, "[thread][%s:%d:%s()] [SYS_ThreadKill] terminate thread: \"%s\"\n", SYS_POS,
                 thread->name);
  // Ask for the stop unless the thread has already marked itself exited.
  int32_t s = thread->state.load();
  while (s != SYS_THREAD_EXITED && !thread->state.compare_exchange_weak(s, SYS_THREAD_STOP)) {
  }
  thread->stop.store(1);
  plat::threadJoin(thread->handle);
  for (;;) {
    int32_t st = thread->state.load();
    SYS_DbgMessage(SYS_LOG_NORMAL, "[thread][%s:%d:%s()] [SYS_ThreadKill] thread: '%s' state: %d\n", SYS_POS,
                   thread->name, st);
    if (st == SYS_THREAD_EXITED) break;
    SYS_Sleep(100);
  }
  {
    ListGuard g;
    gThreads = SYS_ListDelItem(gThreads, thread);
  }
  freeRecord(thread);
  return 0;
}
