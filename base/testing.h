// Test-only hooks: the log, the memory list and the threads are process-wide
// state, and a test puts them back to a known start with these.
#pragma once

#include <cstddef>
#include <cstdint>

struct SYS_Thread_t;

namespace base::testing {

// Logging off, no file name, no lock, every module flag 0.
void logReset();

// Number of live tracked blocks and the newest one's info text.
size_t memLiveCount();
const char* memNewestInfo();

// Makes the n-th tracked allocation from now fail (null, as when memory runs
// out), once; 0 switches the failure off. Lets tests reach the error-5 paths.
// Returns how many allocations the previous plan still had to go (0 when it
// fired or there was none).
uint32_t memFailAfter(uint32_t n);

// The memory options back to off and the leak report name to none.
void memResetOptions();

// Whether a thread record is still in the thread list.
bool threadListed(const SYS_Thread_t* t);

// Adds ms to the timer's millisecond counter from now on (to test the wrap).
void timerShiftCounter(uint32_t ms);

// Steps the timer's counter: from now on it stands still and each
// SYS_TimerGet returns its reading, then advances it by ms (0: the system's
// counter again). Outranks QUELL_CLOCK_STEP; the counter starts at 0.
void timerSetStep(uint32_t ms);

// The option store emptied.
void cfgReset();

}  // namespace base::testing
