// Time services: the millisecond counter, the local calendar time and
// sleeping.
#pragma once

#include <cstdint>
#include <ctime>

namespace plat {

// Milliseconds of a monotonic clock since an arbitrary start, wrapping as a
// 32-bit value (every difference is taken modulo 2^32).
uint32_t tickMs();

// The local date and time; false when it cannot be read.
bool localTime(std::tm& out);

// Suspends the calling thread for at least ms milliseconds.
void sleepMs(uint32_t ms);

}  // namespace plat
