// The timeline's drawing blocks (see blocks.h): the geometry seam, the movie
// texture, the corner pass and blur, the show camera, trails, flares, fades,
// the cube and light 0.
#include "app/timeline/blocks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "app/gl_unit.h"
#include "app/glu_unit.h"
#include "app/ife_layers.h"
#include "app/q3d/q3d_types.h"
#include "app/qex/qex_blur.h"
#include "app/random.h"
#include "app/show_state.h"
#include "tiravie/tiravie.h"

namespace gl = app::gl;

// Builds a frame from small steps that hand results on through GL state: geometry is gathered into
// batches, and submitGeometry draws them with whatever texture, colour and blending are current.
// The lower left of the back buffer doubles as scratch space, where a picture is drawn, copied
// into renderTargetTexture and blurred before the real screen pass. That corner work has to end
// before beginScreenPass, whose clear wipes it. The movie frame index and the name of the
// allocated texture are kept between calls, so that an unchanged frame costs no upload.
int32_t movieFrameIndex = -1;
float cameraShift = 0;

namespace {

SubmitPath gSubmitPath = SubmitPath::arrays;

// The texture the movie frames were first uploaded into: later frames go
// into the same allocation.
GLuint gMovieAllocated = 0;

// The vertex of a batch with the attributes it uses.
void immediateVertex(const geometry_batch_t& batch, const batch_vertex_t& v, const batch_vertex_t* previous) {
  // GL keeps the current colour, so it is sent only when it changes; the first vertex has no
  // previous one and always sends it. The two ends of a trail segment share a colour and need one
  // call.
  if ((batch.attributes & kBatchColour) &&
      (!previous || previous->r != v.r || previous->g != v.g || previous->b != v.b))
    gl::glColor3f(v.r, v.g, v.b);
  if ((batch.attributes & kBatchNormal) &&
      (!previous || previous->nx != v.nx || previous->ny != v.ny || previous->nz != v.nz))
    gl::glNormal3f(v.nx, v.ny, v.nz);
  if (batch.attributes & kBatchTexCoord) gl::glTexCoord2f(v.s, v.t);
  // The vertex call comes last because it takes up the colour, normal and texture coordinate
  // current at that moment.
  gl::glVertex3f(v.x, v.y, v.z);
}

void arraysSubmit(const geometry_batch_t& batch) {
  // Needs a non-empty batch, for the addresses here and for back() below; submitGeometry sees to
  // that. The arrays are interleaved, so each pointer starts at a field of the first vertex and
  // steps by the whole struct.
  const batch_vertex_t* v = batch.vertices.data();
  constexpr GLsizei kStride = sizeof(batch_vertex_t);
  gl::glEnableClientState(GL_VERTEX_ARRAY);
  gl::glVertexPointer(3, GL_FLOAT, kStride, &v->x);
  if (batch.attributes & kBatchColour) {
    gl::glEnableClientState(GL_COLOR_ARRAY);
    gl::glColorPointer(3, GL_FLOAT, kStride, &v->r);
  }
  if (batch.attributes & kBatchNormal) {
    gl::glEnableClientState(GL_NORMAL_ARRAY);
    gl::glNormalPointer(GL_FLOAT, kStride, &v->nx);
  }
  if (batch.attributes & kBatchTexCoord) {
    gl::glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    gl::glTexCoordPointer(2, GL_FLOAT, kStride, &v->s);
  }
  gl::glDrawArrays(GLenum(batch.mode), 0, GLsizei(batch.vertices.size()));
  // All four are switched off whichever were on. An array left enabled would be read by a later
  // batch that never set its pointer.
  gl::glDisableClientState(GL_VERTEX_ARRAY);
  gl::glDisableClientState(GL_COLOR_ARRAY);
  gl::glDisableClientState(GL_NORMAL_ARRAY);
  gl::glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  // The current values after an array draw are undefined; leave them as
  // the immediate-mode calls would.
  const batch_vertex_t& last = batch.vertices.back();
  if (batch.attributes & kBatchColour) gl::glColor3f(last.r, last.g, last.b);
  if (batch.attributes & kBatchNormal) gl::glNormal3f(last.nx, last.ny, last.nz);
  if (batch.attributes & kBatchTexCoord) gl::glTexCoord2f(last.s, last.t);
}

// Colour and normal stay 0 and are not sent, because the squares carry kBatchTexCoord alone; the
// current colour tints them.
batch_vertex_t texturedAt(float s, float t, float x, float y, float z) { return {s, t, 0, 0, 0, 0, 0, 0, x, y, z}; }

}  // namespace

