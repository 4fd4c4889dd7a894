// The pixel converters and the box-filter shrink.
#include <gtest/gtest.h>

#include "tl_fixture.h"

namespace tltest {
namespace {

// A one-level record of the given bytes (kind by depth).
pxBitmap make(int w, int h, int bits, const Bytes& px) {
  // Any depth other than 8 or 32 gets kind 0, the one the 24-bit cases use.
  const int kind = bits == 8 ? 3 : bits == 32 ? 2 : 0;
  pxBitmap bm = txCreateDummy(kind, w, h);
  // An empty px skips the copy, for callers that fill or replace the pixels themselves. Nothing
  // checks the size here, so px must not be longer than the level.
  if (!px.empty()) std::memcpy(bm->image[0], px.data(), px.size());
  return bm;
}

Bytes pixels(const txBitmap* bm) {
  const auto* p = static_cast<const uint8_t*>(bm->image[0]);
  // The length comes from imagesize[0], so comparing the result with expected bytes also fails
  // when a converter leaves a wrong size behind.
  return Bytes(p, p + bm->imagesize[0]);
}

TEST(TlConvert, WidenAndNarrowRoundTrip) {
  const Bytes px = pattern(3, 2, 3);
  pxBitmap bm = make(3, 2, 24, px);
  // A value other than 0 shows that widening keeps the subtype, while narrowing below sets it to
  // 0.
  bm->subtype = 1;
  ASSERT_EQ(tx24to32(bm), 0);
  EXPECT_EQ(bm->bits, 32);
  // Six pixels at four bytes each, up from 18 bytes.
  EXPECT_EQ(bm->imagesize[0], 24);
  EXPECT_EQ(bm->subtype, 1);
  // Byte 3 is the first pixel's added fourth byte, filled with 255.
  EXPECT_EQ(pixels(bm)[3], 255);
  ASSERT_EQ(tx32to24(bm), 0);
  EXPECT_EQ(bm->bits, 24);
  EXPECT_EQ(bm->subtype, 0);
  EXPECT_EQ(pixels(bm), px);
  // Other depths are left alone.
  EXPECT_EQ(tx32to24(bm), 0);
  EXPECT_EQ(bm->bits, 24);
  txFree(&bm);
}

TEST(TlConvert, ChannelExtractAndGreyWiden) {
  pxBitmap bm = make(2, 1, 24, {1, 2, 3, 4, 5, 6});
  // Channel 1 is the second byte of each triple: 2 from {1, 2, 3} and 5 from {4, 5, 6}.
  ASSERT_EQ(tx24to8(bm, 1), 0);
  EXPECT_EQ(bm->subtype, TX_SUB_GREY);
  EXPECT_EQ(pixels(bm), (Bytes{2, 5}));
  ASSERT_EQ(tx8to24(bm), 0);
  EXPECT_EQ(pixels(bm), (Bytes{2, 2, 2, 5, 5, 5}));
  EXPECT_EQ(bm->subtype, TX_SUB_COLOR);
  txFree(&bm);

  pxBitmap grey = make(1, 1, 8, {7});
  EXPECT_EQ(tx24to8(grey, 0), -1);
  EXPECT_EQ(errGetLastError(), TX_ERR_DEPTH);
  txFree(&grey);
  pxBitmap colour = make(1, 1, 24, {1, 2, 3});
  EXPECT_EQ(tx8to24(colour), -1);
  EXPECT_EQ(errGetLastError(), TX_ERR_DEPTH);
  txFree(&colour);
}

TEST(TlConvert, Intensity) {
  // For {200, 100, 0} the plain mean is 300 / 3 = 100. The weighted 118 agrees with 0.299 * 200 +
  // 0.587 * 100 = 118.5, truncated. White has to stay 255 either way.
  struct Case {
    Bytes px;
    int weighted, want;
  } cases[] = {{{255, 255, 255}, 1, 255}, {{255, 255, 255}, 0, 255},
               {{200, 100, 0}, 1, 118},   {{200, 100, 0}, 0, 100}};
  for (const Case& c : cases) {
    pxBitmap bm = make(1, 1, 24, c.px);
    // The result is a separate record, so both it and the source are freed in each pass.
    pxBitmap out = txIntensity(bm, c.weighted);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->bits, 8);
    EXPECT_EQ(out->type, 0);
    EXPECT_EQ(out->levels, 0);
    EXPECT_EQ(pixels(out)[0], c.want) << c.weighted;
    txFree(&out);
    txFree(&bm);
  }
  pxBitmap grey = make(1, 1, 8, {1});
  EXPECT_EQ(txIntensity(grey, 1), nullptr);
  EXPECT_EQ(errGetLastError(), TX_ERR_DEPTH);
  EXPECT_EQ(txIntensity(nullptr, 1), nullptr);
  EXPECT_EQ(errGetLastError(), TX_ERR_FORMAT);
  txFree(&grey);
}

TEST(TlConvert, PaletteAndInvert) {
  uint8_t palette[1024] = {};
  // Entries are four bytes apart, so entry 2 starts at byte 8. Its fourth byte, 99, must not show
  // up in the three-byte output.
  palette[4 * 2] = 10;
  palette[4 * 2 + 1] = 20;
  palette[4 * 2 + 2] = 30;
  palette[4 * 2 + 3] = 99;
  const uint8_t idx[] = {2, 0};
  uint8_t out[6];
  txPal8to24(idx, out, 2, palette);
  EXPECT_EQ(Bytes(out, out + 6), (Bytes{10, 20, 30, 0, 0, 0}));

  pxBitmap bm = make(2, 1, 8, {0, 200});
  txInvert(bm);
  // Each byte v becomes 255 - v, so 200 gives 55.
  EXPECT_EQ(pixels(bm), (Bytes{255, 55}));
  txFree(&bm);
}

struct ScaleCase {
  const char* what;
  int w, h, bits;
  Bytes px;
  int W, H;
  Bytes want;  // empty: left unchanged
};

TEST(TlScale, Table) {
  // The top left block is 0, 1, 2, 4: 7 / 4 = 1.75, which truncates to 1. The bottom right is 810
  // / 4 = 202.5, giving 202.
  const Bytes grey4x4 = {0, 1, 10, 11, 2, 4, 12, 14, 100, 101, 200, 201, 102, 103, 202, 207};
  const Bytes grey3x3 = {10, 20, 30, 40, 50, 60, 70, 80, 90};
  const ScaleCase cases[] = {
      // Each 2x2 block's mean, truncated.
      {"4x4 to 2x2", 4, 4, 8, grey4x4, 2, 2, {1, 11, 101, 202}},
      // Columns 0 and 1 fall into target 0, column 2 into target 1.
      {"3x3 to 2x2", 3, 3, 8, grey3x3, 2, 2, {30, 45, 75, 90}},
      {"same size", 3, 3, 8, grey3x3, 3, 3, grey3x3},
      {"colour to 1x1", 2, 1, 24, {10, 20, 30, 20, 40, 61}, 1, 1, {15, 30, 45}},
      {"grow both", 3, 3, 8, grey3x3, 6, 6, {}},
      {"grow one side", 3, 3, 8, grey3x3, 2, 6, {}},
  };
  for (const ScaleCase& c : cases) {
    pxBitmap bm = make(c.w, c.h, c.bits, c.px);
    // Growing either side also returns 0, so only the untouched width and pixels tell it from a
    // real shrink.
    EXPECT_EQ(txScale(bm, c.W, c.H), 0) << c.what;
    if (c.want.empty()) {
      EXPECT_EQ(bm->width, c.w) << c.what;
      EXPECT_EQ(pixels(bm), c.px) << c.what;
    } else {
      EXPECT_EQ(bm->width, c.W) << c.what;
      EXPECT_EQ(bm->height, c.H) << c.what;
      EXPECT_EQ(pixels(bm), c.want) << c.what;
    }
    txFree(&bm);
  }
}

TEST(TlScale, TwoBytePixelsAndTargetsWithoutSourceAndRefusals) {
  // Two-byte pixels are summed over their two bytes only.
  pxBitmap bm = make(2, 1, 24, {});
  // The 24-bit record is relabelled as two pixels of two bytes. The means are then (2 + 6) / 2 = 4
  // and (4 + 8) / 2 = 6.
  bm->bits = 16;
  bm->imagesize[0] = 4;
  std::memcpy(bm->image[0], "\x02\x04\x06\x08", 4);
  ASSERT_EQ(txScale(bm, 1, 1), 0);
  EXPECT_EQ(pixels(bm), (Bytes{4, 6}));
  txFree(&bm);

  // Four rows into three: fy = 0.75 maps rows 0..3 to 0, 0, 1, 2.
  pxBitmap tall = make(1, 4, 8, {8, 10, 20, 30});
  ASSERT_EQ(txScale(tall, 1, 3), 0);
  // Rows 0 and 1 share a target, (8 + 10) / 2 = 9; the other two pass through alone.
  EXPECT_EQ(pixels(tall), (Bytes{9, 20, 30}));
  txFree(&tall);

  pxBitmap one = make(2, 2, 8, {1, 2, 3, 4});
  EXPECT_EQ(txScale(one, 0, 1), -1);
  EXPECT_EQ(errGetLastError(), TX_ERR_ARG);
  // The target size is valid this time, so the refusal comes from the record's type.
  one->type = TX_TYPE_COMPRESSED;
  EXPECT_EQ(txScale(one, 1, 1), -1);
  EXPECT_EQ(errGetLastError(), TX_ERR_DEPTH);
  txFree(&one);
}

// A target pixel that gathers more than 2^32 / 255 source pixels still
// gets their mean.
TEST(TlScale, LargeShrinkDoesNotOverflowTheSums) {
  // 8192 * 4096 is 2^25 pixels, and 255 times that is about 8.56e9. A 32-bit sum would wrap and
  // give a mean of 127.
  pxBitmap bm = make(8192, 4096, 8, {});
  ASSERT_NE(bm, nullptr);
  std::memset(bm->image[0], 255, size_t(bm->imagesize[0]));
  ASSERT_EQ(txScale(bm, 1, 1), 0);
  EXPECT_EQ(pixels(bm), (Bytes{255}));
  txFree(&bm);
}

// The box filter written the plain way: every source pixel's bytes added
// into its target's sums with a count, then each sum times 1/count, all in
// the same single-precision steps.
Bytes referenceShrink(int w, int h, int c, const Bytes& src, int W, int H) {
  // Five slots per target pixel: up to four channel sums, then the count of source pixels in slot
  // 4.
  std::vector<uint64_t> acc(size_t(W) * size_t(H) * 5, 0);
  // Kept as two divisions: W / w in one step can round differently and move a pixel on a boundary
  // to another target, and the comparison is exact.
  const float fx = 1.0f / (float(w) / float(W));
  const float fy = 1.0f / (float(h) / float(H));
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j) {
      // The min keeps an index that rounds up to H or W inside the last row or column.
      const int ti = std::min(H - 1, int(float(i) * fy)), tj = std::min(W - 1, int(float(j) * fx));
      uint64_t* t = &acc[(size_t(ti) * size_t(W) + size_t(tj)) * 5];
      for (int k = 0; k < c; ++k) t[k] += src[(size_t(i) * size_t(w) + size_t(j)) * size_t(c) + size_t(k)];
      ++t[4];
    }
  Bytes out(size_t(W) * size_t(H) * size_t(c));
  for (size_t p = 0; p < size_t(W) * size_t(H); ++p)
    for (int k = 0; k < c; ++k) {
      const uint64_t* t = &acc[p * 5];
      // The sum is multiplied by the reciprocal and truncated, as dividing directly could round
      // differently. A target that gathered nothing has count 0 and becomes 255.
      out[p * size_t(c) + size_t(k)] =
          t[4] ? uint8_t(std::clamp(float(t[k]) * (1.0f / float(t[4])), 0.0f, 255.0f)) : 255;
    }
  return out;
}

