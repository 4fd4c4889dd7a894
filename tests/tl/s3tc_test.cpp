// S3TC decoding from hand-built blocks, the DDS and QTX readers (keep or
// decode, dropped levels, level bounds), the QTX writer's round trip and
// cut or lying files.
#include <gtest/gtest.h>

#include "tl_fixture.h"

namespace tltest {
namespace {

// Only row 0 gets indices of its own; bytes 5 to 7 stay 0, so rows 1 to 3 take colour 0. The order
// of the endpoints matters as well: in DXT1, c0 above c1 means four opaque colours, anything else
// three colours and a transparent one.
Bytes colourBlock(uint16_t c0, uint16_t c1, uint8_t row0) {
  Bytes b(8, 0);
  put16(b, 0, c0);
  put16(b, 2, c1);
  b[4] = row0;
  return b;
}

// Endpoints are 5-6-5 values with red in the top bits. A full five-bit channel decodes to 31 * 8 =
// 248, not 255, which is why 248 stands in the expected pixels.
constexpr uint16_t kRed = 0xF800, kBlue = 0x001F;
// Two bits a pixel, lowest bits first: 0xE4 is 11 10 01 00, so pixel 0 reads 00 and pixel 3 reads
// 11.
constexpr uint8_t kIndices0123 = 0xE4;  // pixels 0..3 of row 0 take colours 0..3

// The first four pixels (row 0) of a decoded 4x4 block, four bytes each.
Bytes firstRow(void (*decode)(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t), const Bytes& block) {
  // The 0xCC fill makes a byte the decoder leaves unwritten differ from the zeros and 255s that
  // many expected pixels hold.
  Bytes out(4 * 4 * 4, 0xCC);
  decode(block.data(), out.data(), 4, 4, 32);
  return Bytes(out.begin(), out.begin() + 16);
}

// The expected pixels are the 16 bytes firstRow returns: four pixels, each red, green, blue,
// alpha.
struct BlockCase {
  const char* what;
  void (*decode)(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t);
  Bytes block;
  Bytes want;
};

TEST(TlS3tc, HandBuiltBlocks) {
  // Alpha nibbles are read low one first: 0x10 gives 0 and 1, 0x32 gives 2 and 3. The endpoints
  // are in the order that would mean three colours in DXT1, so the case also shows that DXT3
  // ignores that order.
  Bytes dxt3 = {0x10, 0x32, 0, 0, 0, 0, 0, 0};
  append(dxt3, colourBlock(kBlue, kRed, kIndices0123));
  // First alpha above the second: eight alphas. The three-bit indices, lowest bits first, of
  // 0x0E88 are 0, 1, 2 and 7. Index 2 is (6 * 200 + 10) / 7 = 172.9, expected as 173, and index 7
  // is (200 + 6 * 10) / 7 = 37.1, expected as 37.
  Bytes dxt5a = {200, 10, 0x88, 0x0E, 0, 0, 0, 0};
  append(dxt5a, colourBlock(kRed, kBlue, 0));
  // First alpha below the second: six alphas, with 6 and 7 standing for 0 and 255. 0x00BE holds
  // the indices 6, 7, 2 and 0, and index 2 is (4 * 10 + 200) / 5 = 48.
  Bytes dxt5b = {10, 200, 0xBE, 0x00, 0, 0, 0, 0};
  append(dxt5b, colourBlock(kRed, kBlue, 0));
  // Blends are rounded to the nearest value: a third of 248 is 82.67 and expected as 83, two
  // thirds are 165.33 and expected as 165. A decoder that truncates would give 82 and fail here.
  const BlockCase cases[] = {
      {"dxt1 four colours", dxt1Decompress, colourBlock(kRed, kBlue, kIndices0123),
       {248, 0, 0, 255, 0, 0, 248, 255, 165, 0, 83, 255, 83, 0, 165, 255}},
      // First endpoint not above the second: the mean, and a transparent
      // fourth colour that keeps the two-thirds blend.
      {"dxt1 three colours", dxt1Decompress, colourBlock(kBlue, kRed, kIndices0123),
       {0, 0, 248, 255, 248, 0, 0, 255, 124, 0, 124, 255, 165, 0, 83, 0}},
      {"dxt1 equal endpoints", dxt1Decompress, colourBlock(kRed, kRed, kIndices0123),
       {248, 0, 0, 255, 248, 0, 0, 255, 248, 0, 0, 255, 248, 0, 0, 0}},
      // DXT3 always has four colours; alpha nibbles times 17.
      {"dxt3", dxt3Decompress, dxt3,
       {0, 0, 248, 0, 248, 0, 0, 17, 83, 0, 165, 34, 165, 0, 83, 51}},
      {"dxt5 eight alphas", dxt5Decompress, dxt5a,
       {248, 0, 0, 200, 248, 0, 0, 10, 248, 0, 0, 173, 248, 0, 0, 37}},
      {"dxt5 six alphas", dxt5Decompress, dxt5b,
       {248, 0, 0, 0, 248, 0, 0, 255, 248, 0, 0, 48, 248, 0, 0, 10}},
  };
  for (const BlockCase& c : cases) EXPECT_EQ(firstRow(c.decode, c.block), c.want) << c.what;
}

// A level may be smaller than the 4x4 block that codes it. The decoder has to clip to the level's
// own width and height, or it would write past the end of a small image.
TEST(TlS3tc, ThreeBytePixelsAndLevelsSmallerThanABlock) {
  Bytes out(64, 0xCC);
  dxt1Decompress(colourBlock(kRed, kBlue, kIndices0123).data(), out.data(), 2, 2, 24);
  // Two pixels a row, three bytes each; nothing past the level is written.
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 6), (Bytes{248, 0, 0, 0, 0, 248}));
  // Row 1 has zero indices, so both its pixels are red. It starts at byte 6, straight after row 0:
  // rows are packed with no fill bytes between them.
  EXPECT_EQ(Bytes(out.begin() + 6, out.begin() + 12), (Bytes{248, 0, 0, 248, 0, 0}));
  // 2 * 2 * 3 = 12 bytes belong to the level; from there on the 0xCC fill must be intact.
  for (size_t i = 12; i < out.size(); ++i) ASSERT_EQ(out[i], 0xCC) << i;
}

