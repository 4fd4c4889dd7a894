// Pixel conversion and scaling on level 0 of a record: depth changes in
// place, an intensity image, palette expansion, the box-filter shrink and
// the complement. They work on the bytes as stored, whatever `type` says.
#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tl/internal.h"

namespace tl {
namespace {

// Replaces level 0 of bm by a new buffer of bpp bytes a pixel, filled by
// convert(src, dst, pixelCount). False (error 5) when memory ran out.
template <class Convert>
bool replaceLevel0(txBitmap* bm, int32_t bpp, const char* desc, Convert convert) {
  size_t bytes = 0;
  if (!pixelBytes(bm->width, bm->height, bpp, &bytes)) {
    errSetLastError(TX_ERR_DEPTH);
    return false;
  }
  uint8_t* dst = allocPixels(bytes, desc);
  if (!dst) return false;
  const size_t pixels = bytes / size_t(bpp);
  convert(static_cast<const uint8_t*>(bm->image[0]), dst, pixels);
  SYS_MEM_FREE(bm->image[0]);
  bm->image[0] = dst;
  bm->imagesize[0] = int32_t(bytes);
  bm->bits = bpp * 8;
  return true;
}

// The number of whole source pixels of step bytes that level 0 holds, at
// most the record's width x height: a short buffer is never read past.
size_t heldPixels(const txBitmap* bm, size_t step) {
  if (!bm->image[0] || bm->imagesize[0] <= 0) return 0;
  const size_t held = size_t(bm->imagesize[0]) / step;
  size_t want = 0;
  if (!pixelBytes(bm->width, bm->height, 1, &want)) return 0;
  return std::min(held, want);
}

// Adds up `rows` source rows of n bytes each (one after the other) column
// by column into sums.
void sumRows(uint32_t* sums, const uint8_t* rows, size_t n, int32_t count) {
  size_t x = 0;
#if defined(__SSE2__)
  // Sixteen columns at a time in 16-bit lanes, up to 257 rows of 255.
  if (count <= 257) {
    const __m128i zero = _mm_setzero_si128();
    for (; x + 16 <= n; x += 16) {
      __m128i lo = zero, hi = zero;
      for (int32_t r = 0; r < count; ++r) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + size_t(r) * n + x));
        lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(v, zero));
        hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(v, zero));
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + x), _mm_unpacklo_epi16(lo, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + x + 4), _mm_unpackhi_epi16(lo, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + x + 8), _mm_unpacklo_epi16(hi, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + x + 12), _mm_unpackhi_epi16(hi, zero));
    }
  }
#endif
  std::fill(sums + x, sums + n, 0u);
  for (int32_t r = 0; r < count; ++r) {
    const uint8_t* s = rows + size_t(r) * n;
    for (size_t i = x; i < n; ++i) sums[i] += s[i];
  }
}

// One target row from the column sums: target tj gathers the columns from
// colFirst[tj] up to colFirst[tj + 1]; inverse[tj] is 1 / its count. A
// target without columns comes out 255.
template <int C>
void reduceRow(uint8_t* out, const uint32_t* sums, const int32_t* colFirst, const float* inverse,
               int32_t W) {
  for (int32_t tj = 0; tj < W; ++tj, out += C) {
    const int32_t first = colFirst[tj], last = colFirst[tj + 1];
    if (first == last) {
      for (int k = 0; k < C; ++k) out[k] = 255;
      continue;
    }
    int64_t sum[C] = {};
    for (int32_t j = first; j < last; ++j)
      for (int k = 0; k < C; ++k) sum[k] += sums[size_t(j) * C + size_t(k)];
    for (int k = 0; k < C; ++k) out[k] = uint8_t(std::clamp(float(sum[k]) * inverse[tj], 0.0f, 255.0f));
  }
}

}  // namespace
}  // namespace tl

using namespace tl;

int32_t tx32to24(pxBitmap bm) {
  errClear();
  if (!bm || bm->bits != 32) return 0;
  const size_t held = heldPixels(bm, 4);
  if (!replaceLevel0(bm, 3, "tx32to24", [held](const uint8_t* s, uint8_t* d, size_t n) {
        for (size_t i = 0; i < std::min(n, held); ++i) std::memcpy(d + 3 * i, s + 4 * i, 3);
      }))
    return -1;
  bm->subtype = TX_SUB_COLOR;
  return 0;
}

