// Shadow volumes drawn into the stencil buffer under Xvfb: a square caster
// between a point light and a floor facing the camera leaves 1 inside its
// shadow and 0 outside, with the colour buffer unchanged; an invisible
// caster, a caster moved by position keys, and the state left behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/app.h"
#include "tests/app/q3d_scene_samples.h"

namespace {

namespace gl = app::gl;
using q3dtest::OwnedScene;

constexpr _3DQ_VECTOR kLight = {-4, 0, 1};

// The camera at (-5, 0, 0) looks at a floor square in the plane x = 0; the
// caster, a square of half-size 0.5 at x = -2 facing away from the light,
// throws a shadow of half-size 1 centred on (0, 0, -1), partly hidden behind
// the caster itself from the camera.
void casterScene(OwnedScene& f, bool visible, std::vector<_3DQ_KEYVECTOR> keys = {}) {
  q3dtest::flatCamera(f, "shadow");
  q3dtest::square(f, "floor", 0, 3, q3dtest::flatMaterial(f, "grey", {0.5f, 0.5f, 0.5f}));
  _3DQ_OBJECT& caster = q3dtest::square(f, "caster", -2, 0.5f, q3dtest::flatMaterial(f, "red", {1, 0, 0}));
  // Wound so that its faces point away from the light (+x), with the
  // neighbour table across the shared diagonal.
  caster.faces = f.keep(std::vector<_3DQ_FACE>{{0, 2, 1}, {0, 3, 2}});
  caster.origFaces = f.keep(std::vector<_3DQ_FACE>{{0, 2, 1}, {0, 3, 2}});
  caster.neighbours = f.keep(std::vector<_3DQ_FACE>{{1, -1, -1}, {-1, -1, 0}});
  caster.castsShadow = 1;
  caster.visible = visible ? 1 : 0;
  if (!keys.empty()) {
    caster.posKeys = f.keep(keys);
    caster.posKeyCount = int32_t(keys.size());
  }
  f.done();
}

class GlShadowVolumes : public q3dtest::RenderFixture {
 protected:
  GlShadowVolumes() : RenderFixture(160, 120, 8) {}

  // The stencil value under the floor point (0, y, z).
  int stencilAt(float y, float z) const {
    int px = 0, py = 0;
    q3dtest::screenOf(y, z, width_, height_, px, py);
    uint8_t s = 0;
    gl::glFinish();
    gl::glReadPixels(px, py, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &s);
    return s;
  }
  // Draws the scene, then its volumes; the colour buffer must not change.
  void drawWithVolumes(float time = 0) {
    frame(time);
    const std::vector<uint8_t> before = readBack();
    q3dRenderShadowVolumes(scene_, kLight, time);
    EXPECT_EQ(readBack(), before) << "the volumes wrote colour";
  }
};

TEST_F(GlShadowVolumes, StencilOneInsideTheShadowZeroOutside) {
  OwnedScene f;
  casterScene(f, true);
  ASSERT_TRUE(load(f));
  drawWithVolumes();
  EXPECT_EQ(q3dExtrusion, 1000.0f);
  EXPECT_EQ(scene_.volumeQuadCount, 4);  // the four outer edges
  struct Point {
    float y, z;
    int stencil;
  };
  for (const Point& p : {Point{0, -1.5f, 1}, Point{0.6f, -1.6f, 1}, Point{-0.6f, -1.6f, 1},
                         Point{0, 1.5f, 0}, Point{1.5f, -1, 0}, Point{-1.5f, -1, 0}, Point{0, -2.5f, 0},
                         Point{2, 2, 0}})
    EXPECT_EQ(stencilAt(p.y, p.z), p.stencil) << p.y << ", " << p.z;
}

TEST_F(GlShadowVolumes, StateLeftForTheShadowedPass) {
  OwnedScene f;
  casterScene(f, true);
  ASSERT_TRUE(load(f));
  frame();
  gl::glEnable(GL_LIGHTING);
  gl::glEnable(GL_BLEND);
  gl::glDisable(GL_TEXTURE_2D);
  q3dRenderShadowVolumes(scene_, kLight, 0);
  auto on = [](GLenum cap) { return gl::glIsEnabled(cap) == GL_TRUE; };
  auto integer = [](GLenum name) {
    GLint v = -1;
    gl::glGetIntegerv(name, &v);
    return v;
  };
  EXPECT_TRUE(on(GL_STENCIL_TEST));
  EXPECT_TRUE(on(GL_CULL_FACE));
  EXPECT_TRUE(on(GL_DEPTH_TEST));
  EXPECT_TRUE(on(GL_TEXTURE_2D));
  EXPECT_FALSE(on(GL_LIGHTING));
  EXPECT_FALSE(on(GL_BLEND));
  EXPECT_EQ(integer(GL_DEPTH_FUNC), GL_LEQUAL);
  EXPECT_EQ(integer(GL_CULL_FACE_MODE), GL_BACK);
  EXPECT_EQ(integer(GL_STENCIL_FUNC), GL_ALWAYS);
  EXPECT_EQ(integer(GL_STENCIL_FAIL), GL_KEEP);
  EXPECT_EQ(integer(GL_STENCIL_PASS_DEPTH_FAIL), GL_KEEP);
  EXPECT_EQ(integer(GL_STENCIL_PASS_DEPTH_PASS), GL_KEEP);
  GLboolean depthWrites = GL_FALSE, colour[4] = {};
  gl::glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
  gl::glGetBooleanv(GL_COLOR_WRITEMASK, colour);
  EXPECT_EQ(depthWrites, GL_TRUE);
  for (GLboolean c : colour) EXPECT_EQ(c, GL_TRUE);
  EXPECT_FALSE(gl::glIsEnabled(GL_VERTEX_ARRAY));
  EXPECT_EQ(gl::glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlShadowVolumes, InvisibleCasterThrowsNoShadow) {
  OwnedScene f;
  casterScene(f, false);
  ASSERT_TRUE(load(f));
  drawWithVolumes();
  EXPECT_EQ(scene_.volumeQuadCount, 0);
  for (float z : {-1.5f, -1.0f, 1.5f}) EXPECT_EQ(stencilAt(0, z), 0) << z;
}

TEST_F(GlShadowVolumes, PositionKeysMoveTheVolume) {
  // The caster moved by (0, 0.75, 0): its shadow is centred on (0, 1.5, -1).
  OwnedScene f;
  casterScene(f, true, {{0, 0, 0.75f, 0}, {100, 0, 0.75f, 0}});
  ASSERT_TRUE(load(f));
  drawWithVolumes(50);
  EXPECT_EQ(stencilAt(1.5f, -1.6f), 1);
  EXPECT_EQ(stencilAt(-0.5f, -1.6f), 0);
  EXPECT_EQ(stencilAt(1.5f, 1.5f), 0);
}

TEST_F(GlShadowVolumes, CasterFacingTheLightBuildsNoVolume) {
  // The light behind the floor: the caster's faces point towards it.
  OwnedScene f;
  casterScene(f, true);
  ASSERT_TRUE(load(f));
  frame();
  q3dRenderShadowVolumes(scene_, {4, 0, 1}, 0);
  EXPECT_EQ(scene_.volumeQuadCount, 0);
  for (float z : {-1.5f, 1.5f}) EXPECT_EQ(stencilAt(0, z), 0) << z;
}

}  // namespace
