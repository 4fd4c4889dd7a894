// The font renderer's public edge: font faces registered by name from memory
// or from a file, font objects (face, size, colour, encoding, alignment) and
// the call that renders one line of text into an image record, blending the
// glyphs over what the image holds.
#pragma once

#include <cstdint>

#include "base/base.h"
#include "tl/tl.h"

// FreeType's face handle, declared the way FreeType itself declares it so
// that this header needs none of FreeType's.
struct FT_FaceRec_;
typedef struct FT_FaceRec_* FT_Face;

struct fr_font_t;

// Error codes of the font renderer besides the base library's 5, 10 and 14.
enum : int32_t {
  FR_ERR_NOHANDLER = 11,    // no handler took the face, or no render function
  FR_ERR_FREETYPE = 13,     // FreeType could not be started
  FR_ERR_BITMAP = 1005,     // a kind of image the renderer does not draw into
};

// Text encodings of a font object.
enum : int32_t { FR_ISO8859_1 = 1, FR_ISO8859_2 = 2, FR_UTF8 = 20, FR_UNICODE = 30 };
// Horizontal alignments (0 to 2), vertical alignments (2 to 4); -1 uses x, y.
enum : int32_t { FR_LEFT = 0, FR_RIGHT = 1, FR_CENTER = 2, FR_MIDDLE = 2, FR_TOP = 3, FR_BOTTOM = 4,
                 FR_POSITION = -1 };

using fr_render_t = int32_t (*)(fr_font_t* font, pxBitmap bitmap, const char* text, int32_t* width,
                                int32_t* height);

struct fr_face_t;

// One font handler: the format-specific work behind the core.
struct fr_handler_t {
  const char* name;
  int32_t (*init)();
  int32_t (*done)();
  int32_t (*openFace)(fr_face_t* face);
  fr_render_t render;
  // Closes what openFace opened, for a face that cannot be registered.
  void (*closeFace)(fr_face_t* face);
};

// One registered face.
struct fr_face_t {
  char* name;       // the key: the file path for faces read from files
  int32_t bold;
  int32_t italic;
  int32_t scalable;
  int32_t kerning;
  void* data;       // the font file's bytes (a tagged block), owned by the face
  int32_t size;
  int32_t reserved;
  FT_Face face;
  fr_render_t render;
};

// One font object; its user owns it, it does not own its face.
struct fr_font_t {
  fr_face_t* face;
  int32_t encoding;
  uint32_t color;   // 0xRRGGBBAA
  int32_t halign;
  int32_t valign;
  int32_t x, y;
  char* faceName;
  int32_t size;     // pixels (points at 72 dpi)
  int32_t weight;   // recorded only
  int32_t italic;   // recorded only
};

int32_t ftInit();
int32_t ftDone();
fr_face_t* ftFindFace(const char* name);
// data must be a block of the tagged memory: a face that registers keeps it
// and frees it at ftDone.
int32_t ftAddFaceFromMemory(const char* name, void* data, int32_t size);
int32_t ftAddFaceFromFile(const char* path);
fr_font_t* ftNewFont(int32_t encoding, uint32_t color, int32_t halign, int32_t valign);
int32_t ftFreeFont(fr_font_t* font);
int32_t ftSetSize(fr_font_t* font, int32_t size);
int32_t ftSetEncoding(fr_font_t* font, int32_t encoding);
int32_t ftSetHAlign(fr_font_t* font, int32_t align);
int32_t ftSetVAlign(fr_font_t* font, int32_t align);
int32_t ftSetPosition(fr_font_t* font, int32_t x, int32_t y);
int32_t ftSetColor(fr_font_t* font, uint32_t color);
int32_t ftSetWeight(fr_font_t* font, int32_t weight);
int32_t ftSetItalic(fr_font_t* font, int32_t italic);
int32_t ftSetFont(fr_font_t* font, const char* faceName, int32_t size, int32_t weight, int32_t italic);
int32_t ftRenderText(fr_font_t* font, pxBitmap bitmap, const char* text, int32_t* width,
                     int32_t* height);

namespace fr {
// The handler table: null-terminated, in the order handlers are asked.
extern fr_handler_t* const fr_handlers[];
}  // namespace fr
