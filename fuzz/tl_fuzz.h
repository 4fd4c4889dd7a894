// The texture loader's fuzz targets share this: the first input byte sets
// the loader's options (keep S3TC compressed, texture quality, flip, byte
// order), whether the file is also served as its own alpha map, and, for
// tl_load, the filter mode of the upload; the rest, behind the target's
// magic, is the file. Each format has a target of its own that starts
// behind its magic; tl_load reaches them all by content.
//
// The per-format targets link the loader alone (fuzz/CMakeLists.txt checks
// it): they load the file with txLoad and check the record as an upload
// reads it, every byte of every level it claims there and written
// (checkLevels). The uploads themselves, through the texture manager and
// the production's texture registry, are tl_load's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/posix/sanitizers.h"
#if defined(QUELL_HAS_ASAN)
#include <sanitizer/asan_interface.h>
#elif __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define QUELL_TLFUZZ_MEMCHECK 1
#endif

#include "base/base.h"
#include "tl/tl.h"

namespace tlfuzz {

inline constexpr uint64_t kPixelLimit = uint64_t(1) << 24;  // 16 MB of pixels

// The option byte.
inline constexpr uint8_t kKeepCompressed = 0x01;  // also: the renderer takes S3TC
inline constexpr uint8_t kAlphaMap = 0x40;
inline constexpr uint8_t kMipmaps = 0x80;  // tl_load: filter mode 3 (mipmaps), else 1 (one level)

// Checks every byte the record's levels claim, as an upload hands each
// level's bytes to GL: under AddressSanitizer (the fuzz build) one range
// check a level, and a size that overstates its buffer is reported at the
// first byte past it; under Valgrind's memcheck (the replayers) a level
// with a byte outside its block or never written is reported with the
// place its block was made. Elsewhere it reads nothing.
inline void checkLevels(const txBitmap& bm) {
  for (int i = 0; i < TX_MAX_LEVELS; ++i) {
    if (!bm.image[i] || bm.imagesize[i] <= 0) continue;
    [[maybe_unused]] const auto* p = static_cast<const uint8_t*>(bm.image[i]);
    [[maybe_unused]] const size_t n = size_t(bm.imagesize[i]);
#if defined(QUELL_HAS_ASAN)
    if (const void* bad = __asan_region_is_poisoned(const_cast<uint8_t*>(p), n))
      (void)*static_cast<const volatile uint8_t*>(bad);  // the sanitizer's report of the byte
#elif defined(QUELL_TLFUZZ_MEMCHECK)
    (void)VALGRIND_CHECK_MEM_IS_DEFINED(p, n);
#endif
  }
}

// Sets the loader's options from the option byte, serves the file (the
// magic, then the input behind the option byte) from the loader's memory
// files as f.img (and as its alpha map f_a.img when the byte asks), calls
// use("f.img", option byte), and empties the memory files.
template <class Use>
int withFile(std::string_view magic, const uint8_t* data, size_t size, Use use) {
  static bool ready = [] {
    txInit(tl::memoryFunctions());
    // Inputs whose header claims more pixels than this are passed over, as
    // image libraries' own fuzz targets do: decoding a small file that
    // claims a hundred million pixels is slow, not wrong, and a timeout
    // should mean a real fault.
    tl::testing::setPixelLimit(kPixelLimit);
    return true;
  }();
  (void)ready;
  if (size < 1) return 0;
  const uint8_t opts = data[0];
  const int32_t keep = opts & kKeepCompressed;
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
  use("f.img", opts);
  tl::memoryClear();
  return 0;
}

// A per-format target's input: loaded with txLoad, its record checked.
inline int loadFuzzed(std::string_view magic, const uint8_t* data, size_t size) {
  return withFile(magic, data, size, [](const char* name, uint8_t) {
    if (pxBitmap bm = txLoad(name)) {
      checkLevels(*bm);
      txFree(&bm);
    }
  });
}

}  // namespace tlfuzz
