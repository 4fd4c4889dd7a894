// Packed archives at the show's scale: mounting an archive of 6,600 entries,
// and reading compressed entries back through the file layer, quoted against
// raw zlib inflate of the same stored bytes in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/base.h"
#include "tools/pack/packwriter.h"

namespace {

constexpr int kEntries = 6600;
constexpr size_t kEntrySize = 16384;

// Grey-ramp "frames" that compress roughly as picture data does.
std::vector<uint8_t> frame(int n) {
  std::vector<uint8_t> px(kEntrySize);
  uint32_t s = uint32_t(n) * 2654435761u + 1;
  for (size_t i = 0; i < px.size(); ++i) {
    s = s * 1103515245u + 12345u;
    px[i] = uint8_t((i % 128) + (n % 64) + ((s >> 16) & 7));
  }
  return px;
}

struct Fixture {
  std::string path;
  std::vector<std::string> names;
  std::vector<std::vector<uint8_t>> blocks;  // the stored block of each entry
  Fixture() {
    path = "/tmp/quell-bench-" + std::to_string(getpid()) + ".dat";
    packwriter::Archive a;
    for (int i = 0; i < kEntries; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "bwseq%05d.tga", i);
      names.emplace_back(name);
      std::vector<uint8_t> px = frame(i);
      a.add(name, px, packwriter::Store::compressed);
      if (i < 64) {
        void* block = nullptr;
        uint32_t size = 0;
        SYS_ZCompress(px.data(), uint32_t(px.size()), &block, &size);
        blocks.emplace_back(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + size);
        SYS_MEM_FREE(block);
      }
    }
    a.write(path);
  }
  ~Fixture() { unlink(path.c_str()); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_Mount(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    base::testing::fileReset();
    if (SYS_FilePackOpen(f.path.c_str()) != 0) state.SkipWithError("mount failed");
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_Mount)->Unit(benchmark::kMillisecond);

// The reference: inflating the same stored blocks straight with zlib.
void BM_RawInflate(benchmark::State& state) {
  Fixture& f = fixture();
  std::vector<uint8_t> out(kEntrySize);
  size_t i = 0;
  for (auto _ : state) {
    const std::vector<uint8_t>& b = f.blocks[i++ % f.blocks.size()];
    uLongf n = out.size();
    uncompress(out.data(), &n, b.data() + 12, uLong(b.size() - 12));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations() * kEntrySize));
}
BENCHMARK(BM_RawInflate);

// Open, read whole and close a compressed entry through the file layer.
void BM_ReadEntry(benchmark::State& state) {
  Fixture& f = fixture();
  base::testing::fileReset();
  SYS_FilePackOpen(f.path.c_str());
  std::vector<uint8_t> out(kEntrySize);
  size_t i = 0;
  for (auto _ : state) {
    SYS_File_p file = SYS_FileOpen(f.names[i++ % f.blocks.size()].c_str(), 0);
    if (!file) {
      state.SkipWithError("open failed");
      break;
    }
    SYS_FileRead(file, out.data(), int32_t(out.size()));
    SYS_FileClose(file);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations() * kEntrySize));
}
BENCHMARK(BM_ReadEntry);

}  // namespace
