// The TrueType handler: faces opened from memory through FreeType 2, and the
// rendering of one line of text: every glyph is loaded and measured, the line
// is placed by the font's alignment, and the part of each glyph that falls
// inside the image is drawn and blended into it.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <optional>
#include <span>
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
  FT_Glyph glyph;   // the outline, or a bitmap strike's bitmap
  uint32_t width;   // the glyph's bitmap: the strike's, or the one FreeType
  uint32_t rows;    // would render the outline into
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

// A value truncated toward zero, as the conversion to an integer does, held
// within 2^61 either way so that a sum or difference of two stays in range.
int64_t truncated(double v) {
  constexpr double kLimit = double(int64_t(1) << 61);
  return int64_t(std::clamp(v, -kLimit, kLimit));
}

// The height of a line at this size, from the face's OS/2 and horizontal
// header tables and its bounding box; it serves the vertical alignment. Any
// size and any face's tables give a height that fits in 64 bits, though a
// huge or a very negative size, or a face with a tiny ascent, makes it far
// taller than any image.
int64_t lineHeight(FT_Face ft, int32_t size) {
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
  return truncated(double(ft->bbox.yMax) / upem * ppem + 1) -
         truncated(double(ft->bbox.yMin) / upem * ppem - 1) + 5;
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

// Blends a coverage bitmap whose top-left pixel lands at (left, top) into the
// image, row by row, over the rows and columns that fall inside it.
void blendGlyph(const FT_Bitmap& b, int64_t left, int64_t top, uint32_t color, uint8_t* pixels,
                int32_t W, int32_t H, int32_t B) {
  if (!b.buffer) return;
  const uint32_t R = color >> 24, G = (color >> 16) & 0xFF, Bl = (color >> 8) & 0xFF,
                 A = color & 0xFF;
  const int64_t k0 = std::max<int64_t>(0, -top), k1 = std::min<int64_t>(b.rows, H - top);
  const int64_t c0 = std::max<int64_t>(0, -left), c1 = std::min<int64_t>(b.width, W - left);
  if (k0 >= k1 || c0 >= c1) return;
  for (int64_t k = k0; k < k1; ++k) {
    uint8_t* p = pixels + (size_t(top + k) * size_t(W) + size_t(left + c0)) * size_t(B);
    for (int64_t c = c0; c < c1; ++c, p += B) {
      const uint32_t v = coverage(b, uint32_t(c), uint32_t(k));
      if (v == 0) continue;
      const uint32_t a = v * A / 255, na = 255 - a;
      p[0] = uint8_t((R * a + p[0] * na) / 255);
      if (B > 1) {
        p[1] = uint8_t((G * a + p[1] * na) / 255);
        p[2] = uint8_t((Bl * a + p[2] * na) / 255);
      }
      if (B == 4) p[3] = uint8_t((p[3] * na + 255 * a) / 255);
    }
  }
}

// The pixel box FreeType gives an outline in its normal render mode: the
// control box with its lower edges floored and its upper edges raised to
// whole pixels.
struct PixelBox {
  FT_Pos xMin, yMin, xMax, yMax;
};
PixelBox pixelBox(const FT_Outline& outline) {
  FT_BBox c;
  FT_Outline_Get_CBox(&outline, &c);
  return {c.xMin >> 6, c.yMin >> 6, (c.xMax >> 6) + (((c.xMax & 63) + 63) >> 6),
          (c.yMax >> 6) + (((c.yMax & 63) + 63) >> 6)};
}

// Whether FreeType would render an outline of this box into a bitmap. It
// refuses boxes past 16-bit coordinates, and an outline marked as
// overlapping (drawn 4 times over in each direction) wider than 8191 pixels.
// Checked here, before any pixel is drawn, so such a glyph still fails the
// line as it does when FreeType draws it.
bool renderable(const PixelBox& box, const FT_Outline& outline) {
  if (box.xMin < -0x8000 || box.xMax > 0x7FFF || box.yMin < -0x8000 || box.yMax > 0x7FFF)
    return false;
  return !(outline.flags & FT_OUTLINE_OVERLAP) || (box.xMax - box.xMin) * 4 <= 0x7FFF;
}

// Measures the glyph in the slot and keeps a copy of it in the record: an
// outline with the bitmap box FreeType would render it into, a bitmap strike
// with its bitmap, whose size its file bounds. False for a glyph FreeType
// would not render.
bool takeGlyph(FT_GlyphSlot slot, GlyphRecord& g) {
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    const PixelBox box = pixelBox(slot->outline);
    if (!renderable(box, slot->outline)) return false;
    g.left = int32_t(box.xMin);
    g.top = int32_t(box.yMax);
    g.width = uint32_t(box.xMax - box.xMin);
    g.rows = uint32_t(box.yMax - box.yMin);
  } else if (slot->format == FT_GLYPH_FORMAT_BITMAP) {
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = slot->bitmap.width;
    g.rows = slot->bitmap.rows;
  } else {
    return false;  // no renderer takes other formats
  }
  if (FT_Get_Glyph(slot, &g.glyph) == 0) return true;
  g.glyph = nullptr;
  return false;
}