// A DDS of w x h with `levels` levels of DXT1 blocks, every block the
// same (red / blue / blends).
Bytes dxt1Dds(int w, int h, int count, int levelsPresent) {
  Bytes blocks;
  for (int i = 0; i < levelsPresent; ++i) {
    // Sides are halved per level and held at 1 at least. A width of 0 therefore still gets blocks,
    // which leaves the header's 0 as the reason such a file is refused.
    const size_t n = levelBytes(std::max(1, w >> i), std::max(1, h >> i), 8) / 8;
    // The level number is added to the second endpoint, so blocks of different levels differ. It
    // stays below red for the chains built here, which keeps the blocks in four-colour mode.
    for (size_t b = 0; b < n; ++b) append(blocks, colourBlock(kRed, uint16_t(kBlue + i), kIndices0123));
  }
  return ddsFile(w, h, "DXT1", count, blocks);
}

class TlDds : public Loader {};

// The same file is loaded twice, with only the options changed: TX_GL_DXT1 set keeps the blocks as
// they are, TX_GL_DXT1 at 0 has them decoded to pixels.
TEST_F(TlDds, KeptCompressedOrDecoded) {
  put("t.dds", dxt1Dds(16, 8, 1, 1));
  txOptions(TX_GL_DXT1, 1);
  {
    Loaded kept(txLoad("t.dds"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->type, TX_TYPE_COMPRESSED);
    EXPECT_EQ(kept->subtype, TX_GL_DXT1);
    // The characters DXT1 read as a little-endian number, 'D' (0x44) in the lowest byte.
    EXPECT_EQ(kept->fourcc, 0x31545844u);
    // 4 x 2 blocks of 8 bytes: 64.
    EXPECT_EQ(kept->imagesize[0], 16 / 4 * 8 / 4 * 8);
    EXPECT_EQ(kept->levels, 1);
  }
  txOptions(TX_GL_DXT1, 0);
  // Order 1 asks for red first, which is why the type below is RGB and the first pixel starts with
  // 248.
  txOptions(TX_OPT_ORDER, 1);
  Loaded decoded(txLoad("t.dds"));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->type, TX_TYPE_RGB);
  EXPECT_EQ(decoded->subtype, TX_SUB_COLOR);
  EXPECT_EQ(decoded->bits, 24);
  EXPECT_EQ(decoded->imagesize[0], 16 * 8 * 3);
  const Bytes px = level0(decoded.bm);
  EXPECT_EQ(Bytes(px.begin(), px.begin() + 3), (Bytes{248, 0, 0}));
}

