// The scene-file reader from memory. A file it accepts is written, read
// again and written again: both writes must be equal. A few bytes can declare
// thousands of materials and objects, each written as dozens of chunks, so
// the round trip is for scenes of at most kRoundTripItems of them together:
// one input stays well inside a fraction of a second. The accepted record
// then gets the precalculation's processor step and every object a shadow
// volume from one light, as drawing would build it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "app/q3d/q3d_engine.h"
#include "app/q3d/q3d_precalc.h"
#include "app/q3d/q3d_scene_file.h"
#include "app/q3d/q3d_shadow_cpu.h"

namespace {
constexpr int32_t kRoundTripItems = 256;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  _3DQ_SCENE first{};
  if (q3d::readSceneBytes(first, std::span<const uint8_t>(data, size)) == 0) {
    if (first.materialCount + first.objectCount <= kRoundTripItems) {
      const std::vector<uint8_t> written = q3d::writeSceneBytes(first);
      _3DQ_SCENE second{};
      if (q3d::readSceneBytes(second, written) != 0) std::abort();
      if (q3d::writeSceneBytes(second) != written) std::abort();
      q3dFreeScene(second);
    }
    q3d::precalculateCpu(first);
    q3dExtrusion = first.extrusion;
    const _3DQ_VECTOR light = {1, 2, 3};
    for (int32_t i = 0; i < first.objectCount; ++i) {
      _3DQ_OBJECT& o = first.objects[i];
      first.volumeQuadCount = 0;
      q3dLightFacing(o, light, o.pivot);
      q3dFindContour(o);
      q3dBuildShadowVolume(first, o, light, o.pivot);
    }
  }
  q3dFreeScene(first);
  return 0;
}
