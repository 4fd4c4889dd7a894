// A window for drawing the 3D engine's scenes under Xvfb, made only of the
// engine's own entry points: a sample scene written to a file and loaded
// with a particle pool as the effect player loads one (optionally its
// configuration text read and its textures loaded from a folder of the
// in-memory image store), drawn at given times by the flare test, the
// standard pass, one particle step and the flares, and read back. Every picture
// taken can be written as a PNG beside the test log (folder "q3d-render"
// in the folder the test started in) for a person to look at.
//
// A test asks for a window size and the stencil bits it needs (the window
// asks for 8); a context with fewer stencil bits skips the test.
#pragma once

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/gl_ext.h"
#include "app/gl_unit.h"
#include "app/glu_unit.h"
#include "app/q3d/q3d_draw.h"
#include "app/q3d/q3d_render.h"
#include "app/q3d/q3d_scene_textures.h"
#include "app/q3d/q3d_upload.h"
#include "app/txm_registry.h"
#include "tests/app/q3d_scene_writer.h"
#include "tests/base/foundation_fixture.h"
#include "tests/app/txm_gl_fixture.h"
#include "tests/tm/gl_window.h"
#include "tl/tl.h"

namespace q3dtest {

struct Rgba {
  int r, g, b, a;
};

class RenderFixture : public ::testing::Test {
 protected:
  explicit RenderFixture(int width = 160, int height = 120, int stencilBits = 0)
      : width_(width), height_(height), stencilBits_(stencilBits) {}

  void SetUp() override {
    // Every window asks for 8 stencil bits (the shadow volumes count into
    // them); the show's windows ask for none.
    wmStencilBits = 8;
    window_ = gltest::openWindow(width_, height_);
    wmStencilBits = 0;
    if (!window_) GTEST_SKIP() << "no window (source scripts/xvfb-env for a display)";
    txmtest::bindProductionGl();
    GLint stencil = 0;
    app::gl::glGetIntegerv(GL_STENCIL_BITS, &stencil);
    if (stencil < stencilBits_) GTEST_SKIP() << "the context has " << stencil << " stencil bits";
    app::gl::glViewport(0, 0, width_, height_);
    app::gl::glReadBuffer(GL_BACK);
    tl::testing::reset();
    tl::memoryClear();
    txInit(tl::memoryFunctions());
    txmInit();
    q3dEngineUnitSetup();
    q3dLoaderUnitSetup();
    q3dFacesDrawn = q3dObjectsDrawn = q3dParticlesDrawn = 0;
  }

  void TearDown() override {
    release();
    txmFreeAll();
    tl::memoryClear();
    if (window_) wmDestroyWindow(window_);
    window_ = nullptr;
  }

  // Writes the sample to a scene file and loads it (with the precalculation
  // and upload) in place of the scene loaded before; then reads the configuration text when there is one, and
  // loads the scene's textures from the folder when one is named.
  ::testing::AssertionResult load(const OwnedScene& sample, std::string_view config = {},
                                  std::string_view textureFolder = {}) {
    release();
    quelltest::writeFile("scene.3dq", asText(writeScene(sample.scene)));
    if (q3dLoadScene(scene_, "scene.3dq") != 0) return ::testing::AssertionFailure() << "the scene did not load";
    q3dAllocParticles(scene_, Q3D_PARTICLE_POOL);
    if (!config.empty()) {
      quelltest::writeFile("scene.cfg", std::string(config));
      if (q3dReadConfig(scene_, "scene.cfg") != 0) return ::testing::AssertionFailure() << "the text did not read";
    }
    if (!textureFolder.empty()) {
      q3dLoadSceneTextures(scene_, textureFolder);
      textures_ = true;
    }
    return ::testing::AssertionSuccess();
  }

  // The standard pass alone at the time, over a clear.
  void frame(float time = 0) {
    q3dClear();
    q3dRenderScene(scene_, time);
    app::gl::glFinish();
  }

  // One frame at the time: the flare test, the standard pass, one step of
  // the particles (with the pass's camera, as the effect player draws them)
  // and the flares.
  void renderAt(float time) {
    q3dClear();
    q3dRenderFlarePass(scene_, time);
    q3dClear();
    q3dRenderScene(scene_, time);
    app::gl::glMatrixMode(GL_TEXTURE);
    app::gl::glLoadIdentity();
    app::gl::glMatrixMode(GL_MODELVIEW);
    app::gl::glDisable(GL_LIGHTING);
    q3dUpdateParticles(scene_, time);
    q3dDrawFlares(scene_, time);
    app::gl::glFinish();
  }

  // The back buffer, RGBA rows from the bottom.
  std::vector<uint8_t> readBack() const {
    std::vector<uint8_t> px(size_t(width_) * size_t(height_) * 4);
    app::gl::glFinish();
    app::gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
    app::gl::glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
  }
  Rgba pixel(int x, int y) const {
    uint8_t p[4] = {};
    app::gl::glFinish();
    app::gl::glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
  }
  Rgba centre() const { return pixel(width_ / 2, height_ / 2); }

  // The back buffer as "<suite>.<test>[-tag].png" in the picture folder.
  void writePng(std::string_view tag = {}) const {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
      if (c == '/' || c == ' ') c = '_';
    if (!tag.empty()) name += "-" + std::string(tag);
    std::error_code ec;
    std::filesystem::create_directories(pictures_, ec);
    const std::string path = (pictures_ / (name + ".png")).string();
    const std::vector<uint8_t> px = readBack();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop pinfo = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
      png_destroy_write_struct(&png, &pinfo);
      std::fclose(f);
      return;
    }
    png_init_io(png, f);
    png_set_IHDR(png, pinfo, uint32_t(width_), uint32_t(height_), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, pinfo);
    for (int y = height_ - 1; y >= 0; --y)
      png_write_row(png, const_cast<png_bytep>(px.data() + size_t(y) * size_t(width_) * 4));
    png_write_end(png, pinfo);
    png_destroy_write_struct(&png, &pinfo);
    std::fclose(f);
  }

  void release() {
    if (textures_) q3dReleaseSceneTextures(scene_);
    textures_ = false;
    q3dFreeParticles(scene_);
    q3dFreeScene(scene_);
    scene_ = {};
  }

  static std::string asText(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

  int width_, height_, stencilBits_;
  wm_window_t* window_ = nullptr;
  std::filesystem::path pictures_ = std::filesystem::current_path() / "q3d-render";
  quelltest::TempFolder folder_;  // after pictures_: it changes the folder
  _3DQ_SCENE scene_{};
  bool textures_ = false;
};

}  // namespace q3dtest
