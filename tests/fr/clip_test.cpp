// The renderer draws only the part of each glyph that lands in the image.
// Its lines are compared byte for byte with FreeType's whole glyphs blended
// the old way (whole_render.h), across faces, sizes, images, pixel kinds and
// placements that leave glyphs partly outside; glyphs FreeType refuses to
// render still fail the line; and a face of glyphs tens of thousands of
// pixels tall draws in a child process with little memory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/base.h"
#include "base/testing.h"
#include "fr/fr.h"
#include "tests/base/bounded_child.h"
#include "tests/fr/face_writer.h"
#include "tests/fr/whole_render.h"

namespace {

using frtest::GlyphSpec;
using frtest::Placement;
using frtest::Point;
using frtest::Whole;

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kHugeGlyphs = QUELL_TEST_DATA "/fr-huge-glyphs.ttf";

std::vector<uint8_t> readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct BitmapDeleter {
  void operator()(txBitmap* b) const { txFree(&b); }
};
using Bitmap = std::unique_ptr<txBitmap, BitmapDeleter>;

// An image of a kind (1 RGB, 2 RGBA, 3 grey) filled with a pattern, so the
// blending over what the image holds is compared too.
Bitmap patterned(int32_t kind, int32_t w, int32_t h, uint32_t seed) {
  Bitmap b(txCreateDummy(kind, w, h));
  auto* p = static_cast<uint8_t*>(b->image[0]);
  for (int32_t i = 0; i < b->imagesize[0]; ++i) {
    seed = seed * 1103515245u + 12345u;
    p[i] = uint8_t(seed >> 16);
  }
  return b;
}

std::vector<uint8_t> pixels(const txBitmap* b) {
  auto* p = static_cast<const uint8_t*>(b->image[0]);
  return {p, p + b->imagesize[0]};
}

struct Case {
  int32_t size;
  const char* text;  // ISO-8859-1: each byte is a character code
  uint32_t color;
  int32_t kind, w, h;
  Placement at;
};

std::string describe(const Case& c) {
  return "size " + std::to_string(c.size) + " \"" + c.text + "\" kind " + std::to_string(c.kind) +
         " " + std::to_string(c.w) + "x" + std::to_string(c.h) + " align " +
         std::to_string(c.at.halign) + "," + std::to_string(c.at.valign) + " at " +
         std::to_string(c.at.x) + "," + std::to_string(c.at.y);
}

class WholeRender : public ::testing::Test {
 protected:
  void SetUp() override {
    live_ = base::testing::memLiveCount();
    ASSERT_EQ(ftInit(), 0);
    ASSERT_EQ(FT_Init_FreeType(&library_), 0);
  }
  void TearDown() override {
    for (FT_Face f : faces_) FT_Done_Face(f);
    if (library_) FT_Done_FreeType(library_);
    EXPECT_EQ(ftDone(), 0);
    EXPECT_EQ(base::testing::memLiveCount(), live_);
  }

  // Registers the bytes with the renderer under name and opens them for the
  // reference; returns the reference's face.
  FT_Face addFace(const char* name, std::vector<uint8_t> bytes) {
    void* data = SYS_MEM_GET(bytes.size(), "test face");
    std::memcpy(data, bytes.data(), bytes.size());
    EXPECT_EQ(ftAddFaceFromMemory(name, data, int32_t(bytes.size())), 0) << name;
    const std::vector<uint8_t>& kept = bytes_.emplace_back(std::move(bytes));
    FT_Face face = nullptr;
    EXPECT_EQ(FT_New_Memory_Face(library_, kept.data(), FT_Long(kept.size()), 0, &face), 0);
    if (face) {
      FT_Select_Charmap(face, FT_ENCODING_UNICODE);
      faces_.push_back(face);
    }
    return face;
  }

