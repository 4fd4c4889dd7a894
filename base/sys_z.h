// Compressed blocks: a 12-byte header (unpacked size, packed size, CRC-32 of
// the packed bytes, all little-endian) followed by one zlib stream. Packed
// archives, packed textures and movie frames store their data this way.
#pragma once

#include <cstddef>
#include <cstdint>

struct SYS_ZBlock_t {
  uint32_t size;    // unpacked bytes
  uint32_t packed;  // bytes of the zlib stream after the header
  uint32_t crc;     // CRC-32 of the stream bytes (never compared on reading)
};
inline constexpr uint32_t SYS_ZBLOCK_HEADER = 12;

// Compresses len bytes into a new tracked block (header and stream); *size
// receives the block's total size. The caller frees the block with
// _SYS_MemFree.
int32_t SYS_ZCompress(const void* src, uint32_t len, void** block, uint32_t* size);

// Inflates a block into a new tracked buffer of exactly the unpacked size.
// Trusts the header's packed size; readers that know how many bytes they hold
// call SYS_ZUncompressLen.
int32_t SYS_ZUncompress(const void* block, void** data, uint32_t* size);

// As SYS_ZUncompress, but the block is at most avail bytes long: a header or
// a packed size that runs past them is refused with error 8.
int32_t SYS_ZUncompressLen(const void* block, size_t avail, void** data, uint32_t* size);

int32_t SYS_ZSetCompLevel(uint32_t level);
uint32_t SYS_ZCrc32(const void* buf, uint32_t len);
uint32_t SYS_ZAdler(const void* buf, uint32_t len);

namespace base {
// The largest unpacked size a block of the given packed size can claim:
// deflate never expands data by more than 1032 to 1, and no block may unpack
// beyond 1 GiB. Anything above is refused before memory is asked for.
uint64_t zMaxUnpacked(uint32_t packed);
inline constexpr uint32_t kZMaxUnpacked = 1u << 30;
}  // namespace base