// ---- the geometry seam -------------------------------------------------------

void setSubmitPath(SubmitPath path) { gSubmitPath = path; }
SubmitPath submitPath() { return gSubmitPath; }

void submitGeometry(const geometry_batch_t& batch) {
  // An empty batch is a normal case: the trail builders leave one for a pair index out of range or
  // a path without points.
  if (batch.vertices.empty()) return;
  if (gSubmitPath == SubmitPath::arrays) {
    arraysSubmit(batch);
    return;
  }
  gl::glBegin(GLenum(batch.mode));
  const batch_vertex_t* previous = nullptr;
  for (const batch_vertex_t& v : batch.vertices) {
    immediateVertex(batch, v, previous);
    previous = &v;
  }
  gl::glEnd();
}

// ---- values --------------------------------------------------------------

trail_colour_t trailColourA(TrailColours set, int32_t segment) {
  // Both ramps reach 0 at segment 400, the last one: 0.5 - 400/800 and 1 - 400/400. Black neither
  // adds under (GL_ONE, GL_ONE) nor subtracts under (GL_ZERO, GL_ONE_MINUS_SRC_COLOR), so the tail
  // fades out in both styles. A segment above 400 would give negative colours.
  const float half = 0.5f - float(segment) / 800.0f, full = 1.0f - float(segment) / 400.0f;
  return set == TrailColours::blueRed ? trail_colour_t{half, half, full} : trail_colour_t{full, full, half};
}

trail_colour_t trailColourB(TrailColours set, int32_t segment) {
  const float half = 0.5f - float(segment) / 800.0f, full = 1.0f - float(segment) / 400.0f;
  return set == TrailColours::blueRed ? trail_colour_t{full, half, half} : trail_colour_t{half, full, full};
}

// For example (0, 510, 355) becomes (-255, 255, 10), a point over a corner of the movie quad,
// whose half-size is 255.
point3_t mappedPoint(const point3_t& p) { return {p.x - 255.0f, p.y - 255.0f, (p.z - 255.0f) / 10.0f}; }

// ---- the blocks ------------------------------------------------------------

void resetMatrices() {
  gl::glMatrixMode(GL_TEXTURE);
  gl::glLoadIdentity();
  gl::glMatrixMode(GL_PROJECTION);
  gl::glLoadIdentity();
  gl::glMatrixMode(GL_MODELVIEW);
  gl::glLoadIdentity();
}

const void* movieFramePixels(int32_t n) {
  // A frame that cannot be had (no record, no pixels, a short buffer) shows
  // black; nothing reads past what the record holds.
  static const std::vector<uint8_t> black(size_t(TIRAVIE_FRAME_BYTES), 0);
  const pxBitmap frame = unpack_frame(n);
  // The null test must come first. The sides are compared as well as the byte count, since a large
  // enough buffer of another width would upload with its rows shifted.
  if (frame && frame->image[0] && frame->imagesize[0] >= TIRAVIE_FRAME_BYTES && frame->width == TIRAVIE_SIDE &&
      frame->height == TIRAVIE_SIDE)
    return frame->image[0];
  return black.data();
}

void updateMovieTexture(int32_t n) {
  if (n == movieFrameIndex) return;
  // Recorded before the pixels are fetched and also when they turn out black, so a frame that
  // cannot be had is not tried again until another index is asked for.
  movieFrameIndex = n;
  const void* pixels = movieFramePixels(n);
  gl::glBindTexture(GL_TEXTURE_2D, movieTexture);
  // The first upload into a texture name creates its storage; later frames replace the pixels in
  // place.
  if (gMovieAllocated != movieTexture) {
    gl::glTexImage2D(GL_TEXTURE_2D, 0, 1, TIRAVIE_SIDE, TIRAVIE_SIDE, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, pixels);
    gMovieAllocated = movieTexture;
  } else {
    gl::glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, TIRAVIE_SIDE, TIRAVIE_SIDE, GL_LUMINANCE, GL_UNSIGNED_BYTE, pixels);
  }
}

void resetMovieTexture() {
  // Both values have to go: with the old index kept, a request for the same frame would return
  // early and leave the new texture without pixels.
  movieFrameIndex = -1;
  gMovieAllocated = 0;
}

void beginTargetPass() {
  resetMatrices();
  gl::glViewport(0, 0, kRenderTargetSide, kRenderTargetSide);
}

