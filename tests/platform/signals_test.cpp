// The fatal-signal restore: a child process installs it with a restore that
// allocates (as the display-mode restore does through libxcb, or SDL and
// X11), keeps allocating, and is sent a signal. It must end by that signal
// every time, with the restore run once, a sent fault too, which stops the
// allocating thread where it is until the restore is done; an ignored
// hang-up stays ignored.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/posix/signals.h"

namespace {

int gReport = -1;  // the child's end of the pipe the restore reports on

void allocatingRestore() {
  std::string text;
  for (int i = 0; i < 64; ++i) text += std::to_string(i);
  std::vector<std::string> held(32, text);
  ssize_t ignored = write(gReport, "R", 1);
  (void)ignored;
}

struct Child {
  pid_t pid = -1;
  int report = -1;  // reads one "R" per restore run
};

enum class Work { allocate, abort };

// Starts a child that installs the restore, says it is ready, then works.
// An alarm ends a child that hangs, so a hang shows as death by SIGALRM.
Child startChild(Work work, bool ignoreHangUp) {
  int ready[2], report[2];
  if (pipe(ready) != 0 || pipe(report) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    alarm(10);
    // A sanitizer's own fault handler would end the child with its report.
    signal(SIGSEGV, SIG_DFL);
    close(ready[0]);
    close(report[0]);
    gReport = report[1];
    if (ignoreHangUp) signal(SIGHUP, SIG_IGN);
    if (!plat::restoreOnFatalSignal(allocatingRestore)) _exit(3);
    if (write(ready[1], "S", 1) != 1) _exit(4);
    close(ready[1]);
    if (work == Work::abort) std::abort();
    std::vector<std::vector<char>> churn(64);
    for (unsigned i = 0;; ++i) churn[i % churn.size()].assign(1 + (i * 7919) % 4096, char(i));
  }
  close(ready[1]);
  close(report[1]);
  char byte = 0;
  bool up = pid > 0 && read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  if (!up) {
    close(report[0]);
    return {};
  }
  return {pid, report[0]};
}

// Waits for the child's end; the signal that ended it (0 when it exited) and
// how many restores it ran.
std::pair<int, int> finish(const Child& c) {
  int status = 0;
  waitpid(c.pid, &status, 0);
  int restores = 0;
  char buf[16];
  for (ssize_t n; (n = read(c.report, buf, sizeof buf)) > 0;) restores += int(n);
  close(c.report);
  return {WIFSIGNALED(status) ? WTERMSIG(status) : 0, restores};
}

TEST(FatalSignal, ASignalSentDuringAllocationEndsTheProcessEveryTime) {
  for (int round = 0; round < 25; ++round) {
    for (int sig : {SIGTERM, SIGINT, SIGSEGV}) {
      Child c = startChild(Work::allocate, false);
      ASSERT_GT(c.pid, 0);
      kill(c.pid, sig);
      auto [ended, restores] = finish(c);
      ASSERT_EQ(ended, sig) << "round " << round;
      EXPECT_EQ(restores, 1) << "round " << round;
    }
  }
}

TEST(FatalSignal, AFaultWaitsForTheRestore) {
  Child c = startChild(Work::abort, false);
  ASSERT_GT(c.pid, 0);
  auto [ended, restores] = finish(c);
  EXPECT_EQ(ended, SIGABRT);
  EXPECT_EQ(restores, 1);
}

TEST(FatalSignal, AnIgnoredHangUpStaysIgnored) {
  Child c = startChild(Work::allocate, true);
  ASSERT_GT(c.pid, 0);
  kill(c.pid, SIGHUP);
  kill(c.pid, SIGTERM);
  auto [ended, restores] = finish(c);
  EXPECT_EQ(ended, SIGTERM);
  EXPECT_EQ(restores, 1);
}

}  // namespace
