// Threads and locks: the cooperative stop, priorities, a kill that meets a
// thread ending by itself, recursive locks, and the fatal self lookup.
#include <atomic>
#include <thread>
#include <vector>

#include "foundation_fixture.h"
#include "platform/posix/thread.h"

namespace {

using quelltest::readFile;
using quelltest::TempFolder;
using quelltest::unixText;

// Every test begins with the thread list set up. The teardown resets the log and the
// configuration, so that a test that started a log does not affect the next one.
class ThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { SYS_ThreadInit(); }
  void TearDown() override {
    base::testing::logReset();
    base::testing::cfgReset();
  }
};

// Polls its record until asked to stop, then ends through SYS_ThreadExit.
void pollingThread(void* data) {
  // The thread may run before its creator has stored the record, so it waits for a non-null
  // pointer first.
  auto* self = static_cast<std::atomic<SYS_Thread_p>*>(data);
  while (!self->load()) SYS_Sleep(1);
  // With a record, SYS_ThreadExit only answers whether a stop was requested; with null, it ends
  // the calling thread.
  while (!SYS_ThreadExit(self->load())) {
  }
  SYS_ThreadExit(nullptr);
}

TEST_F(ThreadTest, KillStopsAPollingThreadAndLogsItsStates) {
  // The folder becomes the working folder, so it must exist before the log starts: debug.log is a
  // relative name.
  TempFolder dir;
  quelltest::startLog({"r", "-v"});
  std::atomic<SYS_Thread_p> rec{nullptr};
  SYS_Thread_p t = SYS_ThreadCreate(pollingThread, &rec, 0, "poller");
  ASSERT_NE(t, nullptr);
  rec = t;
  EXPECT_TRUE(base::testing::threadListed(t));
  // Gives the thread time to reach its polling loop before the kill.
  SYS_Sleep(30);
  EXPECT_EQ(SYS_ThreadKill(t), 0);
  EXPECT_FALSE(base::testing::threadListed(t));
  std::string log = unixText(readFile("debug.log"));
  size_t create = log.find("create thread: \"poller\"");
  size_t created = log.find("thread created: \"poller\" (priority: 0)");
  size_t term = log.find("[SYS_ThreadKill] terminate thread: \"poller\"");
  size_t exitLine = log.find("[SYS_ThreadExit] thread: 'poller' state: 2");
  // The kill may log the state more than once while it waits, so the search from the end picks the
  // final one.
  size_t last = log.rfind("[SYS_ThreadKill] thread: 'poller' state: ");
  ASSERT_NE(create, std::string::npos) << log;
  ASSERT_NE(created, std::string::npos);
  ASSERT_NE(term, std::string::npos);
  ASSERT_NE(exitLine, std::string::npos);
  ASSERT_NE(last, std::string::npos);
  EXPECT_LT(create, created);
  // The exit line is written by the other thread, so only its presence is checked, not its place.
  EXPECT_LT(term, last);
  EXPECT_EQ(log.substr(last, log.find('\n', last) - last), "[SYS_ThreadKill] thread: 'poller' state: 2");
}

struct PrioProbe {
  // The start value lies outside the expected priorities, so a thread that never reported fails
  // the comparison.
  std::atomic<int32_t> seen{-99};
};

void reportPriority(void* data) {
  static_cast<PrioProbe*>(data)->seen = plat::threadPriority();
  SYS_ThreadExit(nullptr);
}

TEST_F(ThreadTest, PriorityTable) {
  struct Case {
    int32_t asked, runs;
  };
  // Priorities from -1 to 2 are kept; anything outside, such as 5 or -7, runs as 0.
  for (Case c : {Case{-1, -1}, Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{5, 0}, Case{-7, 0}}) {
    PrioProbe probe;
    SYS_Thread_p t = SYS_ThreadCreate(reportPriority, &probe, c.asked, "prio");
    ASSERT_NE(t, nullptr);
    // The test relies on the kill returning only once the thread has ended: probe lives on this
    // loop's stack and is read next.
    SYS_ThreadKill(t);
    EXPECT_EQ(probe.seen.load(), c.runs) << "asked " << c.asked;
  }
}

struct StateProbe {
  std::atomic<SYS_Thread_p> self{nullptr};
  std::atomic<int32_t> answer{-1};
};

void askWithStateThree(void* data) {
  auto* p = static_cast<StateProbe*>(data);
  while (!p->self.load()) SYS_Sleep(1);
  SYS_Thread_p me = p->self.load();
  // The thread changes its own record, so the answer on the next line comes from the state and not
  // from a kill.
  me->state = SYS_THREAD_STOP;  // stop requested, stop flag still 0
  p->answer = SYS_ThreadExit(me);
  SYS_ThreadExit(nullptr);
}

TEST_F(ThreadTest, ExitWithRecordInStateThreeAnswersOne) {
  StateProbe p;
  SYS_Thread_p t = SYS_ThreadCreate(askWithStateThree, &p, 0, "three");
  ASSERT_NE(t, nullptr);
  p.self = t;
  SYS_ThreadKill(t);
  EXPECT_EQ(p.answer.load(), 1);
}

