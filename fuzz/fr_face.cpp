// Fuzzes the font renderer on outside bytes: a face registered from memory
// (FreeType opens it, the renderer reads its flags and character maps), then
// a line rendered into small images of each pixel size with every alignment,
// and the faces closed again.
#include <cstdint>
#include <cstring>

#include "fr/fr.h"

namespace {

void renderAll(const char* face) {
  fr_font_t* font = ftNewFont(FR_ISO8859_1, 0xFF8040C0u, FR_CENTER, FR_MIDDLE);
  if (!font) return;
  if (ftSetFont(font, face, 14, 0, 0) == 0) {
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
