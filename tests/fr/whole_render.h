// A reference for the font renderer's pixels: a line drawn the way the
// renderer drew it before it drew only what lands in the image. FreeType
// renders every glyph whole (loaded with FT_LOAD_RENDER, copied out and
// converted to a bitmap glyph), the line is laid out from those bitmaps, and
// each bitmap is blended pixel by pixel over the image, skipping what falls
// outside. It is written out here on its own, not shared with the renderer,
// so that comparing the two checks the renderer's measuring, clipping and
// drawing against FreeType's whole glyphs. The font tests and the font
// fuzzer both compare with it.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "fr/fr.h"

namespace frtest {

enum class Whole {
  drawn,          // every glyph rendered and blended
  sizeRefused,    // FreeType does not take the size: nothing drawn
  failedToLoad,   // a glyph does not even load as an outline or a bitmap
  failedToRender, // a glyph loads but FreeType does not render it
  tooLarge,       // a glyph has more pixels than the caller allows: nothing drawn
};

struct WholeLine {
  Whole outcome = Whole::drawn;
  int32_t width = 0, height = 0;
};

// Where the line goes: one of FR_LEFT, FR_RIGHT, FR_CENTER or FR_POSITION
// across, FR_TOP or FR_POSITION down (the other vertical alignments need the
// face's line height, which the clipping does not touch).
struct Placement {
  int32_t halign = FR_POSITION, valign = FR_POSITION;
  int32_t x = 0, y = 0;
};

namespace whole_detail {

inline uint8_t coverage(const FT_Bitmap& b, uint32_t column, uint32_t row) {
  const int32_t pitch = b.pitch < 0 ? -b.pitch : b.pitch;
  const uint32_t r = b.pitch < 0 ? b.rows - 1 - row : row;
  const uint8_t* line = b.buffer + size_t(r) * size_t(pitch);
  switch (b.pixel_mode) {
    case FT_PIXEL_MODE_GRAY: return line[column];
    case FT_PIXEL_MODE_MONO: return (line[column >> 3] & (0x80 >> (column & 7))) ? 255 : 0;
    default: return 0;
  }
}

// The whole bitmap walked, every pixel outside the image skipped.
inline void blend(const FT_Bitmap& b, int64_t left, int64_t top, uint32_t color, uint8_t* pixels,
                  int32_t W, int32_t H, int32_t B) {
  if (!b.buffer) return;
  const uint32_t R = color >> 24, G = (color >> 16) & 0xFF, Bl = (color >> 8) & 0xFF,
                 A = color & 0xFF;
  for (uint32_t k = 0; k < b.rows; ++k) {
    const int64_t py = top + k;
    if (py < 0 || py >= H) continue;
    for (uint32_t c = 0; c < b.width; ++c) {
      const int64_t px = left + c;
      if (px < 0 || px >= W) continue;
      const uint32_t v = coverage(b, c, k);
      if (v == 0) continue;
      const uint32_t a = v * A / 255, na = 255 - a;
      uint8_t* p = pixels + (size_t(py) * size_t(W) + size_t(px)) * size_t(B);
      p[0] = uint8_t((R * a + p[0] * na) / 255);
      if (B > 1) {
        p[1] = uint8_t((G * a + p[1] * na) / 255);
        p[2] = uint8_t((Bl * a + p[2] * na) / 255);
      }
      if (B == 4) p[3] = uint8_t((p[3] * na + 255 * a) / 255);
    }
  }
}

struct Glyphs {
  std::vector<FT_Glyph> glyphs;
  ~Glyphs() {
    for (FT_Glyph g : glyphs) FT_Done_Glyph(g);
  }
};

}  // namespace whole_detail

// The character codes of a text as the renderer's conversion hands them
// over: ISO-8859-1 bytes as they are; UTF-8, which no table converts, a code
// 0 a character.
inline std::vector<uint32_t> characterCodes(const char* text, int32_t encoding) {
  std::vector<uint32_t> codes;
  for (const char* p = text; *p; ++p) {
    if (encoding != FR_UTF8) codes.push_back(uint8_t(*p));
    else if ((uint8_t(*p) & 0xC0) != 0x80) codes.push_back(0);
  }
  return codes;
}

// Placements that cut the line's first glyph in an image's top-left corner:
// a grid of five by five across the glyph's box, its edges included, from
// the boxes FreeType gives the glyphs when it loads them. Empty when a glyph
// does not load.
inline std::vector<Placement> cuttingPlacements(FT_Face face, int32_t size,
                                                std::span<const uint32_t> codes) {
  if (codes.empty()) return {};
  if (FT_IS_SCALABLE(face)) FT_Set_Char_Size(face, 0, FT_F26Dot6(size) * 64, 0, 0);
  int64_t maxRows = 0, width = 0, rows = 0, top = 0;
  for (size_t i = 0; i < codes.size(); ++i) {
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, codes[i]), FT_LOAD_NO_HINTING) != 0) return {};
    const FT_GlyphSlot g = face->glyph;
    maxRows = std::max<int64_t>(maxRows, g->bitmap.rows);
    if (i == 0) width = g->bitmap.width, rows = g->bitmap.rows, top = g->bitmap_top;
  }
  // The first glyph's top-left pixel lands at (x, y + maxRows - top).
  std::vector<Placement> at;
  for (int64_t x : {int64_t(3), -width / 4, -width / 2, -width * 3 / 4, 2 - width})
    for (int64_t row : {int64_t(-2), rows / 4, rows / 2, rows * 3 / 4, rows - 2})
      at.push_back({FR_POSITION, FR_POSITION, int32_t(x), int32_t(top - maxRows - row)});
  return at;
}