  // Draws one case with the renderer and with the reference into two copies
  // of the same image; returns the reference's outcome and counts the cases
  // that changed the image, so a table that draws nothing shows.
  Whole expectSame(const char* name, FT_Face face, const Case& c, int32_t encoding = FR_ISO8859_1) {
    SCOPED_TRACE(describe(c));
    const uint32_t seed = uint32_t(c.size) * 7919u + uint32_t(c.at.x) * 31u + uint32_t(c.at.y);
    Bitmap ours = patterned(c.kind, c.w, c.h, seed), theirs = patterned(c.kind, c.w, c.h, seed);
    const std::vector<uint8_t> before = pixels(ours.get());
    const std::vector<uint32_t> codes = frtest::characterCodes(c.text, encoding);
    const frtest::WholeLine line =
        frtest::renderWhole(face, c.size, codes, c.color, c.at, theirs.get());

    fr_font_t* font = ftNewFont(encoding, c.color, c.at.halign, c.at.valign);
    EXPECT_EQ(ftSetFont(font, name, c.size, 0, 0), 0);
    font->x = c.at.x;
    font->y = c.at.y;
    int32_t w = -1, h = -1;
    const int32_t result = ftRenderText(font, ours.get(), c.text, &w, &h);
    const int32_t code = errGetLastError();
    ftFreeFont(font);

    if (line.outcome == Whole::drawn) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(w, line.width);
      EXPECT_EQ(h, line.height);
      const std::vector<uint8_t> got = pixels(ours.get()), want = pixels(theirs.get());
      size_t wrong = 0;
      for (size_t i = 0; i < got.size(); ++i) wrong += got[i] != want[i];
      EXPECT_EQ(wrong, 0u);
      changed_ += got != before;
    } else {
      // A glyph FreeType would not load or render fails the line before
      // anything is drawn.
      EXPECT_EQ(result, -1);
      EXPECT_EQ(code, SYS_ERR_ARG);
      EXPECT_EQ(pixels(ours.get()), before);
    }
    return line.outcome;
  }

  FT_Library library_ = nullptr;
  std::vector<FT_Face> faces_;
  std::deque<std::vector<uint8_t>> bytes_;
  size_t live_ = 0;
  int32_t changed_ = 0;
};

// The images, colours and placements every face is drawn with below.
struct Image {
  int32_t w, h;
};
constexpr Image kImages[] = {{24, 12}, {1, 1}, {40, 30}, {3, 50}};
constexpr uint32_t kColors[] = {0xC8643280u, 0xFFFFFFFFu, 0x20E0A0FFu};

std::vector<Placement> gridPlacements() {
  std::vector<Placement> at = {{FR_LEFT, FR_TOP}, {FR_RIGHT, FR_TOP}, {FR_CENTER, FR_TOP}};
  for (int32_t x : {-30, -7, 0, 5, 19})
    for (int32_t y : {-25, -6, 0, 3, 11}) at.push_back({FR_POSITION, FR_POSITION, x, y});
  return at;
}

TEST_F(WholeRender, DejaVuMatchesFreeTypesWholeGlyphs) {
  FT_Face face = addFace("dejavu", readFile(kDejaVu));
  ASSERT_NE(face, nullptr);
  ASSERT_TRUE(FT_HAS_KERNING(face));  // so the kerning pairs below move glyphs
  const std::vector<Placement> placements = gridPlacements();
  int32_t n = 0;
  for (int32_t size : {7, 14, 40})
    for (const char* text : {"Ag\xE9 W", "AVATAR fly", "Mg", "i"})
      for (int32_t kind : {1, 2, 3})
        for (const Image& image : kImages)
          for (const Placement& at : placements) {
            const Case c{size, text, kColors[n++ % 3], kind, image.w, image.h, at};
            ASSERT_EQ(expectSame("dejavu", face, c), Whole::drawn);
          }
  EXPECT_GT(changed_, 0);  // the table draws into its images
}

// Above 65535 pixels FreeType takes no size: the reference draws nothing and
// the renderer fails the line, the image untouched. At 65535 a line of
// blanks is laid out alike by both.
TEST_F(WholeRender, SizesFreeTypeRefusesFailTheLineInBoth) {
  FT_Face face = addFace("dejavu", readFile(kDejaVu));
  ASSERT_NE(face, nullptr);
  for (int32_t size : {65536, 1 << 20, INT32_MAX}) {
    const Case c{size, "Ag", 0xFFFFFFFFu, 2, 24, 12, {FR_CENTER, FR_TOP}};
    EXPECT_EQ(expectSame("dejavu", face, c), Whole::sizeRefused);
  }
  const Case blanks{65535, "  ", 0xFFFFFFFFu, 2, 24, 12, {FR_CENTER, FR_TOP}};
  EXPECT_EQ(expectSame("dejavu", face, blanks), Whole::drawn);
}

// Two overlapping contours, one curved, marked as overlapping: FreeType
// draws such a glyph oversampled, 4 by 4 subpixels a pixel. "O" is the same
// shape unmarked.
std::vector<GlyphSpec> overlapGlyphs() {
  const std::vector<Point> square = {{0, 0}, {0, 40}, {40, 40}, {40, 0}};
  const std::vector<Point> bowl = {{20, 10}, {20, 60, false}, {55, 60},
                                   {70, 60, false}, {70, 30}, {70, 10, false}};
  return {{'C', {square, bowl}, 75, true}, {'O', {square, bowl}, 75, false}};
}

