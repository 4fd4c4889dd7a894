// TGA filter: uncompressed colour, grey and colour-mapped Targa images, and
// the writer for colour and grey records. A colour map must hold 24-bit
// entries; the indices are expanded through it to 24-bit pixels, blue first
// like every other pixel this filter delivers.
#include <algorithm>
#include <cstring>

#include "tl/internal.h"

namespace {

// Recognises Targa contents, decodes them into a one-level record and writes such records back.
// tgaCheck only compares header bytes, while tgaRead tests the header and the offsets derived from
// it against the size before it touches map or pixels. Mapped pixels then go through a temporary
// palette, the others straight through copyRows. tgaWrite settles every layout question before it
// opens the output.
constexpr size_t kHeaderSize = 18;
constexpr uint8_t kColor[] = {0, 2, 0, 0, 0, 0, 0};
constexpr uint8_t kGrey[] = {0, 3, 0, 0, 0, 0, 0};
constexpr uint8_t kMapped[] = {1, 1, 0, 0, 0};

// The range test comes first, so contents shorter than the pattern are simply no match.
bool bytesAt(const tl::Bytes& in, size_t off, const uint8_t* want, size_t n) {
  return in.has(off, n) && std::memcmp(in.data() + off, want, n) == 0;
}

}  // namespace

int32_t tgaCheck(const uint8_t* contents, size_t size) {
  tl::Bytes in(contents, size);
  // Patterns start at byte 1 because byte 0, the comment length, may hold anything. The mapped one
  // ends at byte 5, the low byte of the map length, so 256 entries match and 16 do not.
  const bool ok = bytesAt(in, 1, kColor, sizeof kColor) || bytesAt(in, 1, kGrey, sizeof kGrey) ||
                  bytesAt(in, 1, kMapped, sizeof kMapped);
  return ok ? 0 : TX_ERR_FORMAT;
}

pxBitmap tgaRead(const uint8_t* contents, size_t size) {
  using namespace tl;
  errClear();
  Bytes in(contents, size);
  if (size < kHeaderSize) {
    errSetLastError(TX_ERR_SHORT);
    return nullptr;
  }
  BitmapPtr bm = newBitmap("tgaRead: struct");
  if (!bm) return nullptr;
  const size_t idLength = in.u8(0);
  const uint8_t mapType = in.u8(1);
  const uint8_t imageType = in.u8(2);
  const uint16_t mapLength = in.u16(5);
  const uint8_t mapEntryBits = in.u8(7);
  const int32_t width = in.u16(12);
  const int32_t height = in.u16(14);
  const int32_t depth = in.u8(16);
  const uint8_t descriptor = in.u8(17);
  const bool mapped = mapType == 1;

  // A map needs 24-bit entries and 8-bit indices whatever the image type, so a 24-bit image that
  // also carries a map is refused.
  if (imageType < 1 || imageType > 3 || (imageType == 1 && !mapped) || (mapped && mapEntryBits != 24) ||
      (mapped && depth != 8) || (depth != 8 && depth != 24 && depth != 32)) {
    errSetLastError(TX_ERR_DEPTH);
    return nullptr;
  }
  const int32_t bpp = depth / 8;
  size_t stored = 0;
  if (!pixelBytes(width, height, bpp, &stored)) {
    errSetLastError(TX_ERR_SHORT);
    return nullptr;
  }
  const size_t mapOffset = kHeaderSize + idLength;
  const size_t mapBytes = mapped ? size_t(mapLength) * 3 : 0;
  const size_t pixelOffset = mapOffset + mapBytes;
  // Pixels follow the map, so this test covers the palette reads too. With a 10-byte comment, 256
  // entries and 100x50 indices, pixels start at 18 + 10 + 768 = 796 and 5796 bytes are needed.
  if (!in.has(pixelOffset, stored)) {
    errSetLastError(TX_ERR_SHORT);
    return nullptr;
  }
  bm->type = TX_TYPE_BGR;
  bm->width = width;
  bm->height = height;
  bm->levels = 1;

  // One pass from the file into the record, the rows turned over when the
  // file stores them bottom first (descriptor bit 5 clear).
  const bool bottomFirst = !(descriptor & 0x20);
  // Plain grey has no channels to swap; a mapped image is 8 bits deep as well, but its palette
  // holds colours.
  const bool swap = (depth != 8 || mapped) && swapWanted();
  if (mapped) {
    // The palette keeps the file's blue-green-red order (red first when
    // txLoad wants it so), so the expanded pixels are in the record's
    // order; entries past 256 are unused.
    base::MemPtr<uint8_t> palette(allocPixels(1024, "tgaRead: palette"));
    if (!palette) return nullptr;
    // Three file bytes fill part of a four-byte slot: entry 2 goes from map byte 6 to palette byte
    // 8.
    for (size_t e = 0; e < std::min<size_t>(mapLength, 256); ++e)
      copyPixels(palette.get() + 4 * e, contents + mapOffset + 3 * e, 1, 3, swap);
    size_t bytes = 0;
    pixelBytes(width, height, 3, &bytes);
    uint8_t* pixels = allocFilled(bytes, "tgaRead: bitmap");
    if (!pixels) return nullptr;
    bm->image[0] = pixels;
    for (int32_t r = 0; r < height; ++r) {
      // With height 4 and the bottom row first, output row 0 comes from file row 3.
      const size_t from = size_t(bottomFirst ? height - 1 - r : r);
      txPal8to24(contents + pixelOffset + from * size_t(width), pixels + size_t(r) * size_t(width) * 3,
                 width, palette.get());
    }
    bm->bits = 24;
    bm->subtype = TX_SUB_COLOR;
    bm->imagesize[0] = int32_t(bytes);
  } else {
    uint8_t* pixels = allocFilled(stored, "tgaRead: bitmap");
    if (!pixels) return nullptr;
    bm->image[0] = pixels;
    copyRows(pixels, contents + pixelOffset, size_t(width) * size_t(bpp), width, height, bpp,
             bottomFirst, swap);
    bm->bits = depth;
    bm->subtype = depth == 8 ? TX_SUB_GREY : depth == 24 ? TX_SUB_COLOR : TX_SUB_ALPHA;
    bm->imagesize[0] = int32_t(stored);
  }
  if (swap) deliveredSwapped();
  return bm.release();
}

