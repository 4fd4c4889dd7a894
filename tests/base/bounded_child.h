// Runs a piece of work in a forked child held to a memory allowance above
// what it shares with the test at the fork. Where the address space can be
// limited (not under AddressSanitizer, which reserves terabytes of it) the
// child's is limited to its size at the fork plus the allowance, so work that
// asks for gigabytes fails there instead of taking the machine's memory; in
// every build the child's peak resident memory is measured against the
// allowance. The work ends the child with an exit code that says what went
// wrong (0: all well).
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/posix/sanitizers.h"

namespace quelltest {

// This process's size and resident memory, from /proc/self/statm.
struct Memory {
  long sizeBytes = 0, residentKb = 0;
};
inline Memory memoryNow() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) pages = resident = 0;
    std::fclose(f);
  }
  const long page = sysconf(_SC_PAGESIZE);
  return {pages * page, resident * (page / 1024)};
}

struct BoundedRun {
  long atForkKb = 0;     // the test's resident memory at the fork
  bool forked = false;
  bool exited = false;   // ended by _exit, not by a signal
  int code = -1;         // its exit code, or the signal that ended it
  long peakAboveKb = 0;  // peak resident memory above the test's at the fork
  // What went wrong, for a test's message; empty when the run was clean.
  std::string problem(long allowanceKb) const {
    if (atForkKb <= 0) return "no reading of /proc/self/statm";
    if (!forked) return "fork failed";
    if (!exited) return "ended by signal " + std::to_string(code);
    if (code != 0) return "exit code " + std::to_string(code);
    if (peakAboveKb >= allowanceKb)
      return "peak " + std::to_string(peakAboveKb) + " kB above the fork, allowance " +
             std::to_string(allowanceKb) + " kB";
    return {};
  }
};

// work() must end the child itself with _exit (code 0 when all went well);
// returning from it ends the child with 99.
template <typename Work>
BoundedRun runBounded(long allowanceKb, Work work) {
  BoundedRun run;
  std::fflush(nullptr);
  const Memory before = memoryNow();
  run.atForkKb = before.residentKb;
  if (before.residentKb <= 0) return run;
  const pid_t child = fork();
  if (child < 0) return run;
  if (child == 0) {
#if !defined(QUELL_HAS_ASAN)
    const rlim_t limit = rlim_t(before.sizeBytes) + rlim_t(allowanceKb) * 1024;
    const rlimit r{limit, limit};
    if (setrlimit(RLIMIT_AS, &r) != 0) _exit(98);
#endif
    work();
    _exit(99);
  }
  run.forked = true;
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return run;
  run.exited = WIFEXITED(status);
  run.code = run.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  run.peakAboveKb = usage.ru_maxrss - before.residentKb;
  return run;
}

}  // namespace quelltest
