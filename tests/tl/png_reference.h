// The PNG reader as it was while libpng still ran every chunk through its
// own handler: an independent copy of that decode, kept apart from the code
// under test. The tests and the PNG fuzzer compare pngRead with it, so a
// file decodes to the same pixels, or is refused with the same code, as it
// was then. Its libpng memory goes through a cap: a request above it is
// refused and the run marked, as a refused request can change what libpng
// does, and a marked run is not compared.
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tl/tl.h"

namespace tltest::pngref {

struct Result {
  bool capped = false;  // libpng asked for more than the cap at once: no answer
  int32_t error = 0;    // 0: decoded
  int32_t width = 0, height = 0, bits = 0, subtype = 0;
  std::vector<uint8_t> pixels;
  bool operator==(const Result&) const = default;
};

// The reader's answer in the same form: the record's fields and pixels, or,
// with no record, the error it left.
inline Result ofReader(const txBitmap* bm, int32_t error) {
  Result r;
  if (!bm) {
    r.error = error;
    return r;
  }
  const auto* p = static_cast<const uint8_t*>(bm->image[0]);
  r.width = bm->width;
  r.height = bm->height;
  r.bits = bm->bits;
  r.subtype = bm->subtype;
  r.pixels.assign(p, p + bm->imagesize[0]);
  return r;
}

namespace detail {

struct State {
  const uint8_t* data = nullptr;
  size_t size = 0, cursor = 0, cap = 0;
  uint64_t pixelLimit = 0;
  bool pastEnd = false;
  png_structp png = nullptr;
  png_infop info = nullptr, endInfo = nullptr;
  std::vector<png_bytep> rows;
  Result* out = nullptr;
};

inline png_voidp capMalloc(png_structp png, png_alloc_size_t n) {
  auto* s = static_cast<State*>(png_get_mem_ptr(png));
  if (n > s->cap) {
    s->out->capped = true;
    return nullptr;
  }
  return std::malloc(n);
}
inline void capFree(png_structp, png_voidp p) { std::free(p); }

inline void readData(png_structp png, png_bytep out, png_size_t n) {
  auto* s = static_cast<State*>(png_get_io_ptr(png));
  if (n > s->size - s->cursor) {
    s->pastEnd = true;
    png_error(png, "read past the end of the data");
  }
  std::memcpy(out, s->data + s->cursor, n);
  s->cursor += n;
}
inline void errorExit(png_structp png, png_const_charp) { png_longjmp(png, 1); }
inline void warning(png_structp, png_const_charp) {}

// Nothing in this frame owns memory, as libpng's errors jump out of it.
inline bool run(State& s) {
  if (setjmp(png_jmpbuf(s.png))) return false;
  constexpr uint32_t kMaxSide = 16384;
  png_set_user_limits(s.png, kMaxSide, kMaxSide);
  png_set_read_fn(s.png, &s, readData);
  png_set_sig_bytes(s.png, 8);
  s.cursor = 8;
  png_read_info(s.png, s.info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(s.png, s.info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
  const uint64_t rawRow = (uint64_t(width) * png_get_channels(s.png, s.info) * uint64_t(depth) + 7) / 8 + 1;
  if (rawRow * height > uint64_t(s.size) * 1032 + 4096) {
    s.out->error = TX_ERR_SHORT;
    return false;
  }
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    png_set_palette_to_rgb(s.png);
    if (png_get_valid(s.png, s.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(s.png);
  }
  if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(s.png);
  if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(s.png);
  if (depth == 16) png_set_strip_16(s.png);
  png_set_interlace_handling(s.png);
  png_read_update_info(s.png, s.info);
  const int channels = png_get_channels(s.png, s.info);
  const size_t rowBytes = png_get_rowbytes(s.png, s.info);
  const uint64_t bytes = uint64_t(width) * height * uint64_t(channels);
  if ((channels != 1 && channels != 3 && channels != 4) || width < 1 || height < 1 || width > kMaxSide ||
      height > kMaxSide || bytes > s.pixelLimit || rowBytes != size_t(width) * size_t(channels)) {
    s.out->error = TX_ERR_DEPTH;
    return false;
  }
  s.out->pixels.resize(size_t(bytes));
  s.rows.resize(height);
  for (png_uint_32 r = 0; r < height; ++r) s.rows[r] = s.out->pixels.data() + size_t(r) * rowBytes;
  png_read_image(s.png, s.rows.data());
  png_read_end(s.png, s.endInfo);
  s.out->width = int32_t(width);
  s.out->height = int32_t(height);
  s.out->bits = channels * 8;
  s.out->subtype = channels == 1 ? TX_SUB_GREY : channels == 3 ? TX_SUB_COLOR : TX_SUB_ALPHA;
  return true;
}

}  // namespace detail

// Decodes the whole file (its magic included) as the reader did then, with
// pixelLimit as the largest pixel buffer and no libpng request above cap.
inline Result decode(const uint8_t* data, size_t size, uint64_t pixelLimit = uint64_t(1) << 28,
                     size_t cap = size_t(64) << 20) {
  Result out;
  if (size < 8) {
    out.error = TX_ERR_SHORT;
    return out;
  }
  detail::State s;
  s.data = data;
  s.size = size;
  s.cap = cap;
  s.pixelLimit = pixelLimit;
  s.out = &out;
  s.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, detail::errorExit, detail::warning, &s,
                                   detail::capMalloc, detail::capFree);
  if (s.png) s.info = png_create_info_struct(s.png);
  if (s.info) s.endInfo = png_create_info_struct(s.png);
  const bool ok = s.endInfo && detail::run(s);
  png_destroy_read_struct(&s.png, s.info ? &s.info : nullptr, s.endInfo ? &s.endInfo : nullptr);
  if (!ok) {
    if (!out.error) out.error = s.pastEnd ? TX_ERR_SHORT : TX_ERR_NOMEM;  // libpng's refusals: 5
    out.pixels.clear();
  }
  return out;
}

}  // namespace tltest::pngref
