// Bars 4 to 8: light trails along the path pairs over the movie, blurred
// into the render target, then sharp with flares on top. Bars 5 and 7 draw
// with the subtractive blend, bar 6 shows its picture through two tile
// layers, bar 7 on a turning lit box, bar 8 adds film grain and fades out.
#include <algorithm>
#include <cmath>

#include "app/gl_unit.h"
#include "app/glu_unit.h"
#include "app/ife_layers.h"
#include "app/qex/qex_blur.h"
#include "app/random.h"
#include "app/show_state.h"
#include "app/timeline/bars_00_08.h"
#include "app/timeline/timeline.h"

namespace gl = app::gl;

namespace {

// Indexed by bar minus 4; each start is 7742 times the bar, as in 5 x 7742 = 38710.
constexpr trail_bar_t kTrailBars[5] = {
    {4, 30968, 0, false, TrailColours::blueRed, 8},
    {5, 38710, 1, true, TrailColours::yellowCyan, 8},
    {6, 46452, 2, false, TrailColours::blueRed, 8},
    {7, 54194, 3, true, TrailColours::yellowCyan, 10},
    {8, 61936, 4, false, TrailColours::blueRed, 8},
};

// The trail geometry of the frame, built once and sent by both passes.
geometry_batch_t gTrail;

// Additive bars add the line colour to the picture; subtractive bars keep one minus the colour of
// what is there, so 0.25 over 0.8 leaves 0.6, and over black nothing shows.
void setTrailBlend(const trail_bar_t& b) {
  gl::glEnable(GL_BLEND);
  if (b.subtractive)
    gl::glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
  else
    gl::glBlendFunc(GL_ONE, GL_ONE);
}

// Steps 1 to 7: the movie and the trails blurred horizontally into the
// render target (the corner keeps the same picture).
void blurredPass(const trail_bar_t& b, float z) {
  updateMovieTexture(showTime / kMovieFrameMs);
  beginTargetPass();
  // The subtractive movie quad can only scale down what the target already holds, so this layer
  // has to go in first.
  if (b.subtractive) ifeDraw(fadeLayer, 1000);
  setShowCamera(z);
  gl::glEnable(GL_TEXTURE_2D);
  gl::glBindTexture(GL_TEXTURE_2D, movieTexture);
  if (b.subtractive) {
    gl::glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
    gl::glEnable(GL_BLEND);
  }
  gl::glColor3f(1, 1, 1);
  drawMovieQuad();
  // Texturing goes off so that the movie does not tint the lines.
  gl::glDisable(GL_TEXTURE_2D);
  gl::glLineWidth(b.blurWidth);
  setTrailBlend(b);
  // One trail unit lasts 40 ms, so a bar of 7742 ms runs to 193.55, in step with the 193 or 194
  // records of pairs 0 to 4.
  buildTrailLines(gTrail, b.pair, float(partTime) / 40.0f, b.colours);
  submitGeometry(gTrail);
  blurRenderTarget(1000, false);
}

// Sends gTrail again without rebuilding it, so blurredPass must have run in the same frame with
// the same bar. The lines are 3 wide here against 8 or 10 there, a sharp core inside the blurred
// glow.
void sharpPass(const trail_bar_t& b, float z) {
  setShowCamera(z);
  if (b.subtractive) gl::glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
  gl::glEnable(GL_TEXTURE_2D);
  gl::glBindTexture(GL_TEXTURE_2D, movieTexture);
  // The movie is toned down behind the trails. In a subtractive bar a white movie pixel still
  // leaves 0.8, 0.7 and 0.8 of the red, green and blue below it.
  if (b.subtractive)
    gl::glColor3f(0.2f, 0.3f, 0.2f);
  else
    gl::glColor3f(0.4f, 0.4f, 0.4f);
  drawMovieQuad();
  gl::glDisable(GL_TEXTURE_2D);
  gl::glLineWidth(3);
  setTrailBlend(b);
  submitGeometry(gTrail);
}

void flares(const trail_bar_t& b) {
  // Flares add light in every trail bar. Additive bars already have this blend from setTrailBlend
  // at the end of sharpPass, so flares must follow that pass.
  if (b.subtractive) gl::glBlendFunc(GL_ONE, GL_ONE);
  drawTrailFlares(b.pair, float(partTime) / 40.0f, 10);
}

// The common start of every trail bar: its own set-up, the part time, the
// camera and the blurred pass. Returns the eye distance.
float startTrailBar(const trail_bar_t& b) {
  if (b.bar == 7) setLight0(0, 1);
  if (b.bar == 5) cameraShift = 0;
  // Set before the camera and the blurred pass, which both depend on it.
  partTime = showTime - b.start;
  if (b.bar == 7) cameraShift = bar7CameraShift(partTime);
  const float z = trailCameraZ(b.bar, partTime);
  blurredPass(b, z);
  return z;
}

// Multiplies the finished picture by one minus noise times level: halfway through the bar the
// level is 0.5, and a white noise texel halves the pixel. The noise texture is drawn anew each
// frame, so the grain flickers.
void filmGrain() {
  resetMatrices();
  gl::glBindTexture(GL_TEXTURE_2D, noiseTextures[appRandom(kNoiseTextureCount)]);
  const float c = bar8GrainLevel(partTime);
  gl::glColor3f(c, c, c);
  gl::glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
  gl::glEnable(GL_TEXTURE_2D);
  static const geometry_batch_t quad = [] {
    geometry_batch_t q;
    buildTexturedSquare(q, 1, 0, 0.4f, 0.4f, 0);
    return q;
  }();
  submitGeometry(quad);
}

}  // namespace

