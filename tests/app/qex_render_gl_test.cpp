// Sample effect projects loaded from files and played through the engine
// under Xvfb, their frames read back (and kept as pictures beside the test
// log).
#include <numbers>

#include "app/q3d/q3d_counters.h"

#include "tests/app/qex_render_fixture.h"

namespace {

using q3dtest::expectColour;

// Tests whose project uses a scene file write it with scene() first, then load() the project, and
// playAt(t) draws the frame for one moment. The checks read single pixels or the whole frame back
// after each play, so what they see is the last moment played.
class GlQexProjects : public qextest::ProjectFixture {};

TEST_F(GlQexProjects, SquareProjectDrawsItsSceneAndWidensTheView) {
  scene("orange.3dq", qextest::orangeSquare());
  load(qextest::squareProject());
  ASSERT_EQ(project_.sceneCount, 1);
  int x = 0, y = 0;
  // The pixel is worked out once and used at both times. Going from 45 to 90 degrees shrinks the
  // square to tan 22.5 / tan 45, about 0.41 of its size, so it no longer reaches this pixel.
  q3dtest::screenOf(0.9f, 0, width_, height_, x, y);
  playAt(100);
  writePng("45");
  expectColour(centre(), 255, 128, 0, "centre");
  expectColour(pixel(x, y), 255, 128, 0, "near the edge at 45 degrees");
  expectColour(pixel(2, 2), 0, 0, 0, "corner");
  playAt(1000);
  writePng("90");
  EXPECT_NEAR(project_.scenes[0].camerafov, std::numbers::pi / 2, 1e-6);
  expectColour(centre(), 255, 128, 0, "centre");
  expectColour(pixel(x, y), 0, 0, 0, "the same point at 90 degrees");
}

TEST_F(GlQexProjects, FadeProjectFollowsItsEnvelope) {
  load(qextest::fadeProject());
  struct Case {
    float t;
    int red;
  };
  // Red climbs from 0 to 255 over the first 100 units and falls back by 200; at 50 it is half of
  // 255, 127.5, expected as 128. At 200.5 the clear still happens and gives black.
  for (const Case& c : {Case{0, 0}, Case{50, 128}, Case{100, 255}, Case{150, 128}, Case{200.5f, 0}}) {
    playAt(c.t);
    expectColour(centre(), c.red, 0, 0, std::to_string(c.t).c_str());
  }
  // After its key the clear does not happen: what was drawn stays.
  app::gl::glClearColor(0, 0, 1, 1);
  // Blue is a colour the fade never gives. The black left by t = 200.5 could not show whether t =
  // 201 cleared again.
  app::gl::glClear(GL_COLOR_BUFFER_BIT);
  playAt(201);
  expectColour(centre(), 0, 0, 255);
}

TEST_F(GlQexProjects, CopyBackProjectShowsTheSquareAtHalfBrightness) {
  scene("orange.3dq", qextest::orangeSquare());
  load(qextest::copyBackProject());
  playAt(50);
  writePng();
  expectColour(centre(), 128, 64, 0, "centre");
  expectColour(pixel(2, 2), 0, 0, 0, "corner");
}

TEST_F(GlQexProjects, EmitterProjectDrawsParticlesOnlyWhenAsked) {
  scene("emitter.3dq", qextest::plainEmitter());
  load(qextest::emitterProject());
  ASSERT_EQ(project_.sceneCount, 2);
  ASSERT_NE(project_.scenes[0].particles, nullptr);
  EXPECT_EQ(project_.scenes[0].particleCount, Q3D_PARTICLE_POOL);
  // Both scenes point at one pool, so neither can be treated as its sole owner.
  EXPECT_EQ(project_.scenes[1].particles, project_.scenes[0].particles);
  // Counts pixels of the current frame whose red, green and blue add up to more than 30, skipping
  // alpha: 10, 10, 10 is not counted, 11, 10, 10 is.
  auto lit = [&] {
    size_t n = 0;
    const std::vector<uint8_t> px = readBack();
    for (size_t i = 0; i < px.size(); i += 4) n += px[i] + px[i + 1] + px[i + 2] > 30;
    return n;
  };
  q3dParticlesDrawn = 0;
  for (int t = 0; t < 20; ++t) playAt(float(t));
  writePng("particles");
  EXPECT_GT(q3dParticlesDrawn, 0);
  // This has to be taken before the play at 150 replaces the frame; the lit() call at the end
  // counts that later one.
  const size_t withParticles = lit();
  q3dParticlesDrawn = 0;
  playAt(150);
  EXPECT_EQ(q3dParticlesDrawn, 0);
  EXPECT_GT(withParticles, lit() + 20);
}

class GlQexShadows : public qextest::ProjectFixture {
 protected:
  GlQexShadows() : ProjectFixture(160, 120, 8) {}
  // Returns the stencil count at the pixel that shows scene point (y, z). A failed read would
  // leave s at 0, which looks like an unshadowed point, so the test also checks glGetError.
  int stencilAt(float y, float z) const {
    int px = 0, py = 0;
    q3dtest::screenOf(y, z, width_, height_, px, py);
    uint8_t s = 0;
    app::gl::glFinish();
    app::gl::glReadPixels(px, py, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &s);
    return s;
  }
};

TEST_F(GlQexShadows, ShadowProjectCountsTheVolumeIntoTheStencil) {
  scene("shadow.3dq", qextest::shadowScene());
  load(qextest::shadowProject());
  playAt(50);
  writePng("shadowed");
  EXPECT_FALSE(app::gl::glIsEnabled(GL_STENCIL_TEST));
  // A count of 1 puts the point inside the shadow volume; the two points after it lie outside.
  EXPECT_EQ(stencilAt(0, -1.5f), 1);
  EXPECT_EQ(stencilAt(0, 1.5f), 0);
  EXPECT_EQ(stencilAt(1.5f, -1), 0);
  int x = 0, y = 0;
  q3dtest::screenOf(0, 1.5f, width_, height_, x, y);
  expectColour(pixel(x, y), 128, 128, 128, "floor outside the shadow");
  expectColour(centre(), 255, 0, 0, "caster");
  // Without the switch the stencil stays as cleared.
  playAt(150);
  EXPECT_EQ(stencilAt(0, -1.5f), 0);
  expectColour(pixel(x, y), 128, 128, 128, "floor");
  EXPECT_EQ(app::gl::glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
