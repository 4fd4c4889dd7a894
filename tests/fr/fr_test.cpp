// The font renderer: faces from memory and from a file, font objects and
// their setters, and rendering into images checked pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/base.h"
#include "base/testing.h"
#include "fr/fr.h"
#include "fr/internal.h"

namespace {

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct BitmapDeleter {
  void operator()(txBitmap* b) const { txFree(&b); }
};
using Bitmap = std::unique_ptr<txBitmap, BitmapDeleter>;

// kind: 1 RGB 24-bit, 2 RGBA 32-bit, 3 grey 8-bit.
Bitmap image(int32_t kind, int32_t w, int32_t h) { return Bitmap(txCreateDummy(kind, w, h)); }

std::vector<uint8_t> pixels(const txBitmap* b) {
  auto* p = static_cast<const uint8_t*>(b->image[0]);
  return {p, p + b->imagesize[0]};
}

class FontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    live_ = base::testing::memLiveCount();
    ASSERT_EQ(ftInit(), 0);
    ASSERT_EQ(ftAddFaceFromFile(kFont), 0) << errPeekLastError();
  }
  void TearDown() override {
    for (fr_font_t* f : fonts_) ftFreeFont(f);
    EXPECT_EQ(ftDone(), 0);
    EXPECT_EQ(base::testing::memLiveCount(), live_);
  }
  fr_font_t* font(int32_t size, uint32_t color, int32_t halign = FR_LEFT, int32_t valign = FR_TOP,
                  int32_t encoding = FR_ISO8859_1) {
    fr_font_t* f = ftNewFont(encoding, color, halign, valign);
    EXPECT_NE(f, nullptr);
    EXPECT_EQ(ftSetFont(f, kFont, size, 100, 0), 0);
    fonts_.push_back(f);
    return f;
  }
  // Renders text into a fresh image and returns its pixels.
  std::vector<uint8_t> render(fr_font_t* f, int32_t kind, int32_t w, int32_t h, const char* text,
                              int32_t* tw = nullptr, int32_t* th = nullptr) {
    Bitmap b = image(kind, w, h);
    EXPECT_EQ(ftRenderText(f, b.get(), text, tw, th), 0) << errPeekLastError();
    return pixels(b.get());
  }
  size_t live_ = 0;
  std::vector<fr_font_t*> fonts_;
};

TEST_F(FontTest, FaceFromFileIsRegisteredOnceUnderItsPath) {
  fr_face_t* face = ftFindFace(kFont);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->scalable, 1);
  EXPECT_EQ(face->bold, 0);
  EXPECT_EQ(face->italic, 0);
  EXPECT_EQ(face->render != nullptr, true);
  EXPECT_EQ(ftAddFaceFromFile(kFont), 0);
  EXPECT_EQ(ftFindFace(kFont), face);
}