int32_t tx24to32(pxBitmap bm) {
  errClear();
  if (!bm || bm->bits != 24) return 0;
  const size_t held = heldPixels(bm, 3);
  return replaceLevel0(bm, 4, "tx24to32",
                       [held](const uint8_t* s, uint8_t* d, size_t n) {
                         for (size_t i = 0; i < n; ++i) {
                           if (i < held) std::memcpy(d + 4 * i, s + 3 * i, 3);
                           d[4 * i + 3] = 255;
                         }
                       })
             ? 0
             : -1;
}

int32_t tx24to8(pxBitmap bm, int32_t channel) {
  errClear();
  if (!bm || bm->bits < 24) {
    errSetLastError(TX_ERR_DEPTH);
    return -1;
  }
  if (channel < 0 || channel > 2) {
    errSetLastError(TX_ERR_ARG);
    return -1;
  }
  const size_t step = size_t(bm->bits / 8);
  const size_t held = heldPixels(bm, step);
  if (!replaceLevel0(bm, 1, "tx24to8", [=](const uint8_t* s, uint8_t* d, size_t n) {
        for (size_t i = 0; i < std::min(n, held); ++i) d[i] = s[size_t(channel) + step * i];
      }))
    return -1;
  bm->subtype = TX_SUB_GREY;
  return 0;
}

int32_t tx8to24(pxBitmap bm) {
  errClear();
  if (!bm || bm->bits != 8) {
    errSetLastError(TX_ERR_DEPTH);
    return -1;
  }
  const size_t held = heldPixels(bm, 1);
  if (!replaceLevel0(bm, 3, "tx8to24", [held](const uint8_t* s, uint8_t* d, size_t n) {
        for (size_t i = 0; i < std::min(n, held); ++i) d[3 * i] = d[3 * i + 1] = d[3 * i + 2] = s[i];
      }))
    return -1;
  bm->subtype = TX_SUB_COLOR;
  return 0;
}

pxBitmap txIntensity(pxBitmap bm, int32_t weighted) {
  errClear();
  if (!bm) {
    errSetLastError(TX_ERR_FORMAT);
    return nullptr;
  }
  if (bm->bits != 24 && bm->bits != 32) {
    errSetLastError(TX_ERR_DEPTH);
    return nullptr;
  }
  size_t bytes = 0;
  if (!pixelBytes(bm->width, bm->height, 1, &bytes)) {
    errSetLastError(TX_ERR_DEPTH);
    return nullptr;
  }
  BitmapPtr out = newBitmap("txIntensity: struct");
  if (!out) return nullptr;
  auto* d = allocPixels(bytes, "txIntensity: bitmap");
  if (!d) return nullptr;
  out->image[0] = d;
  out->width = bm->width;
  out->height = bm->height;
  out->bits = 8;
  out->imagesize[0] = int32_t(bytes);
  const size_t step = size_t(bm->bits / 8);
  const size_t held = heldPixels(bm, step);
  const auto* s = static_cast<const uint8_t*>(bm->image[0]);
  for (size_t i = 0; i < held; ++i) {
    const uint32_t b0 = s[step * i], b1 = s[step * i + 1], b2 = s[step * i + 2];
    d[i] = uint8_t(weighted ? (77 * b0 + 150 * b1 + 29 * b2) / 256 : (b0 + b1 + b2) / 3);
  }
  return out.release();
}

void txPal8to24(const uint8_t* indices, uint8_t* output, int32_t count, const uint8_t* palette) {
  errClear();
  if (!indices || !output || !palette) return;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* entry = palette + 4 * size_t(indices[i]);
    output[3 * i] = entry[0];
    output[3 * i + 1] = entry[1];
    output[3 * i + 2] = entry[2];
  }
}