// Bars outside the range get the nearest entry: 3 gives bar 4, 12 gives bar 8.
const trail_bar_t& trailBar(int32_t bar) { return kTrailBars[std::clamp(bar, 4, 8) - 4]; }

float trailCameraZ(int32_t bar, int32_t partTime) {
  switch (bar) {
    case 4:
    case 6: return 200;
    case 5: return 160;  // 160 - cameraShift with the shift 0
    // Swings between 135 and 185, and equals 160 - cameraShift because startTrailBar sets the
    // shift from the same function.
    case 7: return 160.0f - bar7CameraShift(partTime);
    default: return 160;
  }
}

bar6_screen_t bar6Screen(int32_t rowIndex, int32_t partTime) {
  // Row 32 starts at 32 x 121 = 3872 ms, just past the half bar: at 3871 kilenc is at about 1290,
  // and one ms later tizenhat starts at 0.33.
  if (rowIndex > 31) return {true, float(partTime - 3871) / 3.0f};
  return {false, float(partTime) / 3.0f};
}

// The first half bar makes half a turn about x (3871 / 21.5 is about 180 degrees); the second
// restarts near 0 and makes a full turn about the x-y diagonal at twice the speed.
box_turn_t bar7BoxTurn(int32_t rowIndex, int32_t partTime) {
  if (rowIndex < 32) return {float(partTime) / 21.5f, 1, 0, 0};
  return {float(partTime - 3871) / 10.75f, 1, 1, 0};
}

float bar7CameraShift(int32_t partTime) { return 25.0f * std::sin(float(partTime) / 800.0f); }

// Negative until 7492 ms, then climbs from 0 to 1000 in the last 250 ms of the bar.
int32_t bar8FadeTime(int32_t partTime) { return 4 * (partTime - 7742 + 250); }

float bar8GrainLevel(int32_t partTime) { return float(partTime) / 7742.0f; }

// Bars 4 and 8 on the screen: the sharp pass, the flares, the v_blur glow.
static void screenTrailBar(const trail_bar_t& b) {
  const float z = startTrailBar(b);
  beginScreenPass();
  sharpPass(b, z);
  flares(b);
  ifeDraw(vBlurInterface, 1000);
}

void drawBar4() {
  screenTrailBar(kTrailBars[0]);
  drawPulseFades(400, PulseOrder::halfBarFirst);
}

void drawBar5() {
  const trail_bar_t& b = kTrailBars[1];
  const float z = startTrailBar(b);
  beginScreenPass();
  // The glow goes under the sharp pass here, unlike in bars 4 and 8, because the subtractive movie
  // and trails need a bright picture to darken.
  ifeDraw(vBlurInterface, 1000);
  sharpPass(b, z);
  flares(b);
  drawPulseFades(400, PulseOrder::halfBarFirst);
}

void drawBar6() {
  const trail_bar_t& b = kTrailBars[2];
  const float z = startTrailBar(b);
  // The picture is composed in the corner first, over the cleared blurred pass, and
  // beginScreenPass waits until it has been copied.
  gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  sharpPass(b, z);
  flares(b);
  ifeDraw(vBlurInterface, 1000);
  // Replaces the blurred picture in the render target, so the v_blur layer has to be drawn before
  // this.
  copyToRenderTarget();
  beginScreenPass();
  const bar6_screen_t screen = bar6Screen(rowIndex, partTime);
  ifeDraw(screen.tizenhat ? tizenhatLayer : kilencLayer, screen.layerTime);
  drawPulseFades(400, PulseOrder::halfBarFirst);
}

void drawBar7() {
  const trail_bar_t& b = kTrailBars[3];
  const float z = startTrailBar(b);
  gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  ifeDraw(vBlurInterface, 1000);
  sharpPass(b, z);
  flares(b);
  copyToRenderTarget();
  beginScreenPass();
  ifeDraw(fadeLayer, 1000);
  // These pulses lie behind the box; the weaker ones after it cover the box too.
  drawPulseFades(1000, PulseOrder::beatFirst);
  drawScreenBox();
  drawPulseFades(400, PulseOrder::beatFirst);
}

void drawBar8() {
  screenTrailBar(kTrailBars[4]);
  filmGrain();
  drawPulseFades(400, PulseOrder::halfBarFirst);
  ifeDraw(interlaceLayer, 500);
  // Last, so that the fade covers grain, pulses and interlace alike.
  ifeDraw(fadeLayer, float(bar8FadeTime(partTime)));
}

