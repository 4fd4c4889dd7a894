// The configuration reader on a scene of two materials, two objects and the
// eight lights. The text a read of the input gives need not give itself: the
// writer prints values rounded (transparency to four decimals) but derives
// some lines (blend=, passno=) from the unrounded value. Once read from a
// written text, though, the values are the rounded ones, so the second
// written text, read again, gives itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/q3d/q3d_config.h"

namespace {

void name(q3dShortString& s, std::string_view text) { q3dStrSet(s, text); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  _3DQ_MATERIAL materials[2] = {};
  _3DQ_OBJECT objects[2] = {};
  name(materials[0].name, "wood");
  name(materials[1].name, "glass");
  materials[0].bitDepth = 24;
  materials[1].bitDepth = 32;
  name(objects[0].name, "box");
  name(objects[1].name, "pane");
  objects[1].material = 1;
  _3DQ_SCENE scene{};
  scene.materials = materials;
  scene.objects = objects;
  scene.materialCount = scene.objectCount = 2;
  name(scene.lights[0].name, "sun");
  q3d::readConfigText(scene, std::string_view(reinterpret_cast<const char*>(data), size));
  q3d::readConfigText(scene, q3d::configText(scene));
  const std::string text = q3d::configText(scene);
  q3d::readConfigText(scene, text);
  if (q3d::configText(scene) != text) std::abort();
  return 0;
}
