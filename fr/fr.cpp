// The font renderer's core: the handler table, the list of registered faces
// and the font objects, with the public calls that hand the format work to
// the handlers.
#include <cstring>
#include <utility>

#include "base/sys_file.h"
#include "fr/internal.h"

namespace fr {

bool gDebug = false;

// The null entry ends the table: each loop over it runs until it meets a null pointer. The order
// matters when a face is added, since the first handler whose openFace returns 0 gets it.
fr_handler_t* const fr_handlers[] = {&ttfHandler, nullptr};

namespace {

// Each node's data is an fr_face_t that the list owns. Fonts only borrow these pointers, and
// ftDone frees the records.
SYS_List_p gFaces = nullptr;  // newest first
bool gFailNextInsert = false;

// Puts a face at the head of the list; false when there is no memory.
bool listFace(fr_face_t* face) {
  // The exchange clears the flag as it reads it, so one failNextFaceInsert() fails one insert and
  // the next goes through.
  if (std::exchange(gFailNextInsert, false)) return false;
  // The list hands back the old head when it has no memory for a node.
  SYS_List_p head = SYS_ListAddFirst(gFaces, face);
  if (head == gFaces) return false;
  gFaces = head;
  return true;
}

// Sets the error and gives back -1, so a caller can leave with one "return fail(code)".
int32_t fail(int32_t code) {
  errSetLastError(code);
  return -1;
}

bool validEncoding(int32_t e) {
  return e == FR_ISO8859_1 || e == FR_ISO8859_2 || e == FR_UTF8 || e == FR_UNICODE;
}

// Frees the font data along with the record, so it suits registered faces only. A failed add must
// leave the data to its caller and takes its record apart by hand.
void freeFace(fr_face_t* face) {
  if (face->name) SYS_MEM_FREE(face->name);
  if (face->data) SYS_MEM_FREE(face->data);
  SYS_MEM_FREE(face);
}

}  // namespace
namespace testing {
void failNextFaceInsert() { gFailNextInsert = true; }
}  // namespace testing

}  // namespace fr

using namespace fr;

int32_t ftInit() {
  errClear();
  gDebug = SYS_CfgFlag("debug-fr");
  for (fr_handler_t* const* h = fr_handlers; *h; ++h) {
    FR_LOG("  - initialize: %s", (*h)->name);
    if ((*h)->init() != 0) {
      // The code is read before ftDone, which clears the last error. ftDone calls done() on the
      // whole table, so also on handlers whose init() has not run.
      int32_t code = errGetLastError();
      ftDone();
      return fail(code);
    }
  }
  FR_LOG("  ...done.");
  return 0;
}

int32_t ftDone() {
  errClear();
  for (fr_handler_t* const* h = fr_handlers; *h; ++h) {
    FR_LOG("  - closing: %s", (*h)->name);
    // A handler that fails to close is only logged, so the remaining handlers and the face list
    // are still released.
    if ((*h)->done() != 0) FR_LOG("   - error code: %d", errGetLastError());
  }
  // The handlers have closed their FreeType faces; what is left is ours.
  while (gFaces) {
    auto* face = static_cast<fr_face_t*>(gFaces->data);
    gFaces = SYS_ListDelItem(gFaces, face);
    freeFace(face);
  }
  errClear();
  return 0;
}

// Compares names exactly, case included. A hit leaves the error clear; a miss or a null name sets
// SYS_ERR_NOTINLIST.
fr_face_t* ftFindFace(const char* name) {
  errClear();
  if (name) {
    for (SYS_List_p n = gFaces; n; n = n->next) {
      auto* face = static_cast<fr_face_t*>(n->data);
      if (face->name && std::strcmp(face->name, name) == 0) return face;
    }
  }
  errSetLastError(SYS_ERR_NOTINLIST);
  return nullptr;
}

// On success the face keeps the data pointer itself, not a copy, and ftDone releases it with
// SYS_MEM_FREE. The block must therefore come from the same allocator and outlive the call.
int32_t ftAddFaceFromMemory(const char* name, void* data, int32_t size) {
  errClear();
  if (!name || !data || size <= 0) return fail(SYS_ERR_ARG);
  if (ftFindFace(name)) return 0;
  // The miss just above has set SYS_ERR_NOTINLIST, which is the normal case for a new face and no
  // error here.
  errClear();
  auto* face = static_cast<fr_face_t*>(SYS_MEM_GET(sizeof(fr_face_t), "new font face"));
  if (!face) return -1;
  face->name = SYS_STRDUP(name);
  if (!face->name) {
    SYS_MEM_FREE(face);
    return fail(SYS_ERR_NOMEM);
  }
  face->data = data;
  face->size = size;
  // Stays the result when every handler refuses the data; a handler's own error code is not passed
  // on.
  int32_t code = FR_ERR_NOHANDLER;
  for (fr_handler_t* const* h = fr_handlers; *h; ++h) {
    if ((*h)->openFace(face) != 0) continue;
    if (listFace(face)) {
      // Drops whatever error earlier handlers left when they refused the data.
      errClear();
      return 0;
    }
    // Taken but not listed: the handler lets go of it again.
    if ((*h)->closeFace) (*h)->closeFace(face);
    code = SYS_ERR_NOMEM;
    break;
  }
  // Not registered: the data goes back to the caller.
  face->data = nullptr;
  SYS_MEM_FREE(face->name);
  SYS_MEM_FREE(face);
  return fail(code);
}