TEST_F(FontTest, FaceFromMemoryAndItsFailures) {
  std::ifstream in(kFont, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_FALSE(bytes.empty());
  void* data = SYS_MEM_GET(bytes.size(), "test font");
  std::memcpy(data, bytes.data(), bytes.size());
  ASSERT_EQ(ftAddFaceFromMemory("memory face", data, int32_t(bytes.size())), 0);
  ASSERT_NE(ftFindFace("memory face"), nullptr);
  EXPECT_EQ(ftFindFace("Memory face"), nullptr);
  EXPECT_EQ(errGetLastError(), 14);

  // Bytes no handler opens stay the caller's.
  void* junk = SYS_MEM_GET(64, "junk font");
  std::memset(junk, 0x5A, 64);
  EXPECT_EQ(ftAddFaceFromMemory("junk", junk, 64), -1);
  EXPECT_EQ(errGetLastError(), 11);
  EXPECT_EQ(ftFindFace("junk"), nullptr);
  SYS_MEM_FREE(junk);

  EXPECT_EQ(ftAddFaceFromFile("no-such-font.ttf"), -1);
  EXPECT_EQ(ftFindFace("no-such-font.ttf"), nullptr);
}

TEST_F(FontTest, FontObjectSettersAcceptOnlyTheirValues) {
  EXPECT_EQ(ftNewFont(0, 0, 0, 3), nullptr);
  EXPECT_EQ(errGetLastError(), 10);
  fr_font_t* f = ftNewFont(FR_ISO8859_2, 0x11223344u, 5, 9);
  ASSERT_NE(f, nullptr);
  fonts_.push_back(f);
  EXPECT_EQ(f->size, 10);
  EXPECT_EQ(f->halign, 5);  // not checked at creation
  struct Case { int32_t (*set)(fr_font_t*, int32_t); int32_t value; int32_t result; };
  const Case cases[] = {
      {ftSetHAlign, 0, 0}, {ftSetHAlign, 2, 0}, {ftSetHAlign, 3, -1}, {ftSetHAlign, -1, -1},
      {ftSetVAlign, 2, 0}, {ftSetVAlign, 4, 0}, {ftSetVAlign, 1, -1}, {ftSetVAlign, 5, -1},
      {ftSetEncoding, 20, 0}, {ftSetEncoding, 30, 0}, {ftSetEncoding, 3, -1},
      {ftSetSize, 33, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.set(f, c.value), c.result) << c.value;
    EXPECT_EQ(c.set(nullptr, c.value), -1);
  }
  EXPECT_EQ(f->size, 33);
  EXPECT_EQ(ftSetPosition(f, 7, 8), 0);
  EXPECT_EQ(f->halign, -1);
  EXPECT_EQ(f->valign, -1);
  EXPECT_EQ(ftFreeFont(nullptr), -1);
  EXPECT_EQ(errGetLastError(), 10);
}

TEST_F(FontTest, UnknownFaceFailsToSetAndToRender) {
  fr_font_t* f = ftNewFont(FR_ISO8859_1, 0xFFFFFFFFu, 0, 3);
  fonts_.push_back(f);
  EXPECT_EQ(ftSetFont(f, "nothing.ttf", 20, 800, 1), -1);
  EXPECT_EQ(errGetLastError(), 14);
  EXPECT_EQ(f->face, nullptr);
  EXPECT_EQ(f->size, 20);
  EXPECT_EQ(f->weight, 800);
  EXPECT_STREQ(f->faceName, "nothing.ttf");
  Bitmap b = image(2, 16, 16);
  EXPECT_EQ(ftRenderText(f, b.get(), "x", nullptr, nullptr), -1);
  EXPECT_EQ(errGetLastError(), 11);
}

TEST_F(FontTest, EmptyTextTouchesNothingAndBadArgumentsFail) {
  fr_font_t* f = font(20, 0xFFFFFFFFu);
  Bitmap b = image(2, 32, 32);
  std::memset(b->image[0], 0x33, size_t(b->imagesize[0]));
  int32_t w = -7, h = -7;
  EXPECT_EQ(ftRenderText(f, b.get(), "", &w, &h), 0);
  EXPECT_EQ(w, -7);
  EXPECT_EQ(h, -7);
  EXPECT_EQ(pixels(b.get()), std::vector<uint8_t>(size_t(b->imagesize[0]), 0x33));
  EXPECT_EQ(ftRenderText(nullptr, b.get(), "a", &w, &h), -1);
  EXPECT_EQ(errGetLastError(), 10);
  EXPECT_EQ(ftRenderText(f, nullptr, "a", &w, &h), -1);
  EXPECT_EQ(ftRenderText(f, b.get(), nullptr, &w, &h), -1);
}

TEST_F(FontTest, CompressedAndPaletteImagesAreRefused) {
  fr_font_t* f = font(20, 0xFFFFFFFFu);
  Bitmap b = image(2, 32, 32);
  b->type = TX_TYPE_COMPRESSED;
  EXPECT_EQ(ftRenderText(f, b.get(), "a", nullptr, nullptr), -1);
  EXPECT_EQ(errGetLastError(), 1005);
  b->type = 1;
  b->subtype = TX_SUB_PALETTE;
  EXPECT_EQ(ftRenderText(f, b.get(), "a", nullptr, nullptr), -1);
  EXPECT_EQ(errGetLastError(), 1005);
  // A level smaller than the image says is not drawn into.
  b->subtype = 2;
  b->imagesize[0] = 16;
  EXPECT_EQ(ftRenderText(f, b.get(), "a", nullptr, nullptr), -1);
  EXPECT_EQ(errGetLastError(), 1005);
  b->imagesize[0] = 32 * 32 * 4;
}

TEST_F(FontTest, WidthIsTheSumOfAdvancesAndGrowsWithSize) {
  fr_font_t* f = font(24, 0xFFFFFFFFu);
  int32_t wA = 0, wV = 0, wAV = 0, h = 0;
  render(f, 3, 200, 60, "A", &wA, &h);
  render(f, 3, 200, 60, "V", &wV, &h);
  render(f, 3, 200, 60, "AV", &wAV, &h);
  EXPECT_GT(wA, 10);
  EXPECT_EQ(wAV, wA + wV);  // kerning moves glyphs, not the width
  int32_t w12 = 0, h12 = 0, w48 = 0, h48 = 0;
  render(f, 3, 400, 100, "Hello", &w12, &h12);
  ftSetSize(f, 48);
  render(f, 3, 400, 100, "Hello", &w48, &h48);
  EXPECT_GT(w48, w12);
  EXPECT_GT(h48, h12);
  // A line of blanks has no ink and no negative height.
  int32_t ws = 0, hs = -1;
  render(f, 3, 100, 40, "   ", &ws, &hs);
  EXPECT_GT(ws, 0);
  EXPECT_EQ(hs, 0);
}

// The ink's bounding box of a grey image.
struct Box {
  int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1;
};
Box inkBox(const std::vector<uint8_t>& grey, int32_t w, int32_t h) {
  Box b;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (grey[size_t(y * w + x)]) {
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x);
        b.y1 = std::max(b.y1, y);
      }
  return b;
}

