// The scene-file reader from memory. A file it accepts is written, read
// again and written again: both writes must be equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "app/q3d/q3d_scene_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  _3DQ_SCENE first{};
  if (q3d::readSceneBytes(first, std::span<const uint8_t>(data, size)) == 0) {
    const std::vector<uint8_t> written = q3d::writeSceneBytes(first);
    _3DQ_SCENE second{};
    if (q3d::readSceneBytes(second, written) != 0) std::abort();
    if (q3d::writeSceneBytes(second) != written) std::abort();
    q3dFreeScene(second);
  }
  q3dFreeScene(first);
  return 0;
}
