// The player's fixed effects: emitter bursts and switches on numbered
// objects of the project's first scene, a textured ring, a floor grid,
// lightning bolts with a line tube, and the point cloud. A part whose object,
// scene or layer is not there draws or switches nothing, but its random draws
// are taken, so the numbers after it follow the same sequence.
#include <cmath>
#include <numbers>

#include "app/gl_unit.h"
#include "app/q3d/q3d_anim.h"
#include "app/q3d/q3d_engine.h"
#include "app/qex/qex_draw.h"
#include "app/random.h"

namespace app::qex {

namespace gl = app::gl;

namespace {

// Draws with fixed-function GL, or rewrites switches on objects of scene 0, from the value of one
// active key. Lightning goes through the most steps: it finds a start point and a face number,
// bolt draws the random numbers and looks up the face's centre, boltCorners places the corners,
// and two line passes draw them. GL state set here is not restored, so a later effect sets what it
// needs or takes what it finds. All random numbers come from the one appRandom sequence, so the
// number and order of draws must stay the same even when nothing is shown.
double radians(double degrees) { return degrees * std::numbers::pi / 180; }

// Adds the drawn colour to what is on screen, so overlapping lines brighten and black leaves the
// screen unchanged. Blending stays on after the call.
void blendAdd() {
  gl::glEnable(GL_BLEND);
  gl::glBlendFunc(GL_ONE, GL_ONE);
}

void vertex(_3DQ_VECTOR p) { gl::glVertex3f(p.x, p.y, p.z); }

// The face's centre in object coordinates, false when the face or one of its
// vertices is not there.
bool faceCentre(const _3DQ_OBJECT* o, int32_t f, _3DQ_VECTOR& out) {
  // Callers may pass a null object or a face number of -1 and rely on this test to turn both into
  // false.
  if (!o || !o->faces || !o->vertices || f < 0 || f >= o->faceCount) return false;
  const _3DQ_FACE& face = o->faces[f];
  for (int32_t v : {face.a, face.b, face.c})
    if (v < 0 || v >= o->vertexCount) return false;
  const _3DQ_VECTOR &a = o->vertices[face.a], &b = o->vertices[face.b], &c = o->vertices[face.c];
  // The sums are made in double and narrowed once, so large coordinates lose less precision.
  out = {float((double(a.x) + b.x + c.x) / 3), float((double(a.y) + b.y + c.y) / 3),
         float((double(a.z) + b.z + c.z) / 3)};
  return true;
}

// One bolt; draw false takes the draws only.
void bolt(const QEX_Project& project, _3DQ_VECTOR p, int32_t f, bool draw) {
  _3DQ_VECTOR t{};
  // The lookup takes no random draws; its result is only tested once the draws are done.
  const bool have = faceCentre(objectAt(sceneAt(project, 0), 0), f, t);
  // A draw of 0 gives 6 segments, a draw of 5 gives 11.
  const int32_t n = int32_t(appRandom(6)) + 6;
  std::vector<_3DQ_VECTOR> jitter(static_cast<size_t>(n));
  // Takes 3n draws although boltCorners leaves the last entry unused. With n = 6 a bolt costs 1 +
  // 18 = 19 draws, and dropping the spare entry would shift the numbers that follow.
  for (_3DQ_VECTOR& j : jitter) {
    j.x = float(appRandom(100)) / 30;
    j.y = float(appRandom(100)) / 30;
    j.z = float(appRandom(100)) / 30;
  }
  // This return must stay below the draws, so that a bolt without a source or a face uses up as
  // many numbers as a visible one.
  if (!draw || !have) return;
  const std::vector<_3DQ_VECTOR> corners = boltCorners(p, t, jitter);
  auto segments = [&] {
    gl::glBegin(GL_LINES);
    for (size_t s = 0; s + 1 < corners.size(); ++s) {
      vertex(corners[s]);
      vertex(corners[s + 1]);
    }
    gl::glEnd();
  };
  // A thin grey core, then the same path again in wide dark blue; under additive blending the
  // second pass reads as a glow around the first.
  gl::glColor3f(0.5f, 0.5f, 0.5f);
  gl::glLineWidth(1.0f);
  segments();
  gl::glColor3f(0, 0, 0.3f);
  gl::glLineWidth(8.0f);
  segments();
}

// The tube around the bolts: 21 rings of 36 segments with their lines along
// the axis, moving along it with the value.
void tubeLines(float v) {
  gl::glBegin(GL_LINES);
  for (int32_t j = -10; j <= 10; ++j) {
    // A value of 1000 moves the tube by 20, exactly one ring spacing, so the pattern then lines up
    // with itself again.
    const float z = float(20.0 * j + double(v) / 50);
    for (int32_t s = 0; s <= 35; ++s) {
      // One step draws a 10 degree chord and an axial line to the next ring's z. At s = 35 the
      // chord ends at 360 degrees and closes the ring.
      const double a0 = radians(10.0 * s), a1 = radians(10.0 * (s + 1));
      const float x0 = float(140 * std::sin(a0)), y0 = float(140 * std::cos(a0));
      gl::glVertex3f(x0, y0, z);
      gl::glVertex3f(float(140 * std::sin(a1)), float(140 * std::cos(a1)), z);
      gl::glVertex3f(x0, y0, z);
      gl::glVertex3f(x0, y0, z + 20);
    }
  }
  gl::glEnd();
}

}  // namespace

// Turns n jitter entries into n + 1 corners whose ends are exactly p and t. Inner corner s lies s
// / n of the way along plus jitter[s - 1]: with n = 4, corner 1 is a quarter of the way. An empty
// jitter gives p alone.
std::vector<_3DQ_VECTOR> boltCorners(_3DQ_VECTOR p, _3DQ_VECTOR t, const std::vector<_3DQ_VECTOR>& jitter) {
  const size_t n = jitter.size();
  std::vector<_3DQ_VECTOR> corners(n + 1);
  corners[0] = p;
  for (size_t s = 1; s < n; ++s) {
    const double k = double(s) / double(n);
    const _3DQ_VECTOR& j = jitter[s - 1];
    corners[s] = {float(p.x + (double(t.x) - p.x) * k + j.x), float(p.y + (double(t.y) - p.y) * k + j.y),
                  float(p.z + (double(t.z) - p.z) * k + j.z)};
  }
  if (n > 0) corners[n] = t;
  return corners;
}

void effectFlicker(QEX_Project& p, const QEX_Operator&, float v) {
  _3DQ_SCENE* s = sceneAt(p, 0);
  for (int32_t index : {111, 105, 114}) {
    // Drawn before the object is looked up, so a missing object still uses its number. Any draw
    // other than 20 switches the emitter off again.
    const bool on = appRandom(40) == 20;
    if (_3DQ_OBJECT* o = objectAt(s, index)) o->particle.particleenabled = on ? 1 : 0;
  }
  // A value of exactly 0 forces all three off, after their draws have been taken.
  if (v == 0.0f)
    for (int32_t index : {111, 105, 114})
      if (_3DQ_OBJECT* o = objectAt(s, index)) o->particle.particleenabled = 0;
}

void effectRing(QEX_Project& p, const QEX_Operator&, float v) {
  // The ring's texture is the first layer of the second interface.
  if (!p.interfaces || p.interfaceCount < 2 || p.interfaces[1].count < 1 || !p.interfaces[1].layers) return;
  gl::glColor3f(0, 0, 0);
  gl::glEnable(GL_TEXTURE_2D);
  gl::glBindTexture(GL_TEXTURE_2D, GLuint(p.interfaces[1].layers[0].texture));
  gl::glDisable(GL_CULL_FACE);
  gl::glDisable(GL_LIGHTING);
  // The u coordinate leaves 0 to 1, so the texture has to repeat: at value 0 it runs from 1.15 at
  // i = 0 down to 0.79 at i = 180.
  gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  gl::glEnable(GL_BLEND);
  gl::glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl::glBegin(GL_QUADS);
  // The value slides the texture around the ring; 1000 moves it by one full width.
  const double o = -0.15 - double(v) / 1000;
  for (int32_t i = 0; i <= 180; ++i) {
    // The brightness follows i in degrees while the position turns by 2i, so the ring is brightest
    // halfway round (i = 90) and black where its ends meet, which hides the jump in u there.
    const float g = float(std::sin(i * std::numbers::pi / 180));
    gl::glColor3f(g, g, g);
    const float u0 = float(1 - (o + 0.002 * i)), u1 = float(1 - (o + 0.002 + 0.002 * i));
    const double a0 = radians(2.0 * i), a1 = radians(2.0 * (i + 1));
    gl::glTexCoord2f(u0, 1);
    gl::glVertex3f(float(90 * std::sin(a0)), float(90 * std::cos(a0)), -10);
    gl::glTexCoord2f(u1, 1);
    gl::glVertex3f(float(90 * std::sin(a1)), float(90 * std::cos(a1)), -10);
    gl::glTexCoord2f(u1, 0);
    gl::glVertex3f(float(60 * std::sin(a1)), float(60 * std::cos(a1)), -10);
    gl::glTexCoord2f(u0, 0);
    gl::glVertex3f(float(60 * std::sin(a0)), float(60 * std::cos(a0)), -10);
  }
  gl::glEnd();
}

void effectGrid(QEX_Project&, const QEX_Operator&, float v) {
  gl::glColor3f(0.1f, 0.1f, 0.1f);
  gl::glDisable(GL_TEXTURE_2D);
  gl::glDisable(GL_CULL_FACE);
  gl::glDisable(GL_DEPTH_TEST);
  gl::glDisable(GL_LIGHTING);
  blendAdd();
  const float b = v / 1000;
  auto line = [b](_3DQ_VECTOR from, bool fromLit, _3DQ_VECTOR to, bool toLit) {
    // The lit end has brightness v / 1000 and the other is black, which adds nothing, so a line
    // fades out towards the grid's edge.
    const float g0 = fromLit ? b : 0, g1 = toLit ? b : 0;
    gl::glColor3f(g0, g0, g0);
    vertex(from);
    gl::glColor3f(g1, g1, g1);
    vertex(to);
  };
  gl::glBegin(GL_LINES);
  // 101 lines each way, 80 apart, from -4000 to 4000. Each is split at the middle because GL
  // blends colour only between the two ends of a segment.
  for (int32_t i = 0; i <= 100; ++i) {
    const float c = float(80 * (i - 50));
    line({c, -170, -4000}, false, {c, -170, 0}, true);
    line({c, -170, 0}, true, {c, -170, 4000}, false);
    line({-4000, -170, c}, false, {0, -170, c}, true);
    line({0, -170, c}, true, {4000, -170, c}, false);
  }
  gl::glEnd();
}

void effectLightning(QEX_Project& p, const QEX_Operator&, float v) {
  gl::glColor3f(1, 1, 1);
  gl::glDisable(GL_TEXTURE_2D);
  gl::glDisable(GL_CULL_FACE);
  gl::glEnable(GL_DEPTH_TEST);
  gl::glDisable(GL_LIGHTING);
  blendAdd();
  // A global that keeps this value after the effect returns.
  q3dFaceFraction = v / 1000;
  _3DQ_SCENE* s = sceneAt(p, 0);
  const _3DQ_OBJECT* target = objectAt(s, 0);
  // With 401 faces and a value of 500, step is 0.125 * 400 = 50, and the four bolts aim at faces
  // 200 to 203.
  const int64_t step = truncToInt32(double(v) / 4000 * ((target ? double(target->faceCount) : 0) - 1));
  for (int32_t k = 1; k <= 4; ++k) {
    const _3DQ_OBJECT* o = objectAt(s, k);
    // Objects 1 to 4 are the sources and object 0 is the target. A source starts at its pivot,
    // moved by its animated position if it has position keys.
    _3DQ_VECTOR from{};
    if (o) {
      from = o->pivot;
      if (o->posKeyCount != 0) from = q3dVecAdd(from, q3dObjectPositionAt(*s, k, v));
    }
    // A face number past the int range names no face.
    const int64_t f = step * 4 + k - 1;
    // The -1 fails in faceCentre, so nothing is drawn but the draws are still taken.
    bolt(p, from, f >= INT32_MIN && f <= INT32_MAX ? int32_t(f) : -1, o != nullptr);
  }
  // A drawn bolt leaves the width at 8, which would thicken the first tube pass.
  gl::glLineWidth(1.0f);
  gl::glEnable(GL_DEPTH_TEST);
  gl::glColor3f(0.3f, 0.3f, 0.3f);
  tubeLines(v);
  gl::glLineWidth(5.0f);
  gl::glColor3f(0.1f, 0.1f, 0.1f);
  tubeLines(v);
}

void effectCloud(QEX_Project&, const QEX_Operator&, float) {
  gl::glColor3f(1, 1, 1);
  gl::glDisable(GL_TEXTURE_2D);
  gl::glDisable(GL_CULL_FACE);
  gl::glDisable(GL_DEPTH_TEST);
  gl::glDisable(GL_LIGHTING);
  gl::glBegin(GL_POINTS);
  for (int32_t i = 0; i < QEX_CLOUD_POINTS; ++i) {
    // The stored w serves as a grey level. Blending is not set here, so the state left by earlier
    // drawing applies.
    const float w = qexCloud.w[i];
    gl::glColor3f(w, w, w);
    gl::glVertex3f(qexCloud.x[i], qexCloud.y[i], qexCloud.z[i]);
  }
  gl::glEnd();
}

void effectEmitterSwitch(QEX_Project& p, const QEX_Operator&, float v) {
  if (_3DQ_OBJECT* o = objectAt(sceneAt(p, 0), 99)) {
    // Emitter and object swap: above 0 the particles run and the object is hidden, otherwise the
    // object shows and the emitter stops.
    const bool on = v > 0.0f;
    o->particle.particleenabled = on ? 1 : 0;
    o->visible = on ? 0 : 1;
  }
}

}  // namespace app::qex

// Sets no blending, depth or texture state; the bolt is drawn under whatever the caller has set.
void qexLightning(const QEX_Project& project, _3DQ_VECTOR p, int32_t f) { app::qex::bolt(project, p, f, true); }
