// Compressed blocks: header fields, round trips, and streams that are cut,
// padded or lie about their sizes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "base/base.h"

namespace {

// Reads the i-th 32-bit word of the header in the machine's byte order. memcpy is used because a
// block held as bytes need not be aligned for a uint32_t.
uint32_t field(const void* block, int i) {
  uint32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(block) + 4 * i, 4);
  return v;
}

// Returns the whole block, header included, as a vector and frees the library's own copy, so
// callers have nothing to release.
std::vector<uint8_t> compress(const std::vector<uint8_t>& src) {
  void* block = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(SYS_ZCompress(src.data(), uint32_t(src.size()), &block, &size), 0);
  std::vector<uint8_t> out(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + size);
  SYS_MEM_FREE(block);
  return out;
}

TEST(ZBlock, ZerosRoundTripWithHeaderFields) {
  std::vector<uint8_t> zeros(10000, 0);
  void* block = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(SYS_ZCompress(zeros.data(), 10000, &block, &size), 0);
  // The header is three words, 12 bytes: the unpacked size, the size of the stream after the
  // header, and a CRC. The CRC covers the compressed stream, not the original data.
  EXPECT_EQ(field(block, 0), 10000u);
  EXPECT_EQ(field(block, 1), size - 12);
  EXPECT_EQ(field(block, 2), uint32_t(crc32(0, static_cast<uint8_t*>(block) + 12, size - 12)));
  void* data = nullptr;
  uint32_t n = 0;
  ASSERT_EQ(SYS_ZUncompress(block, &data, &n), 0);
  EXPECT_EQ(n, 10000u);
  EXPECT_EQ(std::memcmp(data, zeros.data(), 10000), 0);
  SYS_MEM_FREE(data);
  SYS_MEM_FREE(block);
}

TEST(ZBlock, IncompressibleDataIsNeverTruncated) {
  // The fixed seed gives the same bytes on each run. Random bytes hardly shrink, so a block can
  // come out larger than its source, above all at length 1, where the header alone is 12 bytes.
  std::mt19937 rng(7);
  for (uint32_t len : {1u, 100u, 4096u, 200000u}) {
    std::vector<uint8_t> src(len);
    for (auto& b : src) b = uint8_t(rng());
    std::vector<uint8_t> block = compress(src);
    void* data = nullptr;
    uint32_t n = 0;
    ASSERT_EQ(SYS_ZUncompressLen(block.data(), block.size(), &data, &n), 0) << len;
    // Must hold before the memcmp, which would otherwise read past a shorter result.
    ASSERT_EQ(n, len);
    EXPECT_EQ(std::memcmp(data, src.data(), len), 0);
    SYS_MEM_FREE(data);
  }
}

TEST(ZBlock, DamagedBlocksTable) {
  std::vector<uint8_t> src(5000);
  for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 7 % 251);
  const std::vector<uint8_t> good = compress(src);
  // Overwrites one header word in a copy, leaving good intact for the other cases.
  auto with = [&](int fieldIndex, uint32_t v) {
    std::vector<uint8_t> b = good;
    std::memcpy(b.data() + 4 * fieldIndex, &v, 4);
    return b;
  };
  // The header and the length passed in are both lowered by 5, so the sizes agree and only the
  // stream itself is incomplete.
  std::vector<uint8_t> cut = with(1, field(good.data(), 1) - 5);
  std::vector<uint8_t> flipped = good;
  // Byte 20 lies 8 bytes into the stream, past the 12-byte header.
  flipped[20] ^= 0xFF;
  // The code tells two kinds of bad size apart: 0 and 0xFFFFFFF0 give SYS_ERR_NOMEM, while 4999,
  // 5001 or 100000000 for 5000 bytes give SYS_ERR_ZLIB.
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
    size_t avail;
    int32_t code;
  } cases[] = {
      {"stream cut short", cut, cut.size() - 5, SYS_ERR_ZLIB},
      {"declares 0 bytes", with(0, 0), good.size(), SYS_ERR_NOMEM},
      {"declares more than it holds", with(0, 5001), good.size(), SYS_ERR_ZLIB},
      {"declares less than it holds", with(0, 4999), good.size(), SYS_ERR_ZLIB},
      {"packed size past the buffer", with(1, field(good.data(), 1) + 1), good.size(), SYS_ERR_ZLIB},
      {"hostile unpacked size", with(0, 0xFFFFFFF0u), good.size(), SYS_ERR_NOMEM},
      {"more than the stream can give", with(0, 100000000u), good.size(), SYS_ERR_ZLIB},
      {"shorter than a header", good, 11, SYS_ERR_ZLIB},
      {"damaged stream", flipped, good.size(), SYS_ERR_ZLIB},
  };
  for (const Case& c : cases) {
    // Starts as a non-null value, so the null check below proves that the failing call cleared it.
    void* data = reinterpret_cast<void*>(1);
    uint32_t n = 0;
    EXPECT_EQ(SYS_ZUncompressLen(c.block.data(), c.avail, &data, &n), -1) << c.what;
    EXPECT_EQ(errPeekLastError(), c.code) << c.what;
    EXPECT_EQ(data, nullptr) << c.what;
  }
  void* data = nullptr;
  uint32_t n = 0;
  EXPECT_EQ(SYS_ZUncompress(nullptr, &data, &n), -1);
  EXPECT_EQ(errPeekLastError(), SYS_ERR_ARG);
}

TEST(ZBlock, ArgumentsAndLevel) {
  uint8_t byte = 1;
  void* block = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(SYS_ZCompress(nullptr, 1, &block, &size), -1);
  EXPECT_EQ(errPeekLastError(), SYS_ERR_ARG);
  EXPECT_EQ(SYS_ZCompress(&byte, 0, &block, &size), -1);
  EXPECT_EQ(SYS_ZCrc32(nullptr, 4), 0xFFFFFFFFu);
  EXPECT_EQ(errPeekLastError(), SYS_ERR_ARG);
  EXPECT_EQ(SYS_ZAdler(&byte, 0), 0xFFFFFFFFu);
  // zlib's running checksums begin at different values, 0 for crc32 and 1 for adler32.
  EXPECT_EQ(SYS_ZCrc32("abc", 3), uint32_t(crc32(0, reinterpret_cast<const Bytef*>("abc"), 3)));
  EXPECT_EQ(SYS_ZAdler("abc", 3), uint32_t(adler32(1, reinterpret_cast<const Bytef*>("abc"), 3)));

  std::vector<uint8_t> text;
  // The phrase has 20 characters and the shift cycles through 3, so the text repeats every 60
  // bytes and compresses well.
  for (int i = 0; i < 20000; ++i) text.push_back(uint8_t("the quick brown fox "[i % 20] + i % 3));
  ASSERT_EQ(SYS_ZSetCompLevel(0), 0);
  // Level 0 stores without compressing, which makes this size the yardstick for the two checks
  // below. The level holds for later calls until it is set again.
  size_t stored = compress(text).size();
  EXPECT_EQ(SYS_ZSetCompLevel(10), -1);
  EXPECT_EQ(errPeekLastError(), SYS_ERR_RANGE);
  EXPECT_EQ(compress(text).size(), stored);  // still level 0
  ASSERT_EQ(SYS_ZSetCompLevel(9), 0);
  EXPECT_LT(compress(text).size(), stored);
}

}  // namespace
