// QTX filter: S3TC levels of a DDS image, each stored as one compressed
// block when that is smaller and raw otherwise, behind a 14-byte header.
// Reading keeps the levels compressed for the renderer or decodes them like
// the DDS filter; writing takes records the DDS filter kept compressed.
#include <algorithm>
#include <cstring>

#include "tl/internal.h"

namespace tl {
namespace {

// The tag is at 0, width at 4, height at 6, format code at 8 and level count at 12, all
// little-endian; the levels follow directly.
constexpr size_t kHeader = 14;

// Fields are signed, so 0xFFFF reads as -1 and a count that large fails the range check in
// ddzRead.
int16_t s16(const Bytes& in, size_t off) { return int16_t(in.u16(off)); }

// One level's S3TC bytes: a view into the contents for a raw level, or a
// freshly unpacked block.
struct LevelBytes {
  const uint8_t* data = nullptr;
  size_t size = 0;
  // Set only for an unpacked block. For a raw level data points into the contents, so it is valid
  // only as long as they are.
  base::MemPtr<uint8_t> owned;
};

// Reads level i's stored bytes at off (advanced past them). A length that
// runs past the contents is error 1002; a bad block keeps the block
// layer's error. unpack false passes over the level.
bool takeLevel(const Bytes& in, size_t& off, bool unpack, LevelBytes& out) {
  if (!in.has(off, 4)) {
    errSetLastError(TX_ERR_SHORT);
    return false;
  }
  // The sign tells how the level is stored: 900 means a compressed block of 900 bytes, -2048 means
  // 2048 raw bytes. Widening to 64 bits first keeps the negation from overflowing at the lowest
  // 32-bit value.
  const int64_t length = int32_t(in.u32(off));
  off += 4;
  const uint64_t stored = uint64_t(length < 0 ? -length : length);
  if (!in.has(off, stored)) {
    errSetLastError(TX_ERR_SHORT);
    return false;
  }
  const uint8_t* at = in.data() + off;
  off += size_t(stored);
  // off has already moved on, so skipping costs no inflation. out stays empty and must not be
  // used.
  if (!unpack) return true;
  // A length of 0 yields an empty view, which ddzRead then refuses because a level needs at least
  // one block.
  if (length <= 0) {
    out.data = at;
    out.size = size_t(stored);
    return true;
  }
  void* data = nullptr;
  uint32_t n = 0;
  if (SYS_ZUncompressLen(at, size_t(stored), &data, &n) != 0) {
    // A code already set by the unpacking is kept. This works because ddzRead clears the last
    // error before it starts.
    if (errPeekLastError() == 0) errSetLastError(TX_ERR_SHORT);
    return false;
  }
  out.owned.reset(static_cast<uint8_t*>(data));
  out.data = out.owned.get();
  out.size = n;
  return true;
}

}  // namespace
}  // namespace tl

int32_t ddzCheck(const uint8_t* contents, size_t size) {
  tl::Bytes in(contents, size);
  // Both tags lead to the same reader; ddzWrite emits only the second. A mismatch returns -1 and
  // sets the last error, whereas ddsCheck returns the code itself.
  if (in.matches(0, "DDZ ") || in.matches(0, "QTX ")) return 0;
  errSetLastError(TX_ERR_FORMAT);
  return -1;
}

pxBitmap ddzRead(const uint8_t* contents, size_t size) {
  using namespace tl;
  errClear();
  Bytes in(contents, size);
  if (size < kHeader) {
    errSetLastError(TX_ERR_SHORT);
    return nullptr;
  }
  BitmapPtr bm = newBitmap("ddsRead: struct");
  if (!bm) return nullptr;
  const int32_t width = s16(in, 4), height = s16(in, 6);
  const uint32_t code = in.u32(8);
  const int32_t count = s16(in, 12);
  const S3tcFormat* format = s3tcFormat(code);
  TL_DBG("[TL][ddz][%s:%d:%s()] DDZ: %s\n", SYS_POS, currentPath());
  TL_DBG("[TL][ddz][%s:%d:%s()]  size: %dx%d bits: %d (%s)\n", SYS_POS, width, height,
         format ? format->bits : 0, fourccName(code));
  TL_DBG("[TL][ddz][%s:%d:%s()]  mipmap level: %d\n", SYS_POS, count);
  TL_DBG("[TL][ddz][%s:%d:%s()]  size: %d\n", SYS_POS, int32_t(size - kHeader));
  if (!format) {
    errSetLastError(TX_ERR_DEPTH);
    return nullptr;
  }
  size_t unused = 0;
  // The upper bound on count also keeps kept within the record's image array, as the loop below
  // has no limit of its own.
  if (!pixelBytes(width, height, 4, &unused) || count < 1 || count > TX_MAX_LEVELS) {
    errSetLastError(TX_ERR_SHORT);
    return nullptr;
  }
  // Two options must agree: the one for this filter and the one for the format. If either is 0 the
  // levels are decoded.
  const bool keep = optionValue(TX_OPT_QTX_KEEP) && optionValue(format->glFormat);
  TL_DBG("[TL][ddz][%s:%d:%s()]  decode: %s\n", SYS_POS, keep ? "no" : "yes");

  const int32_t dropped = droppedLevels(count);
  size_t off = kHeader;
  int32_t kept = 0;
  // Every level the header counts must be present, even past 1x1, where the sides stay at 1. The
  // DDS reader instead stops once both sides reach 0.
  for (int32_t i = 0; i < count; ++i) {
    const int32_t w = std::max(1, width >> i), h = std::max(1, height >> i);
    const size_t need = s3tcLevelBytes(w, h, format->blockBytes);
    LevelBytes level;
    if (!takeLevel(in, off, i >= dropped, level)) return nullptr;
    if (i < dropped) continue;
    // The decoder reads exactly need bytes without checking. A longer level is accepted, and when
    // kept compressed it is copied with its extra bytes.
    if (level.size < need) {
      errSetLastError(TX_ERR_SHORT);
      return nullptr;
    }
    if (keep) {
      uint8_t* copy = allocPixels(level.size, "ddzRead: dec.nocomp.");
      if (!copy) return nullptr;
      // The record needs its own copy: level.data points either into the caller's contents or into
      // a buffer freed at the end of this pass.
      std::memcpy(copy, level.data, level.size);
      bm->image[kept] = copy;
      bm->imagesize[kept] = int32_t(level.size);
    } else {
      const size_t out = decodedLevelBytes(w, h, format->bits);
      uint8_t* pixels = allocPixels(out, "ddzRead: bitmap (mipmap, decompress)");
      if (!pixels) return nullptr;
      format->decode(level.data, pixels, w, h, format->bits);
      bm->image[kept] = pixels;
      bm->imagesize[kept] = int32_t(out);
    }
    ++kept;
  }
  finishS3tc(bm.get(), format, width, height, dropped, kept, keep);
  return bm.release();
}

