// Fuzzes the font renderer on outside bytes: a face registered from memory
// (FreeType opens it, the renderer reads its flags and character maps), then
// a line rendered into small images of each pixel size with every alignment,
// and the faces closed again.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstring>

#include "fr/fr.h"

namespace {

constexpr int32_t kSize = 14;
// The characters the lines below hold, as FreeType looks them up.
constexpr FT_ULong kCharacters[] = {0x41, 0x67, 0xE9, 0x20, 0x57};

// Faces with a glyph of more pixels than this at the rendered size are passed
// over, as FreeType's own fuzz targets do: the renderer draws every glyph in
// full before it clips it to the image, and a few bytes of a face can make
// a glyph of 30,000 by 20,000 pixels, which takes seconds and half a
// gigabyte to draw. That is slow, not wrong, and a timeout should mean a
// real fault. Glyphs far larger than the 24 by 12 images still pass, so
// the clipping is fuzzed.
constexpr uint64_t kGlyphPixelLimit = uint64_t(1) << 22;

uint64_t pixels(FT_Pos extent) { return extent > 0 ? uint64_t(extent) / 64 + 2 : 2; }

// Measures the glyphs the renderer will draw, the way it loads them, without
// drawing them.
bool glyphsFit(const uint8_t* data, size_t size) {
  static FT_Library library = [] {
    FT_Library l = nullptr;
    return FT_Init_FreeType(&l) == 0 ? l : nullptr;
  }();
  FT_Face face = nullptr;
  if (!library || FT_New_Memory_Face(library, data, FT_Long(size), 0, &face) != 0) return true;
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  if (FT_IS_SCALABLE(face)) FT_Set_Char_Size(face, 0, FT_F26Dot6(kSize) * 64, 0, 0);
  bool fit = true;
  for (FT_ULong c : kCharacters) {
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_HINTING) != 0) continue;
    const uint64_t w = pixels(face->glyph->metrics.width), h = pixels(face->glyph->metrics.height);
    if (w > kGlyphPixelLimit || h > kGlyphPixelLimit || w * h > kGlyphPixelLimit) {
      fit = false;
      break;
    }
  }
  FT_Done_Face(face);
  return fit;
}

void renderAll(const char* face) {
  fr_font_t* font = ftNewFont(FR_ISO8859_1, 0xFF8040C0u, FR_CENTER, FR_MIDDLE);
  if (!font) return;
  if (ftSetFont(font, face, kSize, 0, 0) == 0) {
    for (int32_t kind : {1, 2, 3}) {
      pxBitmap b = txCreateDummy(kind, 24, 12);
      if (!b) continue;
      int32_t w = 0, h = 0;
      ftRenderText(font, b, "Ag\xE9 W", &w, &h);
      ftSetEncoding(font, FR_UTF8);
      ftRenderText(font, b, "A\xC3\xA9", &w, &h);
      ftSetEncoding(font, FR_ISO8859_1);
      txFree(&b);
    }
  }
  ftFreeFont(font);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 20)) return 0;
  if (!glyphsFit(data, size)) return 0;
  if (ftInit() != 0) return 0;
  void* bytes = SYS_MEM_GET(size, "fuzz font");
  if (bytes) {
    std::memcpy(bytes, data, size);
    // A face that registers keeps the bytes; one that does not leaves them
    // with the caller.
    if (ftAddFaceFromMemory("fuzz", bytes, int32_t(size)) == 0) renderAll("fuzz");
    else SYS_MEM_FREE(bytes);
  }
  ftDone();
  return 0;
}