// The rows and columns of a glyph's bitmap that fall inside the image.
struct Window {
  uint32_t column, row, width, rows;
  size_t size() const { return size_t(width) * rows; }
};
// left and top are where the glyph's top-left pixel lands in the image.
Window window(const GlyphRecord& g, int64_t left, int64_t top, int32_t W, int32_t H) {
  const int64_t c0 = std::clamp<int64_t>(-left, 0, g.width);
  const int64_t c1 = std::clamp<int64_t>(W - left, c0, g.width);
  const int64_t r0 = std::clamp<int64_t>(-top, 0, g.rows);
  const int64_t r1 = std::clamp<int64_t>(H - top, r0, g.rows);
  return {uint32_t(c0), uint32_t(r0), uint32_t(c1 - c0), uint32_t(r1 - r0)};
}

// Where the spans FreeType's rasteriser hands back for a clipped outline go:
// a window's coverage, in the coordinates of the glyph's whole bitmap.
struct SpanTarget {
  uint8_t* coverage;  // the window's rows, top first
  uint32_t width, rows;
  uint32_t column;    // the window's first column in the glyph's bitmap
  int64_t topY;       // the y, counted up from the bitmap's bottom, of the window's top row
  uint32_t scale;     // subpixels a pixel along each axis
};

// The window's row for a span's y, null outside the window.
inline uint8_t* spanRow(const SpanTarget& t, int y) {
  const int64_t row = t.topY - int64_t(y / int(t.scale));
  return row >= 0 && row < int64_t(t.rows) ? t.coverage + size_t(row) * t.width : nullptr;
}

// A span's x comes as a 16-bit signed number, while the clip box's columns
// run up to 65535: read it back unsigned.
inline int64_t spanX(const FT_Span& s) { return uint16_t(s.x); }

void normalSpans(int y, int count, const FT_Span* spans, void* user) {
  const auto& t = *static_cast<const SpanTarget*>(user);
  uint8_t* line = spanRow(t, y);
  if (!line) return;
  for (const FT_Span& s : std::span(spans, size_t(count))) {
    const int64_t x = spanX(s) - t.column;
    const int64_t end = std::min<int64_t>(x + s.len, t.width);
    // The window starts zeroed: spans of no coverage leave it so. Most spans
    // are single edge pixels, not worth a call.
    if (s.coverage == 0 || x < 0 || x >= end) continue;
    if (end - x == 1) line[x] = s.coverage;
    else std::memset(line + x, s.coverage, size_t(end - x));
  }
}

// An overlapping outline is drawn by FreeType at 4 by 4 subpixels a pixel,
// each subpixel's coverage rounded to sixteenths and summed, with a full sum
// of 256 held at 255.
void overlapSpans(int y, int count, const FT_Span* spans, void* user) {
  const auto& t = *static_cast<const SpanTarget*>(user);
  uint8_t* line = spanRow(t, y);
  if (!line) return;
  for (const FT_Span& s : std::span(spans, size_t(count))) {
    const uint32_t cover = (s.coverage + 8u) / 16u;
    for (int64_t x = spanX(s), end = x + s.len; x < end; ++x) {
      const int64_t c = x / t.scale - t.column;
      if (c < 0 || c >= int64_t(t.width)) continue;
      const uint32_t sum = line[c] + cover;
      line[c] = uint8_t(sum - (sum >> 8));
    }
  }
}