int32_t ddzWrite(const char* path, pxBitmap bm) {
  using namespace tl;
  errClear();
  if (!bm || bm->filter != int32_t(TX_FILTER_DDS)) {
    errSetLastError(TX_ERR_FORMAT);
    return -1;
  }
  // Only levels still holding S3TC blocks can be stored; decoded pixels
  // would be written as if they were blocks.
  if (bm->type != TX_TYPE_COMPRESSED || !s3tcFormat(bm->fourcc) || bm->levels < 1 ||
      bm->levels > TX_MAX_LEVELS || bm->width < 1 || bm->height < 1 || bm->width > 0x7FFF ||
      bm->height > 0x7FFF) {
    // The 0x7FFF limit comes from the signed 16-bit header fields: a width of 32768 would be read
    // back as -32768.
    errSetLastError(TX_ERR_LAYOUT);
    return -1;
  }
  // All levels are checked before the output is opened, so a refused record never gets as far as
  // the file.
  for (int32_t i = 0; i < bm->levels; ++i)
    if (!bm->image[i] || bm->imagesize[i] <= 0) {
      errSetLastError(TX_ERR_LAYOUT);
      return -1;
    }
  TL_DBG("[TL][ddz][%s:%d:%s()]  write : %s\n", SYS_POS, path);
  TL_DBG("[TL][ddz][%s:%d:%s()]   - size : %dx%d\n", SYS_POS, bm->width, bm->height);
  TL_DBG("[TL][ddz][%s:%d:%s()]   - mipmap level: %d\n", SYS_POS, bm->levels);
  TL_DBG("[TL][ddz][%s:%d:%s()]   - fourcc : %s\n", SYS_POS, fourccName(bm->fourcc));
  OutFile out(path);
  if (!out.ok()) {
    errSetLastError(SYS_ERR_OPEN);
    return -1;
  }
  uint8_t header[kHeader];
  std::memcpy(header, "QTX ", 4);
  // Low byte first, matching what s16 reads: 512 is stored as 0, 2.
  const auto put16 = [&](size_t at, int32_t v) {
    header[at] = uint8_t(v);
    header[at + 1] = uint8_t(v >> 8);
  };
  put16(4, bm->width);
  put16(6, bm->height);
  for (int k = 0; k < 4; ++k) header[8 + k] = uint8_t(bm->fourcc >> (8 * k));
  put16(12, bm->levels);
  out.write(header, sizeof header);
  uint64_t rawTotal = 0, storedTotal = 0;
  for (int32_t i = 0; i < bm->levels; ++i) {
    const uint32_t raw = uint32_t(bm->imagesize[i]);
    void* block = nullptr;
    uint32_t packed = 0;
    if (SYS_ZCompress(bm->image[i], raw, &block, &packed) != 0) packed = 0;
    // Takes ownership at once, so each level's block is released before the next is compressed.
    base::MemPtr<uint8_t> owned(static_cast<uint8_t*>(block));
    const auto writeLength = [&](int32_t v) {
      uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
      out.write(b, 4);
    };
    // A block that saves nothing is not used: at equal size the raw bytes are stored, and reading
    // them needs no unpacking.
    if (owned && packed < raw) {
      writeLength(int32_t(packed));
      out.write(owned.get(), packed);
      storedTotal += packed;
      TL_DBG("[TL][ddz][%s:%d:%s()]   - level %d : %d -> %d (%.2f%%)\n", SYS_POS, i, int32_t(raw),
             int32_t(packed), 100.0 * packed / raw);
    } else {
      // The minus sign marks the level as raw for takeLevel.
      writeLength(-int32_t(raw));
      out.write(bm->image[i], raw);
      storedTotal += raw;
      TL_DBG("[TL][ddz][%s:%d:%s()]   - level %d : not compressed\n", SYS_POS, i);
    }
    // The totals serve only the log line below and leave out the header and the four-byte lengths.
    rawTotal += raw;
  }
  TL_DBG("[TL][ddz][%s:%d:%s()]   - compressed : %.2f%%\n", SYS_POS,
         rawTotal ? 100.0 * double(storedTotal) / double(rawTotal) : 0.0);
  // Success is decided here, after the last write; a false result is reported as an open error.
  if (!out.keep()) {
    errSetLastError(SYS_ERR_OPEN);
    return -1;
  }
  return 0;
}