TEST_F(TlDds, LevelSmallerThanABlockGetsA64ByteBuffer) {
  put("s.dds", dxt1Dds(2, 2, 1, 1));
  Loaded bm(txLoad("s.dds"));
  ASSERT_TRUE(bm);
  // The 2x2 pixels need 12 bytes at three a pixel and the block itself 8. The size expected is 64,
  // a whole 4x4 block at four bytes a pixel.
  EXPECT_EQ(bm->imagesize[0], 64);
}

// Quality 1 and 2 drop that many levels from the top, and 3 drops none. At least one level
// survives: quality 2 on a two-level file drops one and leaves the 8x8 level. A header count of 40
// is cut to the five levels a 16x16 chain can have.
TEST_F(TlDds, QualityDropsLevelsAndNeverAll) {
  struct Case {
    int quality, count, wantW, wantLevels;
  } cases[] = {{0, 5, 16, 5}, {1, 5, 8, 4}, {2, 5, 4, 3}, {3, 5, 16, 5},
               {2, 2, 8, 1},  {1, 1, 16, 1}, {0, 40, 16, 5}};
  txOptions(TX_GL_DXT1, 1);
  for (const Case& c : cases) {
    put("m.dds", dxt1Dds(16, 16, c.count, 5));
    txOptions(TX_OPT_QUALITY, c.quality);
    Loaded bm(txLoad("m.dds"));
    ASSERT_TRUE(bm) << c.quality << " " << c.count;
    EXPECT_EQ(bm->width, c.wantW) << c.quality << " " << c.count;
    EXPECT_EQ(bm->levels, c.wantLevels) << c.quality << " " << c.count;
    // The first kept level is the file's level `dropped`.
    EXPECT_EQ(bm->imagesize[0], int32_t(levelBytes(c.wantW, c.wantW, 8))) << c.quality;
  }
}

// 8192 is 2 to the 13th, so the full chain down to 1x1 has 14 levels, one more than a record
// keeps. The last is left out and the load still succeeds.
TEST_F(TlDds, AtMostThirteenLevelsAreKept) {
  put("long.dds", dxt1Dds(8192, 1, 14, 14));
  txOptions(TX_GL_DXT1, 1);
  Loaded bm(txLoad("long.dds"));
  ASSERT_TRUE(bm);
  EXPECT_EQ(bm->levels, 13);
  EXPECT_EQ(bm->image[12] != nullptr, true);
}

