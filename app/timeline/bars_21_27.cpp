// Bars 21 to 27: the credits (film panels of the letters over faint
// panels of earlier movie stretches, the strokes blurred into the render
// target, then sharp with pen flares, the credit's layer and the beat
// fades) and the closing screens (pair 3's subtractive trails over the
// movie under the first closing layer, then the closing layers alone).
#include "app/gl_unit.h"
#include "app/ife_layers.h"
#include "app/qex/qex_blur.h"
#include "app/random.h"
#include "app/show_state.h"
#include "app/timeline/credit_bars.h"
#include "app/timeline/cube_bars.h"
#include "app/timeline/timeline.h"
#include "tiravie/tiravie.h"

namespace gl = app::gl;

namespace {

// The frame's geometry, kept between frames so that no frame allocates.
geometry_batch_t gLetterPanels[kCreditMaxLetters];
geometry_batch_t gBackgroundPanels[kCreditBackgroundPanels];
geometry_batch_t gStrokes;
geometry_batch_t gFlares;
geometry_batch_t gTrails;

// Brings panelTextures 0 to 13 to the frames of part time LT. A panel is
// uploaded only when its frame changes, and a frame two letters share is
// decoded once; what they show is what a decode and upload of every panel
// in every frame would show.
void updateCreditPanels(const credit_bar_t& bar, int32_t partTime) {
  if (panelFrameIndex != kPanelsHeldByCredits) creditPanelsHeld.fill(-1);
  panelFrameIndex = kPanelsHeldByCredits;
  const credit_panel_frames_t wanted = creditPanelFrames(bar, partTime);
  std::array<credit_upload_t, kCreditPanelSlots> uploads;
  const int32_t count = creditPanelUploads(creditPanelsHeld, wanted, uploads);
  for (int32_t u = 0; u < count; ++u) {
    const void* pixels = movieFramePixels(uploads[size_t(u)].frame);
    for (int32_t k = 0; k < uploads[size_t(u)].slotCount; ++k) {
      gl::glBindTexture(GL_TEXTURE_2D, panelTextures[uploads[size_t(u)].slots[size_t(k)]]);
      gl::glTexImage2D(GL_TEXTURE_2D, 0, 1, TIRAVIE_SIDE, TIRAVIE_SIDE, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, pixels);
    }
  }
  creditPanelsHeld = wanted;
}

void drawLetterPanels(int32_t letterCount) {
  gl::glEnable(GL_TEXTURE_2D);
  for (int32_t v = 0; v < letterCount; ++v) {
    gl::glBindTexture(GL_TEXTURE_2D, panelTextures[v]);
    submitGeometry(gLetterPanels[v]);
  }
}

void drawAdditiveLines(float width, const geometry_batch_t& lines) {
  gl::glDisable(GL_TEXTURE_2D);
  gl::glLineWidth(width);
  gl::glEnable(GL_BLEND);
  gl::glBlendFunc(GL_ONE, GL_ONE);
  submitGeometry(lines);
}


// One flare per letter at its pen point, each of its own random size drawn
// in letter order; a single batch draws them as the quads one by one would.
void drawPenFlares(const credit_letters_t& letters, int32_t partTime) {
  gFlares.clear(GL_QUADS, kBatchColour | kBatchTexCoord);
  gl::glEnable(GL_TEXTURE_2D);
  gl::glBindTexture(GL_TEXTURE_2D, GLuint(flareTexture));
  for (int32_t v = 0; v < letters.count; ++v) {
    const point_path_t& path = letterPaths[letters.path[size_t(v)]];
    const point3_t pen = strokePoint(path, letterHead(partTime, path.count), letterX(v, letters.count));
    const float s = float(appRandom(kPenFlareSize) + kPenFlareSize);
    buildFlareQuad(gFlares, pen, s, {0.9f, 0.9f, 1.0f});
  }
  gl::glBlendFunc(GL_ONE, GL_ONE);
  submitGeometry(gFlares);
}

}  // namespace

