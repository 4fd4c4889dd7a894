// Putting back state that outlives the process (a switched display mode)
// when a fatal signal ends it, and the alternate signal stacks the handler
// runs on.
#pragma once

#include <cstddef>

namespace plat {

// Installs a handler for the fatal signals (segmentation and bus faults,
// arithmetic and illegal-instruction faults, abort, terminate, interrupt,
// hang-up, quit) that has restore() run once before the process ends by the
// signal as it would have without the handler.
//
// The handler only records the signal: restore() runs on a watcher thread
// of its own, outside any handler, so it may allocate and take locks even
// when the signal arrived inside the allocator. The watcher blocks the
// signals, so one sent to the process lands on another thread. For a fault,
// the faulting thread waits for the restore (at most two seconds, so a
// restore that hangs cannot keep a broken process alive) before the signal
// takes its course; so the restore must not wait for anything that thread
// may hold. A fault inside the restore itself, or on a thread marked by
// RestoreInProgress, ends the process at once by its signal. A signal that
// is ignored when this is called stays ignored (a program under nohup keeps
// running on a hang-up). A forked child runs no restore.
//
// The handler runs on the thread's alternate signal stack where it has one
// (AltSignalStack), so a fault that found no stack left (a stack overflow)
// still runs the restore. The calling thread, which makes the first display
// mode switch (the main thread), gets one here for the rest of the process.
//
// Installed once per process; later calls do nothing and return true. False
// when the watcher could not be started (nothing is installed then).
bool restoreOnFatalSignal(void (*restore)());

// Marks the calling thread, while the object lives, as running a restore of
// the same state on another way out of the process (atexit, the quick
// exit) under that restore's own lock, which a restore after a signal
// could wait for: a fault on it then ends the process at once by its signal,
// with no restore run and no wait. One thread at a time holds the mark (the
// one holding that lock); nested marks on it are fine.
class RestoreInProgress {
 public:
  RestoreInProgress();
  ~RestoreInProgress();
  RestoreInProgress(const RestoreInProgress&) = delete;
  RestoreInProgress& operator=(const RestoreInProgress&) = delete;

 private:
  int previous_;  // the thread marked before, 0 for none
};

// An alternate signal stack for the calling thread while the object lives:
// the fatal-signal handler runs there, so a thread that overflowed its own
// stack still gets the restore. A thread that has one already (a
// sanitizer's runtime gives each thread one in some modes) keeps it, and the
// object then does nothing. Made and destroyed on the same thread. Below
// the stack lies an inaccessible page, so a handler that outgrew it faults
// rather than writing over other memory.
class AltSignalStack {
 public:
  AltSignalStack();
  ~AltSignalStack();
  AltSignalStack(const AltSignalStack&) = delete;
  AltSignalStack& operator=(const AltSignalStack&) = delete;

  // Gives the calling thread its stack for the rest of the process (a thread
  // that lives as long, as the main thread does): the object no longer
  // removes it.
  void keep() { mapping_ = nullptr; }

 private:
  void* mapping_ = nullptr;  // the stack with its guard page, null when not ours
  size_t bytes_ = 0;
};

}  // namespace plat