// The code is checked as well as the refusal, since callers can tell a short file from an
// unsupported one. In the case with missing levels the header says five and the file lacks just
// the last block, 8 bytes.
TEST_F(TlDds, RefusedFiles) {
  struct Case {
    const char* what;
    Bytes file;
    int32_t code;
  } cases[] = {
      {"100 bytes", [] { Bytes b(100, 0); std::memcpy(b.data(), "DDS ", 4); return b; }(), TX_ERR_SHORT},
      {"unknown fourcc", ddsFile(4, 4, "DXT2", 1, Bytes(16, 0)), TX_ERR_DEPTH},
      {"levels past the file", dxt1Dds(16, 16, 5, 4), TX_ERR_SHORT},
      {"width 0", dxt1Dds(0, 16, 1, 1), TX_ERR_SHORT},
      {"huge", ddsFile(1 << 30, 1 << 30, "DXT5", 1, Bytes(16, 0)), TX_ERR_SHORT},
  };
  for (const Case& c : cases) {
    put("bad.dds", c.file);
    EXPECT_EQ(txLoad("bad.dds"), nullptr) << c.what;
    EXPECT_EQ(errGetLastError(), c.code) << c.what;
  }
  const Bytes good = dxt1Dds(8, 8, 4, 4);
  // Taken after the good file is built and before the first read, so a block left behind by a
  // refused read shows up as a difference after the loop.
  const size_t live = base::testing::memLiveCount();
  for (size_t n = 0; n < good.size(); ++n)
    EXPECT_FALSE(readExact(ddsRead, Bytes(good.begin(), good.begin() + long(n)))) << n;
  EXPECT_EQ(base::testing::memLiveCount(), live);
}

// A QTX file of raw (negative length) or packed levels.
Bytes qtxFile(int w, int h, std::string_view fourcc, const std::vector<Bytes>& levels, bool pack,
              std::string_view magic = "QTX ") {
  Bytes b(14, 0);
  std::memcpy(b.data(), magic.data(), 4);
  put16(b, 4, uint32_t(w));
  put16(b, 6, uint32_t(h));
  std::memcpy(b.data() + 8, fourcc.data(), 4);
  put16(b, 12, uint32_t(levels.size()));
  for (const Bytes& level : levels) {
    Bytes len(4);
    if (pack) {
      void* block = nullptr;
      uint32_t size = 0;
      // SYS_ZCompress hands back a block of its own. Its bytes are copied into the file first and
      // the block is then released with SYS_MEM_FREE.
      SYS_ZCompress(level.data(), uint32_t(level.size()), &block, &size);
      put32(len, 0, size);
      append(b, len);
      append(b, Bytes(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + size));
      SYS_MEM_FREE(block);
    } else {
      // The sign tells the reader how the level is stored: 32 raw bytes are written as -32, a
      // packed level as its positive packed size.
      put32(len, 0, uint32_t(-int32_t(level.size())));
      append(b, len);
      append(b, level);
    }
  }
  return b;
}

// DXT5 levels of a w x h chain: every block alpha 255..0, colour red/blue;
// level i's blocks carry i in their second alpha byte.
std::vector<Bytes> dxt5Levels(int w, int h, int count) {
  std::vector<Bytes> out;
  for (int i = 0; i < count; ++i) {
    Bytes level;
    const size_t n = levelBytes(std::max(1, w >> i), std::max(1, h >> i), 16) / 16;
    for (size_t b = 0; b < n; ++b) {
      // With all alpha indices 0, every pixel takes the first alpha, 255. The second byte is thus
      // free to carry the level number without changing a decoded pixel.
      Bytes block = {255, uint8_t(i), 0, 0, 0, 0, 0, 0};
      append(block, colourBlock(kRed, kBlue, kIndices0123));
      append(level, block);
    }
    out.push_back(level);
  }
  return out;
}

class TlQtx : public Loader {};

