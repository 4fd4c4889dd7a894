// Small image files of every simple format the loader reads, and the
// S3TC containers, built byte by byte (tests, benchmarks).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tltest {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes& b, size_t at, uint32_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
inline void put32(Bytes& b, size_t at, uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}
inline void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
inline void append(Bytes& b, std::string_view text) { b.insert(b.end(), text.begin(), text.end()); }

// A w x h pattern of bpp-byte pixels: byte k of pixel (x, y) is
// (x * 16 + y * 4 + k * 64 + seed) mod 256.
inline Bytes pattern(int w, int h, int bpp, int seed = 0) {
  Bytes out(size_t(w) * h * bpp);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < bpp; ++k) out[(size_t(y) * w + x) * bpp + k] = uint8_t(x * 16 + y * 4 + k * 64 + seed);
  return out;
}

// Rows in the opposite order.
inline Bytes flipped(const Bytes& px, int w, int h, int bpp) {
  Bytes out(px.size());
  const size_t row = size_t(w) * bpp;
  for (int y = 0; y < h; ++y) std::memcpy(&out[y * row], &px[(h - 1 - y) * row], row);
  return out;
}

inline Bytes swappedRB(Bytes px, int bpp) {
  for (size_t i = 0; i + 2 < px.size(); i += bpp) std::swap(px[i], px[i + 2]);
  return px;
}

// How a BMP lays out its headers: the info header's size (40, or 108 and
// 124 for the longer headers), the "colours used" field (-1: the table's
// entry count) and the bytes left between the table and the pixels.
struct BmpLayout {
  uint32_t infoSize = 40;
  int64_t colorsUsed = -1;
  size_t gap = 0;
};

// An uncompressed BMP; topPixels are the rows top first (below 8 bits a
// row's pixels packed high bits first, as the file holds them), written
// bottom first with each row filled to four bytes (no colour table unless
// given).
inline Bytes bmpFile(int w, int h, int bits, const Bytes& topPixels, const Bytes& palette = {},
                     BmpLayout layout = {}) {
  const size_t row = (size_t(w) * bits + 7) / 8, stride = (row + 3) & ~size_t(3);
  Bytes b(14 + layout.infoSize, 0);
  b[0] = 'B';
  b[1] = 'M';
  put32(b, 14, layout.infoSize);
  put32(b, 18, uint32_t(w));
  put32(b, 22, uint32_t(h));
  put16(b, 26, 1);
  put16(b, 28, uint32_t(bits));
  put32(b, 34, uint32_t(stride * h));
  put32(b, 46, uint32_t(layout.colorsUsed < 0 ? int64_t(palette.size() / 4) : layout.colorsUsed));
  append(b, palette);
  b.resize(b.size() + layout.gap, 0xEE);
  put32(b, 10, uint32_t(b.size()));
  for (int y = h - 1; y >= 0; --y) {
    Bytes r(topPixels.begin() + y * row, topPixels.begin() + (y + 1) * row);
    r.resize(stride, 0);
    append(b, r);
  }
  put32(b, 2, uint32_t(b.size()));
  return b;
}

// An uncompressed TGA of type 2 (colour) or 3 (grey); rows as given, with
// the descriptor saying whether they are top first.
inline Bytes tgaFile(int w, int h, int bits, const Bytes& rows, bool topFirst, int imageType = 0,
                     std::string_view id = "") {
  Bytes b;
  // Reserving first also keeps GCC 12 from a false out-of-bounds warning
  // on the appends below.
  b.reserve(18 + id.size() + rows.size());
  b.resize(18);
  b[0] = uint8_t(id.size());
  b[2] = uint8_t(imageType ? imageType : bits == 8 ? 3 : 2);
  put16(b, 12, uint32_t(w));
  put16(b, 14, uint32_t(h));
  b[16] = uint8_t(bits);
  b[17] = topFirst ? 0x20 : 0;
  append(b, id);
  append(b, rows);
  return b;
}

// A colour-mapped TGA with a 256-entry map of 24-bit blue-green-red entries.
inline Bytes tgaMapped(int w, int h, const Bytes& map, const Bytes& indices, int mapLength = 256) {
  Bytes b(18, 0);
  b[1] = 1;
  b[2] = 1;
  put16(b, 5, uint32_t(mapLength));
  b[7] = 24;
  put16(b, 12, uint32_t(w));
  put16(b, 14, uint32_t(h));
  b[16] = 8;
  b[17] = 0x20;
  append(b, map);
  append(b, indices);
  return b;
}

inline Bytes pnmFile(std::string_view magic, int w, int h, const Bytes& px,
                     std::string_view maxLine = "255") {
  Bytes b;
  append(b, std::string(magic) + "\n# a comment\n" + std::to_string(w) + " " + std::to_string(h) +
                "\n" + std::string(maxLine) + "\n");
  append(b, px);
  return b;
}

// An explicit-VR DICOM file of 8-bit grey pixels.
inline Bytes dicomFile(int w, int h, const Bytes& px, int samples = 1) {
  Bytes b(128, 0);
  append(b, "DICM");
  auto element16 = [&](uint16_t group, uint16_t elem, std::string_view vr, uint16_t value) {
    Bytes e(8, 0);
    put16(e, 0, group);
    put16(e, 2, elem);
    e[4] = uint8_t(vr[0]);
    e[5] = uint8_t(vr[1]);
    put16(e, 6, 2);
    put16(e, 8, value);
    append(b, e);
  };
  // File meta version: OB, two reserved bytes, length 2, the value.
  Bytes meta(14, 0);
  put16(meta, 0, 0x0002);
  put16(meta, 2, 0x0001);
  meta[4] = 'O';
  meta[5] = 'B';
  put32(meta, 8, 2);
  meta[13] = 1;
  append(b, meta);
  element16(0x0028, 0x0002, "US", uint16_t(samples));
  element16(0x0028, 0x0010, "US", uint16_t(h));
  element16(0x0028, 0x0011, "US", uint16_t(w));
  Bytes pix(12, 0);
  put16(pix, 0, 0x7FE0);
  put16(pix, 2, 0x0010);
  pix[4] = 'O';
  pix[5] = 'B';
  put32(pix, 8, uint32_t(px.size()));
  append(b, pix);
  append(b, px);
  return b;
}

// A DDS of the given FourCC whose levels' blocks follow one another.
inline Bytes ddsFile(int w, int h, std::string_view fourcc, int mipCount, const Bytes& blocks) {
  Bytes b(128, 0);
  std::memcpy(b.data(), "DDS ", 4);
  put32(b, 4, 124);
  put32(b, 12, uint32_t(h));
  put32(b, 16, uint32_t(w));
  put32(b, 28, uint32_t(mipCount));
  std::memcpy(b.data() + 84, fourcc.data(), 4);
  append(b, blocks);
  return b;
}

// Bytes of the S3TC blocks of a w x h level.
inline size_t levelBytes(int w, int h, int blockBytes) {
  return size_t(std::max(1, (w + 3) / 4)) * std::max(1, (h + 3) / 4) * blockBytes;
}

}  // namespace tltest
