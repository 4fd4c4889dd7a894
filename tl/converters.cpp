// Pixel conversion and scaling on level 0 of a record: depth changes in
// place, an intensity image, palette expansion, the box-filter shrink and
// the complement. They work on the bytes as stored, whatever `type` says.
#include <algorithm>
#include <cstring>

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
  const size_t targets = size_t(W) * size_t(H);
  // Four channel sums and a count per target pixel, 64-bit: one target can
  // gather far more than 2^32 / 255 source pixels.
  base::MemPtr<uint64_t> acc(
      static_cast<uint64_t*>(SYS_MEM_GET(targets * 5 * sizeof(uint64_t), "_Shrink: pixel buffer")));
  uint8_t* dst = acc ? allocPixels(targetBytes, "_Shrink: bitmap") : nullptr;
  if (!dst) {
    errSetLastError(TX_ERR_NOMEM);
    return -1;
  }
  const float fx = 1.0f / (float(bm->width) / float(W));
  const float fy = 1.0f / (float(bm->height) / float(H));
  const auto* src = static_cast<const uint8_t*>(bm->image[0]);
  for (int32_t i = 0; i < bm->height; ++i) {
    const int32_t ti = std::min(H - 1, int32_t(float(i) * fy));
    uint64_t* row = acc.get() + size_t(ti) * size_t(W) * 5;
    const uint8_t* s = src + size_t(i) * size_t(bm->width) * size_t(c);
    for (int32_t j = 0; j < bm->width; ++j, s += c) {
      uint64_t* t = row + size_t(std::min(W - 1, int32_t(float(j) * fx))) * 5;
      for (int32_t k = 0; k < c; ++k) t[k] += s[k];
      ++t[4];
    }
  }
  for (size_t p = 0; p < targets; ++p) {
    const uint64_t* t = acc.get() + p * 5;
    for (int32_t k = 0; k < c; ++k) {
      uint8_t v = 255;
      if (t[4]) {
        const float f = std::clamp(float(t[k]) * (1.0f / float(t[4])), 0.0f, 255.0f);
        v = uint8_t(f);
      }
      dst[p * size_t(c) + size_t(k)] = v;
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
