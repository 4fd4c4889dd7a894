// A scene's textures (see q3d_scene_textures.h).
#include "app/q3d/q3d_scene_textures.h"

#include <string>

#include "app/q3d/q3d_textures.h"
#include "app/txm_registry.h"

namespace {

// Swaps the texture names in a scene's materials and objects for registry numbers on load, and
// hands those numbers back on release. Both passes pick entries by the same flags and names, so
// these must stay unchanged in between, or the releases no longer match the loads.
bool screenTexture(const _3DQ_MATERIAL& m) { return q3dStrView(m.texturename) == Q3D_FRAMEBUFFER_TEXTURE; }

bool particleTexture(const _3DQ_OBJECT& o) { return o.particle.particleenabled && o.particle.particletexture.length > 0; }

// The slash is added here, so folder comes without one: "data" and "a.jpg" give "data/a.jpg".
int32_t load(std::string_view folder, const q3dShortString& name, int32_t mode) {
  std::string path(folder);
  path += '/';
  path += q3dStrView(name);
  return txmLoad(path, mode);
}

}  // namespace

void q3dLoadSceneTextures(_3DQ_SCENE& scene, std::string_view folder) {
  for (int32_t i = 0; scene.materials && i < scene.materialCount; ++i) {
    _3DQ_MATERIAL& m = scene.materials[i];
    if (m.textured) {
      if (screenTexture(m)) {
        // Copies the slot's current number, which is 0 until the screen textures are made;
        // bitDepth keeps its earlier value.
        m.texture = q3dScreenTextures[0];
      } else {
        m.texture = load(folder, m.texturename, m.magtype);
        m.bitDepth = uint8_t(txmBitDepth(m.texture));
      }
    }
    // Independent of textured, so one material can hold two references.
    if (m.envmap) m.envTexture = load(folder, m.envmaptexture, 3);
  }
  for (int32_t i = 0; scene.objects && i < scene.objectCount; ++i) {
    _3DQ_OBJECT& o = scene.objects[i];
    if (particleTexture(o)) o.particle.texture = load(folder, o.particle.particletexture, 3);
  }
}

void q3dReleaseSceneTextures(_3DQ_SCENE& scene) {
  for (int32_t i = 0; scene.materials && i < scene.materialCount; ++i) {
    const _3DQ_MATERIAL& m = scene.materials[i];
    if (m.textured && !screenTexture(m)) txmRelease(m.texture);
    if (m.envmap) txmRelease(m.envTexture);
  }
  for (int32_t i = 0; scene.objects && i < scene.objectCount; ++i)
    if (particleTexture(scene.objects[i])) txmRelease(scene.objects[i].particle.texture);
}
