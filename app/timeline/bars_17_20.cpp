// Bars 17 to 20: pair 9's subtractive trails over the slow movie, blurred
// both ways in the corner; on the screen the tunnel lines, the flares of
// the nearest slices, the greetings strips, the flashes of bar 18, the
// kicsi layer and the fade-in.
#include "app/gl_unit.h"
#include "app/ife_layers.h"
#include "app/show_state.h"
#include "app/timeline/timeline.h"
#include "app/timeline/tunnel_bars.h"

namespace gl = app::gl;

namespace {

// The frame's geometry, kept between frames so that no frame allocates.
geometry_batch_t gTunnelLines, gTunnelFlares, gGreetStrips;

}  // namespace

void drawBars17to20() {
  partTime = showTime - kBar17Start;
  updateMovieTexture(tunnelMovieFrame(partTime));

  drawSubtractiveMovie(200);
  gl::glDisable(GL_TEXTURE_2D);
  gl::glLineWidth(8);
  gl::glEnable(GL_BLEND);
  gl::glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
  drawTrailLines(kTunnelPair, tunnelTrailHead(partTime), TrailColours::yellowCyan);
  blurRenderTarget(1000, true);

  // The whole screen pass draws without depth test and with the blending
  // the v_blur layer left in the corner.
  beginScreenPass();
  setShowCamera(200);
  gl::glDisable(GL_TEXTURE_2D);
  gl::glBindTexture(GL_TEXTURE_2D, GLuint(flareTexture));
  gl::glLineWidth(1);
  const tunnel_view_t tunnel = showTunnel();
  const int32_t nearest = buildTunnelLines(gTunnelLines, tunnel, partTime);
  submitGeometry(gTunnelLines);

  buildTunnelFlares(gTunnelFlares, tunnel, nearest);
  gl::glEnable(GL_TEXTURE_2D);
  gl::glBindTexture(GL_TEXTURE_2D, GLuint(flareTexture));
  submitGeometry(gTunnelFlares);

  gl::glBindTexture(GL_TEXTURE_2D, GLuint(greetsTexture));
  gl::glEnable(GL_TEXTURE_2D);
  buildGreetStrips(gGreetStrips, partTime);
  submitGeometry(gGreetStrips);

  const tunnel_flashes_t flashes = tunnelFlashes(showTime);
  for (int32_t k = 0; k < flashes.count; ++k) ifeDraw(fade2Layer, flashes.layerTimes[size_t(k)]);
  ifeDraw(kicsiLayer, 1000);
  ifeDraw(fadeLayer, tunnelFadeTime(partTime));
}

void timelineSetupBars17to20() {
  for (timeline_part_t& part : timelineParts)
    if (part.firstBar == 17) part.draw = drawBars17to20;
}