// A 256x256 chain has nine levels. Dropping one leaves eight from 128x128 down, and the marker
// byte in the first block proves that the data moved along with the sizes.
TEST_F(TlQtx, QualityOneOnANineLevelFileStartsAtLevelOne) {
  put("big.qtx", qtxFile(256, 256, "DXT5", dxt5Levels(256, 256, 9), true));
  txOptions(TX_GL_DXT5, 1);
  txOptions(TX_OPT_QUALITY, 1);
  Loaded bm(txLoad("big.qtx"));
  ASSERT_TRUE(bm);
  EXPECT_EQ(bm->width, 128);
  EXPECT_EQ(bm->height, 128);
  EXPECT_EQ(bm->levels, 8);
  EXPECT_EQ(bm->type, TX_TYPE_COMPRESSED);
  EXPECT_EQ(bm->subtype, TX_GL_DXT5);
  EXPECT_EQ(static_cast<uint8_t*>(bm->image[0])[1], 1);  // the file's level 1
  EXPECT_EQ(bm->imagesize[0], int32_t(levelBytes(128, 128, 16)));
}

// The raw file carries the other magic the reader takes, "DDZ ". The first load keeps the blocks
// byte for byte; for the second, TX_OPT_QTX_KEEP at 0 forces decoding although TX_GL_DXT5 is still
// on.
TEST_F(TlQtx, DecodedWhenOptionZeroIsOffAndRawLevelsCopied) {
  put("raw.qtx", qtxFile(8, 4, "DXT5", dxt5Levels(8, 4, 2), false, "DDZ "));
  txOptions(TX_GL_DXT5, 1);
  {
    Loaded kept(txLoad("raw.qtx"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->type, TX_TYPE_COMPRESSED);
    EXPECT_EQ(level0(kept.bm), dxt5Levels(8, 4, 1)[0]);
  }
  txOptions(TX_OPT_QTX_KEEP, 0);
  txOptions(TX_OPT_ORDER, 1);
  Loaded decoded(txLoad("raw.qtx"));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->type, TX_TYPE_RGB);
  EXPECT_EQ(decoded->subtype, TX_SUB_ALPHA);
  EXPECT_EQ(decoded->bits, 32);
  EXPECT_EQ(decoded->levels, 2);
  EXPECT_EQ(decoded->imagesize[0], 8 * 4 * 4);
  EXPECT_EQ(decoded->imagesize[1], 64);  // 4x2 pixels, at least 64 bytes
  const Bytes px = level0(decoded.bm);
  EXPECT_EQ(Bytes(px.begin(), px.begin() + 4), (Bytes{248, 0, 0, 255}));
}

// The patched cases write over the level count at 12 or the first length at 14. 0x80000000 is the
// one negative length whose positive size does not fit an int32_t, and 14 levels are one more than
// a record holds.
TEST_F(TlQtx, RefusedFiles) {
  const std::vector<Bytes> two = dxt5Levels(8, 8, 2);
  Bytes shortBlock = qtxFile(8, 8, "DXT5", {Bytes(16, 1)}, true);  // unpacks to 1 block, needs 4
  struct Case {
    const char* what;
    Bytes file;
    int32_t code;
  } cases[] = {
      {"13 bytes", Bytes{'Q', 'T', 'X', ' ', 0, 0, 0, 0, 0, 0, 0, 0, 0}, TX_ERR_SHORT},
      {"negative width", qtxFile(-8, 8, "DXT5", two, false), TX_ERR_SHORT},
      {"unknown fourcc", qtxFile(8, 8, "DXT9", two, false), TX_ERR_DEPTH},
      {"level count 0", qtxFile(8, 8, "DXT5", {}, false), TX_ERR_SHORT},
      {"level too short", shortBlock, TX_ERR_SHORT},
      {"more levels than stored", [&] { Bytes b = qtxFile(8, 8, "DXT5", two, false); put16(b, 12, 5); return b; }(), TX_ERR_SHORT},
      {"14 levels", [&] { Bytes b = qtxFile(8, 8, "DXT5", two, false); put16(b, 12, 14); return b; }(), TX_ERR_SHORT},
      {"length past the end", [&] { Bytes b = qtxFile(8, 8, "DXT5", two, true); put32(b, 14, 0x7FFFFFFF); return b; }(), TX_ERR_SHORT},
      {"most negative length", [&] { Bytes b = qtxFile(8, 8, "DXT5", two, false); put32(b, 14, 0x80000000u); return b; }(), TX_ERR_SHORT},
  };
  txOptions(TX_GL_DXT5, 1);
  // Keeping and decoding must refuse the same files with the same codes, so each case runs under
  // both settings.
  for (int keep : {1, 0}) {
    txOptions(TX_OPT_QTX_KEEP, keep);
    for (const Case& c : cases) {
      put("bad.qtx", c.file);
      EXPECT_EQ(txLoad("bad.qtx"), nullptr) << c.what << " keep " << keep;
      EXPECT_EQ(errGetLastError(), c.code) << c.what << " keep " << keep;
    }
  }
  const Bytes good = qtxFile(8, 8, "DXT5", two, true);
  const size_t live = base::testing::memLiveCount();
  for (size_t n = 0; n < good.size(); ++n)
    EXPECT_FALSE(readExact(ddzRead, Bytes(good.begin(), good.begin() + long(n)))) << n;
  EXPECT_EQ(base::testing::memLiveCount(), live);
}