// The path doubles as the face's name, so ftSetFont must be given the same string. A path already
// registered returns 0 without opening the file.
int32_t ftAddFaceFromFile(const char* path) {
  errClear();
  if (!path) return fail(SYS_ERR_ARG);
  if (ftFindFace(path)) return 0;
  errClear();
  SYS_File_p f = SYS_FileOpen(path, 0);
  if (!f) return -1;
  int32_t size = SYS_FileSize(path);
  if (size <= 0) {
    SYS_FileClose(f);
    return fail(SYS_ERR_ARG);
  }
  void* buffer = SYS_MEM_GET(size_t(size), "font buffer");
  if (!buffer) {
    SYS_FileClose(f);
    return -1;
  }
  int32_t got = SYS_FileRead(f, buffer, size);
  SYS_FileClose(f);
  if (got != size) {
    SYS_MEM_FREE(buffer);
    return fail(SYS_ERR_ARG);
  }
  // On success the buffer belongs to the face. On failure it is still ours, and the code is
  // fetched before the free so that the add's own reason is reported.
  if (ftAddFaceFromMemory(path, buffer, size) != 0) {
    int32_t code = errGetLastError();
    SYS_MEM_FREE(buffer);
    return fail(code);
  }
  return 0;
}

fr_font_t* ftNewFont(int32_t encoding, uint32_t color, int32_t halign, int32_t valign) {
  errClear();
  if (!validEncoding(encoding)) {
    errSetLastError(SYS_ERR_ARG);
    return nullptr;
  }
  auto* font = static_cast<fr_font_t*>(SYS_MEM_GET(sizeof(fr_font_t), "new font"));
  if (!font) {
    errSetLastError(SYS_ERR_NOMEM);
    return nullptr;
  }
  font->encoding = encoding;
  font->color = color;
  font->halign = halign;
  font->valign = valign;
  font->size = 10;
  return font;
}

int32_t ftFreeFont(fr_font_t* font) {
  errClear();
  if (!font) return fail(SYS_ERR_ARG);
  // Only the name copy is the font's own; font->face stays with the list.
  if (font->faceName) SYS_MEM_FREE(font->faceName);
  SYS_MEM_FREE(font);
  return 0;
}

// The setters share one shape: a null font fails with 10, a value outside
// the accepted set fails with 10 and changes nothing.
#define FR_SETTERS(X)                                                              \
  X(ftSetSize, int32_t, size, true)                                                \
  X(ftSetEncoding, int32_t, encoding, validEncoding(value))                        \
  X(ftSetHAlign, int32_t, halign, uint32_t(value) <= 2u)                           \
  X(ftSetVAlign, int32_t, valign, value >= 2 && value <= 4)                        \
  X(ftSetColor, uint32_t, color, true)                                             \
  X(ftSetWeight, int32_t, weight, true)                                            \
  X(ftSetItalic, int32_t, italic, true)

// The check is pasted in as text and refers to the parameter as "value", so that name must stay.
// The null test comes first.
#define FR_SETTER(fn, type, field, ok)             \
  int32_t fn(fr_font_t* font, type value) {        \
    errClear();                                    \
    if (!font || !(ok)) return fail(SYS_ERR_ARG);  \
    font->field = value;                           \
    return 0;                                      \
  }
// ftSetHAlign covers both ends of its range with one unsigned compare: -1 becomes 4294967295,
// which is above 2 and refused.
FR_SETTERS(FR_SETTER)
#undef FR_SETTER

int32_t ftSetPosition(fr_font_t* font, int32_t x, int32_t y) {
  errClear();
  if (!font) return fail(SYS_ERR_ARG);
  // The alignment fields also carry the mark for a fixed position, so a later ftSetHAlign or
  // ftSetVAlign replaces the mark on its own axis while x and y stay.
  font->halign = FR_POSITION;
  font->valign = FR_POSITION;
  font->x = x;
  font->y = y;
  return 0;
}

int32_t ftSetFont(fr_font_t* font, const char* faceName, int32_t size, int32_t weight,
                  int32_t italic) {
  errClear();
  if (!font || !faceName) return fail(SYS_ERR_ARG);
  // These three are stored before the steps that can fail, so they keep their new values even when
  // the call returns -1.
  font->size = size;
  font->weight = weight;
  font->italic = italic;
  // Copied before the old name is freed: without memory the font keeps its former name and face.
  char* copy = SYS_STRDUP(faceName);
  if (!copy) return fail(SYS_ERR_NOMEM);
  if (font->faceName) SYS_MEM_FREE(font->faceName);
  font->faceName = copy;
  // The face is looked up only here. With an unknown name the font holds the new name and a null
  // face, and ftRenderText fails until ftSetFont is called again after the face is registered.
  font->face = ftFindFace(faceName);
  if (!font->face) return fail(SYS_ERR_NOTINLIST);
  FR_LOG(" ! set font: %s (handler: %p)", faceName, reinterpret_cast<void*>(font->face->render));
  return 0;
}

int32_t ftRenderText(fr_font_t* font, pxBitmap bitmap, const char* text, int32_t* width,
                     int32_t* height) {
  errClear();
  if (!font || !bitmap || !text) return fail(SYS_ERR_ARG);
  // Empty text succeeds even for a font without a face, and leaves *width and *height untouched.
  if (!*text) return 0;
  if (!font->face || !font->face->render) return fail(FR_ERR_NOHANDLER);
  return font->face->render(font, bitmap, text, width, height);
}
