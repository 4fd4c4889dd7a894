// Compressed blocks over zlib, and the checksum helpers.
//
// Every size in a block header is outside input: the packed size is held to
// the bytes the caller has, and the unpacked size to what a deflate stream of
// that many bytes can possibly produce, before any memory is asked for.
#include <zlib.h>

#include <atomic>
#include <cstring>

#include "base/internal.h"
#include "base/sys_err.h"
#include "base/sys_mem.h"
#include "base/sys_z.h"

namespace base {
namespace {

std::atomic<uint32_t> compLevel{9};

void writeLe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// Ends a deflate or inflate stream on every path out of a function.
template <int (*End)(z_streamp)>
struct StreamGuard {
  z_stream* s;
  ~StreamGuard() { End(s); }
};

// Inflates exactly `size` bytes from `packed` bytes at `in` into a new
// tracked buffer. Returns 0 or the error code.
int32_t inflateBlock(const uint8_t* in, uint32_t packed, uint32_t size, void** data) {
  if (size == 0 || size > kZMaxUnpacked) return SYS_ERR_NOMEM;
  if (size > zMaxUnpacked(packed)) return SYS_ERR_ZLIB;
  auto* out = static_cast<uint8_t*>(SYS_MEM_GET(size, "z uncompress"));
  if (!out) return SYS_ERR_NOMEM;

  z_stream zs{};
  zs.next_in = const_cast<Bytef*>(in);
  zs.avail_in = packed;
  zs.next_out = out;
  zs.avail_out = size;
  int rc = inflateInit(&zs);
  if (rc != Z_OK) {
    SYS_MEM_FREE(out);
    return rc == Z_MEM_ERROR ? SYS_ERR_NOMEM : SYS_ERR_ZLIB;
  }
  {
    StreamGuard<inflateEnd> guard{&zs};
    // The output has room for the whole stream, so each call may finish it;
    // inflate then skips copying the output into its window.
    rc = Z_OK;
    while (zs.avail_in > 0 && rc == Z_OK) rc = inflate(&zs, Z_FINISH);
  }
  // Only a stream that ended, and filled the declared size exactly, counts.
  if (rc != Z_STREAM_END || zs.total_out != size) {
    SYS_MEM_FREE(out);
    return SYS_ERR_ZLIB;
  }
  *data = out;
  return 0;
}

}  // namespace

uint64_t zMaxUnpacked(uint32_t packed) {
  uint64_t bound = uint64_t(packed) * 1032u + 64u;
  return bound < kZMaxUnpacked ? bound : kZMaxUnpacked;
}

}  // namespace base

int32_t SYS_ZCompress(const void* src, uint32_t len, void** block, uint32_t* size) {
  errClear();
  if (!src || len == 0 || !block || !size) {
    errSetLastError(SYS_ERR_ARG);
    return -1;
  }
  z_stream zs{};
  int rc = deflateInit2(&zs, int(base::compLevel.load()), Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY);
  if (rc != Z_OK) {
    errSetLastError(rc == Z_MEM_ERROR ? SYS_ERR_NOMEM : SYS_ERR_ZLIB);
    return -1;
  }
  base::StreamGuard<deflateEnd> guard{&zs};

  // deflateBound is zlib's own worst case for this stream, so the finish
  // below never runs out of room on data that does not compress.
  uLong room = deflateBound(&zs, len);
  if (room > uLong(0xFFFFFFFFu) - SYS_ZBLOCK_HEADER) {
    errSetLastError(SYS_ERR_NOMEM);
    return -1;
  }
  auto* out = static_cast<uint8_t*>(SYS_MEM_GET(room, "z compress tmp"));
  if (!out) {
    errSetLastError(SYS_ERR_NOMEM);
    return -1;
  }
  zs.next_in = static_cast<Bytef*>(const_cast<void*>(src));
  zs.avail_in = len;
  zs.next_out = out;
  zs.avail_out = static_cast<uInt>(room);
  rc = Z_OK;
  while (rc == Z_OK && zs.avail_in > 0 && zs.avail_out > 0) rc = deflate(&zs, Z_NO_FLUSH);
  if (rc == Z_OK || rc == Z_BUF_ERROR) rc = deflate(&zs, Z_FINISH);
  // A finish that did not end the stream would leave a truncated block.
  if (rc != Z_STREAM_END) {
    SYS_MEM_FREE(out);
    errSetLastError(SYS_ERR_ZLIB);
    return -1;
  }
  uint32_t packed = static_cast<uint32_t>(zs.total_out);
  uint32_t total = packed + SYS_ZBLOCK_HEADER;
  auto* blk = static_cast<uint8_t*>(SYS_MEM_GET(total, "z compress"));
  if (!blk) {
    SYS_MEM_FREE(out);
    errSetLastError(SYS_ERR_NOMEM);
    return -1;
  }
  base::writeLe32(blk, len);
  base::writeLe32(blk + 4, packed);
  base::writeLe32(blk + 8, static_cast<uint32_t>(crc32(0, out, packed)));
  std::memcpy(blk + SYS_ZBLOCK_HEADER, out, packed);
  SYS_MEM_FREE(out);
  *block = blk;
  *size = total;
  return 0;
}

int32_t SYS_ZUncompressLen(const void* block, size_t avail, void** data, uint32_t* size) {
  errClear();
  if (!block || !data || !size) {
    errSetLastError(SYS_ERR_ARG);
    if (data) *data = nullptr;
    return -1;
  }
  *data = nullptr;
  if (avail < SYS_ZBLOCK_HEADER) {
    errSetLastError(SYS_ERR_ZLIB);
    return -1;
  }
  const auto* p = static_cast<const uint8_t*>(block);
  uint32_t unpacked = base::readLe32(p);
  uint32_t packed = base::readLe32(p + 4);
  if (packed > avail - SYS_ZBLOCK_HEADER) {
    errSetLastError(SYS_ERR_ZLIB);
    return -1;
  }
  if (int32_t rc = base::inflateBlock(p + SYS_ZBLOCK_HEADER, packed, unpacked, data); rc != 0) {
    errSetLastError(rc);
    return -1;
  }
  *size = unpacked;
  return 0;
}

int32_t SYS_ZUncompress(const void* block, void** data, uint32_t* size) {
  if (!block) return SYS_ZUncompressLen(nullptr, 0, data, size);
  const auto* p = static_cast<const uint8_t*>(block);
  return SYS_ZUncompressLen(block, size_t(SYS_ZBLOCK_HEADER) + base::readLe32(p + 4), data, size);
}

int32_t SYS_ZSetCompLevel(uint32_t level) {
  errClear();
  if (level > 9) {
    errSetLastError(SYS_ERR_RANGE);
    return -1;
  }
  base::compLevel.store(level);
  return 0;
}

namespace base {
namespace {
// Both checksums: error 10 and -1 for a null buffer or a length of 0.
uint32_t checksum(uLong (*fn)(uLong, const Bytef*, uInt), uLong start, const void* buf, uint32_t len) {
  errClear();
  if (!buf || len == 0) {
    errSetLastError(SYS_ERR_ARG);
    return 0xFFFFFFFFu;
  }
  return static_cast<uint32_t>(fn(start, static_cast<const Bytef*>(buf), len));
}
}  // namespace
}  // namespace base

uint32_t SYS_ZCrc32(const void* buf, uint32_t len) { return base::checksum(crc32, 0, buf, len); }

uint32_t SYS_ZAdler(const void* buf, uint32_t len) { return base::checksum(adler32, 1, buf, len); }