int32_t txScale(pxBitmap bm, int32_t W, int32_t H) {
  errClear();
  SYS_DbgMessage(SYS_LOG_NORMAL, "[TL][%s:%d:%s()] !!! --- scale to %dx%d\n", SYS_POS, W, H);
  if (!bm || W < 1 || H < 1) {
    errSetLastError(TX_ERR_ARG);
    return -1;
  }
  if (W > bm->width && H > bm->height) {
    SYS_DbgMessage(SYS_LOG_NORMAL, "[TL][%s:%d:%s()] !!! Magnify ... please implement me.\n",
                   __FILE__, __LINE__, "_Magnify");
    return 0;
  }
  if (W > bm->width || H > bm->height) {
    SYS_DbgMessage(SYS_LOG_NORMAL, "[TL][%s:%d:%s()] !!! Scale ... please implement me.\n", SYS_POS);
    return 0;
  }
  const int32_t c = bm->bits / 8;
  if (bm->type == TX_TYPE_COMPRESSED || c < 1 || c > 4 || bm->bits % 8 || !holdsPixels(bm, c)) {
    errSetLastError(TX_ERR_DEPTH);
    return -1;
  }
  size_t targetBytes = 0;
  pixelBytes(W, H, c, &targetBytes);
  // Source pixel (row i, column j) falls into target row trunc(i x fy) and
  // column trunc(j x fx). Both maps only grow, so each target gathers a
  // block of whole source rows and columns: the rows of a target row are
  // summed column by column first (one pass over the source), then each
  // target adds its columns of those sums. A target's count is its rows
  // times its columns.
  const float fx = 1.0f / (float(bm->width) / float(W));
  const float fy = 1.0f / (float(bm->height) / float(H));
  const size_t width = size_t(bm->width), cs = size_t(c);
  std::vector<int32_t> colFirst(size_t(W) + 1, bm->width), rowFirst(size_t(H) + 1, bm->height);
  for (int32_t j = bm->width - 1; j >= 0; --j) colFirst[size_t(std::min(W - 1, int32_t(float(j) * fx)))] = j;
  for (int32_t i = bm->height - 1; i >= 0; --i) rowFirst[size_t(std::min(H - 1, int32_t(float(i) * fy)))] = i;
  // A target that no source falls into starts where the next one does.
  for (int32_t t = W - 1; t >= 0; --t) colFirst[size_t(t)] = std::min(colFirst[size_t(t)], colFirst[size_t(t) + 1]);
  for (int32_t t = H - 1; t >= 0; --t) rowFirst[size_t(t)] = std::min(rowFirst[size_t(t)], rowFirst[size_t(t) + 1]);

  // Column sums of one target row: at most 16384 rows of 255 each.
  base::MemPtr<uint32_t> sums(
      static_cast<uint32_t*>(SYS_MEM_GET(width * cs * sizeof(uint32_t), "_Shrink: pixel buffer")));
  uint8_t* dst = sums ? allocFilled(targetBytes, "_Shrink: bitmap") : nullptr;
  if (!dst) {
    errSetLastError(TX_ERR_NOMEM);
    return -1;
  }
  const auto* src = static_cast<const uint8_t*>(bm->image[0]);
  std::vector<float> inverse(static_cast<size_t>(W));
  int32_t inverseRows = -1;
  for (int32_t ti = 0; ti < H; ++ti) {
    uint8_t* out = dst + size_t(ti) * size_t(W) * cs;
    const int32_t first = rowFirst[size_t(ti)], rows = rowFirst[size_t(ti) + 1] - first;
    if (rows == 0) {
      std::memset(out, 255, size_t(W) * cs);
      continue;
    }
    sumRows(sums.get(), src + size_t(first) * width * cs, width * cs, rows);
    if (rows != inverseRows) {
      for (int32_t tj = 0; tj < W; ++tj) {
        const int32_t cols = colFirst[size_t(tj) + 1] - colFirst[size_t(tj)];
        inverse[size_t(tj)] = cols ? 1.0f / float(int64_t(rows) * int64_t(cols)) : 0.0f;
      }
      inverseRows = rows;
    }
    switch (c) {
      case 1: reduceRow<1>(out, sums.get(), colFirst.data(), inverse.data(), W); break;
      case 2: reduceRow<2>(out, sums.get(), colFirst.data(), inverse.data(), W); break;
      case 3: reduceRow<3>(out, sums.get(), colFirst.data(), inverse.data(), W); break;
      default: reduceRow<4>(out, sums.get(), colFirst.data(), inverse.data(), W); break;
    }
  }
  SYS_MEM_FREE(bm->image[0]);
  bm->image[0] = dst;
  bm->width = W;
  bm->height = H;
  bm->imagesize[0] = int32_t(targetBytes);
  // The smaller levels no longer form a chain under the new level 0.
  for (int i = 1; i < TX_MAX_LEVELS; ++i) {
    SYS_MEM_FREE(bm->image[i]);
    bm->imagesize[i] = 0;
  }
  if (bm->levels > 1) bm->levels = 1;
  return 0;
}

int32_t txInvert(pxBitmap bm) {
  errClear();
  if (!bm || !bm->image[0] || bm->imagesize[0] <= 0) return 0;
  auto* p = static_cast<uint8_t*>(bm->image[0]);
  for (int32_t i = 0; i < bm->imagesize[0]; ++i) p[i] = uint8_t(255 - p[i]);
  return 0;
}
