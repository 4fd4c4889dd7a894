// The effect-project parser from memory, and the player playing what it
// accepted, with the checking OpenGL set installed (tests/glcheck/glcheck.h).
//
// A project it accepts keeps its bounds, and every key it read gives a
// finite value at its ends, its middle and just outside it.
//
// The accepted project's parts are then loaded as qexLoadProject loads
// them, by the loader's own loop (app::qex::loadParts), but from stand-ins:
// its scene and layer paths name files the input cannot carry, so every
// part file is read from a memory file this process makes once at its
// start (fuzz/base_memfile.h; cube.3dq, emitter.3dq, flare.3dq and
// caster.3dq, the tests' sample scenes; effects.3dq, a scene with the
// numbered objects the fixed effects use; layer.ife, two layers, one
// textured), with their textures as small images in the in-memory image
// store. Nothing is written to disk and the working folder stays as it is.
// Scenes go through the player's own loader and its cache: a name that is
// no stand-in is read from a folder that cannot exist and loads as the
// empty scene a missing file gives. A layer file the player cannot load
// ends the program, so an interface whose name is not layer.ife is left
// empty.
//
// The player, set up once for a 640 x 480 screen (the checking set's
// viewport) as a program sets it up once (its random draws take a sixth of
// a second under the sanitizers), then plays the project at the first, the
// middle and the last time of its keys' span, with the random generator
// seeded as start-up seeds it. A file can hold 101 operators of 101 keys,
// each key a scene pass or 20,001 points of the cloud, so only the first
// kPlayedKeys keys (in file order) are played, a key of the cloud counting
// as kCloudKeys: one input stays within a few milliseconds a frame.
//
// Nothing stays from one input to the next: the set is reset, the engine's
// settings and the generator are set again, and the loaded scenes (with their
// particles and textures), layers and the cache are freed.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/gl_unit.h"
#include "app/q3d/q3d_counters.h"
#include "app/q3d/q3d_engine.h"
#include "app/q3d/q3d_particles.h"
#include "app/q3d/q3d_scene_file.h"
#include "app/q3d/q3d_scene_textures.h"
#include "app/qex/qex.h"
#include "app/qex/qex_internal.h"
#include "app/random.h"
#include "app/txm_registry.h"
#include "base_memfile.h"
#include "gl_fuzz.h"
#include "tests/app/q3d_scene_writer.h"
#include "tests/glcheck/glcheck.h"
#include "tests/tl/image_files.h"
#include "tl/tl.h"

