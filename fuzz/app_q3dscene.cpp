// The scene-file reader from memory, and the engine drawing what it
// accepted, with the checking OpenGL set installed (tests/glcheck/glcheck.h).
//
// A file it accepts is written, read again and written again: both writes
// must be equal. A few bytes can declare thousands of materials and objects,
// each written as dozens of chunks, so the round trip is for scenes of at
// most kRoundTripItems of them together: one input stays well inside a
// fraction of a second.
//
// The accepted record then gets what a load from a file ends with (the
// precalculation and the buffer objects), its textures, and a particle pool
// of kParticles (the effect player gives 5,000: a small pool fills, so the
// reuse of its last slot is drawn too, and it costs less to set up for every
// input). Its texture names refer to image files the input cannot carry:
// each name the scene holds gets a small stand-in image in the in-memory
// image store, of 24 or 32 bits by the name, and the engine's own
// q3dLoadSceneTextures loads them through the texture registry. Where the
// engine would end the program instead (a path past the registry's 255
// characters), and where there are more than kTexturedItems materials and
// objects (the registry holds 1,001 textures, and each costs a decode), the
// scene is drawn without its textures, as it is before they are loaded.
//
// Then, at the first, middle and last frame of the camera's track, the
// frame as the effect player draws a scene: the flare test, the player's
// own operators (a clear of every buffer, then the scene with stencil
// shadows and particles: the eye-light pass, the shadow volumes, the
// standard pass and one particle step), the flares; then the other passes
// the engine offers: mirrored through its own camera, scaled with half its
// faces (the face fraction the lightning effect sets), the pick pass at the
// window's centre, the reflection pass about object 0, and every object's
// edges over the camera set-up. Drawing costs about a dozen object draws per
// object and frame, and a 48-byte file declares 8,000 empty objects, so only
// the first kDrawnObjects objects are drawn (the record counts the others
// again before it is freed); every object is precalculated and uploaded. At
// the end each drawn object's shadow volume from one light is built on the
// processor alone, as drawing builds it for a caster.
//
// Nothing stays from one input to the next: the scene, its particles,
// textures and stand-in images are freed and the set reset at the end, and
// the engine's settings, counters and random generator are set again at the
// start.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "app/q3d/q3d_counters.h"
#include "app/q3d/q3d_draw.h"
#include "app/q3d/q3d_engine.h"
#include "app/q3d/q3d_particles.h"
#include "app/q3d/q3d_render.h"
#include "app/q3d/q3d_scene_file.h"
#include "app/q3d/q3d_scene_textures.h"
#include "app/q3d/q3d_shadow_cpu.h"
#include "app/q3d/q3d_upload.h"
#include "app/qex/qex.h"
#include "app/random.h"
#include "app/txm_registry.h"
#include "gl_fuzz.h"
#include "tests/glcheck/glcheck.h"
#include "tests/tl/image_files.h"
#include "tl/tl.h"

namespace {

constexpr int32_t kRoundTripItems = 256;
constexpr int32_t kTexturedItems = 256;
constexpr int32_t kDrawnObjects = 32;
constexpr int32_t kParticles = 64;
constexpr std::string_view kTextureFolder = "textures";
// Frames are drawn within this range, where every frame is exactly a float
// (the player's keys hold whole frames).
constexpr int64_t kFrameLimit = int64_t(1) << 24;

void setUp() {
  txInit(tl::memoryFunctions());
  txmInit();  // the table as the process start leaves it; txmFreeAll empties it again
}

// A stand-in image in the store for every texture name the scene holds
// (the registry's path cut at a NUL byte, as the loader opens it); false
// when one is too long for the registry or there are too many items.
bool standInTextures(const _3DQ_SCENE& s) {
  if (int64_t(s.materialCount) + s.objectCount > kTexturedItems) return false;
  std::vector<std::string> paths;
  const auto add = [&](const q3dShortString& name) {
    paths.push_back(std::string(kTextureFolder) + "/" + std::string(q3dStrView(name)));
  };
  for (int32_t i = 0; s.materials && i < s.materialCount; ++i) {
    add(s.materials[i].texturename);
    add(s.materials[i].envmaptexture);
  }
  for (int32_t i = 0; s.objects && i < s.objectCount; ++i) add(s.objects[i].particle.particletexture);
  for (const std::string& p : paths)
    if (p.size() > txmString::kMax) return false;
  for (const std::string& p : paths) {
    const int bits = p.size() % 2 ? 32 : 24;
    tl::memoryPut(p.substr(0, p.find('\0')), tltest::tgaFile(2, 2, bits, tltest::pattern(2, 2, bits / 8), true));
  }
  return true;
}

// The ends and the middle of the camera's track (its first and last keys),
// 0 without keys.
std::vector<int32_t> drawnFrames(const _3DQ_SCENE& s) {
  int64_t first = 0, last = 0;
  bool any = false;
  const auto track = [&](const _3DQ_KEYVECTOR* keys, int32_t n) {
    if (!keys || n <= 0) return;
    first = any ? std::min<int64_t>(first, keys[0].frame) : keys[0].frame;
    last = any ? std::max<int64_t>(last, keys[n - 1].frame) : keys[n - 1].frame;
    any = true;
  };
  track(s.cameraPosKeys, s.cameraPosKeyCount);
  track(s.cameraTargetKeys, s.cameraTargetKeyCount);
  std::vector<int32_t> frames;
  for (int64_t f : {first, first + (last - first) / 2, last}) {
    const auto frame = int32_t(std::clamp(f, -kFrameLimit, kFrameLimit));
    if (std::find(frames.begin(), frames.end(), frame) == frames.end()) frames.push_back(frame);
  }
  return frames;
}

// A project of the effect player over the one scene: every frame a clear of
// the colour, depth and stencil buffers, then the scene with its stencil
// shadows and its particles, each with one key per drawn frame.
struct Player {
  std::vector<QEX_Key> clearKeys, sceneKeys;
  QEX_Operator ops[2]{};
  QEX_Project project{};

