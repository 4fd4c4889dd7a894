// Putting back state that outlives the process (a switched display mode)
// when a fatal signal ends it.
#pragma once

namespace plat {

// Installs a handler for the fatal signals (segmentation and bus faults,
// arithmetic and illegal-instruction faults, abort, terminate, interrupt,
// hang-up, quit) that has restore() run once before the process ends by the
// signal as it would have without the handler.
//
// The handler only records the signal: restore() runs on a watcher thread of
// its own, outside any handler, so it may allocate and take locks even when
// the signal arrived inside the allocator. For a fault, the faulting thread
// waits for the restore (at most two seconds, so a restore that hangs cannot
// keep a broken process alive) before the signal takes its course. A signal
// that is ignored when this is called stays ignored (a program under nohup
// keeps running on a hang-up). A forked child runs no restore.
//
// Installed once per process; later calls do nothing and return true. False
// when the watcher could not be started (nothing is installed then).
bool restoreOnFatalSignal(void (*restore)());

}  // namespace plat
