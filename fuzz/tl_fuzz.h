// The texture loader's fuzz targets share this: the first input byte sets
// the loader's options (keep S3TC compressed, texture quality, flip, byte
// order), whether the file is also served as its own alpha map, and the
// filter mode of the upload; the rest, behind the target's magic, is the
// file. Each format has a target of its own that starts behind its magic;
// tl_load reaches them all by content.
//
// The file is loaded and put into a texture the two ways the programs
// load a loose image file into one, through the checking GL set
// (tests/glcheck/glcheck.h), fresh for every input (fuzz/gl_fuzz.h): the
// texture manager's tmLoad, as the dialog loads a background image (the
// framework's entry points), and the texture registry's txmLoad, as the
// show loads its images (the production's entry points, with its shrink to
// the largest texture). Every target uploads, not only tl_load: the upload
// trusts the sizes and layout the reader put into the record, and the
// per-format targets are the ones that reach a reader's odd records. It
// costs each target more than half of its inputs a second.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "app/gl_ext.h"
#include "app/txm_registry.h"
#include "base/base.h"
#include "gl_fuzz.h"
#include "tl/tl.h"
#include "tm/tm.h"

namespace tlfuzz {

inline constexpr uint64_t kPixelLimit = uint64_t(1) << 24;  // 16 MB of pixels

// The option byte.
inline constexpr uint8_t kKeepCompressed = 0x01;  // also: the renderer takes S3TC
inline constexpr uint8_t kAlphaMap = 0x40;
inline constexpr uint8_t kMipmaps = 0x80;  // filter mode 3 (mipmaps), else 1 (one level)

// Touches every byte the record claims, so a size that overstates its
// buffer shows up under the sanitizer.
inline void touchLevels(const txBitmap& bm) {
  volatile uint8_t sink = 0;
  for (int i = 0; i < TX_MAX_LEVELS; ++i)
    for (int32_t k = 0; bm.image[i] && k < bm.imagesize[i]; ++k)
      sink = sink ^ static_cast<const uint8_t*>(bm.image[i])[k];
}

// Loads the file as both texture front ends load a loose image file, each
// reading it itself: the texture manager first (the record it keeps is
// touched), then the registry. The registry's load must find an image (it
// would end the process at its error box), so it runs only after the
// file loaded with the same bytes and options (the S3TC formats it passes
// to the loader are the renderer's, which the option byte set as it set
// the loader's); an image the manager could not upload is loaded once more
// on its own to tell.
inline void uploadLooseTexture(const char* name, int32_t mode) {
  bool loaded = false;
  if (tmLoad(name, mode) >= 0) {
    touchLevels(*tmGetBitmap(name));
    tmUnload(name);
    loaded = true;
  } else if (pxBitmap bm = txLoad(name)) {
    touchLevels(*bm);
    txFree(&bm);
    loaded = true;
  }
  if (loaded) txmRelease(txmLoad(name, mode));
}

inline int loadFuzzed(std::string_view magic, const uint8_t* data, size_t size) {
  static bool ready = [] {
    txInit(tl::memoryFunctions());
    // Inputs whose header claims more pixels than this are passed over, as
    // image libraries' own fuzz targets do: decoding a small file that
    // claims a hundred million pixels is slow, not wrong, and a timeout
    // should mean a real fault.
    tl::testing::setPixelLimit(kPixelLimit);
    glcheck::installFramework();
    txmInit();  // the registry's table as the process start leaves it
    return true;
  }();
  (void)ready;
  if (size < 1) return 0;
  // Both entry-point sets act on one state, fresh for each input, with the
  // unpack alignment at 1, as the show and the dialog's windows set it.
  fuzzgl::freshGl();
  const uint8_t opts = data[0];
  const int32_t keep = opts & kKeepCompressed;
  app::gl::glDXT1 = app::gl::glDXT3 = app::gl::glDXT5 = keep != 0;
  txOptions(TX_GL_DXT1, keep);
  txOptions(TX_GL_DXT3, keep);
  txOptions(TX_GL_DXT5, keep);
  txOptions(TX_OPT_QTX_KEEP, (opts >> 1) & 1);
  txOptions(TX_OPT_QUALITY, (opts >> 2) & 3);
  txOptions(TX_OPT_FLIP, (opts >> 4) & 1);
  txOptions(TX_OPT_ORDER, (opts >> 5) & 1);
  std::vector<uint8_t> file(magic.begin(), magic.end());
  file.insert(file.end(), data + 1, data + size);
  tl::memoryPut("f.img", file);
  if (opts & kAlphaMap) tl::memoryPut("f_a.img", file);
  uploadLooseTexture("f.img", opts & kMipmaps ? 3 : 1);
  tl::memoryClear();
  return 0;
}

}  // namespace tlfuzz
