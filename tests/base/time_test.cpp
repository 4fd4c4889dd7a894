// The millisecond clock: reset, the reset on a negative value, adjustment,
// pause, the 32-bit wrap, and the local time-stamp text.
#include <cstring>
#include <regex>

#include "foundation_fixture.h"
#include "platform/posix/clock.h"

namespace {

class TimeTest : public ::testing::Test {
 protected:
  void SetUp() override { SYS_TimerReset(); }
  void TearDown() override {
    if (paused_) SYS_TimerPause();
    base::testing::timerShiftCounter(0);
  }
  bool paused_ = false;
};

// The stepped counter: a reading, then the step; seeks and the reset on a
// negative value work on it as on the system's counter.
TEST_F(TimeTest, SteppedCounterGivesAFixedSequence) {
  base::testing::timerSetStep(40);
  SYS_TimerReset();
  SYS_Sleep(5);  // the system's counter moves, the stepped one does not
  EXPECT_EQ(SYS_TimerGet(), 0);
  EXPECT_EQ(SYS_TimerGet(), 40);
  EXPECT_EQ(SYS_TimerGet(), 80);
  SYS_TimerSetAdjust(-1000);
  EXPECT_EQ(SYS_TimerGet(), 1120);
  SYS_TimerSetAdjust(5000);  // would read -3840: resets and reads 0
  EXPECT_EQ(SYS_TimerGet(), 0);
  EXPECT_EQ(SYS_TimerGet(), 40);
  SYS_TimerReset();
  EXPECT_EQ(SYS_TimerGet(), 0);
  base::testing::timerSetStep(0);
}

TEST_F(TimeTest, StartsAtZeroAfterReset) {
  int32_t t = SYS_TimerGet();
  EXPECT_GE(t, 0);
  EXPECT_LT(t, 50);
}

TEST_F(TimeTest, NegativeClockResetsToZero) {
  SYS_TimerSetAdjust(-3000);  // the clock stands at about 3000
  EXPECT_GE(SYS_TimerGet(), 3000);
  EXPECT_EQ(SYS_TimerSetAdjust(5000), 2000);
  EXPECT_EQ(SYS_TimerGet(), 0);
  // The reset cleared the adjustment too.
  EXPECT_EQ(SYS_TimerSetAdjust(0), 0);
  EXPECT_LT(SYS_TimerGet(), 50);
}

TEST_F(TimeTest, NegativeAdjustMovesTheClockForward) {
  EXPECT_EQ(SYS_TimerSetAdjust(-7742), -7742);
  int32_t t = SYS_TimerGet();
  EXPECT_GE(t, 7742);
  EXPECT_LT(t, 7742 + 50);
}

TEST_F(TimeTest, PauseHoldsTheClockAndResumeContinues) {
  SYS_TimerSetAdjust(-1000);
  SYS_TimerPause();
  paused_ = true;
  int32_t held = SYS_TimerGet();
  SYS_Sleep(60);
  EXPECT_EQ(SYS_TimerGet(), held);
  EXPECT_EQ(SYS_TimerGet(), held);
  int32_t length = SYS_TimerPause();
  paused_ = false;
  EXPECT_GE(length, 60);
  int32_t after = SYS_TimerGet();
  EXPECT_GE(after, held);
  EXPECT_LT(after, held + 30);
}

TEST_F(TimeTest, ClockCountsAcrossTheCounterWrap) {
  base::testing::timerShiftCounter(0u - 10u - plat::tickMs());  // 10 ms before the wrap
  SYS_TimerReset();
  SYS_Sleep(30);  // the counter passes 2^32 in the meantime
  int32_t t = SYS_TimerGet();
  EXPECT_GE(t, 30);
  EXPECT_LT(t, 200);
}

TEST_F(TimeTest, SleepWaitsAtLeastThatLong) {
  SYS_TimerReset();
  SYS_Sleep(20);
  EXPECT_GE(SYS_TimerGet(), 20);
}

TEST_F(TimeTest, TimeStringIsATrackedStamp) {
  char* s = SYS_TimeString();
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(std::regex_match(s, std::regex("\\d{8} \\d{6}"))) << s;
  EXPECT_GT(SYS_MemSize(s), 0);
  SYS_MEM_FREE(s);
  char small[8];
  base::timeStamp(small, sizeof small);  // cut, never past the storage
  EXPECT_EQ(std::strlen(small), 7u);
}

}  // namespace
