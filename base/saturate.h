// Numbers held to the 32-bit range. Values read from files (a real in a
// settings line, a time from a music file's pages, a size in a dialog) can
// lie far outside it, where a plain conversion is undefined; these give the
// nearest 32-bit value instead.
#pragma once

#include <cmath>
#include <cstdint>

namespace base {

// Truncated toward zero and held at INT32_MIN and INT32_MAX; NaN gives 0.
constexpr int32_t truncToInt32(double v) {
  if (v != v) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return int32_t(v);
}

// Rounded to the nearest (half to even) and held likewise; NaN gives 0.
inline int32_t roundToInt32(double v) {
  if (std::isnan(v)) return 0;
  return truncToInt32(std::nearbyint(v));
}

// A wider integer held at INT32_MIN and INT32_MAX.
constexpr int32_t clampToInt32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

}  // namespace base
