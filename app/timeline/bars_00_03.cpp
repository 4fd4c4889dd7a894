// Bars 0 to 3: each frame one keyed layer file composes the screen from the
// movie and its blurred copy in the render target; the render target is
// made again only when the movie frame number changes.
#include "app/gl_unit.h"
#include "app/ife_layers.h"
#include "app/show_state.h"
#include "app/timeline/bars_00_08.h"

namespace gl = app::gl;

namespace {

// The atmegy layer of each opening bar.
ife_interface* const kOpeningLayers[4] = {&atmegyLayer, &atmegy2Layer, &atmegy3Layer, &atmegy4Layer};

// The movie frame over the whole corner, first row at the top.
void drawCornerQuad() {
  static const geometry_batch_t quad = [] {
    geometry_batch_t b;
    buildTexturedSquare(b, 1, 0, 1, 0, 1);
    return b;
  }();
  submitGeometry(quad);
}

void drawOpeningBar(int32_t bar) {
  partTime = showTime - barStart(bar);
  const int32_t n = showTime / kMovieFrameMs;
  if (n != movieFrameIndex) {
    updateMovieTexture(n);
    gl::glViewport(0, 0, kRenderTargetSide, kRenderTargetSide);
    resetMatrices();
    gl::glEnable(GL_TEXTURE_2D);
    gl::glColor3f(1, 1, 1);
    // Bars 1 and 3 keep the blending the last drawn layer left.
    if (bar == 0 || bar == 2) gl::glDisable(GL_BLEND);
    gl::glBindTexture(GL_TEXTURE_2D, movieTexture);
    drawCornerQuad();
    blurRenderTarget(openingBlurTime(bar), true);
    beginScreenPass();
  }
  resetMatrices();
  gl::glEnable(GL_TEXTURE_2D);
  gl::glBindTexture(GL_TEXTURE_2D, movieTexture);
  ifeDraw(*kOpeningLayers[bar], openingLayerTime(bar, showTime));
  if (bar == 1 || bar == 3) ifeDraw(fadeLayer, openingFadeTime(bar, showTime));
}

}  // namespace

int32_t barStart(int32_t bar) { return kBarMs * bar; }

float openingBlurTime(int32_t bar) { return bar == 1 ? 500.0f : 400.0f; }

float openingLayerTime(int32_t bar, int32_t showTime) {
  const float lt = float(showTime - barStart(bar));
  return bar == 1 ? 1000.0f - lt / 3.871f : lt / 3.871f;
}

float openingFadeTime(int32_t bar, int32_t showTime) {
  return bar == 1 ? float(showTime - 14000) / 1.484f : float(showTime - 30000);
}

void drawBar0() { drawOpeningBar(0); }
void drawBar1() { drawOpeningBar(1); }
void drawBar2() { drawOpeningBar(2); }
void drawBar3() { drawOpeningBar(3); }