// Draws the character codes (as the renderer's conversion hands them over)
// with the face at size pixels into the image. Before anything is drawn,
// every glyph is loaded without rendering and, when one has more than
// pixelLimit pixels, the line is left as tooLarge.
inline WholeLine renderWhole(FT_Face face, int32_t size, std::span<const uint32_t> codes,
                             uint32_t color, Placement at, pxBitmap image,
                             uint64_t pixelLimit = UINT64_MAX) {
  using namespace whole_detail;
  WholeLine line;
  if (FT_IS_SCALABLE(face) && FT_Set_Char_Size(face, 0, FT_F26Dot6(size) * 64, 0, 0) != 0)
    return {Whole::sizeRefused};
  for (uint32_t c : codes) {
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_HINTING) != 0 ||
        (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE &&
         face->glyph->format != FT_GLYPH_FORMAT_BITMAP))
      return {Whole::failedToLoad};
    if (uint64_t(face->glyph->bitmap.width) * face->glyph->bitmap.rows > pixelLimit)
      return {Whole::tooLarge};
  }

  struct Record {
    int32_t left, top, rest, kerning;
    const FT_Bitmap* bitmap;
  };
  std::vector<Record> records(codes.size());
  Glyphs owned;
  int32_t minTop = INT32_MAX, maxRows = 0, total = 0;
  FT_UInt prevIndex = 0;
  uint32_t prevCode = 0;
  for (size_t i = 0; i < codes.size(); ++i) {
    const uint32_t c = codes[i];
    const FT_UInt index = FT_Get_Char_Index(face, c);
    bool ok = FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) == 0;
    Record& r = records[i];
    r.kerning = 0;
    if (ok && i > 0 && FT_HAS_KERNING(face) && prevCode != 0 && c != 0) {
      FT_Vector k{};
      FT_Get_Kerning(face, prevIndex, index, FT_KERNING_DEFAULT, &k);
      r.kerning = int32_t((k.x + 32) >> 6);
    }
    FT_GlyphSlot slot = face->glyph;
    if (ok && slot->format != FT_GLYPH_FORMAT_BITMAP)
      ok = FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0;
    FT_Glyph glyph = nullptr;
    if (ok) ok = FT_Get_Glyph(slot, &glyph) == 0;
    if (ok) {
      ok = FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0;
      if (!ok) FT_Done_Glyph(glyph);
    }
    if (!ok) return {Whole::failedToRender};
    owned.glyphs.push_back(glyph);
    auto* bg = reinterpret_cast<FT_BitmapGlyph>(glyph);
    const int32_t advance = int32_t(slot->advance.x >> 6);
    r.bitmap = &bg->bitmap;
    r.left = bg->left;
    r.top = bg->top;
    r.rest = advance - bg->left;
    if (bg->top != 0 && bg->top < minTop) minTop = bg->top;
    if (int32_t(bg->bitmap.rows) > maxRows) maxRows = int32_t(bg->bitmap.rows);
    total += advance;
    prevIndex = index;
    prevCode = c;
  }
  if (minTop == INT32_MAX) minTop = maxRows;
  line.width = total;
  line.height = 2 * maxRows - minTop;

  const int32_t W = image->width, H = image->height, B = image->bits / 8;
  int32_t x0 = at.x, y0 = at.y;
  if (at.halign == FR_LEFT) x0 = 0;
  if (at.halign == FR_RIGHT) x0 = W - total;
  if (at.halign == FR_CENTER) x0 = (W - total) / 2;
  if (at.valign == FR_TOP) y0 = 0;
  const int64_t baseline = int64_t(y0) + maxRows;
  auto* pixels = static_cast<uint8_t*>(image->image[0]);
  int64_t pen = 0;
  for (size_t j = 0; j < records.size(); ++j) {
    if (j > 0) pen += records[j].kerning + records[j].left;
    blend(*records[j].bitmap, x0 + pen, baseline - records[j].top, color, pixels, W, H, B);
    pen += records[j].rest;
  }
  return line;
}

}  // namespace frtest
