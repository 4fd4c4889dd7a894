// Fuzzes the font renderer on outside bytes: a face registered from memory
// (FreeType opens it, the renderer reads its flags and character maps), then
// a line rendered into small images of each pixel size with every alignment,
// and the faces closed again. Glyphs of any size are drawn: the renderer
// draws only what lands in the image.
//
// Where the face's glyphs are small enough to draw whole cheaply, the lines
// are also drawn at placements that cut the first glyph and compared with
// FreeType's whole glyphs blended the old way (tests/fr/whole_render.h): a
// line the reference draws must come out byte for byte the same, and a line
// at a size FreeType refuses, or with a glyph it cannot even load, must fail.
// A difference traps.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fr/fr.h"
#include "tests/fr/whole_render.h"

namespace {

constexpr int32_t kSize = 14;
struct Line {
  const char* text;
  int32_t encoding;
};
constexpr Line kLines[] = {{"Ag\xE9 W", FR_ISO8859_1}, {"A\xC3\xA9", FR_UTF8}};

// The reference draws every glyph whole; above this many pixels a glyph it
// would draw is left to the renderer alone.
constexpr uint64_t kWholeGlyphPixels = uint64_t(1) << 16;

void renderAll(const char* face) {
  fr_font_t* font = ftNewFont(FR_ISO8859_1, 0xFF8040C0u, FR_CENTER, FR_MIDDLE);
  if (!font) return;
  if (ftSetFont(font, face, kSize, 0, 0) == 0) {
    for (int32_t kind : {1, 2, 3}) {
      pxBitmap b = txCreateDummy(kind, 24, 12);
      if (!b) continue;
      for (const Line& line : kLines) {
        int32_t w = 0, h = 0;
        ftSetEncoding(font, line.encoding);
        ftRenderText(font, b, line.text, &w, &h);
      }
      txFree(&b);
    }
  }
  ftFreeFont(font);
}

void fill(pxBitmap b, uint32_t seed) {
  auto* p = static_cast<uint8_t*>(b->image[0]);
  for (int32_t i = 0; i < b->imagesize[0]; ++i) {
    seed = seed * 1103515245u + 12345u;
    p[i] = uint8_t(seed >> 16);
  }
}

bool samePixels(const txBitmap* a, const txBitmap* b) {
  return std::memcmp(a->image[0], b->image[0], size_t(a->imagesize[0])) == 0;
}

// One line at one placement into one kind of image, by the renderer and by
// the reference.
void compareLine(const char* face, FT_Face reference, const Line& line,
                 const frtest::Placement& at, int32_t kind, uint32_t seed) {
  constexpr uint32_t kColor = 0xC8643280u;
  pxBitmap ours = txCreateDummy(kind, 24, 12), theirs = txCreateDummy(kind, 24, 12);
  if (!ours || !theirs) {
    txFree(&ours);
    txFree(&theirs);
    return;
  }
  fill(ours, seed);
  fill(theirs, seed);
  const std::vector<uint32_t> codes = frtest::characterCodes(line.text, line.encoding);
  const frtest::WholeLine whole =
      frtest::renderWhole(reference, kSize, codes, kColor, at, theirs, kWholeGlyphPixels);
  if (whole.outcome != frtest::Whole::tooLarge) {
    fr_font_t* font = ftNewFont(line.encoding, kColor, at.halign, at.valign);
    if (font && ftSetFont(font, face, kSize, 0, 0) == 0) {
      font->x = at.x;
      font->y = at.y;
      int32_t w = 0, h = 0;
      const int32_t result = ftRenderText(font, ours, line.text, &w, &h);
      if (whole.outcome == frtest::Whole::drawn &&
          (result != 0 || w != whole.width || h != whole.height || !samePixels(ours, theirs)))
        __builtin_trap();
      if ((whole.outcome == frtest::Whole::failedToLoad ||
           whole.outcome == frtest::Whole::sizeRefused) &&
          result == 0)
        __builtin_trap();
    }
    if (font) ftFreeFont(font);
  }
  txFree(&ours);
  txFree(&theirs);
}

void compareAll(const char* face, const uint8_t* data, size_t size) {
  static FT_Library library = [] {
    FT_Library l = nullptr;
    return FT_Init_FreeType(&l) == 0 ? l : nullptr;
  }();
  FT_Face reference = nullptr;
  if (!library || FT_New_Memory_Face(library, data, FT_Long(size), 0, &reference) != 0) return;
  FT_Select_Charmap(reference, FT_ENCODING_UNICODE);
  uint32_t seed = uint32_t(size);
  for (const Line& line : kLines) {
    const std::vector<uint32_t> codes = frtest::characterCodes(line.text, line.encoding);
    std::vector<frtest::Placement> placements = frtest::cuttingPlacements(reference, kSize, codes);
    placements.push_back({FR_LEFT, FR_TOP});
    for (const frtest::Placement& at : placements) {
      compareLine(face, reference, line, at, int32_t(1 + seed % 3), seed);
      ++seed;
    }
  }
  FT_Done_Face(reference);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 20)) return 0;
  if (ftInit() != 0) return 0;
  void* bytes = SYS_MEM_GET(size, "fuzz font");
  if (bytes) {
    std::memcpy(bytes, data, size);
    // A face that registers keeps the bytes; one that does not leaves them
    // with the caller.
    if (ftAddFaceFromMemory("fuzz", bytes, int32_t(size)) == 0) {
      renderAll("fuzz");
      compareAll("fuzz", data, size);
    } else {
      SYS_MEM_FREE(bytes);
    }
  }
  ftDone();
  return 0;
}