void buildScreenBox(geometry_batch_t& out) {
  struct corner_t {
    float x, y, z, s, t;
  };
  struct face_t {
    float n[3];
    corner_t c[4];
  };
  // The 16 x 9 faces show the picture less 2 percent at each border. The 9 x 9 end faces take the
  // middle 0.5625 of its width, which is 9 / 16, so the picture is not stretched there.
  constexpr float a = 0.02f, e = 0.98f, l = 0.21875f, r = 0.78125f;
  static constexpr face_t kFaces[6] = {
      {{0, 0, 1}, {{-8, 4.5f, 4.5f, a, a}, {8, 4.5f, 4.5f, e, a}, {8, -4.5f, 4.5f, e, e}, {-8, -4.5f, 4.5f, a, e}}},
      {{0, 0, -1},
       {{-8, 4.5f, -4.5f, a, e}, {8, 4.5f, -4.5f, e, e}, {8, -4.5f, -4.5f, e, a}, {-8, -4.5f, -4.5f, a, a}}},
      {{0, 1, 0}, {{-8, 4.5f, 4.5f, a, e}, {8, 4.5f, 4.5f, e, e}, {8, 4.5f, -4.5f, e, a}, {-8, 4.5f, -4.5f, a, a}}},
      {{0, -1, 0},
       {{-8, -4.5f, 4.5f, a, a}, {8, -4.5f, 4.5f, e, a}, {8, -4.5f, -4.5f, e, e}, {-8, -4.5f, -4.5f, a, e}}},
      {{1, 0, 0}, {{8, -4.5f, 4.5f, l, 0}, {8, 4.5f, 4.5f, r, 0}, {8, 4.5f, -4.5f, r, 1}, {8, -4.5f, -4.5f, l, 1}}},
      {{-1, 0, 0},
       {{-8, -4.5f, 4.5f, l, 0}, {-8, 4.5f, 4.5f, r, 0}, {-8, 4.5f, -4.5f, r, 1}, {-8, -4.5f, -4.5f, l, 1}}},
  };
  // The format leaves out colour, so the zeros passed for it do not count and each pass sets its
  // own with glColor3f.
  out.clear(GL_QUADS, kBatchNormal | kBatchTexCoord);
  for (const face_t& f : kFaces)
    for (const corner_t& c : f.c) out.add({c.s, c.t, 0, 0, 0, f.n[0], f.n[1], f.n[2], c.x, c.y, c.z});
}

void drawScreenBox() {
  static const geometry_batch_t box = [] {
    geometry_batch_t b;
    buildScreenBox(b);
    return b;
  }();
  gl::glMatrixMode(GL_TEXTURE);
  gl::glLoadIdentity();
  gl::glMatrixMode(GL_PROJECTION);
  gl::glLoadIdentity();
  gl::gluPerspective(45, 16.0 / 9.0, 0.1, 4000);
  gl::glMatrixMode(GL_MODELVIEW);
  gl::glLoadIdentity();
  // Up is -y, which puts +y at the bottom of the screen; the front face has its small t values
  // there and so stands upright.
  gl::gluLookAt(0, 0, 16, 0, 0, 0, 0, -1, 0);
  const box_turn_t turn = bar7BoxTurn(rowIndex, partTime);
  gl::glRotatef(turn.degrees, turn.x, turn.y, turn.z);

  // Lit pass.
  gl::glEnable(GL_DEPTH_TEST);
  gl::glDisable(GL_BLEND);
  gl::glColor3f(1, 1, 1);
  gl::glEnable(GL_LIGHTING);
  gl::glEnable(GL_LIGHT0);
  gl::glColor3f(0.8f, 0.8f, 0.8f);
  gl::glEnable(GL_TEXTURE_2D);
  gl::glBindTexture(GL_TEXTURE_2D, renderTargetTexture);
  submitGeometry(box);

  // Highlight pass on exactly the surfaces just drawn.
  gl::glDisable(GL_LIGHTING);
  // Only fragments at exactly the stored depth pass, so this pass must send the same batch under
  // the same matrices as the lit pass.
  gl::glDepthFunc(GL_EQUAL);
  gl::glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  gl::glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  gl::glEnable(GL_TEXTURE_GEN_S);
  gl::glEnable(GL_TEXTURE_GEN_T);
  gl::glBindTexture(GL_TEXTURE_2D, GLuint(antiflareTexture));
  gl::glEnable(GL_BLEND);
  // Brightens without overflowing: 0.5 over 0.5 gives 0.5 + 0.5 x 0.5 = 0.75.
  gl::glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
  gl::glColor3f(1, 1, 1);
  submitGeometry(box);

  // Left on, generation would override the texture coordinates of later draws.
  gl::glDisable(GL_TEXTURE_GEN_S);
  gl::glDisable(GL_TEXTURE_GEN_T);
  // Less-or-equal from here on for the rest of the run.
  gl::glDepthFunc(GL_LEQUAL);
}

void timelineSetupBars0to8() {
  // The position in this table is the bar number and the index into timelineParts, so the order
  // matters.
  void (*const draws[9])() = {drawBar0, drawBar1, drawBar2, drawBar3, drawBar4,
                              drawBar5, drawBar6, drawBar7, drawBar8};
  for (int32_t i = 0; i < 9; ++i) timelineParts[i].draw = draws[i];
}
