// DICOM input filter: explicit-VR little-endian files of 8-bit grey pixels.
// The walk reads the image's rows, columns and samples per pixel and takes
// the pixel data element's bytes; every element's length is checked
// against the contents, and the walk stops at an element that runs past
// them.
#include <cstring>

#include "tl/internal.h"

namespace {
constexpr size_t kPreamble = 128;
constexpr size_t kFirstElement = kPreamble + 4;
}  // namespace

int32_t dicomCheck(const uint8_t* contents, size_t size) {
  tl::Bytes in(contents, size);
  if (!in.has(0, kFirstElement)) return TX_ERR_FORMAT;
  for (size_t i = 0; i < kPreamble; ++i)
    if (contents[i]) return TX_ERR_FORMAT;
  return in.matches(kPreamble, "DICM") ? 0 : TX_ERR_FORMAT;
}

pxBitmap dicomRead(const uint8_t* contents, size_t size) {
  using namespace tl;
  errClear();
  BitmapPtr bm = newBitmap("bmpRead: struct");
  if (!bm) return nullptr;
  Bytes in(contents, size);
  size_t pos = kFirstElement;
  int obSeen = 0;
  int32_t samples = 0;
  const uint8_t* pixelData = nullptr;
  size_t pixelLength = 0;
  while (in.has(pos, 8)) {
    const uint16_t group = in.u16(pos);
    const uint16_t element = in.u16(pos + 2);
    size_t header = 8;
    size_t length = in.u16(pos + 6);
    if (in.matches(pos + 4, "OB")) {
      // The file meta version (the first OB element) always takes 14
      // bytes; later OB elements carry a 32-bit length after two reserved
      // bytes.
      if (obSeen++ == 0) {
        header = 14;
        length = 0;
      } else {
        header = 12;
        length = in.u32(pos + 8);
      }
    }
    if (!in.has(pos, header) || !in.has(pos + header, length)) break;
    const size_t value = pos + header;
    const uint16_t word = length >= 2 ? in.u16(value) : 0;
    if (group == 0x0028 && element == 0x0002) samples = word;
    if (group == 0x0028 && element == 0x0010) bm->height = word;
    if (group == 0x0028 && element == 0x0011) bm->width = word;
    if (group == 0x7FE0 && element == 0x0010 && !pixelData) {
      pixelData = contents + value;
      pixelLength = length;
    }
    pos = value + length;
  }
  bm->bits = samples * 8;
  if (bm->bits != 8) {
    errSetLastError(TX_ERR_DEPTH);
    return nullptr;
  }
  size_t need = 0;
  if (!pixelData || !pixelBytes(bm->width, bm->height, 1, &need) || pixelLength < need) {
    errSetLastError(TX_ERR_SHORT);
    return nullptr;
  }
  uint8_t* pixels = allocPixels(pixelLength, "buffer");
  if (!pixels) return nullptr;
  std::memcpy(pixels, pixelData, pixelLength);
  bm->image[0] = pixels;
  bm->imagesize[0] = int32_t(pixelLength);
  bm->type = TX_TYPE_BGR;
  bm->subtype = TX_SUB_GREY;
  bm->levels = 1;
  return bm.release();
}
