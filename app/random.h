// The show's one random generator: a Mersenne Twister (MT19937) seeded from
// the seed word appRandSeed at the first draw and again at the first draw
// after the word has changed. The word is 0 at load, so the first draws
// follow seed 0; start-up then sets it to 2056. A draw below n is the high
// 32 bits of the next output times n; a 64-bit draw takes two outputs.
// Main thread only.
//
// The draw is inline: the noise textures take 10 MiB of draws one by one.
#pragma once

#include <cstdint>
#include <random>

extern uint32_t appRandSeed;

namespace app::random_detail {
extern std::mt19937 generator;
extern bool seeded;
extern uint32_t seededWith;
void reseed();
}  // namespace app::random_detail

// A number from 0 to n - 1 (0 when n is 0).
inline uint32_t appRandom(uint32_t n) {
  using namespace app::random_detail;
  if (!seeded || seededWith != appRandSeed) reseed();
  return uint32_t((uint64_t(generator()) * n) >> 32);
}

// A 63-bit number from two consecutive outputs (the first gives the low 32
// bits, the second the high 32 with its top bit cleared), reduced by n with
// the sign of the dividend, so never negative, also for a negative n; 0 when
// n is 0. Both outputs are drawn in every case.
inline int64_t appRandom64(int64_t n) {
  using namespace app::random_detail;
  if (!seeded || seededWith != appRandSeed) reseed();
  const uint64_t low = generator();
  const uint64_t high = generator() & 0x7fffffffu;
  const int64_t v = int64_t(high << 32 | low);
  return n == 0 ? 0 : v % n;
}

// Forgets the generator's state: the next draw seeds it from appRandSeed
// again, even when the word has not changed (tests start from a known seed).
void appRandReset();
