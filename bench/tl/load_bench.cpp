// Loading 1024x1024 images through txLoad from memory. The TGA and BMP
// loads (the whole load, the file callback's copy included) and their
// readers alone are quoted against a memcpy of the same pixel bytes, the
// shrink against a plain read of its source, the PNG and JPEG loads
// against plain libpng and libjpeg decoding of the same file, all measured
// in the same run. The whole loads are also quoted against two plain copies
// (the file callback's and one pass), the floor of a whole-file read.
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <memory>

#include "codec_fixture.h"
#include "image_files.h"
#include "tl/tl.h"

namespace {

constexpr int kSide = 1024;

const std::vector<uint8_t>& pixels24() {
  static const std::vector<uint8_t> px = tltest::codec::smooth(kSide, kSide, 3);
  return px;
}

void loadLoop(benchmark::State& state, const std::vector<uint8_t>& file) {
  txInit(tl::memoryFunctions());
  txOptions(TX_OPT_ORDER, 1);  // red first, as the show loads its textures
  tl::memoryPut("bench.img", file);
  for (auto _ : state) {
    pxBitmap bm = txLoad("bench.img");
    if (!bm) {
      state.SkipWithError("load failed");
      break;
    }
    benchmark::DoNotOptimize(bm->image[0]);
    txFree(&bm);
  }
  tl::memoryClear();
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 3);
}

// The pixels copied into a new buffer, left unset before the copy: what a
// loader must at least do for an uncompressed file.
void BM_Memcpy(benchmark::State& state) {
  const size_t n = pixels24().size();
  for (auto _ : state) {
    std::unique_ptr<uint8_t[]> dst(new uint8_t[n]);
    std::memcpy(dst.get(), pixels24().data(), n);
    benchmark::DoNotOptimize(dst.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 3);
}
BENCHMARK(BM_Memcpy);

void BM_LoadTga(benchmark::State& state) {
  loadLoop(state, tltest::tgaFile(kSide, kSide, 24, pixels24(), true));
}
BENCHMARK(BM_LoadTga);

void BM_LoadBmp(benchmark::State& state) {
  loadLoop(state, tltest::bmpFile(kSide, kSide, 24, pixels24()));
}
BENCHMARK(BM_LoadBmp);

// The readers alone on file contents already in memory: one pass from the
// file's rows into the record (turned over, as both files store their rows
// bottom first), blue first as the files hold it.
void readLoop(benchmark::State& state, pxBitmap (*read)(const uint8_t*, size_t),
              const std::vector<uint8_t>& file) {
  for (auto _ : state) {
    pxBitmap bm = read(file.data(), file.size());
    if (!bm) {
      state.SkipWithError("read failed");
      break;
    }
    benchmark::DoNotOptimize(bm->image[0]);
    txFree(&bm);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 3);
}

void BM_ReadTga(benchmark::State& state) {
  readLoop(state, tgaRead, tltest::tgaFile(kSide, kSide, 24, pixels24(), false));
}
BENCHMARK(BM_ReadTga);

void BM_ReadBmp(benchmark::State& state) {
  readLoop(state, bmpRead, tltest::bmpFile(kSide, kSide, 24, pixels24()));
}
BENCHMARK(BM_ReadBmp);

// A plain read of the source pixels, the reference for the shrink.
void BM_ReadSource(benchmark::State& state) {
  for (auto _ : state) {
    uint64_t sum = 0;
    for (uint8_t b : pixels24()) sum += b;
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 3);
}
BENCHMARK(BM_ReadSource);

// txScale of the 1024x1024 colour image to a half and a quarter, as the
// texture quality asks; each run starts from a fresh copy of the source.
void BM_Scale(benchmark::State& state) {
  const int32_t side = int32_t(state.range(0));
  pxBitmap source = txCreateDummy(0, kSide, kSide);
  std::memcpy(source->image[0], pixels24().data(), pixels24().size());
  for (auto _ : state) {
    state.PauseTiming();
    pxBitmap bm = txDup(source);
    state.ResumeTiming();
    if (txScale(bm, side, side) != 0) state.SkipWithError("scale failed");
    benchmark::DoNotOptimize(bm->image[0]);
    state.PauseTiming();
    txFree(&bm);
    state.ResumeTiming();
  }
  txFree(&source);
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 3);
}
BENCHMARK(BM_Scale)->Arg(kSide / 2)->Arg(kSide / 4);

const std::vector<uint8_t>& pngFile() {
  static const std::vector<uint8_t> f =
      tltest::codec::makePng({kSide, kSide, PNG_COLOR_TYPE_RGB, 8, pixels24()});
  return f;
}

const std::vector<uint8_t>& jpegFile() {
  static const std::vector<uint8_t> f = tltest::codec::makeJpeg(kSide, kSide, 3, pixels24(), false);
  return f;
}

void BM_LoadPng(benchmark::State& state) { loadLoop(state, pngFile()); }
BENCHMARK(BM_LoadPng);

// libpng alone: the same file from memory into a new buffer.
void BM_PlainPng(benchmark::State& state) {
  struct Cursor {
    const uint8_t* p;
    size_t left;
  };
  std::vector<png_bytep> rows(kSide);
  for (auto _ : state) {
    // A new image buffer every time, as a loader must make one.
    std::vector<uint8_t> out(size_t(kSide) * kSide * 3);
    for (int r = 0; r < kSide; ++r) rows[size_t(r)] = out.data() + size_t(r) * kSide * 3;
    Cursor c{pngFile().data(), pngFile().size()};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
      png_destroy_read_struct(&png, &info, nullptr);
      state.SkipWithError("libpng failed");
      break;
    }
    png_set_read_fn(png, &c, [](png_structp p, png_bytep d, png_size_t n) {
      auto* cur = static_cast<Cursor*>(png_get_io_ptr(p));
      if (n > cur->left) png_error(p, "short");
      std::memcpy(d, cur->p, n);
      cur->p += n;
      cur->left -= n;
    });
    png_read_info(png, info);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 3);
}
BENCHMARK(BM_PlainPng);

void BM_LoadJpeg(benchmark::State& state) { loadLoop(state, jpegFile()); }
BENCHMARK(BM_LoadJpeg);

// libjpeg alone: the same file from memory into a new buffer (left unset:
// the decoder fills it), one scanline at a time.
void BM_PlainJpeg(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<uint8_t[]> out(new uint8_t[size_t(kSide) * kSide * 3]);
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpegFile().data(), jpegFile().size());
    jpeg_read_header(&d, TRUE);
    jpeg_start_decompress(&d);
    while (d.output_scanline < d.output_height) {
      JSAMPROW row = out.get() + size_t(d.output_scanline) * kSide * 3;
      jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 3);
}
BENCHMARK(BM_PlainJpeg);

}  // namespace
namespace {
// The floor of a whole-file load: the file callback's copy of the file into
// its block (twice the file's size, as the callbacks allocate it) and one
// pass from there into a new pixel buffer. The TGA and BMP loads are quoted
// against this too.
void BM_TwoCopies(benchmark::State& state) {
  const size_t n = pixels24().size();
  for (auto _ : state) {
    std::unique_ptr<uint8_t[]> block(new uint8_t[2 * n + 64]);
    std::memcpy(block.get(), pixels24().data(), n);
    benchmark::ClobberMemory();
    std::unique_ptr<uint8_t[]> dst(new uint8_t[n]);
    std::memcpy(dst.get(), block.get(), n);
    benchmark::DoNotOptimize(dst.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 3);
}
BENCHMARK(BM_TwoCopies);
}  // namespace
