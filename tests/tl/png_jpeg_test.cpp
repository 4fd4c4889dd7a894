// PNG and JPEG: every PNG colour type decoded to a layout the uploads take,
// baseline and progressive JPEG alike, JFIF-only recognition, the writers'
// round trips (the 32-bit JPEG as a colour file and its "_a" alpha file),
// and cut or lying files.
#include <gtest/gtest.h>

#include <filesystem>

#include "codec_fixture.h"
#include "tl_fixture.h"

namespace tltest {
namespace {

using codec::makeJpeg;
using codec::makePng;
using codec::PngSpec;
using codec::smooth;

// The values are widened to int before the subtraction, so 3 against 5 gives 2. Just the length
// the two share is compared and empty input gives 0, so sizes need their own check.
int maxDiff(const Bytes& a, const Bytes& b) {
  int d = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) d = std::max(d, std::abs(int(a[i]) - int(b[i])));
  return d;
}

class TlPng : public Loader {};

TEST_F(TlPng, ColourTypes) {
  struct Case {
    const char* what;
    PngSpec spec;
    int bits, subtype;
    Bytes want;
  };
  // 0xA0 is 10100000 in bits, hence 255, 0, 255 and then zeros. In the 4-bit palette row 0x10
  // holds index 1, then index 0; the one transparency entry, 128, belongs to index 0, and index 1
  // without an entry becomes opaque, 255. Grey with alpha spreads 50 over three channels, and
  // 16-bit samples keep their high byte, 0x1234 becoming 0x12.
  const Case cases[] = {
      {"grey 8", {2, 1, PNG_COLOR_TYPE_GRAY, 8, {10, 200}}, 8, TX_SUB_GREY, {10, 200}},
      {"grey 1", {8, 1, PNG_COLOR_TYPE_GRAY, 1, {0xA0}}, 8, TX_SUB_GREY, {255, 0, 255, 0, 0, 0, 0, 0}},
      {"palette", {2, 1, PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, {1, 2, 3, 4, 5, 6}}, 24, TX_SUB_COLOR,
       {4, 5, 6, 1, 2, 3}},
      {"palette 4-bit with alpha",
       {2, 1, PNG_COLOR_TYPE_PALETTE, 4, {0x10}, {1, 2, 3, 4, 5, 6}, {128}},
       32, TX_SUB_ALPHA, {4, 5, 6, 255, 1, 2, 3, 128}},
      {"grey alpha", {1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {50, 60}}, 32, TX_SUB_ALPHA, {50, 50, 50, 60}},
      {"rgb", {1, 2, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}}, 24, TX_SUB_COLOR, {1, 2, 3, 4, 5, 6}},
      {"rgba", {1, 1, PNG_COLOR_TYPE_RGBA, 8, {1, 2, 3, 4}}, 32, TX_SUB_ALPHA, {1, 2, 3, 4}},
      {"rgb 16", {1, 1, PNG_COLOR_TYPE_RGB, 16, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}}, 24,
       TX_SUB_COLOR, {0x12, 0x56, 0x9A}},
  };
  for (const Case& c : cases) {
    const Bytes file = makePng(c.spec);
    ASSERT_FALSE(file.empty()) << c.what;
    Loaded bm(readExactRaw(pngRead, file));
    ASSERT_TRUE(bm) << c.what;
    EXPECT_EQ(bm->type, TX_TYPE_RGB) << c.what;
    EXPECT_EQ(bm->bits, c.bits) << c.what;
    EXPECT_EQ(bm->subtype, c.subtype) << c.what;
    // Palette images come out expanded to colour, so no palette may remain on the record.
    EXPECT_EQ(bm->palette, nullptr) << c.what;
    EXPECT_EQ(level0(bm.bm), c.want) << c.what;
  }
}

// 9 x 7 does not fill whole 8 x 8 interlace cells, so the passes differ in width: the first takes
// columns 0 and 8, the second column 4 alone.
TEST_F(TlPng, InterlacedDecodesLikePlain) {
  const Bytes px = pattern(9, 7, 3);
  PngSpec plain{9, 7, PNG_COLOR_TYPE_RGB, 8, px};
  PngSpec adam7 = plain;
  adam7.interlace = true;
  Loaded a(readExactRaw(pngRead, makePng(plain)));
  Loaded b(readExactRaw(pngRead, makePng(adam7)));
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_EQ(level0(a.bm), px);
  EXPECT_EQ(level0(b.bm), px);
}