void copyToRenderTarget() {
  gl::glEnable(GL_TEXTURE_2D);
  gl::glBindTexture(GL_TEXTURE_2D, renderTargetTexture);
  // The target was allocated as 512 x 512 RGB at start-up: a copy into it
  // is the same picture as a new GL_RGB level 0.
  gl::glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, kRenderTargetSide, kRenderTargetSide);
}

void blurRenderTarget(float layerTime, bool vertical) {
  copyToRenderTarget();
  // The copy has to precede this clear, as the back buffer holds the only instance of the picture
  // until then.
  gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  ifeDraw(hBlurLayer, layerTime);
  copyToRenderTarget();
  // Callers that stop here draw the v_blur layer themselves in the screen pass, as
  // beginSubtractiveScreen does.
  if (!vertical) return;
  gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  ifeDraw(vBlurInterface, layerTime);
  copyToRenderTarget();
}

void setLetterboxViewport() {
  letterboxHeight = letterboxHeightFor(screenWidth);
  gl::glViewport(0, letterboxYFor(screenHeight, letterboxHeight), screenWidth, letterboxHeight);
}

void beginScreenPass() {
  setLetterboxViewport();
  // glClear ignores the viewport, so the strips outside the letterbox and the remains of the
  // corner pass are cleared too.
  gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void setShowCamera(float z) {
  gl::glMatrixMode(GL_PROJECTION);
  gl::glLoadIdentity();
  // The 90 degrees are vertical, so the visible half-height at the origin about equals the eye
  // distance. At z 160 it is about 160 and the half-width about 284: the movie quad fits across
  // but is cut off above and below. In the square corner viewport the same view is squeezed
  // horizontally.
  gl::gluPerspective(90, 16.0 / 9.0, 0.1, 4000);
  gl::glMatrixMode(GL_MODELVIEW);
  gl::glLoadIdentity();
  // With up at -y, y grows downwards on the screen and x grows to the left.
  gl::gluLookAt(1, 0, z, 0, 0, 0, 0, -1, 0);
}

void buildTexturedSquare(geometry_batch_t& out, float half, float left, float right, float top, float bottom) {
  out.clear(GL_QUADS, kBatchTexCoord);
  out.add(texturedAt(left, top, -half, half, 0));
  out.add(texturedAt(right, top, half, half, 0));
  out.add(texturedAt(right, bottom, half, -half, 0));
  out.add(texturedAt(left, bottom, -half, -half, 0));
}

void drawMovieQuad() {
  static const geometry_batch_t quad = [] {
    geometry_batch_t b;
    // Texture coordinate (0, 0) lies at (-255, -255), where mappedPoint puts path point (0, 0), so
    // path coordinates line up with the movie's columns and rows.
    buildTexturedSquare(b, 255, 0, 1, 1, 0);
    return b;
  }();
  submitGeometry(quad);
}

void drawSubtractiveMovie(float cameraZ) {
  beginTargetPass();
  ifeDraw(fadeLayer, 1000);
  setShowCamera(cameraZ);
  gl::glEnable(GL_TEXTURE_2D);
  gl::glBindTexture(GL_TEXTURE_2D, movieTexture);
  // The result is destination x (1 - source): on the white corner a movie value of 0.25 leaves
  // 0.75, so the movie appears as a negative. This needs the white layer drawn first.
  gl::glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
  gl::glEnable(GL_BLEND);
  gl::glColor3f(1, 1, 1);
  drawMovieQuad();
}

// Texturing stays off and the blend function stays in force afterwards, so a textured step that
// follows must enable texturing again.
void drawLineBatch(const geometry_batch_t& lines, float width, uint32_t source, uint32_t destination) {
  gl::glDisable(GL_TEXTURE_2D);
  gl::glLineWidth(width);
  gl::glEnable(GL_BLEND);
  gl::glBlendFunc(source, destination);
  submitGeometry(lines);
}

void beginSubtractiveScreen(const geometry_batch_t& trails, float cornerZ) {
  drawSubtractiveMovie(cornerZ);
  drawLineBatch(trails, 8, GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
  blurRenderTarget(1000, false);

  beginScreenPass();
  ifeDraw(vBlurInterface, 1000);
  setShowCamera(160);
  // Set after the v_blur layer, which leaves blending of its own behind.
  gl::glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
  gl::glEnable(GL_TEXTURE_2D);
  gl::glColor3f(0.2f, 0.3f, 0.2f);
}

void buildTrailLines(geometry_batch_t& out, int32_t k, float t, TrailColours set) {
  // Cleared before the checks, so a rejected pair yields an empty batch and not the previous
  // frame's lines.
  out.clear(GL_LINES, kBatchColour);
  if (k < 0 || k >= kPathPairCount) return;
  const point_path_t& a = pathsA[k];
  const point_path_t& b = pathsB[k];
  if (a.count < 1 || b.count < 1) return;
  for (int32_t i = 0; i < kTrailSegments; ++i) {
    // Segment 0 runs from t to t + 0.1 and segment 400 starts at t - 40. With t at 0 that start is
    // -40, so pathEvaluate is also asked for parameters below zero.
    const float from = t - float(i) / 10.0f, to = from + 0.1f;
    const trail_colour_t ca = trailColourA(set, i), cb = trailColourB(set, i);
    for (const auto& [path, c] : {std::pair{&a, ca}, std::pair{&b, cb}}) {
      const point3_t p0 = mappedPoint(pathEvaluate(*path, from));
      const point3_t p1 = mappedPoint(pathEvaluate(*path, to));
      out.add({0, 0, c.r, c.g, c.b, 0, 0, 0, p0.x, p0.y, p0.z});
      out.add({0, 0, c.r, c.g, c.b, 0, 0, 0, p1.x, p1.y, p1.z});
    }
  }
}

// Sets no GL state: the caller chooses line width, blending and texturing beforehand, as
// drawBars17to20 does.
void drawTrailLines(int32_t k, float t, TrailColours set) {
  static geometry_batch_t batch;
  buildTrailLines(batch, k, t, set);
  submitGeometry(batch);
}

// Appends without clearing, so several flares can share one batch. The caller clears it first, and
// what it already holds must be quads with these same attributes.
void buildFlareQuad(geometry_batch_t& out, const point3_t& p, float s, trail_colour_t colour) {
  out.mode = GL_QUADS;
  out.attributes = kBatchColour | kBatchTexCoord;
  const auto corner = [&](float u, float v, float x, float y) {
    out.add({u, v, colour.r, colour.g, colour.b, 0, 0, 0, x, y, p.z});
  };
  corner(0, 1, p.x - s, p.y + s);
  corner(1, 1, p.x + s, p.y + s);
  corner(1, 0, p.x + s, p.y - s);
  corner(0, 0, p.x - s, p.y - s);
}

void drawFlareQuad(const point3_t& p, float s, trail_colour_t colour) {
  static geometry_batch_t batch;
  batch.clear(GL_QUADS, kBatchColour | kBatchTexCoord);
  buildFlareQuad(batch, p, s, colour);
  submitGeometry(batch);
}

void buildTrailFlares(geometry_batch_t& out, int32_t k, float t, int32_t n) {
  out.clear(GL_QUADS, kBatchColour | kBatchTexCoord);
  if (k < 0 || k >= kPathPairCount || pathsA[k].count < 1 || pathsB[k].count < 1) return;
  // Without the clamp a negative n would wrap to a huge unsigned bound.
  const uint32_t bound = uint32_t(std::max(n, 0));
  const point3_t pa = mappedPoint(pathEvaluate(pathsA[k], t));
  // The two draws stand in separate statements to fix their order; a change in their number or
  // order would alter every later random value of the show.
  const float sa = float(appRandom(bound) + bound);
  buildFlareQuad(out, pa, sa, {0.9f, 0.9f, 1.0f});
  const point3_t pb = mappedPoint(pathEvaluate(pathsB[k], t));
  const float sb = float(appRandom(bound) + bound);
  buildFlareQuad(out, pb, sb, {1.0f, 0.9f, 0.9f});
}

// Blending is left to the caller, which is why drawBars13to14 switches to (GL_ONE, GL_ONE) after
// its subtractive lines.
void drawTrailFlares(int32_t k, float t, int32_t n) {
  static geometry_batch_t batch;
  buildTrailFlares(batch, k, t, n);
  gl::glEnable(GL_TEXTURE_2D);
  gl::glBindTexture(GL_TEXTURE_2D, GLuint(flareTexture));
  submitGeometry(batch);
}

void drawPulseFades(float c, PulseOrder order) {
  // Layer time scales with the pulse: c 400 and a beatPulse of 0.5 give 200.
  if (order == PulseOrder::halfBarFirst) {
    ifeDraw(fadeLayer, 1000.0f * halfBarPulse);
    ifeDraw(fadeLayer, c * beatPulse);
  } else {
    ifeDraw(fadeLayer, c * beatPulse);
    ifeDraw(fadeLayer, 1000.0f * halfBarPulse);
  }
}

void buildCube(geometry_batch_t& out) {
  struct face_t {
    float n[3];
    float c[4][3];
  };
  // Opposite faces list their corners in the same order, so one of each pair winds the other way
  // seen from outside. The cube thus needs face culling off, and its lighting relies on the
  // normals given here.
  static constexpr face_t kFaces[6] = {
      {{0, 0, 1}, {{1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}}},
      {{0, 0, -1}, {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}}},
      {{0, 1, 0}, {{1, 1, 1}, {-1, 1, 1}, {-1, 1, -1}, {1, 1, -1}}},
      {{0, -1, 0}, {{1, -1, 1}, {-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}}},
      {{1, 0, 0}, {{1, 1, 1}, {1, -1, 1}, {1, -1, -1}, {1, 1, -1}}},
      {{-1, 0, 0}, {{-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}}},
  };
  out.clear(GL_QUADS, kBatchNormal);
  for (const face_t& f : kFaces)
    for (const auto& c : f.c) out.add({0, 0, 0, 0, 0, f.n[0], f.n[1], f.n[2], c[0], c[1], c[2]});
}

void drawCube() {
  static const geometry_batch_t cube = [] {
    geometry_batch_t b;
    buildCube(b);
    return b;
  }();
  submitGeometry(cube);
}

void setLight0AmbientDiffuse(float ambient, float diffuse) {
  const float a[4] = {ambient, ambient, ambient, 1}, d[4] = {diffuse, diffuse, diffuse, 1};
  gl::glLightfv(GL_LIGHT0, GL_AMBIENT, a);
  gl::glLightfv(GL_LIGHT0, GL_DIFFUSE, d);
}

void setLight0(float ambient, float diffuse) {
  setLight0AmbientDiffuse(ambient, diffuse);
  // GL's default specular for light 0 is white, so black has to be set explicitly.
  const float specular[4] = {0, 0, 0, 1};
  gl::glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
}

void setLight0Full(float x, float y, float z, float ambient, float diffuse) {
  setLight0(ambient, diffuse);
  // The fourth value 1 makes it a point light. GL transforms the position by the modelview matrix
  // current at this call, so the camera must be set before it.
  const float position[4] = {x, y, z, 1};
  gl::glLightfv(GL_LIGHT0, GL_POSITION, position);
}

float easeValue(int32_t mode, float t, float from, float to) {
  // The clamp keeps the result between from and to, which may also run downwards. From 0 to 10 at
  // t 0.5, mode 1 gives about 7.07, mode 2 about 2.93 and the others 5.
  t = std::clamp(t, 0.0f, 1.0f);
  constexpr float kHalfPi = std::numbers::pi_v<float> / 2;
  switch (mode) {
    case 1: return from + (to - from) * std::sin(t * kHalfPi);
    case 2: return from + (to - from) * (1.0f - std::cos(t * kHalfPi));
    default: return from + (to - from) * t;  // 0, and any other mode
  }
}

void lookAtMatrix(float eyeX, float eyeY, float eyeZ, float centreX, float centreY, float centreZ, float upX,
                  float upY, float upZ) {
  const _3DQ_VECTOR f = q3dVecNormalize({centreX - eyeX, centreY - eyeY, centreZ - eyeZ});
  const _3DQ_VECTOR u = q3dVecNormalize({upX, upY, upZ});
  const _3DQ_VECTOR s = q3dVecCross(f, u);
  // Up is derived again from s and f, so it is perpendicular to the view even if the given one is
  // not. An up vector parallel to the view would make s zero and flatten the matrix.
  const _3DQ_VECTOR v = q3dVecCross(s, f);
  // Column-major: the rows of the matrix are s, v and -f.
  const float m[16] = {s.x, v.x, -f.x, 0, s.y, v.y, -f.y, 0, s.z, v.z, -f.z, 0, 0, 0, 0, 1};
  gl::glMultMatrixf(m);
  // Issued after the matrix, yet applied to vertices before it: they are first moved so that the
  // eye is the origin, then turned.
  gl::glTranslatef(-eyeX, -eyeY, -eyeZ);
}

void dumpGLErrors() {
  for (GLenum error = gl::glGetError(); error != GL_NO_ERROR; error = gl::glGetError()) {
    // gluErrorString is a pointer that may be null; the error is then still reported, with empty
    // text.
    const GLubyte* text = gl::gluErrorString ? gl::gluErrorString(error) : nullptr;
    std::printf("GL_ERROR:%s\n", text ? reinterpret_cast<const char*>(text) : "");
  }
  std::fflush(stdout);
}
