// The texture loader's fuzz targets share this: the first input byte sets
// the loader's options (keep S3TC compressed, texture quality, flip, byte
// order), the rest, behind the target's magic, is the file, which is also
// served as its own alpha map. Each format has a target of its own that
// starts behind its magic; tl_load reaches them all by content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/base.h"
#include "tl/tl.h"

namespace tlfuzz {

inline constexpr uint64_t kPixelLimit = uint64_t(1) << 24;  // 16 MB of pixels

inline int loadFuzzed(std::string_view magic, const uint8_t* data, size_t size) {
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
  const int32_t keep = opts & 1;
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
  if (opts & 0x40) tl::memoryPut("f_a.img", file);
  pxBitmap bm = txLoad("f.img");
  if (bm) {
    // Touch every byte the record claims, so a size that overstates its
    // buffer shows up under the sanitizer.
    volatile uint8_t sink = 0;
    for (int i = 0; i < TX_MAX_LEVELS; ++i)
      for (int32_t k = 0; bm->image[i] && k < bm->imagesize[i]; ++k)
        sink = sink ^ static_cast<const uint8_t*>(bm->image[i])[k];
    txFree(&bm);
  }
  tl::memoryClear();
  return 0;
}

}  // namespace tlfuzz
