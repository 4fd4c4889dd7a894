// The show's random generator: its state and its seeding.
#include "app/random.h"

uint32_t appRandSeed = 0;

namespace app::random_detail {
std::mt19937 generator;
bool seeded = false;
uint32_t seededWith = 0;

void reseed() {
  generator.seed(appRandSeed);
  seededWith = appRandSeed;
  seeded = true;
}
}  // namespace app::random_detail

void appRandReset() { app::random_detail::seeded = false; }
