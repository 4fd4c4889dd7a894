// BMP input filter: uncompressed Windows bitmaps of 8, 24 and 32 bits.
// Rows are stored bottom first and padded to four bytes; a negative height
// marks rows top first. An 8-bit image with a colour table is expanded
// through it to 24-bit pixels (blue first, as the table stores them), so
// every record it makes is one the uploads take.
#include <algorithm>
#include <cstdlib>

#include "tl/internal.h"

namespace {
constexpr size_t kHeaderSize = 54;
}

int32_t bmpCheck(const uint8_t* contents, size_t size) {
  return tl::Bytes(contents, size).matches(0, "BM") ? 0 : TX_ERR_FORMAT;
}

pxBitmap bmpRead(const uint8_t* contents, size_t size) {
  using namespace tl;
  errClear();
  Bytes in(contents, size);
  if (size < kHeaderSize) {
    errSetLastError(TX_ERR_SHORT);
    return nullptr;
  }
  const int32_t bitCount = in.u16(28);
  if (bitCount <= 7 || bitCount == 16) {
    errSetLastError(TX_ERR_DEPTH);
    return nullptr;
  }
  if (bitCount != 8 && bitCount != 24 && bitCount != 32) {
    errSetLastError(TX_ERR_DEPTH);
    return nullptr;
  }
  BitmapPtr bm = newBitmap("bmpRead: struct");
  if (!bm) return nullptr;
  const int32_t width = int32_t(in.u32(18));
  const int32_t rawHeight = int32_t(in.u32(22));
  const bool topFirst = rawHeight < 0;
  const int64_t height = std::llabs(int64_t(rawHeight));
  const uint32_t compression = in.u32(30);
  const uint32_t imageSize = in.u32(34);
  const uint32_t colorsUsed = in.u32(46);
  const int32_t bpp = bitCount / 8;

  size_t pixelBytesOut = 0;
  if (!pixelBytes(width, height, bpp, &pixelBytesOut)) {
    errSetLastError(TX_ERR_SHORT);
    return nullptr;
  }
  bm->type = TX_TYPE_BGR;
  bm->width = width;
  bm->height = int32_t(height);
  bm->bits = bitCount;
  bm->levels = 1;
  bm->subtype = bitCount == 8 ? (colorsUsed ? TX_SUB_PALETTE : TX_SUB_GREY)
                              : bitCount == 24 ? TX_SUB_COLOR : TX_SUB_ALPHA;
  bm->imagesize[0] = int32_t(pixelBytesOut);
  TL_DBG("[TL][bmp][%s:%d:%s()] BMP: %s\n", SYS_POS, currentPath());
  TL_DBG("[TL][bmp][%s:%d:%s()]  size: %dx%d bits: %d\n", SYS_POS, bm->width, bm->height, bm->bits);
  TL_DBG("[TL][bmp][%s:%d:%s()]  clr used: %d\n", SYS_POS, int32_t(colorsUsed));
  TL_DBG("[TL][bmp][%s:%d:%s()]  compression: %d\n", SYS_POS, int32_t(compression));
  TL_DBG("[TL][bmp][%s:%d:%s()]  imagesize[0]: %lu\n", SYS_POS, (unsigned long)pixelBytesOut);

  const size_t rowBytes = size_t(width) * size_t(bpp);
  const size_t stride = (rowBytes + 3) & ~size_t(3);
  // The colour table runs from the header to where the image's bytes begin
  // (the image size counted back from the end of the file); it must hold
  // the entries the header announces, so a cut file is not read with its
  // table taken for pixels.
  size_t start = kHeaderSize;
  if (colorsUsed) {
    const uint64_t imageBytes = imageSize ? imageSize : uint64_t(stride) * uint64_t(height);
    if (colorsUsed > 256 || imageBytes > size - kHeaderSize ||
        size - imageBytes < kHeaderSize + 4 * size_t(colorsUsed)) {
      errSetLastError(TX_ERR_SHORT);
      return nullptr;
    }
    start = size - size_t(imageBytes);
  }
  // The last row's fill bytes may be missing.
  if (!in.has(start, stride * size_t(height - 1) + rowBytes)) {
    errSetLastError(TX_ERR_SHORT);
    return nullptr;
  }

  uint8_t* pixels = allocPixels(pixelBytesOut, "bmpRead: bitmap");
  if (!pixels) return nullptr;
  bm->image[0] = pixels;
  for (int64_t r = 0; r < height; ++r)
    std::memcpy(pixels + size_t(r) * rowBytes, contents + start + size_t(r) * stride, rowBytes);
  if (!topFirst && !flipRows(pixels, rowBytes, bm->height, "bmpRead: temp array")) return nullptr;

  if (bm->subtype == TX_SUB_PALETTE) {
    // Entries are blue, green, red and a spare byte; a short table leaves
    // the indices past its end black.
    size_t outBytes = 0;
    if (!pixelBytes(width, height, 3, &outBytes)) {
      errSetLastError(TX_ERR_SHORT);
      return nullptr;
    }
    base::MemPtr<uint8_t> palette(allocPixels(1024, "bmpRead: palette"));
    uint8_t* expanded = palette ? allocPixels(outBytes, "bmpRead: bitmap") : nullptr;
    if (!expanded) return nullptr;
    std::memcpy(palette.get(), contents + kHeaderSize, 4 * size_t(colorsUsed));
    txPal8to24(pixels, expanded, int32_t(pixelBytesOut), palette.get());
    SYS_MEM_FREE(bm->image[0]);
    bm->image[0] = expanded;
    bm->bits = 24;
    bm->subtype = TX_SUB_COLOR;
    bm->imagesize[0] = int32_t(outBytes);
  }
  return bm.release();
}
