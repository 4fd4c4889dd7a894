// The loader: recognition by content, the load pipeline (alpha map, channel
// order, flip, quality), the option store and the record functions.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "tests/base/foundation_fixture.h"
#include "tl_fixture.h"

namespace tltest {
namespace {

using Probe = int32_t (*)(const uint8_t*, size_t);

// The buffer is exactly size bytes, zero after the prefix, and a longer prefix is clipped. A
// prefix with zero bytes in it has to come as a string_view of explicit length: a bare literal
// such as "\0\0\2" would end at its first zero and copy nothing.
Bytes withPrefix(std::string_view prefix, size_t size) {
  Bytes b(size, 0);
  std::memcpy(b.data(), prefix.data(), std::min(prefix.size(), size));
  return b;
}

// 128 zero bytes, then the marker at 128..131. With good false the marker stays in place and just
// one preamble byte turns nonzero, so a refusal can come from nothing but the preamble.
Bytes dicomMagic(bool good) {
  Bytes b(200, 0);
  std::memcpy(b.data() + 128, "DICM", 4);
  if (!good) b[5] = 1;
  return b;
}

// One probe call: the bytes go in with their exact size, and match says whether the probe should
// take them.
struct ProbeCase {
  const char* what;
  Probe probe;
  Bytes bytes;
  bool match;
};

TEST(TlProbe, MagicAndNearMisses) {
  // The copy length of 10 is given by hand, as the literal holds a zero byte (the high byte of the
  // segment length) that would end a C string early.
  const Bytes jfif = [] {
    Bytes b(20, 0);
    std::memcpy(b.data(), "\xFF\xD8\xFF\xE0\x00\x10JFIF", 10);
    return b;
  }();
  const Bytes exif = [] {
    Bytes b(20, 0);
    // The literal is split in two because a hex escape takes every hex digit that follows:
    // "\x10Exif" would read the E as part of the number.
    std::memcpy(b.data(), "\xFF\xD8\xFF\xE1\x00\x10" "Exif", 10);
    return b;
  }();
  // Most formats get a match, a near miss and a cut. In the TGA rows byte 1 is the map type, byte
  // 2 the image type and bytes 5..6 the map length, low byte first: \0\1 is 256 entries and
  // passes, \xFF\0 is 255 and fails. \12 is octal, so that image type is 10, run-length colour.
  // The cut JPEG stops at 9 bytes, just before the F that ends JFIF, and the cut DICOM at 131, one
  // short of the marker's end.
  const ProbeCase cases[] = {
      {"bmp", bmpCheck, withPrefix("BM", 60), true},
      {"bmp lower case", bmpCheck, withPrefix("bM", 60), false},
      {"bmp one byte", bmpCheck, withPrefix("B", 1), false},
      {"png", pngCheck, withPrefix("\x89PNG", 60), true},
      {"png near", pngCheck, withPrefix("\x89PNH", 60), false},
      {"png cut", pngCheck, withPrefix("\x89PN", 3), false},
      {"tga colour", tgaCheck, withPrefix(std::string_view("\0\0\2\0\0\0\0\0", 8), 20), true},
      {"tga grey", tgaCheck, withPrefix(std::string_view("\0\0\3\0\0\0\0\0", 8), 20), true},
      {"tga mapped", tgaCheck, withPrefix(std::string_view("\0\1\1\0\0\0\1\0", 8), 20), true},
      {"tga rle", tgaCheck, withPrefix(std::string_view("\0\0\12\0\0\0\0\0", 8), 20), false},
      {"tga mapped length 255", tgaCheck, withPrefix(std::string_view("\0\1\1\0\0\xFF\0\0", 8), 20), false},
      {"tga cut", tgaCheck, withPrefix(std::string_view("\0\0\2\0\0", 5), 5), false},
      {"jpeg jfif", jpegCheck, jfif, true},
      {"jpeg exif", jpegCheck, exif, false},
      {"jpeg cut", jpegCheck, Bytes(jfif.begin(), jfif.begin() + 9), false},
      {"dds", ddsCheck, withPrefix("DDS ", 130), true},
      {"dds no blank", ddsCheck, withPrefix("DDS_", 130), false},
      {"qtx", ddzCheck, withPrefix("QTX ", 20), true},
      {"ddz", ddzCheck, withPrefix("DDZ ", 20), true},
      {"qtx near", ddzCheck, withPrefix("QTX!", 20), false},
      {"pnm p6", pnmCheck, withPrefix("P6\n", 20), true},
      {"pnm p5", pnmCheck, withPrefix("P5\n", 20), true},
      {"pnm p3", pnmCheck, withPrefix("P3\n", 20), false},
      {"pnm crlf", pnmCheck, withPrefix("P6\r\n", 20), false},
      {"dicom", dicomCheck, dicomMagic(true), true},
      {"dicom preamble not zero", dicomCheck, dicomMagic(false), false},
      {"dicom cut", dicomCheck, Bytes(131, 0), false},
  };
  for (const ProbeCase& c : cases) {
    // A probe answers 0 for a match, so the result is compared with 0 before it is set against the
    // expected bool.
    EXPECT_EQ(c.probe(c.bytes.data(), c.bytes.size()) == 0, c.match) << c.what;
  }
}

class TlLoader : public Loader {};

TEST_F(TlLoader, PicksTheFilterByContentNotByName) {
  // BMP contents under a .png name: a loader that went by the extension would hand them to the
  // wrong filter.
  put("picture.png", bmpFile(2, 2, 24, pattern(2, 2, 3)));
  Loaded bm(txLoad("picture.png"));
  ASSERT_TRUE(bm);
  EXPECT_EQ(bm->filter, int32_t(TX_FILTER_BMP));
}

TEST_F(TlLoader, UnknownContentsAndEmptyFilesAreRefused) {
  for (size_t n : {0, 3, 60}) {
    put("x.tga", Bytes(n, 'x'));
    // Counted after the file is stored and before the load, so the comparison below catches
    // whatever a refused load fails to release.
    const size_t live = base::testing::memLiveCount();
    EXPECT_EQ(txLoad("x.tga"), nullptr) << n;
    EXPECT_EQ(errGetLastError(), TX_ERR_FORMAT) << n;
    EXPECT_EQ(base::testing::memLiveCount(), live);
  }
}

TEST_F(TlLoader, EarlierFilterInTheProbeOrderWins) {
  // Bytes 1..5 make a colour-mapped TGA, bytes 6..9 read "JFIF": the TGA
  // filter comes first and refuses its 0-bit pixels.
  Bytes b(64, 0);
  // The depth byte of a TGA header, at offset 16, stays 0 from the fill. TX_ERR_DEPTH instead of
  // TX_ERR_FORMAT shows that a filter claimed the bytes and then failed, and that the loader did
  // not go on to try a later one.
  std::memcpy(b.data(), "\0\1\1\0\0\0JFIF", 10);
  put("both", b);
  EXPECT_EQ(txLoad("both"), nullptr);
  EXPECT_EQ(errGetLastError(), TX_ERR_DEPTH);
}

TEST_F(TlLoader, AlphaMapBecomesTheFourthByte) {
  const Bytes colour = pattern(2, 2, 3);
  const Bytes alpha = {10, 20, 30, 40};
  put("tex.tga", tgaFile(2, 2, 24, colour, true));
  // The map's name is the colour file's with "_a" put in front of the extension.
  put("tex_a.tga", tgaFile(2, 2, 8, alpha, true));
  Loaded bm(txLoad("tex.tga"));
  ASSERT_TRUE(bm);
  EXPECT_EQ(bm->bits, 32);
  EXPECT_EQ(bm->subtype, TX_SUB_ALPHA);
  // 2 x 2 pixels at 4 bytes each; the 24-bit source held 12, so the record has been given a larger
  // buffer and its size updated with it.
  EXPECT_EQ(bm->imagesize[0], 16);
  const Bytes px = level0(bm.bm);
  for (int i = 0; i < 4; ++i) {
    // Option 3 is 0 and the TGA is blue first: no swap.
    EXPECT_EQ(px[4 * i], colour[3 * i]);
    EXPECT_EQ(px[4 * i + 2], colour[3 * i + 2]);
    EXPECT_EQ(px[4 * i + 3], alpha[i]);
  }
}

// Without a dot in the name, "_a" goes at the very end. The map has 3 bytes per pixel, so the
// second pixel's alpha, px[7], comes from alpha[3], the first channel of the map's second pixel.
TEST_F(TlLoader, AlphaMapOfColourUsesItsFirstChannelAndNamesWithoutDot) {
  Bytes alpha = pattern(2, 1, 3, 7);
  put("tex", tgaFile(2, 1, 24, pattern(2, 1, 3), true));
  put("tex_a", tgaFile(2, 1, 24, alpha, true));
  Loaded bm(txLoad("tex"));
  ASSERT_TRUE(bm);
  ASSERT_EQ(bm->bits, 32);
  const Bytes px = level0(bm.bm);
  EXPECT_EQ(px[3], alpha[0]);
  EXPECT_EQ(px[7], alpha[3]);
}

// The merge goes by pixel index, not by row and column. The map is 1 wide and 2 high, yet its
// second value, 88, lands on the second pixel of the image's first row (px[7]) and not on the
// start of the second row.
TEST_F(TlLoader, SmallerAlphaMapIsMergedOnlyAsFarAsItReaches) {
  put("big.tga", tgaFile(4, 4, 24, pattern(4, 4, 3), true));
  put("big_a.tga", tgaFile(1, 2, 8, {77, 88}, true));
  Loaded bm(txLoad("big.tga"));
  ASSERT_TRUE(bm);
  const Bytes px = level0(bm.bm);
  EXPECT_EQ(px[3], 77);
  EXPECT_EQ(px[7], 88);
  EXPECT_EQ(px[11], 255);  // widened, untouched by the map
}

// A load can succeed and still leave an error code behind, so a caller has to judge by the
// returned pointer and not by errGetLastError.
TEST_F(TlLoader, MissingAlphaMapLeavesError1003) {
  put("pic.bmp", bmpFile(2, 2, 24, pattern(2, 2, 3)));
  Loaded bm(txLoad("pic.bmp"));
  ASSERT_TRUE(bm);
  EXPECT_EQ(bm->bits, 24);
  EXPECT_EQ(errGetLastError(), TX_ERR_NOALPHA);
}

TEST_F(TlLoader, AlphaMapIsRefusedForCompressedRecords) {
  put("map.tga", tgaFile(2, 2, 8, {1, 2, 3, 4}, true));
  pxBitmap bm = txCreateDummy(0, 4, 4);
  ASSERT_NE(bm, nullptr);
  // A 4 x 4 DXT1 image is a single block of 8 bytes. The dummy's own buffer has 4 * 4 * 3 = 48, so
  // the record can be relabelled in place and the block fits.
  bm->type = TX_TYPE_COMPRESSED;
  bm->subtype = TX_GL_DXT1;
  bm->imagesize[0] = 8;
  const Bytes blocks = {1, 2, 3, 4, 5, 6, 7, 8};
  std::memcpy(bm->image[0], blocks.data(), blocks.size());
  EXPECT_EQ(txAddAlphaChannel("map.tga", bm), -1);
  EXPECT_EQ(errGetLastError(), TX_ERR_DEPTH);
  // The refusal has to come before the record is touched: widening block data to 32 bits as if it
  // were pixels would destroy it.
  EXPECT_EQ(bm->bits, 24);
  EXPECT_EQ(level0(bm), blocks);
  txFree(&bm);
}

// After the swap the bytes are red first while type still says TX_TYPE_BGR, so with the order
// option set, type no longer tells the byte order of the pixels.
TEST_F(TlLoader, RedFirstSwapsButKeepsType) {
  const Bytes colour = pattern(2, 2, 3);
  put("pic.bmp", bmpFile(2, 2, 24, colour));
  txOptions(TX_OPT_ORDER, 1);
  Loaded bm(txLoad("pic.bmp"));
  ASSERT_TRUE(bm);
  EXPECT_EQ(bm->type, TX_TYPE_BGR);
  EXPECT_EQ(level0(bm.bm), swappedRB(colour, 3));
}

// One channel has no red and blue to swap, and txSwapRB refuses such a record with TX_ERR_FORMAT.
// The load still succeeds with its pixels as they were; just the code remains.
TEST_F(TlLoader, GreyImageIsNotSwappedAndLeaves1000) {
  const Bytes grey = {1, 2, 3, 4};
  put("g.tga", tgaFile(2, 2, 8, grey, true));
  txOptions(TX_OPT_ORDER, 1);
  Loaded bm(txLoad("g.tga"));
  ASSERT_TRUE(bm);
  EXPECT_EQ(level0(bm.bm), grey);
  EXPECT_EQ(errGetLastError(), TX_ERR_FORMAT);
}

// Three rows, so the middle one has to stay in place while the outer two change places.
TEST_F(TlLoader, FlipOptionReversesTheRows) {
  const Bytes colour = pattern(3, 3, 3);
  put("f.tga", tgaFile(3, 3, 24, colour, true));
  txOptions(TX_OPT_FLIP, 1);
  Loaded bm(txLoad("f.tga"));
  ASSERT_TRUE(bm);
  EXPECT_EQ(level0(bm.bm), flipped(colour, 3, 3, 3));
}

// Quality 1 halves each side and 2 quarters it; 3 gives the same as 2, 256 x 128 to 64 x 32. No
// side falls below 1: 3 x 2 quartered would come to 0 x 0 in whole numbers and is held at 1 x 1.
TEST_F(TlLoader, QualityHalvesAndQuartersOneLevelImages) {
  struct Case {
    int quality, w, h, wantW, wantH;
  } cases[] = {{1, 256, 128, 128, 64}, {2, 256, 128, 64, 32}, {3, 256, 128, 64, 32},
               {2, 3, 2, 1, 1},        {1, 1, 1, 1, 1},       {0, 8, 4, 8, 4}};
  for (const Case& c : cases) {
    put("q.tga", tgaFile(c.w, c.h, 8, Bytes(size_t(c.w) * c.h, 9), true));
    // Set before each load, since the value from the previous turn would otherwise still apply.
    txOptions(TX_OPT_QUALITY, c.quality);
    Loaded bm(txLoad("q.tga"));
    ASSERT_TRUE(bm) << c.quality;
    EXPECT_EQ(bm->width, c.wantW) << c.quality << " " << c.w;
    EXPECT_EQ(bm->height, c.wantH) << c.quality << " " << c.w;
    EXPECT_EQ(bm->imagesize[0], c.wantW * c.wantH);
  }
}

TEST(TlDefaultCallbacks, MissingFileFailsWithoutTheErrorCallback) {
  tl::testing::reset();
  // Static, because a lambda that captures nothing is what converts to the plain function pointer
  // the setter takes. The assignment below zeroes it again if the test is repeated in one process.
  static int calls = 0;
  calls = 0;
  errSetCallback([](int32_t, const char*) -> int32_t {
    ++calls;
    return 0;
  });
  txInit(nullptr);
  EXPECT_EQ(txLoad("/nonexistent/quell/tex.tga"), nullptr);
  EXPECT_EQ(errGetLastError(), TX_ERR_OPEN);
  EXPECT_EQ(calls, 0);
  errSetCallback(nullptr);  // the setter returns the new callback, so none is put back
}

// A read that fails still closes the file it opened.
TEST(TlCallbacks, FailedReadClosesTheFile) {
  tl::testing::reset();
  static int opened = 0;
  opened = 0;
  // The count rises on open and falls on close, so 0 at the end means the two balance. That the
  // open did happen follows from TX_ERR_READ, which is set by the read callback alone.
  txFunctions failing{[](const char*) -> int32_t {
                        ++opened;
                        return 0;
                      },
                      []() -> void* {
                        errSetLastError(TX_ERR_READ);
                        return nullptr;
                      },
                      []() -> int32_t { return 16; }, []() { --opened; },
                      [](const char*) -> int32_t { return 16; }};
  txInit(&failing);
  EXPECT_EQ(txLoad("any.tga"), nullptr);
  // The code set inside the read callback has to survive the close that follows it.
  EXPECT_EQ(errGetLastError(), TX_ERR_READ);
  EXPECT_EQ(opened, 0);
  tl::testing::reset();
}

TEST_F(TlLoader, OptionStore) {
  EXPECT_EQ(txOptions(10, 1), -1);
  EXPECT_EQ(errGetLastError(), TX_ERR_ARG);
  EXPECT_EQ(txOptions(-1, 1), -1);
  EXPECT_EQ(txOptions(TX_OPT_ORDER, 1), 0);
  // The query id returns the current order, 1 from the line above, and ignores its value argument:
  // 55 is not stored, as the next line checks.
  EXPECT_EQ(txOptions(TX_OPT_ORDER_QUERY, 55), 1);
  EXPECT_EQ(tl::optionValue(TX_OPT_ORDER), 1);
  EXPECT_EQ(tl::optionValue(TX_OPT_JPEG_QUALITY), 75);
  EXPECT_EQ(tl::optionValue(TX_OPT_PNG_LEVEL), 9);
  EXPECT_EQ(tl::optionValue(TX_OPT_QTX_KEEP), 1);
  // Formats are options too, keyed by their GL constants and not by the small indices, of which 10
  // is already refused above.
  EXPECT_EQ(txOptions(TX_GL_DXT5, 1), 0);
  EXPECT_EQ(tl::optionValue(TX_GL_DXT5), 1);
}

TEST_F(TlLoader, DisabledFormatStaysRefused) {
  // The switch is read during txInit. The configuration is reset right after it, so the refusals
  // below show that the loader remembers the choice itself.
  SYS_CfgAdd("-disable-dxt1");
  txInit(tl::memoryFunctions());
  base::testing::cfgReset();
  // Turning on a disabled format still returns 0, as for success; the stored value staying 0 is
  // the sign of it. DXT3 is the control that does switch on.
  EXPECT_EQ(txOptions(TX_GL_DXT1, 1), 0);
  EXPECT_EQ(tl::optionValue(TX_GL_DXT1), 0);
  EXPECT_EQ(txOptions(TX_GL_DXT3, 1), 0);
  EXPECT_EQ(tl::optionValue(TX_GL_DXT3), 1);
}

// The kind sets the depth and is also copied into both type and subtype. Rows are packed without
// padding: 5 x 3 at 24 bits is 45 bytes, not the 48 that rows aligned to 4 would take.
TEST(TlRecord, CreateDummyKinds) {
  struct Case {
    int kind, bits;
  } cases[] = {{0, 24}, {1, 24}, {2, 32}, {3, 8}};
  for (const Case& c : cases) {
    pxBitmap bm = txCreateDummy(c.kind, 5, 3);
    ASSERT_NE(bm, nullptr);
    EXPECT_EQ(bm->bits, c.bits);
    EXPECT_EQ(bm->type, c.kind);
    EXPECT_EQ(bm->subtype, c.kind);
    EXPECT_EQ(bm->levels, 1);
    EXPECT_EQ(bm->imagesize[0], 5 * 3 * c.bits / 8);
    // txFree takes the address of the pointer and sets it to null, so the caller is not left
    // holding a freed record.
    EXPECT_EQ(txFree(&bm), 0);
    EXPECT_EQ(bm, nullptr);
  }
  EXPECT_EQ(txCreateDummy(4, 2, 2), nullptr);
  EXPECT_EQ(errGetLastError(), TX_ERR_ARG);
  EXPECT_EQ(txCreateDummy(0, -2, 2), nullptr);
  EXPECT_EQ(errGetLastError(), TX_ERR_ARG);
}

TEST(TlRecord, DupSharesNoBuffer) {
  pxBitmap bm = txCreateDummy(2, 4, 4);
  static_cast<uint8_t*>(bm->image[0])[5] = 42;
  pxBitmap copy = txDup(bm);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->image[0], bm->image[0]);
  EXPECT_EQ(static_cast<uint8_t*>(copy->image[0])[5], 42);
  EXPECT_EQ(copy->imagesize[0], bm->imagesize[0]);
  // Both records are freed in full, so a buffer shared between them would be freed twice here.
  txFree(&bm);
  txFree(&copy);
  EXPECT_EQ(txDup(nullptr), nullptr);
  EXPECT_EQ(errGetLastError(), TX_ERR_NOBITMAP);
}

TEST(TlRecord, FreeAndSwapRefusals) {
  // Two different cases: the address of a null pointer, and no address at all. Both return -1.
  pxBitmap none = nullptr;
  EXPECT_EQ(txFree(&none), -1);
  EXPECT_EQ(errGetLastError(), TX_ERR_ARG);
  EXPECT_EQ(txFree(nullptr), -1);
  pxBitmap grey = txCreateDummy(3, 2, 2);
  EXPECT_EQ(txSwapRB(grey), -1);
  EXPECT_EQ(errGetLastError(), TX_ERR_FORMAT);
  txFree(&grey);
  pxBitmap colour = txCreateDummy(0, 1, 1);
  auto* p = static_cast<uint8_t*>(colour->image[0]);
  p[0] = 1;
  p[2] = 3;
  EXPECT_EQ(txSwapRB(colour), 0);
  EXPECT_EQ(p[0], 3);
  EXPECT_EQ(p[2], 1);
  // The swap works in place and leaves type alone; a caller who needs type to match the bytes has
  // to set it.
  EXPECT_EQ(colour->type, 0);
  txFree(&colour);
}

TEST_F(TlLoader, SaveWithUnknownOrReadOnlyFilter) {
  pxBitmap bm = txCreateDummy(0, 2, 2);
  EXPECT_EQ(txSave(99, "x", bm), -1);
  EXPECT_EQ(errGetLastError(), TX_ERR_FORMAT);
  // The BMP filter reads but has no writer, and gives the same code as the unknown filter number
  // 99.
  EXPECT_EQ(txSave(TX_FILTER_BMP, "x", bm), -1);
  EXPECT_EQ(errGetLastError(), TX_ERR_FORMAT);
  txFree(&bm);
}

// A save that fails once it has opened its file leaves no file at the path,
// neither an empty one nor one cut short, and keeps the writer's code; one
// whose file cannot be made leaves what is there alone. Each writer over
// the file layer, with pixels that compress poorly, so every file runs to
// kilobytes; the JPEG of a record with alpha is a pair of files. The small
// TGA fits in the stream's buffer, so its write fails only at the close.
class TlSaves : public Scratch {};

TEST_F(TlSaves, AFailedSaveLeavesNoFileBehind) {
  constexpr rlim_t kRoom = 1024;
  // kind goes to txCreateDummy: 0 is 24-bit colour, 2 has alpha and so makes the JPEG writer
  // produce two files. code is the one expected from both failures below, running out of room and
  // a blocked open.
  struct Case {
    const char* what;
    uint32_t filter;
    int kind, side;
    const char* name;
    const char* second;  // the alpha file of a pair, else null
    int32_t code;
  } cases[] = {
      {"png", TX_FILTER_PNG, 0, 64, "s.png", nullptr, SYS_ERR_CREATE},
      {"tga", TX_FILTER_TGA, 0, 64, "s.tga", nullptr, SYS_ERR_OPEN},
      {"small tga", TX_FILTER_TGA, 0, 24, "small.tga", nullptr, SYS_ERR_OPEN},
      {"pnm", TX_FILTER_PNM, 0, 64, "s.pnm", nullptr, SYS_ERR_CREATE},
      {"jpeg", TX_FILTER_JPEG, 0, 64, "s.jpg", nullptr, SYS_ERR_CREATE},
      {"jpeg pair", TX_FILTER_JPEG, 2, 64, "p.jpg", "p_a.jpg", SYS_ERR_CREATE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pxBitmap bm = txCreateDummy(c.kind, c.side, c.side);
    // The dummy carries its kind as its type, so the type is set here to have blue-first pixels in
    // each case.
    bm->type = TX_TYPE_BGR;
    uint32_t seed = 7;
    auto* px = static_cast<uint8_t*>(bm->image[0]);
    // The fixed seed gives the same pixels on every run. The top byte is taken because the low
    // bits of such a generator repeat after short periods.
    for (int32_t i = 0; i < bm->imagesize[0]; ++i) px[i] = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);

    // Whole, the file is larger than the room the next save has.
    ASSERT_EQ(txSave(c.filter, c.name, bm), 0);
    // Without this the limit might not be reached and the failure checks would mean nothing. The
    // small TGA has 24 * 24 * 3 = 1728 bytes of pixels alone, above the 1024 allowed.
    ASSERT_GT(std::filesystem::file_size(c.name), kRoom);
    if (c.second) std::filesystem::remove(c.second);  // not this save's to remove
    int32_t saved = 0;
    {
      // The limit lives as long as this block, so the checks and the second save below run without
      // it.
      const quelltest::FileSizeLimit limit(kRoom);
      saved = txSave(c.filter, c.name, bm);
    }
    EXPECT_EQ(saved, -1);
    EXPECT_EQ(errGetLastError(), c.code);
    // The whole file from the first save stood at this path, so the failed save must not leave
    // that one, or its cut remains, either.
    EXPECT_FALSE(std::filesystem::exists(c.name));
    if (c.second) {
      EXPECT_FALSE(std::filesystem::exists(c.second));
    }

    // A folder where the (last) file goes: the open fails, the folder stays
    // and a pair's first file goes.
    const char* blocked = c.second ? c.second : c.name;
    std::filesystem::remove(blocked);
    ASSERT_TRUE(std::filesystem::create_directory(blocked));
    EXPECT_EQ(txSave(c.filter, c.name, bm), -1);
    EXPECT_EQ(errGetLastError(), c.code);
    EXPECT_TRUE(std::filesystem::is_directory(blocked));
    if (c.second) {
      EXPECT_FALSE(std::filesystem::exists(c.name));
    }
    // Removes the empty folder, so the path is free again afterwards.
    std::filesystem::remove(blocked);
    txFree(&bm);
  }
}

}  // namespace
}  // namespace tltest
