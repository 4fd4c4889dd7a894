// Movie frames as the show asks for them, against raw zlib inflation of the
// same blocks into one buffer: a cold frame (every call a frame not decoded
// before: the plain 25 frames a second), the film panels' fan of 29 frames
// that moves on by one frame per call, and the credits' 14 frames asked
// again on every call. Compare each with its Raw* twin of the same run.
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/base.h"
#include "tiravie/tiravie.h"
#include "tools/pack/packwriter.h"

namespace {

constexpr int kFrames = 120;

// Frames like the show's: soft shapes and grain, which compress to about a
// third.
std::vector<uint8_t> frame(int k) {
  std::vector<uint8_t> f(TIRAVIE_FRAME_BYTES);
  uint32_t seed = 12345u + uint32_t(k) * 7919u;
  for (int y = 0; y < TIRAVIE_SIDE; ++y)
    for (int x = 0; x < TIRAVIE_SIDE; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const double v = 128 + 90 * std::sin((x + k * 3) * 0.021) * std::cos((y - k * 2) * 0.017);
      f[size_t(y * TIRAVIE_SIDE + x)] = uint8_t(std::clamp(v + double(seed >> 28) - 8, 0.0, 255.0));
    }
  return f;
}

struct Movie {
  std::vector<std::vector<uint8_t>> blocks;  // the stored blocks, for the raw twin
  std::string path;
  Movie() {
    packwriter::Archive a;
    for (int k = 0; k < kFrames; ++k) {
      const std::vector<uint8_t> f = frame(k);
      void* block = nullptr;
      uint32_t size = 0;
      SYS_ZCompress(f.data(), uint32_t(f.size()), &block, &size);
      blocks.emplace_back(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + size);
      SYS_MEM_FREE(block);
      char name[32];
      std::snprintf(name, sizeof name, "bwseq%05d.tga", k);
      a.add(name, blocks.back(), packwriter::Store::precompressed);
    }
    path = "/tmp/tiravie_bench_" + std::to_string(getpid()) + ".dat";
    if (a.write(path) != 0 || SYS_FilePackOpen(path.c_str()) != 0 || unpack_init(path.c_str()) != 0)
      std::fprintf(stderr, "movie set-up failed: %d\n", errPeekLastError());
  }
  ~Movie() { std::remove(path.c_str()); }
};

Movie& movie() {
  static Movie m;
  return m;
}

std::vector<uint8_t> gOut(TIRAVIE_FRAME_BYTES);

void rawInflate(int k) {
  const std::vector<uint8_t>& b = movie().blocks[size_t(k)];
  uLongf got = TIRAVIE_FRAME_BYTES;
  uncompress(gOut.data(), &got, b.data() + SYS_ZBLOCK_HEADER, uLong(b.size() - SYS_ZBLOCK_HEADER));
  benchmark::DoNotOptimize(gOut.data());
}

void fetch(int k) { benchmark::DoNotOptimize(unpack_frame(k)->image[0]); }

using Get = void (*)(int);

// Sequential: each call a frame not decoded before (the kept frames are
// never hit, the movie runs through more frames than it keeps).
template <Get get>
void BM_ColdFrame(benchmark::State& s) {
  movie();
  int k = 0;
  for (auto _ : s) {
    get(k);
    k = (k + 1) % kFrames;
  }
}

// The film panels: frames n to n + 27 and n once more, n moving on by one.
template <Get get>
void BM_PanelFan(benchmark::State& s) {
  movie();
  int n = 0;
  for (auto _ : s) {
    for (int i = 0; i < 28; ++i) get((n + i) % kFrames);
    get(n);
    n = (n + 1) % (kFrames - 28);
  }
}

// The credits: the same 14 frames on every call, a new set every 4 calls.
template <Get get>
void BM_Credits14(benchmark::State& s) {
  movie();
  int call = 0;
  for (auto _ : s) {
    const int base = (call++ / 4) % 8;
    for (int i = 0; i < 14; ++i) get((base + i * 8) % kFrames);
  }
}

BENCHMARK(BM_ColdFrame<rawInflate>)->Name("RawColdFrame");
BENCHMARK(BM_ColdFrame<fetch>)->Name("ColdFrame");
BENCHMARK(BM_PanelFan<rawInflate>)->Name("RawPanelFan");
BENCHMARK(BM_PanelFan<fetch>)->Name("PanelFan");
BENCHMARK(BM_Credits14<rawInflate>)->Name("RawCredits14");
BENCHMARK(BM_Credits14<fetch>)->Name("Credits14");

}  // namespace
