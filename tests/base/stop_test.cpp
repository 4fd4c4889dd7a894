// The base library's stop: called from one of its own threads it ends
// instead of waiting for itself, and lookups in the thread list on other
// threads meanwhile never walk a released node; followed by a new start it
// leaves nothing pointing into released memory; and the process-wide locks
// serve threads that run across a stop and a start.
//
// Each case runs in a child process with a fresh memory list, since the stop
// releases every block the process holds.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "foundation_fixture.h"
#include "tools/pack/packwriter.h"

namespace {

using quelltest::TempFolder;

class StopTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

void pollUntilStopped(void* data) {
  auto* self = static_cast<std::atomic<SYS_Thread_p>*>(data);
  while (!self->load()) SYS_Sleep(1);
  while (!SYS_ThreadExit(self->load())) {
  }
  SYS_ThreadExit(nullptr);
}

std::atomic<SYS_Thread_p> gOther{nullptr};

// An error path on a framework thread that stops the base library, as an
// error callback on the music thread ending the show does.
void stopFromHere(void*) {
  int32_t rc = SYS_BaseDone();
  std::fflush(nullptr);
  _exit(rc == 0 ? 0 : 2);
}

bool stopFromAFrameworkThread() {
  if (SYS_BaseInit(0, 0, nullptr, nullptr) != 0) return false;
  SYS_Thread_p other = SYS_ThreadCreate(pollUntilStopped, &gOther, 0, "other");
  if (!other) return false;
  gOther = other;
  if (!SYS_ThreadCreate(stopFromHere, nullptr, 0, "stopper")) return false;
  for (;;) pause();  // the stopper ends the process
}

TEST_F(StopTest, StopOnAFrameworkThreadEndsInsteadOfJoiningItself) {
  EXPECT_IN_EMPTY_PROCESS(stopFromAFrameworkThread);
}

// A stop on a framework thread, while threads outside the framework (a
// library's, or the main thread) keep looking the stopper's record up in the
// thread list. The stop joins every other framework thread first, so a
// lookup that meets its release comes from outside; and since SYS_ThreadSelf
// on such a thread ends the process, they walk the list through the test
// hook, as SYS_ThreadSelf walks it. The stopper's node stays listed until
// the stop forgets the list, under its lock, and only then releases every
// block: the lookups find the record listed, then find the list empty, and
// never read a released node (the sanitizer builds see any read of one).
// The release frees the newest block first, the stopper's node, and many
// older blocks after it, and three threads look up, so that a stop that
// released the nodes before forgetting the list would give them a long
// stretch in which to meet one.
struct LookupRun {
  std::atomic<bool> go{false}, stopped{false}, done{false};
  std::atomic<int32_t> stopResult{-1};
};
LookupRun gLookup;

void stopWhenAsked(void*) {
  while (!gLookup.go) SYS_Sleep(1);
  gLookup.stopResult = SYS_BaseDone();
  gLookup.stopped = true;
  // The record went with the stop: the thread ends without touching it.
}

bool stopWhileLookedUp() {
  if (SYS_BaseInit(0, 0, nullptr, nullptr) != 0) return false;
  for (int i = 0; i < 50000; ++i)
    if (!SYS_MEM_GET(16, "older block")) return false;
  SYS_Thread_p stopper = SYS_ThreadCreate(stopWhenAsked, nullptr, 0, "stopper");
  if (!stopper) return false;
  constexpr int kLookers = 3;
  std::atomic<int> sawListed{0}, sawGone{0};
  std::vector<std::thread> lookers;
  for (int i = 0; i < kLookers; ++i)
    lookers.emplace_back([&] {
      bool listed = false, gone = false;
      while (!gLookup.done) {
        const bool now = base::testing::threadListed(stopper);
        if (now && !listed) {
          listed = true;
          ++sawListed;
        }
        if (!now && gLookup.stopped && !gone) {
          gone = true;
          ++sawGone;
        }
      }
    });
  while (sawListed < kLookers) std::this_thread::yield();
  gLookup.go = true;
  while (sawGone < kLookers) std::this_thread::yield();
  gLookup.done = true;
  for (std::thread& t : lookers) t.join();
  if (gLookup.stopResult != 0) {
    std::fprintf(stderr, "the stop gave %d\n", gLookup.stopResult.load());
    return false;
  }
  return true;
}

TEST_F(StopTest, LookupsDuringAStopOnAFrameworkThreadWalkNoReleasedNode) {
  EXPECT_IN_EMPTY_PROCESS(stopWhileLookedUp);
}

std::atomic<int32_t> gKillResult{0};
std::atomic<int32_t> gKillCode{0};

void killItself(void* data) {
  auto* self = static_cast<std::atomic<SYS_Thread_p>*>(data);
  while (!self->load()) SYS_Sleep(1);
  gKillResult = SYS_ThreadKill(self->load());
  gKillCode = errGetLastError();
  SYS_ThreadExit(nullptr);
}

TEST(ThreadKill, KillingItselfFailsAtOnce) {
  SYS_ThreadInit();
  std::atomic<SYS_Thread_p> rec{nullptr};
  gKillResult = 0;
  SYS_Thread_p t = SYS_ThreadCreate(killItself, &rec, 0, "self-killer");
  ASSERT_NE(t, nullptr);
  rec = t;
  EXPECT_EQ(SYS_ThreadKill(t), 0);  // joins the thread once it has given up
  EXPECT_EQ(gKillResult.load(), -1);
  EXPECT_EQ(gKillCode.load(), SYS_ERR_ARG);
}

// After a stop, nothing of the file layer's earlier life is found: not the
// mounted folder or archive, not a file that was open; and a new start opens
// and mounts as the first did.
bool stopThenStart() {
  std::filesystem::create_directories("dir");
  quelltest::writeFile("dir/loose.txt", "loose");
  quelltest::writeFile("plain.txt", "plain");
  packwriter::Archive a;
  a.add("packed.txt", std::string_view("packed"));
  if (a.write("p.pak") != 0) return false;

  for (int round = 0; round < 2; ++round) {
    if (SYS_BaseInit(0, 0, nullptr, nullptr) != 0) return false;
    if (SYS_FileExist("loose.txt") == 0 || SYS_FileExist("packed.txt") == 0) {
      std::fprintf(stderr, "round %d: a mount of the last start is still there\n", round);
      return false;
    }
    if (SYS_FilePackOpen("dir") != 0 || SYS_FilePackOpen("p.pak") != 0) return false;
    SYS_File_p left = SYS_FileOpen("plain.txt", 0);
    SYS_File_p entry = SYS_FileOpen("packed.txt", 0);
    if (!left || !entry || SYS_FileExist("loose.txt") != 0) return false;
    SYS_FileClose(entry);
    SYS_BaseDone();
    // The record left open was released by the stop: it is refused, not read.
    if (SYS_FileRead(left, nullptr, 0) != -1 || SYS_FileClose(left) != -1) {
      std::fprintf(stderr, "round %d: a released record was used\n", round);
      return false;
    }
  }
  return true;
}

TEST_F(StopTest, StopThenStartLeavesNoFileListOrMountBehind) { EXPECT_IN_EMPTY_PROCESS(stopThenStart); }

// A stop with archive entries still open, as an exit from inside a layer
// file's parser has: each open entry reaches into its mount's records. Each
// file is closed once, before what it reaches into is released (the
// sanitizer build sees any read of a released record).
bool stopWithEntriesOpen() {
  for (const char* name : {"one", "two"}) {
    packwriter::Archive a;
    a.add(std::string(name) + ".txt", std::string_view(name));
    if (a.write(std::string(name) + ".pak") != 0) return false;
  }
  for (int round = 0; round < 2; ++round) {
    if (SYS_BaseInit(0, 0, nullptr, nullptr) != 0) return false;
    if (SYS_FilePackOpen("one.pak") != 0 || SYS_FilePackOpen("two.pak") != 0) return false;
    SYS_File_p a = SYS_FileOpen("one.txt", 0);
    SYS_File_p b = SYS_FileOpen("two.txt", 0);
    SYS_File_p c = SYS_FileOpen("two.txt", 0);
    char byte = 0;
    if (!a || !b || !c || SYS_FileRead(b, &byte, 1) != 1 || byte != 't') {
      std::fprintf(stderr, "round %d: the entries did not open\n", round);
      return false;
    }
    SYS_BaseDone();
    if (SYS_FileRead(a, &byte, 1) != -1 || SYS_FileClose(b) != -1) {
      std::fprintf(stderr, "round %d: a released record was used\n", round);
      return false;
    }
  }
  return true;
}

TEST_F(StopTest, StopWithArchiveEntriesOpenClosesEachBeforeItsMount) {
  EXPECT_IN_EMPTY_PROCESS(stopWithEntriesOpen);
}

// Threads outside the framework (a library's) set error codes and log while
// the base library stops and starts again: its locks are never released
// under them.
bool locksAcrossStops() {
  std::atomic<bool> done{false};
  SYS_DbgLogFile("side.log");
  std::thread side([&] {
    while (!done) {
      errSetLastError(SYS_ERR_RANGE);
      errClear();
      SYS_DbgMessage(SYS_LOG_NORMAL, "side line\n");
      base::testing::threadListed(nullptr);
    }
  });
  bool ok = true;
  for (int i = 0; i < 50 && ok; ++i) {
    ok = SYS_BaseInit(0, 0, nullptr, nullptr) == 0;
    SYS_DbgSetFlag(SYS_DBG_FILE);
    SYS_BaseDone();
  }
  done = true;
  side.join();
  return ok;
}

TEST_F(StopTest, LocksOutliveStopAndStart) { EXPECT_IN_EMPTY_PROCESS(locksAcrossStops); }

// Logging switched on with SYS_DbgSetFlag alone is locked too: the log file's
// name is swapped while another thread writes lines, and every line arrives
// whole in one of the two files.
TEST(LogLock, LoggingOnByFlagAloneIsLocked) {
  TempFolder dir;
  base::testing::logReset();
  SYS_DbgLogFile("a.log");
  SYS_DbgSetFlag(SYS_DBG_FILE);
  constexpr int kLines = 400;
  std::thread writer([] {
    for (int i = 0; i < kLines; ++i) SYS_DbgPrintf(0, "line %04d\n", i);
  });
  for (int i = 0; i < kLines; ++i) SYS_DbgLogFile(i % 2 ? "a.log" : "b.log");
  writer.join();
  base::testing::logReset();
  std::string all = quelltest::unixText(quelltest::readFile("a.log") + quelltest::readFile("b.log"));
  int count = 0;
  for (size_t at = 0; (at = all.find("line ", at)) != std::string::npos; at += 5) ++count;
  EXPECT_EQ(count, kLines);
  EXPECT_EQ(all.size(), size_t(kLines) * 10);
}

}  // namespace
