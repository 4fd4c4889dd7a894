// Threads and locks: recursive mutexes and joinable threads with a logical
// priority (pthreads).
#pragma once

#include <pthread.h>

#include <cstdint>

namespace plat {

// A mutex that the thread holding it may take again. Plain data, so that it
// can live inside a block of the base library's tagged memory: init() before
// first use, destroy() after the last.
struct RecursiveMutex {
  pthread_mutex_t m;
  bool init();
  void destroy();
  void lock();
  void unlock();
  bool tryLock();
};

// Logical thread priorities: -1 below normal, 0 normal, 1 above normal,
// 2 highest. Any other value means the default (normal).
enum : int32_t { kPriorityBelow = -1, kPriorityNormal = 0, kPriorityAbove = 1, kPriorityHighest = 2 };

using ThreadFn = void (*)(void* arg);

// Starts a joinable thread with the default stack size that runs fn(arg) at
// the given priority, with an alternate signal stack (AltSignalStack) and a
// 64 KB guard below its stack, so an overflow there faults on the guard and
// the fatal-signal handler still runs. Returns true and the thread's handle, or false when the
// system could not start it. The handle is written once the thread is
// already running: a thread that reads its own handle must wait until its
// creator says it is there (the base library's threads wait for the creator
// to release the thread list's lock).
bool threadStart(ThreadFn fn, void* arg, int32_t priority, uintptr_t& handle);

// Waits until the thread has ended and releases its handle.
void threadJoin(uintptr_t handle);

// Lets the thread end on its own: nobody will join it.
void threadDetach(uintptr_t handle);

// The calling thread's id (the same value threadStart handed out).
uintptr_t threadSelf();

// The logical priority the calling thread runs at (0 for threads that
// threadStart did not start).
int32_t threadPriority();

// Ends the calling thread at once.
[[noreturn]] void threadExit();

}  // namespace plat
