// Malformed packed archives: every truncation of a good archive and hostile
// counts, names, offsets and sizes. Each is refused with an error, leaves
// nothing mounted and never reads past a buffer.
#include <cstring>
#include <vector>

#include "base/file_handlers.h"
#include "file_fixture.h"

namespace {

// Lowest byte first, whatever the host's order: 12 becomes 0C 00 00 00.
std::string le32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// Compresses bytes into one block. SYS_ZCompress allocates the result, so it is copied with its
// explicit size, as it may contain NULs, and then freed.
std::string blockOf(const std::string& bytes) {
  void* block = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(SYS_ZCompress(bytes.data(), uint32_t(bytes.size()), &block, &size), 0);
  std::string out(static_cast<char*>(block), size);
  SYS_MEM_FREE(block);
  return out;
}

// nameLen is kept apart from name so that a row can claim a length the name does not have.
struct Record {
  uint32_t stored, offset;
  uint8_t flags;
  uint16_t nameLen;
  std::string name;
};

// A record is 4 + 4 + 1 + 2 = 11 bytes followed by the name, without padding or terminator; the
// hello record takes 16.
std::string catalogOf(const std::vector<Record>& records) {
  std::string cat;
  for (const Record& r : records)
    cat += le32(r.stored) + le32(r.offset) + char(r.flags) + char(r.nameLen) + char(r.nameLen >> 8) + r.name;
  return cat;
}

// "QLPK", count, catalog offset, data, then the catalog block.
std::string archiveOf(uint32_t count, const std::string& data, const std::string& catalog) {
  // The header is 12 bytes, so data starts at file offset 12 and the catalog follows it directly.
  // count is written as given, even when it disagrees with the catalog.
  return "QLPK" + le32(count) + le32(12 + uint32_t(data.size())) + data + blockOf(catalog);
}

class PackMalformed : public filetest::ScratchDir {
 protected:
  // Mounts bytes as an archive through the handler; returns its code.
  int32_t mount(const std::string& bytes) {
    put("x.dat", bytes);
    if (base::file::packHandler.packOpen(abs("x.dat").c_str()) == 0) return 0;
    return errPeekLastError();
  }
};

TEST_F(PackMalformed, EveryTruncationOfAGoodArchiveFails) {
  packwriter::Archive a;
  a.add("plain.txt", std::string_view("plain bytes"), packwriter::Store::plain);
  a.add("packed.txt", std::string_view(std::string(3000, 'q')), packwriter::Store::compressed);
  std::vector<uint8_t> bytes;
  ASSERT_EQ(a.build(bytes), 0);
  std::string good(bytes.begin(), bytes.end());
  ASSERT_EQ(mount(good), 0);
  // Unmounts the good archive; otherwise plain.txt would still be found below.
  base::testing::fileReset();
  for (size_t n = 0; n < good.size(); ++n) {
    int32_t code = mount(good.substr(0, n));
    // Which code comes back depends on what the cut damages, so any of the three is accepted, but
    // not success.
    EXPECT_TRUE(code == SYS_ERR_NOTPACK || code == SYS_ERR_ZLIB || code == SYS_ERR_NOMEM)
        << n << " bytes gave " << code;
    EXPECT_EQ(SYS_FindPack("plain.txt"), nullptr) << n;
  }
}

TEST_F(PackMalformed, HostileCatalogsTable) {
  const std::string data = "hello" + blockOf(std::string(100, 'z'));
  // The block follows the 5 bytes of hello, at offset 17.
  const uint32_t blockAt = 12 + 5, blockLen = uint32_t(data.size()) - 5;
  const Record hello{5, 12, 0, 5, "hello"};
  // A compressed entry whose block claims a longer stream than it stores.
  std::string lying = data;
  // Skips hello (5) and the first word of the block header (4) to reach the stream length, then
  // raises it by 50. memcpy reads host order and le32 writes little-endian, so this relies on a
  // little-endian machine.
  uint32_t packed;
  std::memcpy(&packed, lying.data() + 5 + 4, 4);
  std::string bigger = le32(packed + 50);
  lying.replace(5 + 4, 4, bigger);
  // Each row breaks one thing in an otherwise valid archive. The huge count would overflow 32 bits
  // once multiplied by the record size, so the check cannot rest on such a product.
  struct Case {
    const char* what;
    std::string bytes;
    int32_t code;
  } cases[] = {
      {"count larger than the catalog", archiveOf(2, data, catalogOf({hello})), SYS_ERR_NOTPACK},
      {"huge count", archiveOf(0xFFFFFFFFu, data, catalogOf({hello})), SYS_ERR_NOTPACK},
      {"name past the end", archiveOf(1, data, catalogOf({{5, 12, 0, 200, "hello"}})), SYS_ERR_NOTPACK},
      {"offset past the file", archiveOf(1, data, catalogOf({{5, 100000, 0, 5, "hello"}})), SYS_ERR_NOTPACK},
      {"stored size past the file", archiveOf(1, data, catalogOf({{0xFFFFFFF0u, 12, 0, 5, "hello"}})),
       SYS_ERR_NOTPACK},
      {"compressed entry shorter than a header", archiveOf(1, data, catalogOf({{8, blockAt, 1, 1, "b"}})),
       SYS_ERR_NOTPACK},
      {"block longer than its entry", archiveOf(1, lying, catalogOf({{blockLen, blockAt, 1, 1, "b"}})),
       SYS_ERR_NOTPACK},
      {"catalog offset past the file", "QLPK" + le32(1) + le32(5000) + data, SYS_ERR_NOTPACK},
      {"catalog offset inside the header", "QLPK" + le32(1) + le32(4) + data, SYS_ERR_NOTPACK},
      {"catalog is not a block", "QLPK" + le32(1) + le32(12) + std::string(40, '\x7f'), SYS_ERR_ZLIB},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mount(c.bytes), c.code) << c.what;
    EXPECT_EQ(SYS_FindPack("hello"), nullptr) << c.what;
    EXPECT_EQ(SYS_FindPack("b"), nullptr) << c.what;
  }
  // The well-formed neighbours of those cases mount and read back.
  ASSERT_EQ(mount(archiveOf(2, data, catalogOf({hello, {blockLen, blockAt, 1, 1, "b"}}))), 0);
  EXPECT_EQ(filetest::readAll("hello"), "hello");
  EXPECT_EQ(filetest::readAll("b"), std::string(100, 'z'));
}

TEST_F(PackMalformed, DamagedEntryFailsToOpenAndStaysUnloaded) {
  std::string block = blockOf(std::string(4000, 'w'));
  // Damages two neighbouring bytes in the middle of the stream and leaves the block's header
  // alone. The mount therefore succeeds and the size is known, and only unpacking at open finds
  // the damage.
  block[block.size() / 2] ^= 0x55;
  block[block.size() / 2 + 1] ^= 0x55;
  ASSERT_EQ(mount(archiveOf(1, block, catalogOf({{uint32_t(block.size()), 12, 1, 3, "bad"}}))), 0);
  EXPECT_EQ(SYS_FileSize("bad"), 4000);
  EXPECT_EQ(SYS_FileOpen("bad", 0), nullptr);
  EXPECT_EQ(errPeekLastError(), SYS_ERR_ZLIB);
  // A failed unpack must not leave a partly filled buffer that a later open would take for loaded
  // data.
  EXPECT_EQ(SYS_FindPack("bad")->entries[0].data, nullptr);
}

}  // namespace
