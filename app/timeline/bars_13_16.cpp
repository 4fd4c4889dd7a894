// Bars 13 to 16: the film panels over path pair 7's subtractive trails, and
// the grid of lit cubes that path pair 8 paints.
#include "app/gl_unit.h"
#include "app/ife_layers.h"
#include "app/qex/qex_blur.h"
#include "app/show_state.h"
#include "app/timeline/blocks.h"
#include "app/timeline/cube_bars.h"
#include "app/timeline/timeline.h"
#include "tiravie/tiravie.h"

namespace gl = app::gl;

namespace {

// The frame's geometry, kept between frames so that no frame allocates.
geometry_batch_t gTrails;
std::vector<cube_draw_t> gGridCubes;

// Frame n as one-channel pixels into the bound texture; a frame that cannot
// be had uploads black, and nothing reads past what its record holds.
void uploadFrame(int32_t n) {
  gl::glTexImage2D(GL_TEXTURE_2D, 0, 1, TIRAVIE_SIDE, TIRAVIE_SIDE, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                   movieFramePixels(n));
}

// The panels move to frame n: only frames new to the fan are decoded and
// uploaded, the others keep their textures under rotated names.
void updatePanels(int32_t n) {
  if (n == panelFrameIndex) return;
  const std::vector<panel_upload_t> uploads =
      panelStep(std::span<uint32_t, kFanPanels>(panelTextures, kFanPanels), panelFrameIndex, n);
  panelFrameIndex = n;
  for (const panel_upload_t& u : uploads) {
    gl::glBindTexture(GL_TEXTURE_2D, panelTextures[u.slot]);
    uploadFrame(u.frame);
  }
}

// The movie quad turned by degrees about the vertical line x = pivot.
void drawPanel(float pivot, float degrees, float axisY) {
  gl::glPushMatrix();
  gl::glTranslatef(pivot, 0, 0);
  gl::glRotatef(degrees, 0, axisY, 0);
  gl::glTranslatef(-pivot, 0, 0);
  drawMovieQuad();
  gl::glPopMatrix();
}

}  // namespace

void drawBars13to14() {
  constexpr int32_t kPair = 7;
  partTime = showTime - kBar13Start;
  const float head = float(partTime) / 40;
  cameraShift = 0;
  updatePanels(showTime / 40);
  updateMovieTexture(showTime / 40);
  buildTrailLines(gTrails, kPair, head, TrailColours::yellowCyan);

  beginSubtractiveScreen(gTrails, 160);
  for (int32_t i = 0; i < kFanPanels; ++i) {
    gl::glBindTexture(GL_TEXTURE_2D, panelTextures[i]);
    drawPanel(-512, 5.0f * float(i), 1);
    drawPanel(512, 5.0f * float(i), -1);
  }
  drawLineBatch(gTrails, 3, GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
  gl::glBlendFunc(GL_ONE, GL_ONE);
  drawTrailFlares(kPair, head, 10);
  drawPulseFades(400, PulseOrder::halfBarFirst);
}

void drawBars15to16() {
  constexpr int32_t kPair = 8;
  partTime = showTime - kBar15Start;
  const float head = float(partTime) / 40;
  updateMovieTexture(showTime / 40);
  buildTrailLines(gTrails, kPair, head, TrailColours::blueRed);

  beginTargetPass();
  setShowCamera(180);
  gl::glEnable(GL_TEXTURE_2D);
  gl::glBindTexture(GL_TEXTURE_2D, movieTexture);
  gl::glColor3f(1, 1, 1);
  drawMovieQuad();
  drawLineBatch(gTrails, 8, GL_ONE, GL_ONE);
  blurRenderTarget(1000, false);

  beginScreenPass();
  setShowCamera(180);
  paintGridStamp(paintGrid, pathEvaluate(pathsA[kPair], head), partTime);
  paintGridStamp(paintGrid, pathEvaluate(pathsB[kPair], head), partTime);
  gl::glColor3f(0.5f, 0.5f, 0.5f);
  gl::glEnable(GL_LIGHTING);
  gl::glEnable(GL_LIGHT0);
  setLight0(0, 0.5f);
  gl::glDisable(GL_TEXTURE_2D);
  gl::glDisable(GL_BLEND);
  gl::glEnable(GL_DEPTH_TEST);
  gGridCubes.clear();
  buildGridCubes(gGridCubes, paintGrid, partTime);
  submitCubes(gGridCubes);

  gl::glDisable(GL_LIGHTING);
  gl::glEnable(GL_TEXTURE_2D);
  gl::glBindTexture(GL_TEXTURE_2D, movieTexture);
  gl::glEnable(GL_BLEND);
  gl::glDisable(GL_DEPTH_TEST);
  gl::glColor3f(0.4f, 0.4f, 0.4f);
  drawMovieQuad();
  drawLineBatch(gTrails, 3, GL_ONE, GL_ONE);
  drawTrailFlares(kPair, head, 40);
  ifeDraw(vBlurInterface, 1000);
  drawPulseFades(400, PulseOrder::halfBarFirst);
}

void timelineSetupBars9to16() {
  struct entry_t {
    int32_t firstBar;
    void (*draw)();
  };
  static constexpr entry_t kEntries[] = {
      {9, drawBars9to10}, {11, drawBars11to12}, {13, drawBars13to14}, {15, drawBars15to16}};
  for (const entry_t& e : kEntries)
    for (timeline_part_t& part : timelineParts)
      if (part.firstBar == e.firstBar) part.draw = e.draw;
}