class TlQtxFiles : public Scratch {};

// The DXT1 option has to be on for both loads: the writer takes only kept blocks, and the levels
// read back are compared as blocks.
TEST_F(TlQtxFiles, WriteOfAKeptDdsRoundTrips) {
  // Level 0 repeats one block (packs well); level 1 is noise (stored raw).
  Bytes blocks;
  for (int b = 0; b < 16; ++b) append(blocks, colourBlock(kRed, kBlue, kIndices0123));
  uint32_t seed = 1;
  for (int i = 0; i < 32; ++i) {
    // A fixed seed gives the same noise on each run. The top byte is taken because the low bits of
    // such a generator repeat after a short period.
    seed = seed * 1103515245u + 12345u;
    blocks.push_back(uint8_t(seed >> 24));
  }
  for (int i = 0; i < 24; ++i) blocks.push_back(uint8_t(i));  // the 4x4, 2x2 and 1x1 levels
  write("src.dds", ddsFile(16, 16, "DXT1", 5, blocks));
  txOptions(TX_GL_DXT1, 1);
  Loaded dds(txLoad("src.dds"));
  ASSERT_TRUE(dds);
  ASSERT_EQ(dds->levels, 5);
  ASSERT_EQ(txSave(TX_FILTER_QTX, "out.qtx", dds.bm), 0);
  const Bytes file = read("out.qtx");
  ASSERT_GE(file.size(), 18u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "QTX ");
  // The first level's length sits right behind the 14-byte header. Above zero means packed, which
  // 16 equal blocks should be.
  EXPECT_GT(int32_t(file[14] | file[15] << 8 | file[16] << 16 | file[17] << 24), 0);  // packed
  Loaded back(txLoad("out.qtx"));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->filter, int32_t(TX_FILTER_QTX));
  EXPECT_EQ(back->width, 16);
  EXPECT_EQ(back->levels, 5);
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(back->imagesize[i], dds->imagesize[i]) << i;
    EXPECT_EQ(std::memcmp(back->image[i], dds->image[i], size_t(dds->imagesize[i])), 0) << i;
  }
}

// The filter is checked before the layout: the first call reports the format although the dummy
// holds no blocks either. Changing only the filter then brings out the layout error.
TEST_F(TlQtxFiles, WriterTakesOnlyKeptDdsImages) {
  pxBitmap bm = txCreateDummy(0, 4, 4);
  EXPECT_EQ(ddzWrite("x.qtx", bm), -1);
  EXPECT_EQ(errGetLastError(), TX_ERR_FORMAT);
  bm->filter = TX_FILTER_DDS;  // a decoded DDS: its pixels are no blocks
  EXPECT_EQ(ddzWrite("x.qtx", bm), -1);
  EXPECT_EQ(errGetLastError(), TX_ERR_LAYOUT);
  txFree(&bm);
}

}  // namespace
}  // namespace tltest