TEST_F(WholeRender, OverlappingOutlinesMatchFreeTypesOversampledGlyphs) {
  FT_Face face = addFace("overlap", frtest::writeFace(64, overlapGlyphs()));
  ASSERT_NE(face, nullptr);
  FT_Set_Char_Size(face, 0, 20 * 64, 0, 0);
  ASSERT_EQ(FT_Load_Glyph(face, FT_Get_Char_Index(face, 'C'), FT_LOAD_NO_HINTING), 0);
  ASSERT_TRUE(face->glyph->outline.flags & FT_OUTLINE_OVERLAP);
  ASSERT_EQ(FT_Load_Glyph(face, FT_Get_Char_Index(face, 'O'), FT_LOAD_NO_HINTING), 0);
  ASSERT_FALSE(face->glyph->outline.flags & FT_OUTLINE_OVERLAP);
  const std::vector<Placement> placements = gridPlacements();
  int32_t n = 0;
  for (int32_t size : {5, 13, 31, 64})
    for (const char* text : {"C", "OCCO"})
      for (int32_t kind : {1, 2, 3})
        for (const Image& image : kImages)
          for (const Placement& at : placements) {
            const Case c{size, text, kColors[n++ % 3], kind, image.w, image.h, at};
            ASSERT_EQ(expectSame("overlap", face, c), Whole::drawn);
          }
  EXPECT_GT(changed_, 0);  // the table draws into its images
}

// A face of 1-bit bitmaps, not scalable: its strikes are blended as they
// are, clipped to the image.
constexpr char kStrikeFace[] =
    "STARTFONT 2.1\n"
    "FONT -quell-test-medium-r-normal--10-100-75-75-c-60-iso10646-1\n"
    "SIZE 10 75 75\n"
    "FONTBOUNDINGBOX 6 10 0 -2\n"
    "STARTPROPERTIES 2\nFONT_ASCENT 8\nFONT_DESCENT 2\nENDPROPERTIES\n"
    "CHARS 2\n"
    "STARTCHAR A\nENCODING 65\nSWIDTH 576 0\nDWIDTH 6 0\nBBX 5 7 0 0\nBITMAP\n"
    "20\n50\n88\n88\nF8\n88\n88\nENDCHAR\n"
    "STARTCHAR g\nENCODING 103\nSWIDTH 576 0\nDWIDTH 6 0\nBBX 5 7 -1 -2\nBITMAP\n"
    "78\n88\n88\n78\n08\n88\n70\nENDCHAR\n"
    "ENDFONT\n";

TEST_F(WholeRender, BitmapStrikesMatchTheirWholeBitmaps) {
  FT_Face face =
      addFace("strike", std::vector<uint8_t>(kStrikeFace, kStrikeFace + sizeof kStrikeFace - 1));
  ASSERT_NE(face, nullptr);
  ASSERT_FALSE(FT_IS_SCALABLE(face));
  const std::vector<Placement> placements = gridPlacements();
  int32_t n = 0;
  for (const char* text : {"A", "gAg"})
    for (int32_t kind : {1, 2, 3})
      for (const Image& image : kImages)
        for (const Placement& at : placements) {
          const Case c{10, text, kColors[n++ % 3], kind, image.w, image.h, at};
          ASSERT_EQ(expectSame("strike", face, c), Whole::drawn);
        }
  EXPECT_GT(changed_, 0);  // the table draws into its images
}

// The face the font fuzzer found: its missing glyph (every character of a
// UTF-8 line, two of them here, drawn over each other) is 1979 by 1075
// pixels at size 1 and twice that at size 2, cut by a small image on every
// side and across, far inside the many bands the rasteriser splits it into.
TEST_F(WholeRender, HugeGlyphsCutOnEverySideMatchFreeTypesWholeGlyphs) {
  FT_Face face = addFace("huge", readFile(kHugeGlyphs));
  ASSERT_NE(face, nullptr);
  const char* text = "A\xC3\xA9";
  const std::vector<uint32_t> codes = frtest::characterCodes(text, FR_UTF8);
  int32_t n = 0;
  for (int32_t size : {1, 2}) {
    FT_Set_Char_Size(face, 0, size * 64, 0, 0);
    ASSERT_EQ(FT_Load_Glyph(face, 0, FT_LOAD_NO_HINTING), 0);
    ASSERT_GT(face->glyph->bitmap.rows, 1000u);
    const std::vector<Placement> placements = frtest::cuttingPlacements(face, size, codes);
    ASSERT_EQ(placements.size(), 25u);
    for (const Placement& at : placements) {
      const Case c{size, text, kColors[n % 3], 1 + n % 3, 24, 12, at};
      ++n;
      ASSERT_EQ(expectSame("huge", face, c, FR_UTF8), Whole::drawn);
    }
  }
  EXPECT_GT(changed_, 0);  // the table draws into its images
}