// Random images of every depth shrunk to random sizes (halves and quarters
// among them) give exactly the plain box filter's bytes.
TEST(TlScale, RandomImagesMatchThePlainBoxFilter) {
  // The fixed seed gives the same 200 images in each run.
  uint32_t seed = 2024;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short cycles, so the lowest eight are dropped.
    return (seed >> 8) % n;
  };
  for (int round = 0; round < 200; ++round) {
    const int c = int(next(4)) + 1;
    const int w = int(next(70)) + 1, h = int(next(70)) + 1;
    // Targets lie in 1..w and 1..h, since a grow would leave the record unchanged and not match
    // the reference.
    int W = int(next(uint32_t(w))) + 1, H = int(next(uint32_t(h))) + 1;
    // The max keeps a side of 1 from becoming 0, a size txScale refuses.
    if (round % 4 == 0) W = std::max(1, w / 2), H = std::max(1, h / 2);
    if (round % 4 == 1) W = std::max(1, w / 4), H = std::max(1, h / 4);
    Bytes src(size_t(w) * size_t(h) * size_t(c));
    for (uint8_t& b : src) b = uint8_t(next(256));
    pxBitmap bm = make(w, h, c == 3 ? 24 : c == 4 ? 32 : 8, {});
    if (c == 2) bm->bits = 16;
    // Two-channel images start as an 8-bit record, whose buffer is too small for them, so the
    // pixels are replaced by a block of the exact size. It comes from SYS_MEM_GET because the
    // record's pixels are released through the same allocator.
    SYS_MEM_FREE(bm->image[0]);
    bm->image[0] = SYS_MEM_GET(src.size(), "test pixels");
    std::memcpy(bm->image[0], src.data(), src.size());
    bm->imagesize[0] = int32_t(src.size());
    ASSERT_EQ(txScale(bm, W, H), 0);
    EXPECT_EQ(pixels(bm), referenceShrink(w, h, c, src, W, H))
        << w << "x" << h << "x" << c << " to " << W << "x" << H;
    txFree(&bm);
  }
}

}  // namespace
}  // namespace tltest
