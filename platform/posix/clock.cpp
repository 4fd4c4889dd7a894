// Time services over clock_gettime, localtime_r and nanosleep.
#include "platform/posix/clock.h"

#include <cerrno>
#include <time.h>

namespace plat {

uint32_t tickMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Unsigned arithmetic wraps modulo 2^64; the cast keeps the low 32 bits.
  uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

bool localTime(std::tm& out) {
  time_t now = time(nullptr);
  if (now == static_cast<time_t>(-1)) return false;
  return localtime_r(&now, &out) != nullptr;
}

void sleepMs(uint32_t ms) {
  timespec req{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  timespec rem{};
  // A signal cuts nanosleep short; sleep on for the rest.
  while (nanosleep(&req, &rem) == -1 && errno == EINTR) req = rem;
}

}  // namespace plat