void endAtOnce(void*) { SYS_ThreadExit(nullptr); }

// A kill that meets a thread marking itself exited must still return, how
// ever the two interleave: the stop request never overwrites "exited".
TEST_F(ThreadTest, KillRacesAThreadEndingByItself) {
  // The delays sweep across each thread's expected end. For i = 2 in round 3 the kill comes after
  // 22 + 50 + 3 = 75 ms, about when the third 25 ms exit finishes; round % 6 shifts this by 0 to 5
  // ms.
  constexpr int kRounds = 10, kThreads = 4;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<SYS_Thread_p> ts;
    for (int i = 0; i < kThreads; ++i) ts.push_back(SYS_ThreadCreate(endAtOnce, nullptr, 0, "racer"));
    std::vector<std::thread> killers;
    for (int i = 0; i < kThreads; ++i)
      killers.emplace_back([t = ts[i], i, round] {
        // The threads' exits take 25 ms each, one after the other (the
        // self lookup holds the list lock): aim at each one's end.
        SYS_Sleep(static_cast<uint32_t>(22 + 25 * i + round % 6));
        EXPECT_EQ(SYS_ThreadKill(t), 0);
      });
    for (auto& k : killers) k.join();
  }
}

// Ends without calling SYS_ThreadExit, so the body itself never marks the record as exited.
void returnWithoutExit(void*) {}

TEST_F(ThreadTest, KillOfAThreadThatJustReturnedStillReturns) {
  SYS_Thread_p t = SYS_ThreadCreate(returnWithoutExit, nullptr, 0, "returner");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(SYS_ThreadKill(t), 0);
  EXPECT_FALSE(base::testing::threadListed(t));
}

TEST_F(ThreadTest, KillOfNullIsAnError) {
  EXPECT_EQ(SYS_ThreadKill(nullptr), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
}

// Null counts as success in all three calls, so code that has no lock needs no check of its own.
TEST_F(ThreadTest, NullLockCostsNothing) {
  EXPECT_EQ(SYS_MutexLock(nullptr), 0);
  EXPECT_EQ(SYS_MutexUnlock(nullptr), 0);
  EXPECT_EQ(SYS_MutexDestroy(nullptr), 0);
}

TEST_F(ThreadTest, LockIsRecursiveAndExcludesOtherThreads) {
  SYS_Thread_Mutex_p m = SYS_MutexCreate();
  ASSERT_NE(m, nullptr);
  SYS_MutexLock(m);
  SYS_MutexLock(m);  // the holder may take it again
  // Atomic because this thread reads it while the other may be writing it.
  std::atomic<bool> got{false};
  std::thread other([&] {
    SYS_MutexLock(m);
    got = true;
    SYS_MutexUnlock(m);
  });
  // Time for the other thread to reach the lock. If it starts late, got is still false and the
  // check holds.
  SYS_Sleep(20);
  EXPECT_FALSE(got.load());
  // Two locks need two unlocks; this one lowers the depth from 2 to 1.
  SYS_MutexUnlock(m);
  SYS_Sleep(10);
  EXPECT_FALSE(got.load());  // still held once
  SYS_MutexUnlock(m);
  // The join comes before the destroy, so no thread still uses the lock when it goes.
  other.join();
  EXPECT_TRUE(got.load());
  SYS_MutexDestroy(m);
}

TEST_F(ThreadTest, LockKeepsACounterWhole) {
  SYS_Thread_Mutex_p m = SYS_MutexCreate();
  // A plain long, protected by the lock alone. Three workers add 20000 each, so a single lost
  // update would leave less than 60000.
  long counter = 0;
  auto work = [&] {
    for (int i = 0; i < 20000; ++i) {
      SYS_MutexLock(m);
      ++counter;
      SYS_MutexUnlock(m);
    }
  };
  std::thread a(work), b(work);
  work();
  a.join();
  b.join();
  EXPECT_EQ(counter, 60000);
  SYS_MutexDestroy(m);
}

TEST_F(ThreadTest, SelfFromAForeignThreadEndsTheProcess) {
  // This style runs the program again for the child instead of continuing from a fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The calling thread was not made by SYS_ThreadCreate, so the lookup finds no record and the
  // process must end with code 1.
  EXPECT_EXIT(
      {
        SYS_DbgSetFlag(SYS_DBG_FILE | SYS_DBG_STDOUT);  // no file: standard output only
        SYS_ThreadSelf();
      },
      ::testing::ExitedWithCode(1), "");
}

TEST_F(ThreadTest, DoneNamesUnterminatedThreads) {
  TempFolder dir;
  quelltest::startLog({"r", "-v"});
  // The thread polls through this local variable, so it has to be ended before the test returns.
  std::atomic<SYS_Thread_p> rec{nullptr};
  SYS_Thread_p t = SYS_ThreadCreate(pollingThread, &rec, 0, "left running");
  rec = t;
  SYS_ThreadDone();
  EXPECT_NE(readFile("debug.log").find("!!! Unterminated thread: \"left running\""), std::string::npos);
  SYS_ThreadInit();
  SYS_ThreadKill(t);
}

}  // namespace