TEST_F(TlPng, EveryTruncationAndBadBytesFailCleanly) {
  const Bytes file = makePng({8, 8, PNG_COLOR_TYPE_RGB, 8, pattern(8, 8, 3)});
  const size_t live = base::testing::memLiveCount();
  // Everything up to the last image data is needed; the end chunk is not.
  for (size_t n = 0; n + 12 < file.size(); ++n) {
    Loaded bm(readExactRaw(pngRead, Bytes(file.begin(), file.begin() + long(n))));
    EXPECT_FALSE(bm) << n;
    EXPECT_NE(errGetLastError(), 0) << n;
  }
  Bytes badCrc = file;
  // The signature takes 8 bytes, the length and type 4 each and the header data 13, which puts the
  // header's CRC at 29..32. The size fields stay intact, so the refusal comes from the checksum.
  badCrc[30] ^= 0xFF;  // inside IHDR: its CRC no longer matches
  EXPECT_FALSE(readExact(pngRead, badCrc));
  EXPECT_EQ(base::testing::memLiveCount(), live);
}

TEST_F(TlPng, HugeSizeInASmallFileIsRefusedBeforeAllocating) {
  // At 1 bit a row is 1000 bytes, 8 million in all, and decoded to 8 bits the image would need 64
  // million.
  PngSpec spec{8000, 8000, PNG_COLOR_TYPE_GRAY, 1, Bytes(1000 * 8000, 0)};
  const Bytes file = makePng(spec);  // all zero: compresses to almost nothing
  ASSERT_LT(file.size(), 20000u);
  // 100 bytes still hold the whole header, which ends at 33, so the reader does get to see the
  // claimed size, with next to no data behind it.
  Bytes cut(file.begin(), file.begin() + 100);
  EXPECT_FALSE(readExact(pngRead, cut));
  EXPECT_EQ(errGetLastError(), TX_ERR_SHORT);
}

class TlPngFiles : public Scratch {};

TEST_F(TlPngFiles, WriteThenReadRoundTrips) {
  struct Case {
    int kind, bits;
  } cases[] = {{0, 24}, {2, 32}, {3, 8}};
  for (const Case& c : cases) {
    pxBitmap bm = txCreateDummy(c.kind, 5, 3);
    // The dummy's type would be its kind; the writer needs to know the pixels are blue first to
    // put them into PNG's red-first order.
    bm->type = TX_TYPE_BGR;
    const Bytes px = pattern(5, 3, c.bits / 8);
    std::memcpy(bm->image[0], px.data(), px.size());
    ASSERT_EQ(txSave(TX_FILTER_PNG, "rt.png", bm), 0) << c.kind;
    // Blue-first pixels are written red first and come back blue first.
    Loaded back(txLoad("rt.png"));
    ASSERT_TRUE(back) << c.kind;
    EXPECT_EQ(back->bits, c.bits);
    EXPECT_EQ(level0(back.bm), px) << c.kind;
    txFree(&bm);
  }
  pxBitmap pal = txCreateDummy(3, 1, 1);
  // An 8-bit record marked as palette indices: written as grey its values would mean something
  // else, so the writer refuses it.
  pal->subtype = TX_SUB_PALETTE;
  EXPECT_EQ(pngWrite("x.png", pal), -1);
  EXPECT_EQ(errGetLastError(), TX_ERR_LAYOUT);
  txFree(&pal);
}

class TlJpeg : public Loader {};

TEST_F(TlJpeg, ProgressiveDecodesLikeBaseline) {
  const Bytes px = smooth(32, 24, 3);
  Loaded base(readExactRaw(jpegRead, makeJpeg(32, 24, 3, px, false)));
  Loaded prog(readExactRaw(jpegRead, makeJpeg(32, 24, 3, px, true)));
  ASSERT_TRUE(base);
  ASSERT_TRUE(prog);
  EXPECT_EQ(base->width, 32);
  EXPECT_EQ(base->height, 24);
  EXPECT_EQ(base->bits, 24);
  EXPECT_EQ(base->subtype, TX_SUB_COLOR);
  EXPECT_EQ(base->type, TX_TYPE_RGB);
  // Exact equality is right even though JPEG is lossy: progressive mode only orders the same
  // quantised coefficients differently. Against the source pixels a tolerance is needed, and the
  // smooth picture keeps the loss small.
  EXPECT_EQ(level0(base.bm), level0(prog.bm));
  EXPECT_LE(maxDiff(level0(base.bm), px), 12);
}

TEST_F(TlJpeg, GreyAndExifOnly) {
  const Bytes px = smooth(16, 16, 1);
  const Bytes grey = makeJpeg(16, 16, 1, px, false);
  put("g.jpg", grey);
  Loaded bm(txLoad("g.jpg"));
  ASSERT_TRUE(bm);
  EXPECT_EQ(bm->bits, 8);
  EXPECT_EQ(bm->subtype, TX_SUB_GREY);
  EXPECT_LE(maxDiff(level0(bm.bm), px), 12);

  // The same stream behind an APP1 "Exif" segment instead of "JFIF".
  Bytes exif = grey;
  // After the two-byte start marker the first segment has its marker at 2..3, its length at 4..5
  // and its name from 6. If the encoder put something else first, the edits below would hit the
  // wrong bytes.
  ASSERT_EQ(exif[3], 0xE0);
  exif[3] = 0xE1;
  std::memcpy(exif.data() + 6, "Exif", 4);
  put("e.jpg", exif);
  EXPECT_EQ(txLoad("e.jpg"), nullptr);
  EXPECT_EQ(errGetLastError(), TX_ERR_FORMAT);
}