TEST_F(FontTest, AlignmentsTranslateTheLine) {
  constexpr int32_t W = 240, H = 80;
  fr_font_t* f = font(20, 0xFFFFFFFFu);
  int32_t tw = 0;
  const Box ref = inkBox(render(f, 3, W, H, "Align", &tw), W, H);
  ASSERT_GE(ref.x1, 0);
  EXPECT_LE(ref.x0, 2);
  struct Case { int32_t h, v, dx; };
  const Case horizontal[] = {{FR_RIGHT, FR_TOP, W - tw}, {FR_CENTER, FR_TOP, (W - tw) / 2}};
  for (const Case& c : horizontal) {
    ftSetHAlign(f, c.h);
    ftSetVAlign(f, c.v);
    const Box b = inkBox(render(f, 3, W, H, "Align"), W, H);
    EXPECT_EQ(b.x0, ref.x0 + c.dx) << c.h;
    EXPECT_EQ(b.y0, ref.y0);
  }
  ftSetHAlign(f, FR_LEFT);
  ftSetVAlign(f, FR_BOTTOM);
  const Box bottom = inkBox(render(f, 3, W, H, "Align"), W, H);
  const int32_t dy = bottom.y0 - ref.y0;  // H minus the line height
  EXPECT_GT(dy, 0);
  EXPECT_EQ(bottom.x0, ref.x0);
  ftSetVAlign(f, FR_MIDDLE);
  EXPECT_EQ(inkBox(render(f, 3, W, H, "Align"), W, H).y0, ref.y0 + dy / 2);
  ftSetPosition(f, 31, 17);
  const Box placed = inkBox(render(f, 3, W, H, "Align"), W, H);
  EXPECT_EQ(placed.x0, ref.x0 + 31);
  EXPECT_EQ(placed.y0, ref.y0 + 17);
}

