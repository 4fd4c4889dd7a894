// The alternate signal stack a thread's fatal-signal handler runs on: a
// thread gets one while the object lives and has what it had before once
// it goes, and every thread of plat::threadStart runs with one.
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "platform/posix/signals.h"
#include "platform/posix/thread.h"

namespace {

stack_t current() {
  stack_t now{};
  sigaltstack(nullptr, &now);
  return now;
}

bool has(const stack_t& s) { return !(s.ss_flags & SS_DISABLE); }

TEST(AltSignalStack, IsTheThreadsWhileItLivesAndGoesWithIt) {
  std::thread([] {
    const stack_t before = current();
    {
      const plat::AltSignalStack stack;
      const stack_t during = current();
      ASSERT_TRUE(has(during));
      EXPECT_GE(during.ss_size, size_t(SIGSTKSZ));
      {
        // A thread that has one keeps it.
        const plat::AltSignalStack inner;
        EXPECT_EQ(current().ss_sp, during.ss_sp);
      }
      EXPECT_EQ(current().ss_sp, during.ss_sp);
    }
    const stack_t after = current();
    EXPECT_EQ(has(after), has(before));
    if (has(before)) {
      EXPECT_EQ(after.ss_sp, before.ss_sp);
    }
  }).join();
}

TEST(AltSignalStack, EveryThreadOfThePlatformRunsWithOne) {
  static bool had = false;
  uintptr_t handle = 0;
  ASSERT_TRUE(plat::threadStart([](void*) { had = has(current()); }, nullptr, plat::kPriorityNormal, handle));
  plat::threadJoin(handle);
  EXPECT_TRUE(had);
}

}  // namespace