TEST_F(TlJpeg, CutFilesEndInAnEndMarkerAndNeverLeak) {
  const Bytes file = makeJpeg(16, 16, 3, smooth(16, 16, 3), true);
  const size_t live = base::testing::memLiveCount();
  for (size_t n = 0; n < file.size(); ++n) {
    Loaded bm(readExactRaw(jpegRead, Bytes(file.begin(), file.begin() + long(n))));
    // Either result is allowed, because libjpeg can finish a cut stream with an end marker of its
    // own. A record that does come back must have the full size, 16 * 16 * 3 = 768 bytes, and a
    // refusal must leave a code.
    if (bm) {
      EXPECT_EQ(bm->width, 16) << n;
      EXPECT_EQ(bm->imagesize[0], 16 * 16 * 3) << n;
    } else {
      EXPECT_NE(errGetLastError(), 0) << n;
    }
  }
  EXPECT_EQ(base::testing::memLiveCount(), live);
}

TEST_F(TlJpeg, HostileFrameSizeIsRefused) {
  Bytes file = makeJpeg(16, 16, 3, smooth(16, 16, 3), false);
  // The baseline frame header: FF C0, length, precision, height, width.
  size_t sof = 0;
  // Starts behind the start-of-image marker and stops at the first match; the check below stops
  // the test if there was none, as the edits would then land at the head of the file.
  for (size_t i = 2; i + 1 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] == 0xC0) {
      sof = i;
      break;
    }
  ASSERT_NE(sof, 0u);
  // Height is at offsets 5..6 from the marker and width at 7..8, high byte first. Both become
  // 0xFFF0 = 65520, and at 3 bytes per pixel that is over 12 billion bytes, far past what 32 bits
  // can count.
  file[sof + 5] = 0xFF;
  file[sof + 6] = 0xF0;
  file[sof + 7] = 0xFF;
  file[sof + 8] = 0xF0;
  EXPECT_FALSE(readExact(jpegRead, file));
  EXPECT_NE(errGetLastError(), 0);
}

class TlJpegFiles : public Scratch {};

TEST_F(TlJpegFiles, AlphaImageWritesAPairThatLoadsBackAsOne) {
  pxBitmap bm = txCreateDummy(2, 16, 16);
  bm->type = TX_TYPE_BGR;
  const Bytes colour = smooth(16, 16, 3);
  auto* p = static_cast<uint8_t*>(bm->image[0]);
  // smooth gives red first, so channels 0 and 2 change places on the way in. Alpha climbs by 4 per
  // column from 100 to 160, gentle enough to come through JPEG with little loss and never
  // constant, so a lost alpha file would show.
  for (int i = 0; i < 256; ++i) {
    p[4 * i] = colour[3 * i + 2];  // blue first
    p[4 * i + 1] = colour[3 * i + 1];
    p[4 * i + 2] = colour[3 * i];
    p[4 * i + 3] = uint8_t(100 + (i % 16) * 4);
  }
  // High quality keeps the loss within the tolerance used below, which covers the alpha channel as
  // well as the colours.
  txOptions(TX_OPT_JPEG_QUALITY, 95);
  ASSERT_EQ(txSave(TX_FILTER_JPEG, "tex.jpg", bm), 0);
  EXPECT_TRUE(std::filesystem::exists("tex.jpg"));
  EXPECT_TRUE(std::filesystem::exists("tex_a.jpg"));
  // Only the colour file is named; the loader finds "tex_a.jpg" by its usual alpha map rule and
  // merges it.
  Loaded back(txLoad("tex.jpg"));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->bits, 32);
  EXPECT_EQ(back->subtype, TX_SUB_ALPHA);
  EXPECT_LE(maxDiff(level0(back.bm), level0(bm)), 16);
  txFree(&bm);
}

