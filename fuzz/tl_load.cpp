// Fuzzes txLoad from memory over every format, recognised by content, and
// puts each image the loader accepts into a texture the two ways the
// programs load a loose image file into one, through the checking GL set
// (tests/glcheck/glcheck.h), fresh for every input (fuzz/gl_fuzz.h): the
// texture manager's tmLoad, as the dialog loads a background image (the
// framework's entry points), and the texture registry's txmLoad, as the
// show loads its images (the production's entry points, with its shrink to
// the largest texture). So this target links the texture manager and the
// production with the loader; the per-format targets link the loader alone
// and check the record as the uploads read it (tl_fuzz.h).
#include "app/gl_ext.h"
#include "app/txm_registry.h"
#include "gl_fuzz.h"
#include "tl_fuzz.h"
#include "tm/tm.h"

namespace {

// Loads the file as both texture front ends load a loose image file, each
// reading it itself: the texture manager first (the record it keeps is
// checked), then the registry. The registry's load must find an image (it
// would end the process at its error box), so it runs only after the file
// loaded with the same bytes and options (the S3TC formats it passes to
// the loader are the renderer's, which the option byte set as it set the
// loader's); an image the manager could not upload is loaded once more on
// its own to tell.
void uploadLooseTexture(const char* name, int32_t mode) {
  bool loaded = false;
  if (tmLoad(name, mode) >= 0) {
    tlfuzz::checkLevels(*tmGetBitmap(name));
    tmUnload(name);
    loaded = true;
  } else if (pxBitmap bm = txLoad(name)) {
    tlfuzz::checkLevels(*bm);
    txFree(&bm);
    loaded = true;
  }
  if (loaded) txmRelease(txmLoad(name, mode));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    glcheck::installFramework();
    txmInit();  // the registry's table as the process start leaves it
    return true;
  }();
  (void)ready;
  if (size < 1) return 0;
  // Both entry-point sets act on one state, fresh for each input, with the
  // unpack alignment at 1, as the show and the dialog's windows set it.
  fuzzgl::freshGl();
  return tlfuzz::withFile("", data, size, [](const char* name, uint8_t opts) {
    app::gl::glDXT1 = app::gl::glDXT3 = app::gl::glDXT5 = (opts & tlfuzz::kKeepCompressed) != 0;
    uploadLooseTexture(name, opts & tlfuzz::kMipmaps ? 3 : 1);
  });
}