TEST_F(FontTest, CompositionBlendsColourOverTheImageByCoverage) {
  constexpr int32_t W = 120, H = 50;
  // On a grey image an opaque full-red colour writes the coverage itself.
  fr_font_t* cov = font(32, 0xFF0000FFu);
  const std::vector<uint8_t> v = render(cov, 3, W, H, "Ig@");
  ASSERT_NE(std::count(v.begin(), v.end(), 255), 0);

  struct Case { uint32_t color; uint8_t bg[4]; };
  const Case cases[] = {
      {0xC8643280u, {10, 20, 30, 40}},
      {0xFFFFFFFFu, {0, 0, 0, 0}},
      {0x102030FFu, {250, 240, 230, 220}},
      {0xFFFFFF00u, {9, 8, 7, 6}},  // alpha 0 changes nothing
  };
  for (const Case& c : cases) {
    fr_font_t* f = font(32, c.color);
    for (int32_t kind : {1, 2}) {
      const int32_t B = kind == 2 ? 4 : 3;
      Bitmap b = image(kind, W, H);
      auto* p = static_cast<uint8_t*>(b->image[0]);
      for (int32_t i = 0; i < W * H; ++i) std::memcpy(p + i * B, c.bg, size_t(B));
      ASSERT_EQ(ftRenderText(f, b.get(), "Ig@", nullptr, nullptr), 0);
      const uint32_t R = c.color >> 24, G = (c.color >> 16) & 255, Bl = (c.color >> 8) & 255,
                     A = c.color & 255;
      int32_t wrong = 0;
      for (int32_t i = 0; i < W * H; ++i) {
        uint32_t a = v[size_t(i)] * A / 255, na = 255 - a;
        uint8_t want[4] = {c.bg[0], c.bg[1], c.bg[2], c.bg[3]};
        if (v[size_t(i)]) {
          want[0] = uint8_t((R * a + c.bg[0] * na) / 255);
          want[1] = uint8_t((G * a + c.bg[1] * na) / 255);
          want[2] = uint8_t((Bl * a + c.bg[2] * na) / 255);
          want[3] = uint8_t((c.bg[3] * na + 255 * a) / 255);
        }
        if (std::memcmp(p + i * B, want, size_t(B)) != 0) ++wrong;
      }
      EXPECT_EQ(wrong, 0) << std::hex << c.color << " kind " << kind;
    }
  }
}

TEST_F(FontTest, GlyphsOutsideTheImageAreClipped) {
  fr_font_t* f = font(40, 0xFFFFFFFFu, FR_CENTER, FR_MIDDLE);
  // Wider and taller than the image: x0 goes negative.
  std::vector<uint8_t> small = render(f, 2, 20, 10, "Wide text here");
  EXPECT_NE(std::count(small.begin(), small.end(), 0), int64_t(small.size()));
  // A small image at a position shows exactly the window of a large image
  // rendered at the same position shifted by the margin; positions far out
  // leave the small image untouched.
  constexpr int32_t kMargin = 100, kSide = 16, kBig = kSide + 2 * kMargin;
  struct Case {
    int32_t x, y;
  };
  const Case cases[] = {{0, 0}, {-30, -30}, {-10, -20}, {10, -8}, {15, 8},
                        {-1000000, 5}, {5, 2000000000}, {INT32_MIN / 2, -5}};
  for (int32_t kind : {1, 3}) {
    const int32_t B = kind == 1 ? 3 : 1;
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << " at " << c.x << "," << c.y);
      ftSetPosition(f, c.x, c.y);
      std::vector<uint8_t> got = render(f, kind, kSide, kSide, "Mg");
      const bool near = std::abs(c.x) < kMargin && std::abs(c.y) < kMargin;
      if (near) {
        ftSetPosition(f, c.x + kMargin, c.y + kMargin);
        std::vector<uint8_t> big = render(f, kind, kBig, kBig, "Mg");
        for (int32_t row = 0; row < kSide; ++row) {
          const auto* from = &big[(size_t(row + kMargin) * kBig + kMargin) * B];
          ASSERT_TRUE(std::equal(from, from + kSide * B, &got[size_t(row) * kSide * B])) << row;
        }
      } else {
        EXPECT_EQ(std::count(got.begin(), got.end(), 0), int64_t(got.size()));
      }
      if (c.x == 0 && c.y == 0) {
        EXPECT_NE(std::count(got.begin(), got.end(), 0), int64_t(got.size()));
      }
    }
  }
}

