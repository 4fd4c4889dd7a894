// Particles drawn under Xvfb: overlapping quads add, depth writes come back
// on, and the drawing counter counts each quad.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/app.h"
#include "tests/app/q3d_fx_gl_fixture.h"
#include "tests/app/q3d_scene_writer.h"

namespace {

namespace gl = app::gl;

class GlParticles : public q3dfxtest::GlFxWindow {
 protected:
  void SetUp() override {
    GlFxWindow::SetUp();
    if (IsSkipped()) return;
    const uint8_t white[4] = {255, 255, 255, 255};
    gl::glGenTextures(1, &texture_);
    gl::glBindTexture(GL_TEXTURE_2D, texture_);
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    gl::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    gl::glDepthFunc(GL_LESS);
    gl::glEnable(GL_CULL_FACE);
    appRandSeed = 2056;
    appRandReset();
    q3dtest::baseScene(f_, "sparks");
    // Two emitters at the origin, a quarter of the view each way.
    for (const char* name : {"a", "b"}) {
      _3DQ_PARTICLEDATA& e = f_.addObject(name, {}, {}).particle;
      e.particleenabled = 1;
      e.newparticle = 1;
      e.color = {0.25f, 0.5f, 0.125f};
      e.power = 1;
      e.deltapower = 0.5f;
      e.texture = int32_t(texture_);
      e.size = 0.5f;
    }
    f_.done();
    q3dAllocParticles(f_.scene, 8);
    q3dEye = {0, 0, 10};
    q3dTarget = {0, 0, 0};
    q3dParticlesDrawn = 0;
  }
  void TearDown() override {
    q3dFreeParticles(f_.scene);
    if (window_) gl::glDeleteTextures(1, &texture_);
    q3dEye = q3dTarget = {0, 0, 0};
    q3dParticlesDrawn = 0;
    GlFxWindow::TearDown();
  }
  static bool depthWrites() {
    GLboolean on = GL_FALSE;
    gl::glGetBooleanv(GL_DEPTH_WRITEMASK, &on);
    return on == GL_TRUE;
  }
  GLuint texture_ = 0;
  q3dtest::OwnedScene f_;
};

TEST_F(GlParticles, OverlappingQuadsAddAndDepthWritesComeBack) {
  q3dUpdateParticles(f_.scene, 0);
  EXPECT_EQ(q3dParticlesDrawn, 2);
  const std::vector<uint8_t> centre = read(w_ / 2, h_ / 2, 1, 1);
  EXPECT_NEAR(centre[0], 128, 2);
  EXPECT_NEAR(centre[1], 255, 2);
  EXPECT_NEAR(centre[2], 64, 2);
  // Outside the quads (a quarter of the view around the centre) nothing.
  const std::vector<uint8_t> corner = read(2, 2, 1, 1);
  EXPECT_EQ(corner[0] + corner[1] + corner[2], 0);
  EXPECT_TRUE(depthWrites());
  EXPECT_FALSE(enabled(GL_CULL_FACE));
  EXPECT_TRUE(enabled(GL_DEPTH_TEST));
  EXPECT_TRUE(enabled(GL_BLEND));
  EXPECT_TRUE(enabled(GL_TEXTURE_2D));
  EXPECT_EQ(getInteger(GL_BLEND_SRC), GL_ONE);
  EXPECT_EQ(getInteger(GL_BLEND_DST), GL_ONE);
  // The depth buffer kept its clear value under the quads.
  float depth = 0;
  gl::glReadPixels(w_ / 2, h_ / 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  EXPECT_EQ(depth, 1.0f);
  // The next call draws the two survivors and two new ones.
  q3dUpdateParticles(f_.scene, 0);
  EXPECT_EQ(q3dParticlesDrawn, 6);
}

TEST_F(GlParticles, ViewAlongYDrawsNothingAndRestoresDepthWrites) {
  q3dEye = {0, 10, 0};
  q3dUpdateParticles(f_.scene, 0);
  EXPECT_EQ(q3dParticlesDrawn, 0);
  EXPECT_TRUE(depthWrites());
  const std::vector<uint8_t> centre = read(w_ / 2, h_ / 2, 1, 1);
  EXPECT_EQ(centre[0] + centre[1] + centre[2], 0);
  EXPECT_EQ(f_.scene.particles[0].free, 1);
}

TEST_F(GlParticles, SceneWithoutAPoolRestoresDepthWrites) {
  q3dFreeParticles(f_.scene);
  q3dUpdateParticles(f_.scene, 0);
  EXPECT_EQ(q3dParticlesDrawn, 0);
  EXPECT_TRUE(depthWrites());
}

}  // namespace
