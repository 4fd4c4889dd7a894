// What both layer-file fuzzers do with a layer file: read it with its
// textures resolved as the show's ifeLoad resolves them, draw it with
// ifeDraw at a spread of layer times through the production's checking GL
// set (fresh for every input, fuzz/gl_fuzz.h), and free it with ifeFree.
//
// As in the show: the loader delivers red first at full quality, the
// registry's table starts empty, buffer slot 0 holds the render target and
// slot 1 the movie texture (both made before the show's layer files load),
// slots 2 to 7 hold 0, and the directory is empty, so the names are loaded
// by themselves.
//
// The input is the layer file alone, so the images it names are not in
// it. The show ends at an image it cannot load (the registry's error box),
// which a fuzzer cannot do; so every name the registry is asked for is
// first given a small stand-in image in the loader's memory files, picked
// by the name: 24-bit colour, 32-bit with alpha, 8-bit grey, DXT1 with two
// levels (kept compressed, as the checking set takes S3TC), or one wider
// than the renderer's largest texture (shrunk first). The registry then
// loads, shrinks, uploads and shares it as it does a real image of that
// kind. A stand-in stays for the rest of the input, so a layer named
// "x_a.tga" gives a later "x.tga" its alpha map, as a file beside it would.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "app/gl_unit.h"
#include "app/ife_layers.h"
#include "app/show_state.h"
#include "gl_fuzz.h"
#include "tests/tl/image_files.h"
#include "tl/tl.h"

namespace fuzzife {

// Times around the keys the seeds hold (0 to 2000), the loading bar's steps
// (18.2 each, 1019.2 the last) and the half-bar pulse's range (-27000 to
// 1000), and far outside every key.
inline constexpr float kTimes[] = {-1e9f, -27000.f, -1.f, 0.f, 18.2f, 50.f, 99.5f, 500.f, 1019.2f, 2000.f, 1e9f};

// The stand-in images, in the order a name picks them.
inline const std::vector<tltest::Bytes>& standIns() {
  static const std::vector<tltest::Bytes> images = [] {
    using namespace tltest;
    Bytes dxt1Blocks = pattern(int(levelBytes(8, 8, 8)), 1, 1, 3);
    append(dxt1Blocks, pattern(int(levelBytes(4, 4, 8)), 1, 1, 7));
    return std::vector<Bytes>{
        tgaFile(8, 4, 24, pattern(8, 4, 3), false),
        tgaFile(4, 4, 32, pattern(4, 4, 4, 1), true),
        tgaFile(16, 2, 8, pattern(16, 2, 1, 2), false),
        ddsFile(8, 8, "DXT1", 2, dxt1Blocks),
        tgaFile(glcheck::kMaxTextureSize + 2, 1, 24, pattern(glcheck::kMaxTextureSize + 2, 1, 3, 5), true),
    };
  }();
  return images;
}

// FNV-1a: the same name picks the same image in every process.
inline const tltest::Bytes& standInFor(std::string_view name) {
  uint32_t h = 2166136261u;
  for (char c : name) h = (h ^ uint8_t(c)) * 16777619u;
  const auto& images = standIns();
  return images[h % images.size()];
}

// The show's state at the time its layer files load, fresh for each input.
inline void startInput() {
  static const bool ready = [] {
    txInit(tl::memoryFunctions());
    txmInit();  // the table as the process start leaves it; drawAndFree empties it again
    return true;
  }();
  (void)ready;
  fuzzgl::freshGl();
  txOptions(TX_OPT_ORDER, 1);
  txOptions(TX_OPT_QUALITY, 0);
  for (int32_t& slot : ifeBufferTextures) slot = 0;
  GLuint names[2] = {};
  app::gl::glGenTextures(2, names);
  renderTargetTexture = names[0];
  movieTexture = names[1];
  ifeBufferTextures[0] = int32_t(renderTargetTexture);
  ifeBufferTextures[1] = int32_t(movieTexture);
}

// The resolver of ifeLoad, with a stand-in put under every name first.
inline app::ife::Resolve resolver() {
  return [show = app::ife::loadResolver("")](std::string_view name) {
    tl::memoryPut(name, standInFor(name));
    return show(name);
  };
}

// After the parse (rc its result): a file the reader accepted is drawn at
// every time and freed; the registry's table, the loader's files and the
// checking set's state are left empty either way.
inline void drawAndFree(int32_t rc, ife_interface& iface) {
  if (rc == 0) {
    for (float t : kTimes) ifeDraw(iface, t);
    ifeFree(iface);
  }
  txmFreeAll();
  tl::memoryClear();
  fuzzgl::endGl();
}

}  // namespace fuzzife
