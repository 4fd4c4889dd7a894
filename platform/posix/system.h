// Facts about the machine and the process: physical memory, the program's
// own path, the working folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// Total and currently available physical memory in bytes (0 when unknown).
uint64_t memTotal();
uint64_t memAvail();

// The absolute path of the running program (from /proc/self/exe), empty
// when it cannot be read.
std::string programPath();

// Changes the working folder. Returns 0, or errno.
int changeDir(std::string_view path);

// Procedures run when the process ends through the base library's quick
// exit, which skips atexit: state that outlives the process (a switched
// display mode) registers its restore here. At most 8; runs newest first.
// Each hook runs once: a second thread that ends the process meanwhile waits
// until the first has run them all.
void addQuickExitHook(void (*hook)());
void runQuickExitHooks();

}  // namespace plat
