// The noise fill of loading: 10 MiB of draws below 255 from the show's
// generator, one draw per byte, against the same loop over a plain
// std::mt19937 with the multiply-shift written out, measured in the same run.
// On a busy machine run with --benchmark_enable_random_interleaving and
// several repetitions, and compare the fastest runs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "app/random.h"

namespace {

constexpr size_t kNoiseBytes = 10 * 1024 * 1024;  // ten 1024 x 1024 textures

void BM_PlainMt19937(benchmark::State& state) {
  std::vector<uint8_t> noise(kNoiseBytes);
  std::mt19937 generator(0);
  for (auto _ : state) {
    for (uint8_t& b : noise) b = uint8_t((uint64_t(generator()) * 255) >> 32);
    benchmark::DoNotOptimize(noise.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kNoiseBytes));
}
BENCHMARK(BM_PlainMt19937)->Unit(benchmark::kMillisecond);

void BM_AppRandomNoiseFill(benchmark::State& state) {
  std::vector<uint8_t> noise(kNoiseBytes);
  appRandSeed = 0;
  appRandReset();
  for (auto _ : state) {
    for (uint8_t& b : noise) b = uint8_t(appRandom(255));
    benchmark::DoNotOptimize(noise.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kNoiseBytes));
}
BENCHMARK(BM_AppRandomNoiseFill)->Unit(benchmark::kMillisecond);


}  // namespace
