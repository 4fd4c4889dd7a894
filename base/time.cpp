// The process-wide millisecond clock. The counter wraps after 2^32 ms, so
// every difference is taken modulo 2^32 and read as a signed 32-bit value.
//
// For unattended runs the counter can be stepped instead of read from the
// system: with QUELL_CLOCK_STEP=ms in the environment (read once, on the
// first use of the clock) or after base::testing::timerSetStep(ms), the
// counter stands still and each SYS_TimerGet returns its reading and then
// advances it by the step, so a run of the show is a fixed sequence of frames.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "base/sys_mem.h"
#include "base/sys_time.h"
#include "base/testing.h"
#include "platform/posix/clock.h"

namespace base {
namespace {

// The clock belongs to the main thread; the words are atomic only so that
// a read from another thread is never torn.
std::atomic<uint32_t> gStart{0};
std::atomic<uint32_t> gAdjust{0};
std::atomic<uint32_t> gPauseStart{0};
std::atomic<int32_t> gPaused{0};
std::atomic<int32_t> gValue{0};
std::atomic<uint32_t> gCounterShift{0};  // tests move the counter near its wrap

// The stepped counter: its step (0 for the system's counter) and reading.
std::atomic<uint32_t> gStep{0};
std::atomic<uint32_t> gStepped{0};
std::once_flag gStepRead;

// The step from QUELL_CLOCK_STEP: a whole number of milliseconds above 0.
void readStepFromEnvironment() {
  const char* text = std::getenv("QUELL_CLOCK_STEP");
  if (!text || !*text) return;
  char* end = nullptr;
  const unsigned long step = std::strtoul(text, &end, 10);
  if (*end == '\0' && step > 0 && step <= 0x7fffffffUL) gStep = static_cast<uint32_t>(step);
}

bool stepped() {
  std::call_once(gStepRead, readStepFromEnvironment);
  return gStep.load() != 0;
}

// The system's millisecond counter, or the stepped one.
uint32_t counter() {
  if (stepped()) return gStepped.load();
  return plat::tickMs() + gCounterShift.load();
}

}  // namespace

namespace testing {
void timerShiftCounter(uint32_t ms) { gCounterShift = ms; }
void timerSetStep(uint32_t ms) {
  std::call_once(gStepRead, [] {});  // an explicit step outranks the environment
  gStep = ms;
  gStepped = 0;
}
}  // namespace testing

void timeStamp(char* out, int size) {
  if (!out || size <= 0) return;
  std::tm t{};
  if (!plat::localTime(t)) {
    // No local time: a stamp of the same shape that no real time gives.
    std::snprintf(out, static_cast<size_t>(size), "00000000 000000");
    return;
  }
  std::snprintf(out, static_cast<size_t>(size), "%d%02d%02d %02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

}  // namespace base

int32_t SYS_TimerReset() {
  using namespace base;
  uint32_t now = counter();
  gStart = now;
  gAdjust = 0;
  gValue = 0;
  return static_cast<int32_t>(now);
}

int32_t SYS_TimerGet() {
  using namespace base;
  uint32_t at = gPaused ? gPauseStart.load() : counter();
  auto v = static_cast<int32_t>(at - gStart - gAdjust);
  if (v < 0) {
    SYS_TimerReset();
    v = 0;
  }
  gValue = v;
  if (stepped()) gStepped = gStepped.load() + gStep.load();
  return v;
}

int32_t SYS_TimerSetAdjust(int32_t ms) {
  using namespace base;
  gAdjust = gAdjust + static_cast<uint32_t>(ms);
  return static_cast<int32_t>(gAdjust.load());
}

int32_t SYS_TimerPause() {
  using namespace base;
  uint32_t now = counter();
  if (!gPaused) {
    gPaused = 1;
    gPauseStart = now;
    return static_cast<int32_t>(now);
  }
  gPaused = 0;
  uint32_t length = now - gPauseStart;
  gAdjust = gAdjust + length;
  return static_cast<int32_t>(length);
}

char* SYS_TimeString() {
  char buf[32];
  base::timeStamp(buf, sizeof buf);
  return SYS_STRDUP(buf);
}

void SYS_Sleep(uint32_t ms) { plat::sleepMs(ms); }
