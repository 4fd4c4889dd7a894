// BMP input filter: uncompressed Windows bitmaps of 8, 24 and 32 bits, with
// any info header (40 bytes, or the longer ones with colour masks and
// colour spaces): the pixels are taken where the file header says they
// start. Rows are stored bottom first and padded to four bytes; a negative
// height marks rows top first. An 8-bit image with a colour table is
// expanded through it to 24-bit pixels (blue first, as the table stores
// them), so every record it makes is one the uploads take. The reader
// decodes nothing: a run-length, JPEG, PNG or other coded file is refused
// as unsupported rather than its codes taken for pixels.
#include <algorithm>
#include <cstdlib>

#include "tl/internal.h"

namespace {
constexpr size_t kHeaderSize = 54;

// Values of the compression field at 30.
constexpr uint32_t kUncompressed = 0;
constexpr uint32_t kColourMasks = 3;

// True when the pixels are stored as this reader copies them. Besides
// plain files it takes 32-bit files with colour masks (image tools write
// most 32-bit files so) when the masks name the plain layout: blue, green,
// red and alpha a byte each in that order. The red, green and blue
// masks are at 54, 58 and 62, after a 40-byte info header or inside a
// longer one; the alpha mask at 66 is part of the headers of 56 bytes and
// more, and one of 0 leaves the fourth byte as a plain file has it. Masks
// of any other layout would need the pixels taken apart, which the reader
// does not do.
bool storedPlain(const tl::Bytes& in, uint32_t compression, int32_t bitCount, uint32_t infoSize) {
  if (compression == kUncompressed) return true;
  if (compression != kColourMasks || bitCount != 32) return false;
  const uint32_t alpha = infoSize >= 56 ? in.u32(66) : 0;
  return in.u32(54) == 0x00FF0000u && in.u32(58) == 0x0000FF00u && in.u32(62) == 0x000000FFu &&
         (alpha == 0xFF000000u || alpha == 0);
}
}  // namespace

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
  const uint32_t compression = in.u32(30);
  if (!storedPlain(in, compression, bitCount, in.u32(14))) {
    errSetLastError(TX_ERR_DEPTH);
    return nullptr;
  }
  BitmapPtr bm = newBitmap("bmpRead: struct");
  if (!bm) return nullptr;
  const int32_t width = int32_t(in.u32(18));
  const int32_t rawHeight = int32_t(in.u32(22));
  const bool topFirst = rawHeight < 0;
  const int64_t height = std::llabs(int64_t(rawHeight));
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
  bm->subtype = bitCount == 8 ? TX_SUB_GREY : bitCount == 24 ? TX_SUB_COLOR : TX_SUB_ALPHA;
  bm->imagesize[0] = int32_t(pixelBytesOut);
  TL_DBG("[TL][bmp][%s:%d:%s()] BMP: %s\n", SYS_POS, currentPath());
  TL_DBG("[TL][bmp][%s:%d:%s()]  size: %dx%d bits: %d\n", SYS_POS, bm->width, bm->height, bm->bits);
  TL_DBG("[TL][bmp][%s:%d:%s()]  clr used: %d\n", SYS_POS, int32_t(colorsUsed));
  TL_DBG("[TL][bmp][%s:%d:%s()]  compression: %d\n", SYS_POS, int32_t(compression));
  TL_DBG("[TL][bmp][%s:%d:%s()]  imagesize[0]: %lu\n", SYS_POS, (unsigned long)pixelBytesOut);

  // The colour table follows the info header (its size at 14; files whose
  // size field is smaller than the 40-byte header are taken to have one).
  // The pixels start at the offset the file header gives (at 10); an
  // offset of 0 means right after the table. An 8-bit image has as many
  // entries as "colours used" says, and when that is 0 as many as fit
  // before the pixels, up to 256; none at all makes it a grey image.
  const uint32_t infoSize = in.u32(14);
  const size_t tableStart = infoSize >= 40 && infoSize <= size - 14 ? 14 + size_t(infoSize) : kHeaderSize;
  const uint32_t offset = in.u32(10);
  if (colorsUsed > 256 || (offset && (offset < tableStart || offset > size))) {
    errSetLastError(TX_ERR_SHORT);
    return nullptr;
  }
  size_t entries = 0;
  if (bitCount == 8)
    entries = colorsUsed ? colorsUsed : offset ? std::min<size_t>(256, (offset - tableStart) / 4) : 0;
  const size_t start = offset ? offset : tableStart + 4 * entries;
  if (tableStart + 4 * entries > start) {
    errSetLastError(TX_ERR_SHORT);
    return nullptr;
  }
  bm->subtype = bitCount == 8 ? (entries ? TX_SUB_PALETTE : TX_SUB_GREY) : bm->subtype;
  // The last row's fill bytes may be missing.
  const size_t rowBytes = size_t(width) * size_t(bpp);
  const size_t stride = (rowBytes + 3) & ~size_t(3);
  if (!in.has(start, stride * size_t(height - 1) + rowBytes)) {
    errSetLastError(TX_ERR_SHORT);
    return nullptr;
  }
  const uint8_t* rows = contents + start;

  if (bm->subtype != TX_SUB_PALETTE) {
    uint8_t* pixels = allocFilled(pixelBytesOut, "bmpRead: bitmap");
    if (!pixels) return nullptr;
    bm->image[0] = pixels;
    const bool swap = bpp >= 3 && swapWanted();
    copyRows(pixels, rows, stride, width, bm->height, bpp, !topFirst, swap);
    if (swap) deliveredSwapped();
    return bm.release();
  }

  // Entries are blue, green, red and a spare byte (red first when txLoad
  // wants it so); indices past the table come out black.
  size_t outBytes = 0;
  if (!pixelBytes(width, height, 3, &outBytes)) {
    errSetLastError(TX_ERR_SHORT);
    return nullptr;
  }
  base::MemPtr<uint8_t> palette(allocPixels(1024, "bmpRead: palette"));
  uint8_t* expanded = palette ? allocFilled(outBytes, "bmpRead: bitmap") : nullptr;
  if (!expanded) return nullptr;
  bm->image[0] = expanded;
  const bool swap = swapWanted();
  copyPixels(palette.get(), contents + tableStart, entries, 4, swap);
  for (int32_t r = 0; r < bm->height; ++r) {
    const size_t from = size_t(topFirst ? r : bm->height - 1 - r);
    txPal8to24(rows + from * stride, expanded + size_t(r) * size_t(width) * 3, width, palette.get());
  }
  if (swap) deliveredSwapped();
  bm->bits = 24;
  bm->subtype = TX_SUB_COLOR;
  bm->imagesize[0] = int32_t(outBytes);
  return bm.release();
}