namespace {

constexpr int32_t kPlayedKeys = 32;
constexpr int32_t kCloudKeys = 8;
constexpr std::string_view kLayerFile = "layer.ife";

// The scene of the fixed effects: object 0 a ribbon of 48 faces (the bolts'
// target), objects 1 to 4 small triangles moving on two keys (the bolts'
// starts), and hidden triangles up to 114, of which 99, 105, 111 and 114
// are emitters.
void effectsScene(q3dtest::OwnedScene& f) {
  q3dtest::baseScene(f, "effects");
  f.addMaterial("grey").textured = 0;
  std::vector<_3DQ_VECTOR> ribbon;
  std::vector<_3DQ_FACE> faces;
  for (int32_t i = 0; i <= 24; ++i) {
    ribbon.push_back({float(i) * 10 - 120, 0, -10});
    ribbon.push_back({float(i) * 10 - 120, 0, 10});
    if (i == 24) continue;
    faces.push_back({2 * i, 2 * i + 2, 2 * i + 1});
    faces.push_back({2 * i + 1, 2 * i + 2, 2 * i + 3});
  }
  f.addObject("ribbon", ribbon, faces);
  for (int32_t i = 1; i <= 114; ++i) {
    const float x = float(i % 10) * 20 - 90, z = float(i / 10) * 20 - 110;
    _3DQ_OBJECT& o =
        f.addObject("part" + std::to_string(i), {{x, 50, z}, {x + 5, 50, z}, {x, 50, z + 5}}, {{0, 1, 2}});
    o.pivot = {x, 50, z};
    o.visible = i <= 4;
    if (i <= 4) {
      o.posKeys = f.keep(std::vector<_3DQ_KEYVECTOR>{{0, 0, 0, 0}, {1000, 0, -40, 20}});
      o.posKeyCount = 2;
    }
    if (i == 99 || i == 105 || i == 111 || i == 114) {
      _3DQ_PARTICLEDATA& p = o.particle;
      p.deltavector = {0, 0, 1};
      p.deltavectorspread = {0.5f, 0.5f, 0.5f};
      p.color = {1, 0.8f, 0.4f};
      p.colorattrib = 1;
      p.power = 1;
      p.deltapower = 0.1f;
      p.newparticle = 3;
      p.particletexture = q3dtest::shortStr("spark.tga");
      p.size = 2;
    }
  }
  q3dtest::cameraPath(f, {{0, 0, -300, 100}, {4000, 200, -300, 100}}, {{0, 0, 0, 0}});
  f.done();
}

// The stand-in part files by the name a project gives them, each in a
// memory file of its own.
std::map<std::string, fuzzmem::MemFile, std::less<>>& standIns() {
  static std::map<std::string, fuzzmem::MemFile, std::less<>> files;
  return files;
}

// A folder no file is in: "-" names no open file.
constexpr std::string_view kNoFolder = "/proc/self/fd/-/";

// Makes the stand-in files and puts the textures they name into the image
// store.
void makeStandIns() {
  const auto add = [](std::string_view name, const std::vector<uint8_t>& bytes) {
    const auto [at, fresh] = standIns().try_emplace(std::string(name), bytes.data(), bytes.size());
    if (!fresh || !at->second.ok()) std::abort();
  };
  const struct {
    const char* name;
    void (*make)(q3dtest::OwnedScene&);
  } scenes[] = {{"cube.3dq", q3dtest::sampleCube},
                {"emitter.3dq", q3dtest::sampleEmitter},
                {"flare.3dq", q3dtest::sampleFlare},
                {"caster.3dq", q3dtest::sampleCaster},
                {"effects.3dq", effectsScene}};
  for (const auto& s : scenes) {
    q3dtest::OwnedScene f;
    s.make(f);
    add(s.name, q3dtest::writeScene(f.scene));
  }
  const std::string layers =
      "2\n0\n"
      "ring.tga\nx\ny\n2\n2\n0 640 360 0 0 1280 720 255 255 255 255\n1000 640 360 0 90 640 360 255 128 64 128\n"
      "white.tga\nx\ny\n1\n1\n0 320 180 0 0 200 100 64 64 64 255\n";
  add(kLayerFile, std::vector<uint8_t>(layers.begin(), layers.end()));
  for (const char* name : {"textures/spark.tga", "textures/flare.tga", "textures/ring.tga"})
    tl::memoryPut(name, tltest::tgaFile(2, 2, 32, tltest::pattern(2, 2, 4), true));
}

// Where the loader reads the parts: a scene from the stand-in of its name,
// or from nowhere; a layer file only when it is the layer stand-in.
const app::qex::PartFiles kStandInFiles = {
    [](std::string_view name) {
      const auto at = standIns().find(name);
      return at == standIns().end() ? std::string(kNoFolder) + std::string(name) : at->second.path();
    },
    [](std::string_view name) {
      return name == kLayerFile ? std::optional(standIns().find(name)->second.path()) : std::nullopt;
    },
};

void setUp() {
  fuzzgl::freshGl();
  txInit(tl::memoryFunctions());
  q3dLoaderUnitSetup();
  makeStandIns();
  appRandSeed = 2056;
  appRandReset();
  qexInit(glcheck::kInitialViewport[2], glcheck::kInitialViewport[3]);
}

// The set forgets the set-up's textures at every reset: their names are
// bound again, so that the input's own textures get other names, as they
// would after the set-up.
void keepSetUpTextures() {
  for (int32_t t : qexNoiseTextures) app::gl::glBindTexture(GL_TEXTURE_2D, GLuint(t));
  for (int32_t t : qexRenderTextures) app::gl::glBindTexture(GL_TEXTURE_2D, GLuint(t));
  app::gl::glBindTexture(GL_TEXTURE_2D, 0);
}

// The project's scenes and layers, loaded by the loader's loop from the
// stand-ins, the cache emptied first.
struct Loaded {
  std::vector<_3DQ_SCENE> scenes;
  std::vector<ife_interface> interfaces;
};

void load(app::qex::ProjectFile& file, Loaded& out) {
  app::qex::resetCache();
  app::qex::loadParts(file, out.scenes, out.interfaces, kStandInFiles);
}

// Frees what load made: each scene the cache names owns its arrays (the
// others are copies sharing them).
void unload(Loaded& l) {
  for (int32_t i = 0; i < qexCacheCount; ++i) {
    _3DQ_SCENE& s = *qexCacheScenes[i];
    q3dReleaseSceneTextures(s);
    q3dFreeParticles(s);
    q3dFreeScene(s);
  }
  app::qex::resetCache();
  for (ife_interface& iface : l.interfaces) ifeFree(iface);
  txmFreeAll();
}

// Keeps the first kPlayedKeys keys of the project, in file order.
void boundKeys(QEX_Project& p) {
  int32_t left = kPlayedKeys;
  for (int32_t i = 0; i < p.operatorCount; ++i) {
    QEX_Operator& o = p.operators[i];
    const int32_t cost = o.kind == 4005 ? kCloudKeys : 1;
    const int32_t kept = std::min(o.keyCount, left / cost);
    o.keyCount = kept;
    left -= kept * cost;
  }
}

// The first, middle and last time of the keys' span, each the float nearest
// it on the side of the middle, so the key that begins or ends there acts.
std::vector<float> playedTimes(const QEX_Project& p) {
  int64_t lo = 0, hi = 0;
  bool any = false;
  for (int32_t i = 0; i < p.operatorCount; ++i)
    for (int32_t k = 0; k < p.operators[i].keyCount; ++k) {
      const QEX_Key& key = p.operators[i].keys[k];
      lo = any ? std::min<int64_t>(lo, key.start) : key.start;
      hi = any ? std::max<int64_t>(hi, key.end) : key.end;
      any = true;
    }
  const double mid = (double(lo) + double(hi)) / 2;
  std::vector<float> times;
  for (double x : {double(lo), std::floor(mid), double(hi)}) {
    float t = float(x);
    if (double(t) > x && x > mid) t = std::nextafter(t, -std::numeric_limits<float>::infinity());
    if (double(t) < x && x < mid) t = std::nextafter(t, std::numeric_limits<float>::infinity());
    if (std::find(times.begin(), times.end(), t) == times.end()) times.push_back(t);
  }
  return times;
}

void play(app::qex::ProjectFile& file) {
  appRandSeed = 2056;
  appRandReset();
  Loaded loaded;
  load(file, loaded);
  QEX_Project& p = file.project;
  boundKeys(p);
  for (float t : playedTimes(p)) qexRender(p, t);
  unload(loaded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (setUp(), true);
  (void)ready;
  fuzzgl::freshGl();
  keepSetUpTextures();
  q3dEngineUnitSetup();
  q3dFacesDrawn = q3dObjectsDrawn = q3dParticlesDrawn = 0;
  txmInit();

  app::qex::ProjectFile f;
  if (app::qex::parseProject(std::span<const uint8_t>(data, size), f, nullptr) != 0) {
    if (f.project.operatorCount != 0 || !f.operators.empty()) std::abort();
    return 0;
  }
  const QEX_Project& p = f.project;
  if (p.sceneCount < 0 || p.sceneCount > QEX_MAX_SCENES || p.interfaceCount < 0 ||
      p.interfaceCount > QEX_MAX_INTERFACES || p.operatorCount < 0 || p.operatorCount > QEX_MAX_OPERATORS)
    std::abort();
  if (f.scenePaths.size() != size_t(p.sceneCount) || f.interfacePaths.size() != size_t(p.interfaceCount) ||
      f.operators.size() != size_t(p.operatorCount))
    std::abort();
  for (int32_t i = 0; i < p.operatorCount; ++i) {
    const QEX_Operator& o = p.operators[i];
    if (o.keyCount < 0 || o.keyCount > QEX_MAX_KEYS || (o.keyCount > 0 && !o.keys)) std::abort();
    for (int32_t k = 0; k < o.keyCount; ++k) {
      const QEX_Key& key = o.keys[k];
      const double mid = (double(key.start) + double(key.end)) / 2;
      for (double t : {double(key.start) - 1, double(key.start), mid, double(key.end), double(key.end) + 0.5}) {
        const float v = qexEnvelope(key.easing, float(key.start), float(key.end), float(key.startValue),
                                    float(key.middleValue), float(key.endValue), float(t));
        if (!std::isfinite(v)) std::abort();
        (void)app::qex::keyActive(key, float(t));
      }
    }
  }
  play(f);
  return 0;
}