// A one-unit square far from the origin, and a bar one unit high and 8191
// units long marked as overlapping, in a face of 16 units an em: at 16
// pixels a unit is a pixel. FreeType renders no glyph whose pixel box
// reaches past 16-bit coordinates, nor an overlapping one wider than 8191
// pixels; such a glyph fails the line as before, and one just inside the
// limits draws.
TEST_F(WholeRender, GlyphsFreeTypeRefusesStillFailTheLine) {
  auto square = [](int16_t x, int16_t y) {
    return std::vector<Point>{{x, y}, {x, int16_t(y + 1)}, {int16_t(x + 1), int16_t(y + 1)},
                              {int16_t(x + 1), y}};
  };
  const std::vector<GlyphSpec> glyphs = {
      {'A', {square(0, 0)}, 2},
      {'b', {{{0, 0}, {0, 1}, {8191, 1}, {8191, 0}}}, 2, true},
      {'l', {square(-30841, 0)}, 2},
      {'r', {square(30840, 0)}, 2},
      {'t', {square(0, 30840)}, 2},
      {'u', {square(0, -30841)}, 2},
  };
  FT_Face face = addFace("limits", frtest::writeFace(16, glyphs));
  ASSERT_NE(face, nullptr);
  for (const char* text : {"b", "l", "r", "t", "u"}) {
    int32_t drawn = 0, refused = 0;
    for (int32_t size : {15, 16, 17, 18}) {
      // The glyph goes after one that draws: a refusal leaves it undrawn too.
      const std::string line = std::string("A") + text;
      const Case c{size, line.c_str(), 0xFFFFFFFFu, 2, 24, 12, {FR_LEFT, FR_TOP}};
      const Whole outcome = expectSame("limits", face, c);
      drawn += outcome == Whole::drawn;
      refused += outcome == Whole::failedToRender;
    }
    EXPECT_GT(drawn, 0) << text;
    EXPECT_GT(refused, 0) << text;
  }
}

// The child's work: the fuzzer's lines with the face at size 14 (each glyph
// tens of thousands of pixels tall, hundreds of megabytes drawn whole) into
// a 24 by 12 image of each kind. Its exit code says what went wrong.
[[noreturn]] void drawHugeGlyphLines() {
  if (ftInit() != 0 || ftAddFaceFromFile(kHugeGlyphs) != 0) _exit(10);
  fr_font_t* font = ftNewFont(FR_ISO8859_1, 0xFF8040C0u, FR_CENTER, FR_MIDDLE);
  if (!font || ftSetFont(font, kHugeGlyphs, 14, 0, 0) != 0) _exit(11);
  for (int32_t kind : {1, 2, 3}) {
    pxBitmap b = txCreateDummy(kind, 24, 12);
    int32_t w = 0, h = 0;
    // FreeType finds the space's outline broken: the line fails at it.
    if (ftRenderText(font, b, "Ag\xE9 W", &w, &h) != -1 || errGetLastError() != SYS_ERR_ARG)
      _exit(12);
    ftSetEncoding(font, FR_UTF8);
    // Two missing glyphs of 27,697 by 15,032 pixels: the line's height says so.
    if (ftRenderText(font, b, "A\xC3\xA9", &w, &h) != 0) _exit(13);
    if (h < 2 * 15032) _exit(14);
    ftSetEncoding(font, FR_ISO8859_1);
    txFree(&b);
  }
  ftFreeFont(font);
  ftDone();
  _exit(0);
}

// Drawn whole, each of these lines takes over 800 MB; the child may take
// 64 MB above what it shares with this process.
TEST(HugeGlyphFace, DrawsInLittleMemory) {
  constexpr long kAllowanceKb = 64 * 1024;
  const quelltest::BoundedRun run = quelltest::runBounded(kAllowanceKb, drawHugeGlyphLines);
  EXPECT_EQ(run.problem(kAllowanceKb), "");
}

}  // namespace
