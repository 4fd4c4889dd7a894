// The TrueType handler: faces opened from memory through FreeType 2, and the
// rendering of one line of text: every glyph is loaded and rendered, the line
// is measured, placed by the font's alignment and blended into the image.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

#include "fr/internal.h"

namespace fr {
namespace {

FT_Library gLibrary = nullptr;

int32_t fail(int32_t code) {
  errSetLastError(code);
  return -1;
}

// One character of the line being rendered.
struct GlyphRecord {
  int32_t left;
  int32_t top;
  int32_t rest;     // advance minus the left bearing
  int32_t kerning;  // whole pixels before this character
  FT_Glyph glyph;
  const FT_Bitmap* bitmap;
};
static_assert(sizeof(GlyphRecord) == 32);

int32_t FR_Init() {
  if (gLibrary) return 0;
  if (FT_Init_FreeType(&gLibrary) != 0) {
    gLibrary = nullptr;
    return fail(FR_ERR_FREETYPE);
  }
  return 0;
}

// Closing the library closes every face opened from it, so the core can then
// free the faces' bytes.
int32_t FR_Done() {
  if (gLibrary) FT_Done_FreeType(gLibrary);
  gLibrary = nullptr;
  return 0;
}

int32_t FR_Render(fr_font_t* font, pxBitmap bitmap, const char* text, int32_t* width,
                  int32_t* height);

int32_t FR_AddFontFace(fr_face_t* face) {
  FT_Face ft = nullptr;
  if (!gLibrary || FT_New_Memory_Face(gLibrary, static_cast<const FT_Byte*>(face->data),
                                      face->size, 0, &ft) != 0)
    return fail(SYS_ERR_ARG);
  face->face = ft;
  face->reserved = 0;
  face->render = FR_Render;
  face->bold = (ft->style_flags >> 1) & 1;
  face->italic = ft->style_flags & 1;
  face->scalable = ft->face_flags & 1;
  face->kerning = (ft->face_flags >> 6) & 1;
  TTF_LOG(" New font: '%s' (b: %d i: %d s: %d k: %d)", face->name, face->bold, face->italic,
          face->scalable, face->kerning);
  if (ft->face_flags & (1 << 2)) TTF_LOG("  ! added font is fixed width");
  TTF_LOG("  - encodings:");
  for (FT_Int i = 0; i < ft->num_charmaps; ++i) {
    uint32_t tag = ft->charmaps[i]->encoding;
    char bytes[4];
    std::memcpy(bytes, &tag, 4);
    TTF_LOG("    - %.4s", bytes);
  }
  FT_Select_Charmap(ft, FT_ENCODING_UNICODE);
  return 0;
}

void FR_CloseFontFace(fr_face_t* face) {
  if (face->face) FT_Done_Face(face->face);
  face->face = nullptr;
}

// The height of a line at this size, from the face's OS/2 and horizontal
// header tables and its bounding box; it serves the vertical alignment.
int32_t lineHeight(FT_Face ft, int32_t size) {
  int32_t d = int32_t(double(size) * 62.0 / 81.0) + 1;
  double ppem = 1.0;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
  auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(ft, FT_SFNT_HHEA));
  if (!os2) {
    TTF_LOG("  ! Warning: pOS2 table is NULL.");
  } else if (!hhea) {
    TTF_LOG("  ! Warning: pHori table is NULL.");
  } else {
    if (d == 0) d = 16;
    if (d < 0) {
      ppem = -d;
    } else {
      int64_t sum = int64_t(os2->usWinAscent) + os2->usWinDescent;
      if (sum == 0) sum = int64_t(hhea->Ascender) - hhea->Descender;
      // A face whose tables give no height at all keeps the size asked for.
      ppem = sum != 0 ? double(int64_t(ft->units_per_EM) * d / sum) : double(d);
    }
  }
  double upem = ft->units_per_EM ? double(ft->units_per_EM) : 1.0;
  return int32_t(double(ft->bbox.yMax) / upem * ppem + 1) -
         int32_t(double(ft->bbox.yMin) / upem * ppem - 1) + 5;
}

// The coverage byte at (column, row) of a glyph bitmap: 8-bit grey as it is,
// a 1-bit strike as 0 or 255; other layouts draw nothing.
inline uint8_t coverage(const FT_Bitmap& b, uint32_t column, uint32_t row) {
  const int32_t pitch = b.pitch < 0 ? -b.pitch : b.pitch;
  // FreeType stores a negative pitch's rows bottom first.
  const uint32_t r = b.pitch < 0 ? b.rows - 1 - row : row;
  const uint8_t* line = b.buffer + size_t(r) * size_t(pitch);
  switch (b.pixel_mode) {
    case FT_PIXEL_MODE_GRAY: return line[column];
    case FT_PIXEL_MODE_MONO: return (line[column >> 3] & (0x80 >> (column & 7))) ? 255 : 0;
    default: return 0;
  }
}

// Blends one glyph's coverage into the image, skipping the pixels that fall
// outside it.
void blendGlyph(const FT_Bitmap& b, int32_t left, int32_t top, uint32_t color, uint8_t* pixels,
                int32_t W, int32_t H, int32_t B) {
  if (!b.buffer) return;
  const uint32_t R = color >> 24, G = (color >> 16) & 0xFF, Bl = (color >> 8) & 0xFF,
                 A = color & 0xFF;
  for (uint32_t k = 0; k < b.rows; ++k) {
    const int64_t py = int64_t(top) + k;
    if (py < 0 || py >= H) continue;
    for (uint32_t c = 0; c < b.width; ++c) {
      const int64_t px = int64_t(left) + c;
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

// The number of characters a text holds: one a byte in the single-byte
// sets, one a sequence in UTF-8 (continuation bytes start none).
size_t characterCount(int32_t encoding, std::string_view text) {
  if (encoding != FR_UTF8) return text.size();
  return size_t(std::count_if(text.begin(), text.end(),
                              [](char b) { return (uint8_t(b) & 0xC0) != 0x80; }));
}

void releaseGlyphs(GlyphRecord* records, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (records[i].glyph) FT_Done_Glyph(records[i].glyph);
}

int32_t FR_Render(fr_font_t* font, pxBitmap bitmap, const char* text, int32_t* width,
                  int32_t* height) {
  if (bitmap->type > 3 || bitmap->subtype > 3) return fail(FR_ERR_BITMAP);
  // The composition writes 1, 3 or 4 bytes a pixel into level 0, which must
  // hold the whole image.
  const int32_t B = bitmap->bits / 8;
  const int32_t W = bitmap->width, H = bitmap->height;
  if ((bitmap->bits != 8 && bitmap->bits != 24 && bitmap->bits != 32) || W <= 0 || H <= 0 ||
      !bitmap->image[0] || int64_t(W) * H * B > bitmap->imagesize[0])
    return fail(FR_ERR_BITMAP);
  TTF_LOG("  - rendering: %s...", text);
  FT_Face ft = font->face->face;
  if (!ft) return fail(SYS_ERR_ARG);

  if (font->face->scalable) {
    FT_Set_Char_Size(ft, 0, FT_F26Dot6(font->size) * 64, 0, 0);
  } else {
    TTF_LOG(" !!!! WARNING : unable to set font size.");
  }
  const int32_t lh = lineHeight(ft, font->size);

  const size_t bytes = std::strlen(text);
  if (bytes > size_t(INT32_MAX / 2 - 1)) return fail(SYS_ERR_ARG);
  const size_t n = characterCount(font->encoding, {text, bytes});
  auto ucs = SYS_MEM_ALLOC(uint8_t, 2 * bytes + 1, "temp str");
  if (!ucs) return -1;
  auto records = SYS_MEM_ALLOC(GlyphRecord, n, "cache");
  if (!records) return fail(SYS_ERR_NOMEM);
  int32_t written = 0;
  // Encodings without a table leave the buffer zeroed: every character is 0.
  SYS_IConvToUCS(font->encoding, SYS_ICONV_UCS2, text, int32_t(bytes), ucs.get(),
                 int32_t(2 * bytes + 1), &written);

  int32_t minTop = INT32_MAX, maxRows = 0, total = 0;
  FT_UInt prevIndex = 0;
  uint32_t prevCode = 0;
  GlyphRecord* rec = records.get();
  for (size_t i = 0; i < n; ++i) {
    const uint32_t c = uint32_t(ucs.get()[2 * i]) << 8 | ucs.get()[2 * i + 1];
    const FT_UInt index = FT_Get_Char_Index(ft, c);
    bool ok = FT_Load_Glyph(ft, index, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) == 0;
    if (ok && i > 0 && font->face->kerning && prevCode != 0 && c != 0) {
      FT_Vector k{};
      FT_Get_Kerning(ft, prevIndex, index, FT_KERNING_DEFAULT, &k);
      rec[i].kerning = int32_t((k.x + 32) >> 6);
    }
    FT_GlyphSlot slot = ft->glyph;
    if (ok && slot->format != FT_GLYPH_FORMAT_BITMAP)
      ok = FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0;
    FT_Glyph glyph = nullptr;
    if (ok) ok = FT_Get_Glyph(slot, &glyph) == 0;
    if (ok) {
      ok = FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0;
      if (!ok) FT_Done_Glyph(glyph);
    }
    if (!ok) {
      TTF_LOG("  ! FT_Render_Glyph 0x%04x (char '%c') failed.", c, text[i]);
      releaseGlyphs(rec, i);
      return fail(SYS_ERR_ARG);
    }
    auto* bg = reinterpret_cast<FT_BitmapGlyph>(glyph);
    const int32_t advance = int32_t(slot->advance.x >> 6);
    rec[i].glyph = glyph;
    rec[i].bitmap = &bg->bitmap;
    rec[i].left = bg->left;
    rec[i].top = bg->top;
    rec[i].rest = advance - bg->left;
    if (bg->top != 0 && bg->top < minTop) minTop = bg->top;
    if (int32_t(bg->bitmap.rows) > maxRows) maxRows = int32_t(bg->bitmap.rows);
    total += advance;
    prevIndex = index;
    prevCode = c;
  }
  // A line of blanks has no glyph with a top: its height is its row count.
  if (minTop == INT32_MAX) minTop = maxRows;
  if (width) *width = total;
  if (height) *height = 2 * maxRows - minTop;
  TTF_LOG("  - bitmap size: %dx%d, top: %d", total, 2 * maxRows - minTop, minTop);

  int32_t x0, y0;
  switch (font->halign) {
    case FR_LEFT: x0 = 0; break;
    case FR_RIGHT: x0 = W - total; break;
    case FR_CENTER: x0 = (W - total) / 2; break;
    default: x0 = font->x; break;
  }
  switch (font->valign) {
    case FR_TOP: y0 = 0; break;
    case FR_MIDDLE: y0 = (H - lh) / 2; break;
    case FR_BOTTOM: y0 = H - lh; break;
    default: y0 = font->y; break;
  }
  const int32_t baseline = y0 + maxRows;

  auto* pixels = static_cast<uint8_t*>(bitmap->image[0]);
  int32_t pen = 0;
  for (size_t j = 0; j < n; ++j) {
    if (j > 0) pen += rec[j].kerning + rec[j].left;
    blendGlyph(*rec[j].bitmap, x0 + pen, baseline - rec[j].top, font->color, pixels, W, H, B);
    pen += rec[j].rest;
    FT_Done_Glyph(rec[j].glyph);
    rec[j].glyph = nullptr;
  }
  return 0;
}

}  // namespace

fr_handler_t ttfHandler = {"TTF", FR_Init, FR_Done, FR_AddFontFace, FR_Render, FR_CloseFontFace};

}  // namespace fr
