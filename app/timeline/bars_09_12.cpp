// Bars 9 to 12: the cube tails of path pair 5 and the cube explosion of path
// pair 6. Each section draws its cubes twice, into the corner (blurred into
// the render target) and on screen, mirroring the bound texture through
// sphere-map coordinates.
#include "app/gl_unit.h"
#include "app/ife_layers.h"
#include "app/qex/qex_blur.h"
#include "app/show_state.h"
#include "app/timeline/blocks.h"
#include "app/timeline/cube_bars.h"

namespace gl = app::gl;

namespace {

// The frame's cubes, kept between frames so that no frame allocates.
std::vector<cube_draw_t> gCubes;

void recolour(std::span<cube_draw_t> cubes, point3_t a, point3_t b) {
  for (size_t i = 0; i < cubes.size(); ++i) {
    const point3_t& c = i % 2 == 0 ? a : b;
    cubes[i].setColour = true;
    cubes[i].r = c.x;
    cubes[i].g = c.y;
    cubes[i].b = c.z;
  }
}

// Texturing off, blending off, depth test on, sphere-map generation on,
// texturing on again: the cubes mirror the bound texture.
void beginMirrorCubes() {
  gl::glDisable(GL_TEXTURE_2D);
  gl::glDisable(GL_BLEND);
  gl::glEnable(GL_DEPTH_TEST);
  setSphereMap(true);
  gl::glEnable(GL_TEXTURE_2D);
}

// Sphere-map generation off; depth test off; additive blending; the flares.
void drawHeadFlares(int32_t pair, int32_t partTime) {
  setSphereMap(false);
  gl::glDisable(GL_DEPTH_TEST);
  gl::glEnable(GL_BLEND);
  gl::glBlendFunc(GL_ONE, GL_ONE);
  drawTrailFlares(pair, float(partTime) / 40, 40);
}

void bindTexture(uint32_t texture) {
  gl::glEnable(GL_TEXTURE_2D);
  gl::glBindTexture(GL_TEXTURE_2D, texture);
}

}  // namespace

void setSphereMap(bool on) {
  if (on) {
    gl::glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    gl::glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    gl::glEnable(GL_TEXTURE_GEN_S);
    gl::glEnable(GL_TEXTURE_GEN_T);
  } else {
    gl::glDisable(GL_TEXTURE_GEN_S);
    gl::glDisable(GL_TEXTURE_GEN_T);
  }
}

void drawBars9to10() {
  constexpr int32_t kPair = 5;
  partTime = showTime - kBar9Start;
  cameraShift = 0;
  updateMovieTexture(showTime / 40);

  beginTargetPass();
  ifeDraw(fadeLayer, 600);
  setShowCamera(160 - cameraShift);
  bindTexture(movieTexture);
  gl::glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
  gl::glEnable(GL_BLEND);
  gl::glColor3f(1, 1, 1);
  drawMovieQuad();
  beginMirrorCubes();
  gCubes.clear();
  buildTailCubes(gCubes, kPair, partTime, {0.3f, 0.3f, 1}, {1, 0.3f, 0.3f});
  submitCubes(gCubes);
  setSphereMap(false);
  blurRenderTarget(1000, false);

  beginScreenPass();
  setShowCamera(160);
  gl::glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
  bindTexture(movieTexture);
  gl::glColor3f(0.2f, 0.3f, 0.2f);
  drawMovieQuad();
  gl::glBindTexture(GL_TEXTURE_2D, uint32_t(flareTexture));
  beginMirrorCubes();
  recolour(gCubes, {0.5f, 0.5f, 1}, {1, 0.5f, 0.5f});
  submitCubes(gCubes);
  drawHeadFlares(kPair, partTime);
  ifeDraw(vBlurInterface, 1000);
  drawPulseFades(500, PulseOrder::halfBarFirst);
}

void drawBars11to12() {
  constexpr int32_t kPair = 6;
  partTime = showTime - kBar11Start;
  updateMovieTexture(showTime / 40);

  beginTargetPass();
  setShowCamera(200);
  bindTexture(movieTexture);
  gl::glColor3f(1, 1, 1);
  drawMovieQuad();
  gl::glBindTexture(GL_TEXTURE_2D, uint32_t(flareTexture));
  beginMirrorCubes();
  gl::glColor3f(0.9f, 0.9f, 0.9f);
  gCubes.clear();
  buildExplosionCubes(gCubes, partTime, false, {}, {});
  submitCubes(gCubes);
  setSphereMap(false);
  blurRenderTarget(1000, false);

  beginScreenPass();
  setShowCamera(200);
  bindTexture(movieTexture);
  gl::glColor3f(0.4f, 0.4f, 0.4f);
  drawMovieQuad();
  gl::glBindTexture(GL_TEXTURE_2D, uint32_t(flare3Texture));
  beginMirrorCubes();
  recolour(gCubes, {0.2f, 0.2f, 0.5f}, {0.5f, 0.2f, 0.2f});
  submitCubes(gCubes);
  drawHeadFlares(kPair, partTime);
  ifeDraw(vBlurInterface, 1000);
  drawPulseFades(400, PulseOrder::halfBarFirst);
}