TEST_F(FontTest, EncodingsWithoutATableRenderCodeZero) {
  // UTF-8 has no table: each character, however many bytes it takes, is
  // code 0 and draws the face's missing glyph once.
  fr_font_t* utf8 = font(20, 0xFFFFFFFFu, FR_LEFT, FR_TOP, FR_UTF8);
  fr_font_t* latin1 = font(20, 0xFFFFFFFFu, FR_LEFT, FR_TOP, FR_ISO8859_1);
  int32_t wa = 0, wm = 0, wLatin = 0, wmLatin = 0, wTwo = 0, wAccent = 0, wEuro = 0;
  std::vector<uint8_t> a = render(utf8, 3, 100, 40, "a", &wa);
  std::vector<uint8_t> m = render(utf8, 3, 100, 40, "M", &wm);
  render(latin1, 3, 100, 40, "a", &wLatin);
  render(latin1, 3, 100, 40, "M", &wmLatin);
  ASSERT_NE(wLatin, wmLatin);  // the face is proportional: "a" and "M" differ
  EXPECT_EQ(wa, wm);
  EXPECT_EQ(a, m);  // the same glyph, pixel for pixel
  EXPECT_GT(wa, 0);
  EXPECT_NE(std::count(a.begin(), a.end(), 0), int64_t(a.size()));
  render(utf8, 3, 100, 40, "ab", &wTwo);
  render(utf8, 3, 100, 40, "\xC3\xA9", &wAccent);      // e with acute, two bytes
  render(utf8, 3, 100, 40, "\xE2\x82\xAC", &wEuro);   // the euro sign, three bytes
  EXPECT_EQ(wTwo, 2 * wa);
  EXPECT_EQ(wAccent, wa);
  EXPECT_EQ(wEuro, wa);
  // ISO-8859-2 maps its upper half through its own table.
  fr_font_t* l2 = font(20, 0xFFFFFFFFu, FR_LEFT, FR_TOP, FR_ISO8859_2);
  int32_t w2 = 0;
  std::vector<uint8_t> ogonek = render(l2, 3, 100, 40, "\xB1", &w2);  // a with ogonek
  EXPECT_GT(w2, 0);
  EXPECT_NE(ogonek, a);
}

