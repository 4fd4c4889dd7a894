// Layers drawn for real on Mesa under Xvfb and read back from the back
// buffer: a full-screen quad at half alpha, every blend mode over a known
// background, the render target drawn with its rows bottom-up, rotation and
// placement in the 1280 x 720 space.
#include <cmath>
#include <string>
#include <vector>

#include "app/ife_layers.h"
#include "txm_gl_fixture.h"

namespace {

using txmtest::kH;
using txmtest::kW;

// An interface of one layer with one key, owned by the test.
struct OneLayer {
  ife_keys key{};
  ife_layer layer{};
  ife_interface iface{};
  OneLayer(std::string_view name, uint8_t blend, ife_keys k, int32_t texture = 0) {
    key = k;
    layer.name.assign(name);
    layer.blend = blend;
    layer.texture = texture;
    layer.keycount = 1;
    layer.keys = &key;
    iface.count = 1;
    iface.layers = &layer;
  }
};

ife_keys fullScreen(float grey, float alpha) {
  return ife_keys{0, 640, 360, 0, 0, 1280, 720, grey, grey, grey, alpha};
}

class GlLayers : public txmtest::GlWindow {};

TEST_F(GlLayers, FullScreenLayerAtHalfAlphaIsHalfGrey) {
  OneLayer l("white.tga", 2, fullScreen(255, 128));
  for (float t : {-5.f, 0.f, 1000.f}) {
    app::gl::glClear(GL_COLOR_BUFFER_BIT);
    ifeDraw(l.iface, t);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{kW / 2, kH / 2}, std::pair{kW - 1, kH - 1}}) {
      uint8_t p[4];
      pixel(x, y, p);
      EXPECT_NEAR(p[0], 128, 2) << t << " at " << x << "," << y;
      EXPECT_NEAR(p[1], 128, 2);
      EXPECT_NEAR(p[2], 128, 2);
    }
  }
  // The player leaves blending on with the last layer's function, depth
  // test off, and the modelview matrix current.
  EXPECT_TRUE(app::gl::glIsEnabled(GL_BLEND));
  EXPECT_FALSE(app::gl::glIsEnabled(GL_DEPTH_TEST));
  GLint mode = 0;
  app::gl::glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
}

TEST_F(GlLayers, BlendModesOverAKnownBackgroundTable) {
  // Background 102 (0.4), source grey 153 (0.6) at alpha 64 (about 0.25).
  const double dst = 102, src = 153, a = 64.0 / 255, s = 0.6;
  struct Case {
    uint8_t mode;
    double want;
  };
  const std::vector<Case> cases = {
      {0, src},
      {1, 255},
      {2, src * a + dst * (1 - a)},
      {3, src * (1 - a) + dst * a},
      {4, src * s + dst * (1 - s)},
      {5, dst * (1 - s)},
      {6, 255},  // not a mode: the blending left before (ONE, ONE) stands
  };
  for (const Case& c : cases) {
    app::gl::glEnable(GL_BLEND);
    app::gl::glBlendFunc(GL_ONE, GL_ONE);
    app::gl::glClearColor(0.4f, 0.4f, 0.4f, 1);
    app::gl::glClear(GL_COLOR_BUFFER_BIT);
    OneLayer l("white.tga", c.mode, fullScreen(153, 64));
    ifeDraw(l.iface, 0);
    uint8_t p[4];
    pixel(kW / 2, kH / 2, p);
    EXPECT_NEAR(p[0], c.want, 2.5) << "mode " << int(c.mode);
  }
}

// A 1 x 2 texture whose first row is red and second green, nearest filtered.
GLuint twoRowTexture() {
  namespace gl = app::gl;
  const uint8_t rows[] = {255, 0, 0, 0, 255, 0};
  GLuint id = 0;
  gl::glGenTextures(1, &id);
  gl::glBindTexture(GL_TEXTURE_2D, id);
  gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, rows);
  return id;
}

TEST_F(GlLayers, RenderTargetIsDrawnWithVFlipped) {
  const GLuint id = twoRowTexture();
  struct Case {
    const char* name;
    bool firstRowOnTop;
  };
  for (const Case& c : {Case{"BUF1.JPG", true}, Case{"pic.tga", true}, Case{"BUF0.JPG", false}, Case{"RT", false}}) {
    app::gl::glClear(GL_COLOR_BUFFER_BIT);
    OneLayer l(c.name, 0, fullScreen(255, 255), int32_t(id));
    ifeDraw(l.iface, 0);
    uint8_t top[4], bottom[4];
    pixel(kW / 2, kH * 3 / 4, top);
    pixel(kW / 2, kH / 4, bottom);
    const uint8_t* red = c.firstRowOnTop ? top : bottom;
    const uint8_t* green = c.firstRowOnTop ? bottom : top;
    EXPECT_EQ(red[0], 255) << c.name;
    EXPECT_EQ(red[1], 0) << c.name;
    EXPECT_EQ(green[0], 0) << c.name;
    EXPECT_EQ(green[1], 255) << c.name;
  }
  app::gl::glDeleteTextures(1, &id);
}

TEST_F(GlLayers, KeysPlaceSizeAndRotateTheQuad) {
  // A white 640 x 80 bar centred left of the middle, turned by 90 degrees:
  // it stands upright around x 320.
  ife_keys keys[2] = {{0, 320, 360, 0, 0, 640, 80, 255, 255, 255, 255},
                      {100, 320, 360, 0, 180, 640, 80, 255, 255, 255, 255}};
  ife_layer layer{};
  layer.name.assign("white.tga");
  layer.keycount = 2;
  layer.keys = keys;
  ife_interface iface{1, 0, &layer};
  app::gl::glClear(GL_COLOR_BUFFER_BIT);
  ifeDraw(iface, 50);
  uint8_t p[4];
  pixel(32, kH / 2 + 25, p);  // inside the upright bar
  EXPECT_EQ(p[0], 255);
  pixel(32 - 10, kH / 2, p);  // beside it
  EXPECT_EQ(p[0], 0);
  pixel(96, kH / 2, p);  // the right half stays clear
  EXPECT_EQ(p[0], 0);

  // A layer without keys draws nothing.
  layer.keycount = 0;
  app::gl::glClear(GL_COLOR_BUFFER_BIT);
  ifeDraw(iface, 50);
  pixel(32, kH / 2, p);
  EXPECT_EQ(p[0], 0);
}

}  // namespace