// Rasterises the part of an outline glyph that falls inside the image into
// the window's coverage (zeroed, width by rows). The outline is moved where
// FreeType puts it to draw the whole glyph (its bitmap's bottom-left corner
// at the origin, y up) and only the clip box shrinks to the window, so the
// rasteriser does exactly the arithmetic of a whole-glyph render and each
// pixel inside comes out the same; moving the outline to the window instead
// changes the rounding of some edge pixels. The outline is the record's own
// copy, left moved.
FT_Error rasteriseWindow(const GlyphRecord& g, const Window& w, uint8_t* coverage) {
  FT_Outline& outline = reinterpret_cast<FT_OutlineGlyph>(g.glyph)->outline;
  FT_Outline_Translate(&outline, -64 * FT_Pos(g.left), -64 * (FT_Pos(g.top) - g.rows));
  const bool overlap = outline.flags & FT_OUTLINE_OVERLAP;
  const uint32_t scale = overlap ? 4 : 1;
  if (overlap) {
    for (FT_Vector& v : std::span(outline.points, size_t(outline.n_points))) {
      v.x *= scale;
      v.y *= scale;
    }
  }
  const int64_t yBottom = int64_t(g.rows) - w.row - w.rows;
  SpanTarget target{coverage, w.width, w.rows, w.column, int64_t(w.rows) - 1 + yBottom, scale};
  FT_Raster_Params params{};
  params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
  params.gray_spans = overlap ? overlapSpans : normalSpans;
  params.user = &target;
  params.clip_box = {FT_Pos(w.column) * scale, FT_Pos(yBottom) * scale,
                     FT_Pos(w.column + w.width) * scale, FT_Pos(yBottom + w.rows) * scale};
  return FT_Outline_Render(gLibrary, &outline, &params);
}

// The number of characters a text holds: one a byte in the single-byte
// sets, one a sequence in UTF-8 (continuation bytes start none).
size_t characterCount(int32_t encoding, std::string_view text) {
  if (encoding != FR_UTF8) return text.size();
  return size_t(std::count_if(text.begin(), text.end(),
                              [](char b) { return (uint8_t(b) & 0xC0) != 0x80; }));
}

// Releases the records' glyphs however the render ends.
struct GlyphsOwner {
  std::span<GlyphRecord> records;
  ~GlyphsOwner() {
    for (GlyphRecord& r : records)
      if (r.glyph) FT_Done_Glyph(r.glyph);
  }
};