  Player(_3DQ_SCENE& scene, const std::vector<int32_t>& frames) {
    for (int32_t f : frames) {
      clearKeys.push_back({f, f, 0, 1000, 1000, 1000});
      sceneKeys.push_back({f, f, 0, f, f, f});
    }
    QEX_Operator& clear = ops[0];
    clear.kind = 1000;
    clear.params[3] = clear.params[4] = clear.params[6] = 1;
    clear.keys = clearKeys.data();
    clear.keyCount = int32_t(clearKeys.size());
    QEX_Operator& draw = ops[1];
    draw.kind = 1001;
    draw.params[1] = draw.params[2] = 1;
    draw.keys = sceneKeys.data();
    draw.keyCount = int32_t(sceneKeys.size());
    project.sceneCount = 1;
    project.scenes = &scene;
    project.operatorCount = 2;
    project.operators = ops;
  }
};

void drawAt(_3DQ_SCENE& scene, QEX_Project& player, float t) {
  q3dRenderFlarePass(scene, t);
  qexRender(player, t);
  q3dDrawFlares(scene, t);
  q3dRenderSceneMirrored(scene, scene, t, t);
  q3dFaceFraction = 0.5f;
  q3dRenderSceneScaled(scene, t);
  q3dFaceFraction = -1.0f;
  (void)q3dPickObjects(scene, t);
  q3dRenderSceneDouble(scene, 0, t, 1, 1, -1, 1);
  q3dSetCamera(scene, t);
  for (int32_t i = 0; i < scene.objectCount; ++i) q3dDrawObjectEdges(scene, i, t, 0.5f);
  q3dClear();
}

void draw(_3DQ_SCENE& scene) {
  q3d::precalculateScene(scene);
  const bool textured = standInTextures(scene);
  if (textured) q3dLoadSceneTextures(scene, kTextureFolder);
  q3dAllocParticles(scene, kParticles);
  const int32_t objects = scene.objectCount;
  scene.objectCount = std::min(objects, kDrawnObjects);
  const std::vector<int32_t> frames = drawnFrames(scene);
  Player player(scene, frames);
  for (int32_t f : frames) drawAt(scene, player.project, float(f));
  q3dExtrusion = scene.extrusion;
  const _3DQ_VECTOR light = {1, 2, 3};
  for (int32_t i = 0; i < scene.objectCount; ++i) {
    _3DQ_OBJECT& o = scene.objects[i];
    scene.volumeQuadCount = 0;
    q3dLightFacing(o, light, o.pivot);
    q3dFindContour(o);
    q3dBuildShadowVolume(scene, o, light, o.pivot);
  }
  scene.objectCount = objects;
  if (textured) q3dReleaseSceneTextures(scene);
  q3dFreeParticles(scene);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (setUp(), true);
  (void)ready;
  fuzzgl::freshGl();
  q3dEngineUnitSetup();
  q3dPickX = glcheck::kInitialViewport[2] / 2;
  q3dPickY = glcheck::kInitialViewport[3] / 2;
  q3dFacesDrawn = q3dObjectsDrawn = q3dParticlesDrawn = 0;
  appRandSeed = 2056;
  appRandReset();

  _3DQ_SCENE first{};
  if (q3d::readSceneBytes(first, std::span<const uint8_t>(data, size)) == 0) {
    if (first.materialCount + first.objectCount <= kRoundTripItems) {
      const std::vector<uint8_t> written = q3d::writeSceneBytes(first);
      _3DQ_SCENE second{};
      if (q3d::readSceneBytes(second, written) != 0) std::abort();
      if (q3d::writeSceneBytes(second) != written) std::abort();
      q3dFreeScene(second);
    }
    draw(first);
  }
  q3dFreeScene(first);
  txmFreeAll();
  tl::memoryClear();
  fuzzgl::endGl();
  return 0;
}