int32_t tgaWrite(const char* path, pxBitmap bm) {
  using namespace tl;
  errClear();
  if (!bm) {
    errSetLastError(TX_ERR_ARG);
    return -1;
  }
  SYS_DbgMessage(SYS_LOG_NORMAL, "[TL][tga][%s:%d:%s()] %s: %d\n", SYS_POS, "smp->type", bm->type);
  SYS_DbgMessage(SYS_LOG_NORMAL, "[TL][tga][%s:%d:%s()] %s: %d\n", SYS_POS, "smp->subtype", bm->subtype);
  if (bm->type > 1) {
    errSetLastError(TX_ERR_LAYOUT);
    return -1;
  }
  const int32_t bpp = subtypeBytes(bm->subtype);
  const uint8_t imageType = bpp == 1 ? 3 : 2;
  // The header has 16 bits for each side, hence the 65535 limit. Refusing here, before OutFile is
  // created, leaves the path untouched.
  if (!bpp || !holdsPixels(bm, bpp) || bm->width > 0xFFFF || bm->height > 0xFFFF) {
    errSetLastError(TX_ERR_LAYOUT);
    return -1;
  }
  OutFile out(path);
  if (!out.ok()) {
    errSetLastError(SYS_ERR_OPEN);
    return -1;
  }
  const char* comment = reinterpret_cast<const char*>(optionWord(TX_FILTER_TGA, 0));
  // The length must fit header byte 0, so a longer comment is cut to 255 bytes.
  const size_t commentLength = comment ? std::min<size_t>(std::strlen(comment), 255) : 0;
  TL_DBG("[TL][tga][%s:%d:%s()] filename (write): %s\n", SYS_POS, path);
  TL_DBG("[TL][tga][%s:%d:%s()]  size: %dx%d\n", SYS_POS, bm->width, bm->height);
  TL_DBG("[TL][tga][%s:%d:%s()]  bits: %d\n", SYS_POS, bm->bits);
  TL_DBG("[TL][tga][%s:%d:%s()]  imagesize[0]: %u\n", SYS_POS, uint32_t(bm->imagesize[0]));
  TL_DBG("[TL][tga][%s:%d:%s()]  comment: %s\n", SYS_POS, comment ? comment : "");

  uint8_t header[kHeaderSize] = {};
  header[0] = uint8_t(commentLength);
  header[2] = imageType;
  // Low byte first: width 800 (0x320) is stored as 0x20, 0x03.
  header[12] = uint8_t(bm->width);
  header[13] = uint8_t(bm->width >> 8);
  header[14] = uint8_t(bm->height);
  header[15] = uint8_t(bm->height >> 8);
  header[16] = uint8_t(bm->bits);
  // Bit 5 marks the rows as top first, the order the record holds; tgaRead tests the same bit.
  header[17] = 0x20;
  auto* pixels = static_cast<uint8_t*>(bm->image[0]);
  const size_t n = size_t(bm->imagesize[0]);
  // Swapped-order colour goes out blue first like the rest, then back.
  const bool swap = bm->subtype == TX_SUB_COLOR_SWAPPED;
  // The swap is done in the caller's own pixels, so the second one must run before any return,
  // even when writing failed.
  if (swap) swapRedBlue(pixels, n, 3);
  out.write(header, sizeof header);
  out.write(comment, commentLength);
  out.write(pixels, n);
  if (swap) swapRedBlue(pixels, n, 3);
  if (!out.keep()) {
    errSetLastError(SYS_ERR_OPEN);
    return -1;
  }
  return 0;
}