// FreeType takes sizes up to 65535 pixels and draws every size below 1 at
// its smallest, 1 pixel. A size above that fails the line with 10 before
// anything is drawn, whatever the alignment; the font object keeps the size
// it was given. A negative size draws the 1-pixel line, placed by a line
// height that grows with the size's magnitude, far outside the image when
// the line is centred or at the bottom.
TEST_F(FontTest, SizesFreeTypeRefusesFailTheLineAndNegativeOnesDrawItsSmallest) {
  constexpr int32_t W = 64, H = 40;
  struct Case {
    int32_t size;
    bool drawn;
  };
  const Case cases[] = {{INT32_MAX, false},    {65536, false},  {1 << 20, false},
                        {INT32_MIN + 1, true}, {-65536, true},  {-(1 << 20), true},
                        {INT32_MIN, true}};
  fr_font_t* one = font(1, 0xFFFFFFFFu);
  const std::vector<uint8_t> blank(size_t(W * H), 0);
  for (int32_t halign : {FR_LEFT, FR_RIGHT, FR_CENTER}) {
    ftSetHAlign(one, halign);
    int32_t w1 = 0, h1 = 0;
    const std::vector<uint8_t> top1 = render(one, 3, W, H, "Ag", &w1, &h1);
    // At 1 pixel the advances round to 0: a right-aligned line starts at the
    // image's right edge and shows nothing.
    if (halign != FR_RIGHT) {
      ASSERT_NE(top1, blank);
    }
    for (const Case& c : cases) {
      for (int32_t valign : {FR_TOP, FR_MIDDLE, FR_BOTTOM}) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " align " << halign << ","
                                        << valign);
        fr_font_t* f = ftNewFont(FR_ISO8859_1, 0xFFFFFFFFu, halign, valign);
        fonts_.push_back(f);
        ASSERT_EQ(ftSetFont(f, kFont, c.size, 100, 0), 0);
        EXPECT_EQ(f->size, c.size);
        Bitmap b = image(3, W, H);
        int32_t tw = -7, th = -7;
        const int32_t result = ftRenderText(f, b.get(), "Ag", &tw, &th);
        if (!c.drawn) {
          EXPECT_EQ(result, -1);
          EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
          EXPECT_EQ(tw, -7);
          EXPECT_EQ(th, -7);
          EXPECT_EQ(pixels(b.get()), blank);
          continue;
        }
        EXPECT_EQ(result, 0);
        EXPECT_EQ(tw, w1);
        EXPECT_EQ(th, h1);
        EXPECT_EQ(pixels(b.get()), valign == FR_TOP ? top1 : blank);
      }
    }
  }
  // The largest size FreeType takes still lays a line out (of blanks: its
  // glyphs are too tall to draw); one more is refused; and back at 14 the
  // face draws as it does for a font that never asked for more.
  fr_font_t* edge = font(65535, 0xFFFFFFFFu);
  int32_t blanks = 0;
  render(edge, 3, W, H, "  ", &blanks);
  EXPECT_GT(blanks, 2 * 20000);
  ftSetSize(edge, 65536);
  Bitmap b = image(3, W, H);
  EXPECT_EQ(ftRenderText(edge, b.get(), "  ", nullptr, nullptr), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
  ftSetSize(edge, 14);
  EXPECT_EQ(render(edge, 3, W, H, "Ag"), render(font(14, 0xFFFFFFFFu), 3, W, H, "Ag"));
}

// A line wider than 2^31 pixels: 400,000 blanks of 6,357 pixels at size
// 20000, then an "l" whose stem lands inside a wide image when the line is
// right-aligned. The line is placed as a short one ending the same way is,
// and the width out is held at the largest int32.
TEST_F(FontTest, ALineWiderThanTwoToThe31PixelsIsPlacedByItsWholeWidth) {
  constexpr int32_t W = 4096, H = 8;
  fr_font_t* f = font(20000, 0xFFFFFFFFu, FR_RIGHT, FR_TOP);
  int32_t blank = 0;
  render(f, 3, W, H, " ", &blank);
  constexpr int32_t kBlanks = 400000;
  ASSERT_GT(kBlanks * int64_t(blank), int64_t(INT32_MAX));
  const std::vector<uint8_t> want = render(f, 3, W, H, " l");
  ASSERT_NE(std::count(want.begin(), want.end(), 0), int64_t(want.size()));
  const std::string text = std::string(kBlanks, ' ') + "l";
  int32_t width = 0;
  EXPECT_EQ(render(f, 3, W, H, text.c_str(), &width), want);
  EXPECT_EQ(width, INT32_MAX);
}

TEST_F(FontTest, AFaceTheListCannotTakeReportsNoMemoryAndStaysTheCallers) {
  std::ifstream in(kFont, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_FALSE(bytes.empty());
  void* data = SYS_MEM_GET(bytes.size(), "test font");
  std::memcpy(data, bytes.data(), bytes.size());
  const size_t live = base::testing::memLiveCount();
  fr::testing::failNextFaceInsert();
  EXPECT_EQ(ftAddFaceFromMemory("unlisted", data, int32_t(bytes.size())), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_NOMEM);
  EXPECT_EQ(ftFindFace("unlisted"), nullptr);
  EXPECT_EQ(base::testing::memLiveCount(), live);
  // The bytes are still the caller's, and the next try registers them.
  EXPECT_EQ(ftAddFaceFromMemory("unlisted", data, int32_t(bytes.size())), 0);
  ASSERT_NE(ftFindFace("unlisted"), nullptr);
}

}  // namespace