// Where each glyph's top-left pixel lands, in order: the pen starts at the
// line's origin and moves by each glyph's kerning and left bearing before it
// (not for the first glyph, drawn at the origin) and by its rest after it.
template <class F>
void walkLine(std::span<const GlyphRecord> records, int64_t x0, int64_t baseline, F&& visit) {
  int64_t pen = 0;
  for (size_t j = 0; j < records.size(); ++j) {
    if (j > 0) pen += records[j].kerning + records[j].left;
    visit(j, records[j], x0 + pen, baseline - records[j].top);
    pen += records[j].rest;
  }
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
    // FreeType refuses a size it cannot scale to (above 65535 pixels) and
    // then leaves the face half set, its glyphs measured at a scale of no
    // size: such a line is not drawn.
    if (const FT_Error e = FT_Set_Char_Size(ft, 0, FT_F26Dot6(font->size) * 64, 0, 0); e != 0) {
      TTF_LOG("  ! FreeType refuses font size %d (error 0x%02x): text not drawn.", font->size,
              unsigned(e));
      return fail(SYS_ERR_ARG);
    }
  } else {
    TTF_LOG(" !!!! WARNING : unable to set font size.");
  }
  const int64_t lh = lineHeight(ft, font->size);

  const size_t bytes = std::strlen(text);
  if (bytes > size_t(INT32_MAX / 2 - 1)) return fail(SYS_ERR_ARG);
  const size_t n = characterCount(font->encoding, {text, bytes});
  auto ucs = SYS_MEM_ALLOC(uint8_t, 2 * bytes + 1, "temp str");
  if (!ucs) return -1;
  auto records = SYS_MEM_ALLOC(GlyphRecord, n, "cache");
  if (!records) return fail(SYS_ERR_NOMEM);
  const std::span<GlyphRecord> rec(records.get(), n);
  const GlyphsOwner owner{rec};
  int32_t written = 0;
  // Encodings without a table leave the buffer zeroed: every character is 0.
  SYS_IConvToUCS(font->encoding, SYS_ICONV_UCS2, text, int32_t(bytes), ucs.get(),
                 int32_t(2 * bytes + 1), &written);
  const auto code = [&](size_t i) {
    return uint32_t(ucs.get()[2 * i]) << 8 | ucs.get()[2 * i + 1];
  };

  // The glyph pass: every glyph is loaded and measured, not drawn.
  std::optional<size_t> failed;
  int32_t minTop = INT32_MAX, maxRows = 0;
  int64_t total = 0;  // a long line of wide glyphs passes 2^31 pixels
  FT_UInt prevIndex = 0;
  uint32_t prevCode = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t c = code(i);
    const FT_UInt index = FT_Get_Char_Index(ft, c);
    if (FT_Load_Glyph(ft, index, FT_LOAD_NO_HINTING) != 0) {
      failed = i;
      break;
    }
    if (i > 0 && font->face->kerning && prevCode != 0 && c != 0) {
      FT_Vector k{};
      FT_Get_Kerning(ft, prevIndex, index, FT_KERNING_DEFAULT, &k);
      rec[i].kerning = int32_t((k.x + 32) >> 6);
    }
    FT_GlyphSlot slot = ft->glyph;
    if (!takeGlyph(slot, rec[i])) {
      failed = i;
      break;
    }
    const int32_t advance = int32_t(slot->advance.x >> 6);
    rec[i].rest = advance - rec[i].left;
    if (rec[i].top != 0 && rec[i].top < minTop) minTop = rec[i].top;
    if (int32_t(rec[i].rows) > maxRows) maxRows = int32_t(rec[i].rows);
    total += advance;
    prevIndex = index;
    prevCode = c;
  }
  if (failed) {
    TTF_LOG("  ! FT_Render_Glyph 0x%04x (char '%c') failed.", code(*failed), text[*failed]);
    return fail(SYS_ERR_ARG);
  }
  // A line of blanks has no glyph with a top: its height is its row count.
  if (minTop == INT32_MAX) minTop = maxRows;
  const auto lineWidth = int32_t(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
  if (width) *width = lineWidth;
  if (height) *height = 2 * maxRows - minTop;
  TTF_LOG("  - bitmap size: %dx%d, top: %d", lineWidth, 2 * maxRows - minTop, minTop);

  // The placement is worked out in 64 bits: the line's width and height
  // may lie far outside the image.
  int64_t x0, y0;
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
  const int64_t baseline = y0 + maxRows;
  const auto isOutline = [](const GlyphRecord& g) {
    return g.glyph->format == FT_GLYPH_FORMAT_OUTLINE;
  };

  // The outlines are drawn only where they fall inside the image, so the
  // cost follows the image, not the glyphs. All of them are drawn before any
  // is blended: a glyph FreeType fails to draw leaves the image unchanged.
  size_t coverageBytes = 0;
  walkLine(rec, x0, baseline, [&](size_t, const GlyphRecord& g, int64_t left, int64_t top) {
    if (isOutline(g)) coverageBytes += window(g, left, top, W, H).size();
  });
  // A caption's windows mostly fit on the stack; larger ones take a block.
  std::array<uint8_t, 4096> small;
  base::MemPtr<uint8_t> large;
  uint8_t* windows = small.data();
  if (coverageBytes > small.size()) {
    large = SYS_MEM_ALLOC(uint8_t, coverageBytes, "glyph coverage");
    if (!large) return fail(SYS_ERR_NOMEM);
    windows = large.get();
  } else {
    std::fill_n(windows, coverageBytes, uint8_t(0));
  }
  size_t offset = 0;
  walkLine(rec, x0, baseline, [&](size_t j, const GlyphRecord& g, int64_t left, int64_t top) {
    if (failed || !isOutline(g)) return;
    const Window w = window(g, left, top, W, H);
    if (w.size() == 0) return;
    if (rasteriseWindow(g, w, windows + offset) != 0) failed = j;
    offset += w.size();
  });
  if (failed) {
    TTF_LOG("  ! FT_Render_Glyph 0x%04x (char '%c') failed.", code(*failed), text[*failed]);
    return fail(SYS_ERR_ARG);
  }

  // The composition, glyph by glyph in the line's order.
  auto* pixels = static_cast<uint8_t*>(bitmap->image[0]);
  offset = 0;
  walkLine(rec, x0, baseline, [&](size_t, const GlyphRecord& g, int64_t left, int64_t top) {
    if (!isOutline(g)) {
      const FT_Bitmap& strike = reinterpret_cast<FT_BitmapGlyph>(g.glyph)->bitmap;
      blendGlyph(strike, left, top, font->color, pixels, W, H, B);
      return;
    }
    const Window w = window(g, left, top, W, H);
    if (w.size() == 0) return;
    FT_Bitmap part{};
    part.rows = w.rows;
    part.width = w.width;
    part.pitch = int(w.width);
    part.buffer = windows + offset;
    part.pixel_mode = FT_PIXEL_MODE_GRAY;
    part.num_grays = 256;
    blendGlyph(part, left + w.column, top + w.row, font->color, pixels, W, H, B);
    offset += w.size();
  });
  return 0;
}

}  // namespace

fr_handler_t ttfHandler = {"TTF", FR_Init, FR_Done, FR_AddFontFace, FR_Render, FR_CloseFontFace};

}  // namespace fr
