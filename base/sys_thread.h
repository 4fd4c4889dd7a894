// Named threads with a cooperative stop protocol, and recursive locks.
#pragma once

#include <atomic>
#include <cstdint>

struct SYS_Thread_Mutex_t;
using SYS_Thread_Mutex_p = SYS_Thread_Mutex_t*;

using SYS_Thread_proc = void (*)(void* data);

// Thread states.
enum : int32_t { SYS_THREAD_NEW = 0, SYS_THREAD_RUNNING = 1, SYS_THREAD_EXITED = 2, SYS_THREAD_STOP = 3 };

struct SYS_Thread_t {
  uintptr_t handle;            // the system thread
  std::atomic<int32_t> stop;   // 1 once a stop was asked
  std::atomic<int32_t> state;  // SYS_THREAD_*
  SYS_Thread_proc proc;
  void* data;
  char* name;                  // owned
  uintptr_t threadId;          // written by the thread itself when it starts
};
using SYS_Thread_p = SYS_Thread_t*;
using SYS_Thread_pp = SYS_Thread_t**;

int32_t SYS_ThreadInit();
int32_t SYS_ThreadDone();
SYS_Thread_Mutex_p SYS_MutexCreate();
int32_t SYS_MutexDestroy(SYS_Thread_Mutex_p m);
int32_t SYS_MutexLock(SYS_Thread_Mutex_p m);
int32_t SYS_MutexUnlock(SYS_Thread_Mutex_p m);
SYS_Thread_p SYS_ThreadCreate(SYS_Thread_proc proc, void* data, int32_t priority, const char* name);
SYS_Thread_p SYS_ThreadSelf();
int32_t SYS_ThreadExit(SYS_Thread_p thread);
int32_t SYS_ThreadKill(SYS_Thread_p thread);
