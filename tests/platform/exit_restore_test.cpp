// Two threads that end the process together: each quick-exit hook runs once,
// and the thread that finds a hook running waits for it; a switched display
// mode is given back once by the first way out that gets there, and a second
// way out returns only once that restore is done. After a signal the mode is
// given back through the backend's restore from any thread where it has one,
// and a fault inside a way out's own restore ends the process at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <mutex>
#include <string>
#include <thread>

#include "platform/posix/system.h"
#include "platform/video/fake.h"
#include "platform/video/video.h"

namespace {

// What two ending threads and the hook between them have done.
struct Ending {
  std::mutex m;
  std::condition_variable changed;
  int entered = 0;   // threads about to run the hooks
  int returned = 0;  // threads back from running them
  int runs = 0;      // runs of the hook
  bool returnedDuringHook = false;
};
Ending* gEnding = nullptr;

// Once both threads are on their way in, the hook gives the other thread a
// fifth of a second to come back, which it must not do while a hook runs.
void watchfulHook() {
  std::unique_lock<std::mutex> lock(gEnding->m);
  ++gEnding->runs;
  gEnding->changed.wait(lock, [] { return gEnding->entered == 2; });
  gEnding->returnedDuringHook =
      gEnding->changed.wait_for(lock, std::chrono::milliseconds(200), [] { return gEnding->returned > 0; });
}

void endTogether(void (*end)(), int threads) {
  std::latch start(threads);
  auto run = [&] {
    start.arrive_and_wait();
    {
      std::lock_guard<std::mutex> g(gEnding->m);
      ++gEnding->entered;
    }
    gEnding->changed.notify_all();
    end();
    {
      std::lock_guard<std::mutex> g(gEnding->m);
      ++gEnding->returned;
    }
    gEnding->changed.notify_all();
  };
  std::thread a(run), b(run);
  a.join();
  b.join();
}

TEST(QuickExitHooks, TwoThreadsEndingTogetherRunEachHookOnceAndWaitForIt) {
  Ending ending;
  gEnding = &ending;
  plat::addQuickExitHook(watchfulHook);
  endTogether(plat::runQuickExitHooks, 2);
  gEnding = nullptr;
  EXPECT_EQ(ending.runs, 1);
  EXPECT_FALSE(ending.returnedDuringHook) << "a thread went on to end the process under a running hook";
  EXPECT_EQ(ending.returned, 2);
}

// The guard registers the restore with atexit and the fatal signals, so it
// runs in a child of its own. The child ends with the number of the first
// check that failed, or 0.
[[noreturn]] void modeRestoreChild() {
  auto owned = std::make_unique<vid::FakeBackend>();
  vid::FakeBackend* fake = owned.get();
  vid::setBackend(std::move(owned));
  int failed = 0;
  auto check = [&](int number, bool ok) {
    if (!ok && !failed) failed = number;
  };

  vid::testing::restoreModeOnExit();
  check(1, fake->restoreCount == 0);  // no mode switched: nothing to give back

  vid::WindowId w = fake->createWindow(vid::WindowDesc{});
  check(2, fake->applyMode(w, vid::Mode{800, 600, 32, 60}));
  vid::guardModeOnExit();  // as a backend does when it switches
  std::atomic<int> seen[2] = {-1, -1};
  std::latch start(2);
  auto wayOut = [&](int i) {
    start.arrive_and_wait();
    vid::testing::restoreModeOnExit();
    seen[i] = fake->restoreCount;  // the restore is done by the time either returns
  };
  std::thread a(wayOut, 0), b(wayOut, 1);
  a.join();
  b.join();
  check(3, fake->restoreCount == 1);
  check(4, seen[0] == 1 && seen[1] == 1);
  check(5, !fake->applied.has_value());

  // The quick exit's hook is the same restore: nothing is left for it.
  plat::runQuickExitHooks();
  check(6, fake->restoreCount == 1);

  // A mode switched again is given back again.
  check(7, fake->applyMode(w, vid::Mode{640, 480, 32, 60}));
  vid::guardModeOnExit();
  vid::testing::restoreModeOnExit();
  vid::testing::restoreModeOnExit();
  check(8, fake->restoreCount == 2);
  if (failed) std::fprintf(stderr, "check %d failed (restores: %d)\n", failed, fake->restoreCount);
  std::fflush(nullptr);
  _exit(failed);
}

TEST(ModeRestore, TwoWaysOutAtOnceGiveTheModeBackOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(modeRestoreChild(), ::testing::ExitedWithCode(0), "");
}

// How the child in a switched mode ends.
enum class End { normalEnd, quickExit, messageBox, terminate, fault };

struct SignalCase {
  const char* name;
  End end;
  bool anyThread;       // the backend offers its restore from any thread
  bool faultInRestore;  // the restore of a way out (or of the box) faults
  int endedBy;          // the signal that ends the child
  const char* restores;  // the restores begun, in order: A from any thread, R the others
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class ModeRestoreAfterSignal : public ::testing::TestWithParam<SignalCase> {};

// A child with the fake backend in a switched mode and the guard installed
// ends the way the case says. Each restore writes its letter on a pipe as it
// begins, and a faulting one then raises SIGSEGV. An alarm ends a child that
// hangs (a restore waiting for a lock shows as death by SIGALRM).
TEST_P(ModeRestoreAfterSignal, TakesTheRestoreThatWaitsForNothing) {
  const SignalCase& c = GetParam();
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    alarm(10);
    // A sanitizer's own fault handler would end the child with its report.
    signal(SIGSEGV, SIG_DFL);
    close(report[0]);
    auto owned = std::make_unique<vid::FakeBackend>();
    vid::FakeBackend* fake = owned.get();
    vid::setBackend(std::move(owned));
    fake->restoresFromAnyThread = c.anyThread;
    fake->onRestore = [out = report[1], fault = c.faultInRestore](bool fromAnyThread) {
      if (write(out, fromAnyThread ? "A" : "R", 1) != 1) _exit(3);
      if (fault && !fromAnyThread) raise(SIGSEGV);
    };
    const vid::WindowId w = fake->createWindow(vid::WindowDesc{});
    if (!fake->applyMode(w, vid::Mode{800, 600, 32, 60})) _exit(4);
    vid::guardModeOnExit();
    switch (c.end) {
      case End::normalEnd: std::exit(0);
      case End::quickExit: plat::runQuickExitHooks(); break;
      case End::messageBox: fake->messageBox("Error", "text", 0); break;
      case End::terminate:
        raise(SIGTERM);
        for (;;) pause();
      case End::fault: raise(SIGSEGV); break;
    }
    _exit(5);
  }
  close(report[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  std::string restores;
  char buf[16];
  for (ssize_t n; (n = read(report[0], buf, sizeof buf)) > 0;) restores.append(buf, static_cast<size_t>(n));
  close(report[0]);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), c.endedBy) << strsignal(WTERMSIG(status));
  EXPECT_EQ(restores, c.restores);
}

// A fault inside the normal end's or the quick exit's restore ends at once:
// no restore after the signal is even begun (it would wait for the lock the
// faulting thread holds, and that thread for it, two seconds). A fault in
// the box's restore, outside any way out, is still given back from any
// thread.
INSTANTIATE_TEST_SUITE_P(
    Ends, ModeRestoreAfterSignal,
    ::testing::Values(
        SignalCase{"TerminateFromAnyThread", End::terminate, true, false, SIGTERM, "A"},
        SignalCase{"TerminateWithoutItTheWayOutsRestore", End::terminate, false, false, SIGTERM, "R"},
        SignalCase{"FaultFromAnyThread", End::fault, true, false, SIGSEGV, "A"},
        SignalCase{"FaultWithoutItTheWayOutsRestore", End::fault, false, false, SIGSEGV, "R"},
        SignalCase{"FaultInTheNormalEndsRestoreEndsAtOnce", End::normalEnd, true, true, SIGSEGV, "R"},
        SignalCase{"FaultInTheQuickExitsRestoreEndsAtOnce", End::quickExit, true, true, SIGSEGV, "R"},
        SignalCase{"FaultInTheBoxsRestoreFromAnyThread", End::messageBox, true, true, SIGSEGV, "RA"}),
    [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

}  // namespace