TEST_F(TlJpegFiles, ColourAndGreyWritesLoadBack) {
  for (int kind : {0, 3}) {
    const int comps = kind == 3 ? 1 : 3;
    pxBitmap bm = txCreateDummy(kind, 24, 8);
    bm->type = TX_TYPE_BGR;
    const Bytes px = smooth(24, 8, comps);
    std::memcpy(bm->image[0], px.data(), px.size());
    ASSERT_EQ(jpegWrite("c.jpg", bm), 0) << kind;
    EXPECT_EQ(level0(bm), px);  // swapped back after the write
    Loaded back(txLoad("c.jpg"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->bits, comps * 8);
    EXPECT_LE(maxDiff(level0(back.bm), px), 16) << kind;
    txFree(&bm);
  }
  // An out-of-range quality does not fail the write. The option store holds 100 afterwards, so the
  // limited value is what later writes will see.
  txOptions(TX_OPT_JPEG_QUALITY, 300);
  pxBitmap bm = txCreateDummy(0, 8, 8);
  ASSERT_EQ(jpegWrite("q.jpg", bm), 0);
  EXPECT_EQ(tl::optionValue(TX_OPT_JPEG_QUALITY), 100);
  // JPGWRITE takes raw pixels and a channel count; 2 is neither grey nor colour, so it is refused
  // as a layout error.
  EXPECT_EQ(JPGWRITE("bad.jpg", static_cast<uint8_t*>(bm->image[0]), 8, 8, 2), -1);
  EXPECT_EQ(errGetLastError(), TX_ERR_LAYOUT);
  txFree(&bm);
}

// An encode that fails after its output has grown past the first buffer
// frees what it grew and leaks nothing (ASan checks both); the same image
// then writes once the limit is gone.
TEST_F(TlJpegFiles, EncodeFailingAfterTheOutputGrewFreesItOnce) {
  constexpr int kSide = 256;
  Bytes noise(size_t(kSide) * kSide * 3);
  uint32_t seed = 12345;
  for (uint8_t& b : noise) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
  for (int progressive : {0, 1}) {
    txOptions(TX_OPT_JPEG_PROGRESSIVE, progressive);
    // The cap of 12288 bytes is well below what 256 x 256 pixels of noise encode to, so the
    // encoder hits it midway, with output already held.
    tl::testing::setJpegOutputCap(3 * 4096);
    const size_t live = base::testing::memLiveCount();
    EXPECT_EQ(JPGWRITE("n.jpg", noise.data(), kSide, kSide, 3), -1) << progressive;
    EXPECT_EQ(errGetLastError(), TX_ERR_NOMEM);
    EXPECT_EQ(base::testing::memLiveCount(), live);
    // 0 lifts the cap. The write that follows shows that the failed one left no state behind that
    // would spoil the next.
    tl::testing::setJpegOutputCap(0);
    ASSERT_EQ(JPGWRITE("n.jpg", noise.data(), kSide, kSide, 3), 0) << progressive;
    EXPECT_GT(std::filesystem::file_size("n.jpg"), 2 * 4096u);
    Loaded back(txLoad("n.jpg"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, kSide);
  }
}

// A small progressive file that claims 10502 x 11009 grey pixels (found
// by fuzzing; kept in the JPEG fuzzer's seeds too): a reader held to a
// smaller pixel bound, as the fuzz targets hold it, refuses it from its
// header alone, before decoding anything.
TEST_F(TlJpeg, HugeProgressiveClaimIsRefusedUnderAPixelBound) {
  // In the frame header after FF C2, 0x2B01 is the height, 11009, and 0x2906 the width, 10502.
  const Bytes file = {
    0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00, 0x01,
    0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0xFF, 0xDB, 0x00, 0x43,
    0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0xFF, 0xC2, 0x00, 0x0B, 0x08, 0x2B, 0x01,
    0x29, 0x06, 0x01, 0x01, 0x11, 0x00, 0xFF, 0xC4, 0x00, 0x14, 0x00, 0x01,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00,
    0x00, 0x00,
  };
  // The bound is 16777216 pixels; the header claims 10502 * 11009 = 115616518.
  tl::testing::setPixelLimit(uint64_t(1) << 24);
  const size_t live = base::testing::memLiveCount();
  EXPECT_FALSE(readExact(jpegRead, file));
  EXPECT_EQ(errGetLastError(), TX_ERR_SHORT);
  // The same bytes again through txLoad, so the refusal is also checked behind recognition, along
  // with what the whole pipeline allocates.
  put("huge.jpg", file);
  EXPECT_EQ(txLoad("huge.jpg"), nullptr);
  EXPECT_EQ(base::testing::memLiveCount(), live);
  // The same header with a size within the bound decodes (to grey).
  Bytes small = file;
  // Offsets 94..95 hold the height and 96..97 the width, high byte first. 48 * 64 = 3072 pixels
  // pass the bound, which is still in force, so the size alone made the difference.
  small[94] = 0x00, small[95] = 0x40, small[96] = 0x00, small[97] = 0x30;  // 48 x 64
  Loaded bm(readExactRaw(jpegRead, small));
  ASSERT_TRUE(bm);
  EXPECT_EQ(bm->width, 48);
  EXPECT_EQ(bm->height, 64);
  EXPECT_EQ(bm->bits, 8);
}

}  // namespace
}  // namespace tltest
