// Decoding cost of the music: a 215 s stereo 44100 Hz track decoded in the
// player's 32768-byte blocks, through the file layer and through the refill
// that hands each block to OpenAL (null back end), beside raw vorbisfile on
// a stdio file. Each reports play_fraction: CPU time spent per second of
// music; the player must stay far below 0.01 of one core.
#include <AL/al.h>
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/base.h"
#include "qss/qss.h"
#include "tests/qss/ogg_writer.h"
#include "tools/pack/packwriter.h"

namespace {

constexpr int kRate = 44100;
constexpr double kSeconds = 215.0;

// Tones over a bed of noise, so the decoder has a full spectrum to rebuild
// as music gives it.
float musicLike(int64_t i, int c) {
  static std::minstd_rand noise(7);
  const float n = float(noise() % 2001) / 1000.0f - 1.0f;
  return qsstest::tone(i, c, kRate) + 0.05f * n;
}

const std::string& trackPath() {
  static const std::string path = [] {
    std::string p = (std::filesystem::temp_directory_path() / ("quell-qss-bench-" + std::to_string(getpid()) + ".ogg")).string();
    packwriter::writeFile(p, qsstest::encodeOgg(2, kRate, int64_t(kSeconds * kRate), musicLike));
    std::atexit([] { std::filesystem::remove(trackPath()); });
    return p;
  }();
  return path;
}

void report(benchmark::State& state) {
  state.counters["play_fraction"] =
      benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RawVorbisfile(benchmark::State& state) {
  trackPath();  // encoded once, before any timing
  std::vector<char> block(QSS_BLOCK_BYTES);
  for (auto _ : state) {
    OggVorbis_File vf;
    if (ov_fopen(trackPath().c_str(), &vf) != 0) {
      state.SkipWithError("open failed");
      return;
    }
    int bitstream = 0;
    while (ov_read(&vf, block.data(), QSS_BLOCK_BYTES, 0, 2, 1, &bitstream) > 0) {
    }
    ov_clear(&vf);
  }
  report(state);
}
BENCHMARK(BM_RawVorbisfile)->Unit(benchmark::kMillisecond);

void BM_StreamDecode(benchmark::State& state) {
  trackPath();
  std::vector<char> block(QSS_BLOCK_BYTES);
  for (auto _ : state) {
    Vorbis_p s = Vorbis_Open(trackPath().c_str());
    if (!s) {
      state.SkipWithError("open failed");
      return;
    }
    while (Vorbis_Read(s, block.data(), QSS_BLOCK_BYTES) > 0) {
    }
    Vorbis_Close(s);
  }
  report(state);
}
BENCHMARK(BM_StreamDecode)->Unit(benchmark::kMillisecond);

void BM_RefillPath(benchmark::State& state) {
  trackPath();
  // Without a sound card the default device fails; the null back end mixes
  // nothing but takes every buffer.
  setenv("ALSOFT_DRIVERS", "null", 0);
  QSS_Init(0x203);
  QSS_Music_p m = QSS_NewMusic(0, trackPath().c_str(), 0);
  if (!m) {
    state.SkipWithError("no music handle");
    QSS_Done();
    return;
  }
  for (auto _ : state) {
    QSS_SetMusicPos(m, 0);
    while (m->fill(m, m->buffers[0]) > 0) {
    }
  }
  report(state);
  QSS_FreeMusic(m);
  QSS_Done();
}
BENCHMARK(BM_RefillPath)->Unit(benchmark::kMillisecond);

}  // namespace