void drawCreditBar(const credit_bar_t& bar) {
  partTime = showTime - bar.start;
  const credit_letters_t letters = creditLetters(bar.name);
  updateCreditPanels(bar, partTime);
  for (int32_t q = 0; q < kCreditBackgroundPanels; ++q)
    buildCreditPanel(gBackgroundPanels[q], backgroundX(q), bar.backgroundDepth);
  for (int32_t v = 0; v < letters.count; ++v) buildCreditPanel(gLetterPanels[v], letterX(v, letters.count), 0);
  buildCreditStrokes(gStrokes, bar, letters, partTime);

  // Into the corner: the background panels, the letter panels and the wide
  // strokes, blurred horizontally.
  beginTargetPass();
  setShowCamera(bar.eyeDistance);
  gl::glEnable(GL_TEXTURE_2D);
  gl::glColor3f(0.08f, 0.08f, 0.08f);
  gl::glEnable(GL_BLEND);
  gl::glBlendFunc(GL_ONE, GL_ONE);
  for (int32_t q = 0; q < kCreditBackgroundPanels; ++q) {
    gl::glBindTexture(GL_TEXTURE_2D, panelTextures[kCreditBackgroundSlot + q]);
    submitGeometry(gBackgroundPanels[q]);
  }
  gl::glColor3f(0.7f, 0.7f, 0.7f);
  drawLetterPanels(letters.count);
  drawAdditiveLines(10, gStrokes);
  blurRenderTarget(1000, false);

  // On the screen: the blurred corner, the letter panels and thin strokes
  // (the panels blend as the v_blur layer left it), the pen flares.
  beginScreenPass();
  ifeDraw(vBlurInterface, 1000);
  resetMatrices();
  setShowCamera(bar.eyeDistance);
  gl::glColor3f(0.3f, 0.3f, 0.3f);
  drawLetterPanels(letters.count);
  drawAdditiveLines(2, gStrokes);
  drawPenFlares(letters, partTime);

  ifeDraw(*bar.layer, creditLayerTime(partTime));
  drawPulseFades(500, PulseOrder::beatFirst);
}

void drawBar26() {
  partTime = showTime - kBar26Start;
  const float head = float(partTime) / 40;
  cameraShift = 0;
  // The movie starts over at pair 3's first frame, in step with its trails.
  updateMovieTexture(bar26MovieFrame(partTime));
  buildTrailLines(gTrails, kClosingPair, head, TrailColours::yellowCyan);

  beginSubtractiveScreen(gTrails, 160 - cameraShift);
  gl::glBindTexture(GL_TEXTURE_2D, movieTexture);
  drawMovieQuad();
  drawLineBatch(gTrails, 3, GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
  gl::glBlendFunc(GL_ONE, GL_ONE);
  drawTrailFlares(kClosingPair, head, 10);

  drawPulseFades(400, PulseOrder::beatFirst);
  ifeDraw(fadeLayer, closingLayerTime(partTime));
  ifeDraw(vege1Layer, closingLayerTime(partTime));
}

void drawBar27() {
  partTime = showTime - kBar27Start;
  cameraShift = 0;
  ifeDraw(fadeLayer, 1000);
  ifeDraw(vege1Layer, 1000);
  ifeDraw(vege2Layer, closingLayerTime(partTime));
}

void timelineSetupBars21to27() {
  // The five credit entries share one drawing, which takes the frame's bar.
  for (timeline_part_t& part : timelineParts) {
    const int32_t bar = part.firstBar;
    if (bar >= kCreditFirstBar && bar < kCreditFirstBar + kCreditBarCount)
      part.draw = [] { drawCreditBar(creditBar(barIndex)); };
    else if (bar == 26)
      part.draw = drawBar26;
    else if (bar == 27)
      part.draw = drawBar27;
  }
}
