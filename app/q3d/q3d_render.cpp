// The 3D engine's scene passes (see q3d_render.h).
#include "app/q3d/q3d_render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "app/gl_ext.h"
#include "app/glu_unit.h"
#include "app/q3d/q3d_anim.h"
#include "app/q3d/q3d_draw.h"
#include "app/q3d/q3d_engine.h"

namespace gl = app::gl;

namespace {

// Draws a loaded scene through fixed-function OpenGL. The pass variants describe themselves in a
// PassSetup and share scenePass, which sets projection, camera and lights and lets drawPasses draw
// the objects in pass order; picking goes through the same steps itself in selection mode. The
// passes leave their camera in q3dEye and q3dTarget, which q3dDrawFlares reads to turn its quads.
// The flare test has to run before q3dDrawFlares too, since it stores the flareColor those quads
// are drawn with.
constexpr double kAspect = 1.3333333333333333;
constexpr double kPi = 3.14159265358979323846;

using Drawer = void (*)(const _3DQ_SCENE&, int32_t, float);

// How a pass sets the depth function of each object.
enum class DepthFunc { Material, Leave, Less };

// Only logs: the caller goes on and draws even when a camera track has no keys.
void cameraCheck(const _3DQ_SCENE& scene, std::string_view line) {
  if (scene.cameraPosKeyCount <= 0 || scene.cameraTargetKeyCount <= 0) q3dLog(line);
}

// camerafov is in radians, so 0.7853982 becomes 45 degrees. The result is multiplied onto the
// selected matrix, so the projection must be selected and reset (or hold the pick matrix)
// beforehand.
void perspective(const _3DQ_SCENE& scene) {
  gl::gluPerspective(double(scene.camerafov) * 180.0 / kPi, kAspect, scene.cameranear, scene.camerafar);
}

// The line from eye to target must not run parallel to z, the up vector, or gluLookAt has no side
// axis to derive.
void lookAt(_3DQ_VECTOR eye, _3DQ_VECTOR target) {
  gl::gluLookAt(eye.x, eye.y, eye.z, target.x, target.y, target.z, 0, 0, 1);
}

// Leaves the mode selected; callers count on that, as the perspective or camera call that follows
// multiplies into this matrix.
void identity(GLenum mode) {
  gl::glMatrixMode(mode);
  gl::glLoadIdentity();
}

// Texture and projection matrices reset, the projection selected.
void resetTextureAndProjection() {
  gl::glEnable(GL_DEPTH_TEST);
  identity(GL_TEXTURE);
  identity(GL_PROJECTION);
}

// OpenGL transforms a light position by the modelview matrix current at the call, so the place of
// this call in a pass decides which space the positions are in.
void setLights(const _3DQ_SCENE& scene, float time) {
  for (int32_t i = 0; i < Q3D_LIGHTS; ++i) {
    const _3DQ_LIGHT& l = scene.lights[i];
    const GLenum id = GLenum(GL_LIGHT0 + i);
    if (!l.enabled) {
      // Light state outlasts a pass, so a light that is off must be switched off explicitly.
      gl::glDisable(id);
      continue;
    }
    gl::glEnable(id);
    const GLfloat ambient[4] = {l.ambient.r, l.ambient.g, l.ambient.b, 1};
    const GLfloat diffuse[4] = {l.diffuse.r, l.diffuse.g, l.diffuse.b, 1};
    const GLfloat specular[4] = {l.specular.r, l.specular.g, l.specular.b, 1};
    gl::glLightfv(id, GL_AMBIENT, ambient);
    gl::glLightfv(id, GL_DIFFUSE, diffuse);
    gl::glLightfv(id, GL_SPECULAR, specular);
    // A cutoff of 180 makes a point light without a cone, in keeping with w = 1 in the position.
    gl::glLightf(id, GL_SPOT_CUTOFF, 180.0f);
    const _3DQ_VECTOR p = l.keyCount > 0 ? q3dLightPositionAt(scene, i, time) : l.pos;
    const GLfloat position[4] = {p.x, p.y, p.z, 1.0f};
    gl::glLightfv(id, GL_POSITION, position);
  }
}

// Applies one material before its object is drawn. A blend of 5 or more, or a depthtest of 4 or
// more, changes nothing, so the state of the object drawn before stays in force.
void setMaterialState(const _3DQ_MATERIAL& m, DepthFunc depth) {
  if (m.alphatest == 0.0f) {
    gl::glDisable(GL_ALPHA_TEST);
  } else {
    gl::glEnable(GL_ALPHA_TEST);
    gl::glAlphaFunc(GL_GREATER, m.alphatest);
  }
  static const GLenum blends[5][2] = {{GL_ONE, GL_ZERO},
                                      {GL_ONE, GL_ONE},
                                      {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
                                      {GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA},
                                      {GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR}};
  if (m.blend == 0) {
    gl::glDisable(GL_BLEND);
  } else if (m.blend < 5) {
    gl::glEnable(GL_BLEND);
    gl::glBlendFunc(blends[m.blend][0], blends[m.blend][1]);
  }
  // 0 tests and writes depth, 1 tests without writing, 2 and 3 do not test. OpenGL writes no depth
  // while the test is disabled, so 2 and 3 differ just in the mask they leave behind.
  if (m.depthtest < 4) {
    gl::glDepthMask(m.depthtest == 0 || m.depthtest == 2 ? GL_TRUE : GL_FALSE);
    if (m.depthtest < 2)
      gl::glEnable(GL_DEPTH_TEST);
    else
      gl::glDisable(GL_DEPTH_TEST);
  }
  if (depth == DepthFunc::Leave) return;
  // Set first as the fallback: it holds for DepthFunc::Less and for a depthFunc beyond the table.
  gl::glDepthFunc(GL_LESS);
  static const GLenum funcs[5] = {GL_LESS, GL_LEQUAL, GL_EQUAL, GL_GREATER, GL_GEQUAL};
  if (depth == DepthFunc::Material && m.depthFunc < 5) gl::glDepthFunc(funcs[m.depthFunc]);
}

// The visible, drawable objects with passno 0 to maxPassNo, by passno and
// then index: the order of a loop over every pass.
std::vector<int32_t> passOrder(const _3DQ_SCENE& scene) {
  std::vector<int32_t> order;
  for (int32_t i = 0; scene.objects && i < scene.objectCount; ++i) {
    const _3DQ_OBJECT& o = scene.objects[i];
    // drawable is asked here so that drawPasses can index the materials by the object's material
    // without a check of its own.
    if (o.visible && o.passno >= 0 && o.passno <= scene.maxPassNo && q3d::drawable(scene, i)) order.push_back(i);
  }
  // The indices were pushed in ascending order and a stable sort keeps that order among equals:
  // passno 1, 0, 1, 0 gives objects 1, 3, 0, 2.
  std::stable_sort(order.begin(), order.end(),
                   [&](int32_t a, int32_t b) { return scene.objects[a].passno < scene.objects[b].passno; });
  return order;
}

void drawPasses(const _3DQ_SCENE& scene, float time, DepthFunc depth, Drawer draw, bool names) {
  for (int32_t i : passOrder(scene)) {
    setMaterialState(scene.materials[scene.objects[i].material], depth);
    // Replaces the top of the name stack, so the caller must have pushed a name. With the index as
    // the name, a hit record gives the object directly.
    if (names) gl::glLoadName(GLuint(i));
    draw(scene, i, time);
  }
}

// The entry points below fill this by position, so a field moved or inserted shifts their values.
struct PassSetup {
  const _3DQ_SCENE* cameraScene;  // null: the scene itself
  // Read only with a cameraScene; otherwise the camera uses the pass's own time.
  float cameraTime;
  bool projScale;   // the projection scaled by q3dProjScale
  bool modelScale;  // q3dScale after the camera
  bool clip;        // the clip plane of q3dClipEnabled
  bool eyeLights;   // lights placed before the camera
  DepthFunc depth;
  Drawer draw;
};

void scenePass(_3DQ_SCENE& scene, float time, const PassSetup& p) {
  cameraCheck(scene, Q3D_NO_CAMERA_PASS);
  const _3DQ_SCENE& camera = p.cameraScene ? *p.cameraScene : scene;
  resetTextureAndProjection();
  perspective(camera);
  // Multiplied in after the perspective, so it scales eye coordinates before they are projected.
  if (p.projScale) gl::glScalef(q3dProjScale, q3dProjScale, q3dProjScale);
  q3dCameraAt(camera, p.cameraScene ? p.cameraTime : time, q3dEye, q3dTarget);
  // Must come before the modelview is reset, because these lights are placed through the matrix
  // the caller left there. The projection being selected does not matter to glLightfv.
  if (p.eyeLights) setLights(scene, time);
  identity(GL_MODELVIEW);
  lookAt(q3dEye, q3dTarget);
  // Follows the camera, so it scales the world: objects, the clip plane and lights set after it
  // all pass through it.
  if (p.modelScale) gl::glScalef(q3dScale.x, q3dScale.y, q3dScale.z);
  if (p.clip && q3dClipEnabled) {
    gl::glEnable(GL_CLIP_PLANE0);
    // OpenGL takes the plane through the modelview of this moment, so the equation is in scene
    // coordinates only when the camera is already set.
    gl::glClipPlane(GL_CLIP_PLANE0, q3dClipEquation);
  }
  if (!p.eyeLights) setLights(scene, time);
  gl::glDisable(GL_BLEND);
  gl::glDepthMask(GL_TRUE);
  gl::glDisable(GL_LIGHTING);
  gl::glColor4f(1, 1, 1, 1);
  drawPasses(scene, time, p.depth, p.draw, false);
  // The last material's alpha test and depth mask would otherwise leak into what follows; a later
  // depth clear, for one, obeys the mask.
  gl::glDisable(GL_ALPHA_TEST);
  gl::glDepthMask(GL_TRUE);
  if (p.clip) gl::glDisable(GL_CLIP_PLANE0);
}

void setCamera(const _3DQ_SCENE& scene, _3DQ_VECTOR eye, _3DQ_VECTOR target) {
  cameraCheck(scene, Q3D_NO_CAMERA_SETUP);
  gl::glEnable(GL_DEPTH_TEST);
  identity(GL_TEXTURE);
  identity(GL_MODELVIEW);
  // Last of the three resets because the perspective, the scale and the camera below all multiply
  // into the selected matrix. The projection is still selected on return.
  identity(GL_PROJECTION);
  perspective(scene);
  gl::glScalef(0.00001f, 0.00001f, 0.00001f);
  lookAt(eye, target);
}

// Goes by index, not passno, and sets no material state, so blending and depth are as the caller
// left them.
void drawAllBut(const _3DQ_SCENE& scene, int32_t k, float time) {
  for (int32_t i = 0; i < scene.objectCount; ++i)
    if (i != k) q3dDrawObject(scene, i, time);
}

bool isFlare(const _3DQ_SCENE& scene, int32_t i) {
  const _3DQ_OBJECT* o = q3d::drawable(scene, i);
  // The null test has to come first: a material index outside the scene must not reach the array.
  return o && scene.materials[o->material].flaresize > 0.0f;
}

// The brightest of the 3 x 3 pixels around the flare's window position;
// black when the position is not valid. Pixels outside the viewport hold
// nothing defined and do not count.
_3DQ_RGB flareBrightness(_3DQ_VECTOR p) {
  _3DQ_RGB c{0, 0, 0};
  gl::glRasterPos3f(p.x, p.y, p.z);
  GLfloat raster[4] = {};
  GLboolean valid = GL_FALSE;
  gl::glGetFloatv(GL_CURRENT_RASTER_POSITION, raster);
  gl::glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
  if (!valid || !std::isfinite(raster[0]) || !std::isfinite(raster[1])) return c;
  GLint view[4] = {};
  gl::glGetIntegerv(GL_VIEWPORT, view);
  // Worked in double so that a position far off the window cannot overflow an integer. In a 640 x
  // 480 viewport at (0, 0), a raster position of (0.4, 100) gives columns 0 to 1 and rows 99 to
  // 101, so 2 x 3 pixels are read.
  const double cx = std::trunc(double(raster[0])), cy = std::trunc(double(raster[1]));
  const double x0 = std::max(cx - 1, double(view[0])), x1 = std::min(cx + 1, double(view[0]) + view[2] - 1);
  const double y0 = std::max(cy - 1, double(view[1])), y1 = std::min(cy + 1, double(view[1]) + view[3] - 1);
  if (x1 < x0 || y1 < y0) return c;
  const GLsizei w = GLsizei(x1 - x0 + 1), h = GLsizei(y1 - y0 + 1);
  // Room for 3 x 3 pixels of three floats, the largest block the clamping above allows.
  std::array<GLfloat, 27> px{};
  // A row of floats is a multiple of 4 bytes, so this alignment adds no padding and pixel i starts
  // at 3 * i even for a narrower block.
  gl::glPixelStorei(GL_PACK_ALIGNMENT, 4);
  gl::glReadPixels(GLint(x0), GLint(y0), w, h, GL_RGB, GL_FLOAT, px.data());
  for (GLsizei i = 0; i < w * h; ++i) {
    c.r = std::max(c.r, px[size_t(3 * i)]);
    c.g = std::max(c.g, px[size_t(3 * i + 1)]);
    c.b = std::max(c.b, px[size_t(3 * i + 2)]);
  }
  return c;
}

// Objects that share the name all change; a name without a match changes nothing.
void setVisible(_3DQ_SCENE& scene, std::string_view name, uint8_t visible) {
  for (int32_t i = 0; scene.objects && i < scene.objectCount; ++i)
    if (q3dStrView(scene.objects[i].name) == name) scene.objects[i].visible = visible;
}

}  // namespace

namespace q3d {

// A record is its name count, minimum depth, maximum depth, then the names. For {1, 900, 950, 4,
// 1, 300, 310, 7} and two hits, 300 beats 900 and the result is 7.
int32_t nearestHit(std::span<const uint32_t> buffer, int32_t hits) {
  int32_t name = 0;
  uint32_t best = 0;
  size_t pos = 0;
  for (int32_t h = 0; h < hits; ++h) {
    if (buffer.size() - pos < 3) break;
    const uint32_t names = buffer[pos];
    // Keeps pos within the buffer after the step below, so the unsigned subtractions cannot wrap.
    if (names > buffer.size() - pos - 3) break;
    const uint32_t depth = buffer[pos + 1];
    if (h == 0 || depth < best) {
      best = depth;
      name = names ? int32_t(buffer[pos + 3]) : 0;
    }
    pos += 3 + size_t(names);
  }
  return name;
}

}  // namespace q3d

void q3dRenderScene(_3DQ_SCENE& scene, float time) {
  scenePass(scene, time, {nullptr, 0, false, false, true, false, DepthFunc::Material, q3dDrawObject});
}

// The field of view, near and far planes come from cameraScene as well, not just its eye and
// target.
void q3dRenderSceneMirrored(_3DQ_SCENE& scene, const _3DQ_SCENE& cameraScene, float sceneTime, float cameraTime) {
  scenePass(scene, sceneTime, {&cameraScene, cameraTime, false, true, true, false, DepthFunc::Material, q3dDrawObject});
}

void q3dRenderSceneScaled(_3DQ_SCENE& scene, float time) {
  scenePass(scene, time, {nullptr, 0, true, false, false, false, DepthFunc::Leave, q3dDrawObject});
}

void q3dRenderSceneEyeLights(_3DQ_SCENE& scene, float time) {
  scenePass(scene, time, {nullptr, 0, true, false, false, true, DepthFunc::Material, q3dDrawObjectColors});
}

int32_t q3dPickObjects(_3DQ_SCENE& scene, float time) {
  GLint view[4] = {};
  gl::glGetIntegerv(GL_VIEWPORT, view);
  std::array<GLuint, q3d::kPickWords> buffer{};
  // The buffer must be handed over before selection mode starts. The name calls come after the
  // switch, since OpenGL ignores them in render mode.
  gl::glSelectBuffer(q3d::kPickWords, buffer.data());
  gl::glRenderMode(GL_SELECT);
  gl::glInitNames();
  gl::glPushName(0);
  resetTextureAndProjection();
  // Has to be multiplied in before the perspective to narrow the view to one pixel. Window y
  // counts from the bottom, so a q3dPickY of 100 becomes 379.
  gl::gluPickMatrix(double(q3dPickX), 479.0 - double(q3dPickY), 1, 1, view);
  perspective(scene);
  gl::glScalef(q3dProjScale, q3dProjScale, q3dProjScale);
  q3dCameraAt(scene, time, q3dEye, q3dTarget);
  identity(GL_MODELVIEW);
  lookAt(q3dEye, q3dTarget);
  for (int32_t i = 0; i < Q3D_LIGHTS; ++i) gl::glDisable(GLenum(GL_LIGHT0 + i));
  gl::glDisable(GL_BLEND);
  gl::glDepthMask(GL_TRUE);
  drawPasses(scene, time, DepthFunc::Less, q3dDrawObject, true);
  gl::glDisable(GL_ALPHA_TEST);
  gl::glDepthMask(GL_TRUE);
  // Leaving selection mode returns the number of records, negative when the buffer overflowed;
  // nearestHit then answers 0.
  const GLint hits = gl::glRenderMode(GL_RENDER);
  return q3d::nearestHit(buffer, hits);
}

void q3dSetCamera(const _3DQ_SCENE& scene, float time) {
  _3DQ_VECTOR eye{}, target{};
  q3dCameraAt(scene, time, eye, target);
  setCamera(scene, eye, target);
}

void q3dSetCameraExplicit(const _3DQ_SCENE& scene, _3DQ_VECTOR eye, _3DQ_VECTOR target) {
  setCamera(scene, eye, target);
}

void q3dRenderSceneDouble(_3DQ_SCENE& scene, int32_t k, float time, float sx, float sy, float sz, float p) {
  cameraCheck(scene, Q3D_NO_CAMERA_SETUP);
  q3dSetCamera(scene, time);
  gl::glEnable(GL_DEPTH_TEST);
  gl::glDisable(GL_BLEND);
  gl::glMatrixMode(GL_PROJECTION);
  // The camera lies in the projection matrix here, so this scale acts on the scene's world
  // coordinates.
  gl::glScalef(sx, sy, sz);
  gl::glMatrixMode(GL_MODELVIEW);
  q3dSetParamsA(p, p, p);
  drawAllBut(scene, k, time);
  q3dSetParamsA(1.0f, 1.0f, 1.0f);
  gl::glMatrixMode(GL_PROJECTION);
  // Adds to the scale above, so object k and the second round of the others are both drawn under
  // (sx, sy, -sz).
  gl::glScalef(1, 1, -1.0f);
  gl::glMatrixMode(GL_MODELVIEW);
  gl::glEnable(GL_BLEND);
  gl::glBlendFunc(GL_ONE, GL_ONE);
  // Object k is posed at time 0, whatever time the others use.
  q3dDrawObject(scene, k, 0.0f);
  gl::glDisable(GL_BLEND);
  drawAllBut(scene, k, time);
}

void q3dRenderFlarePass(_3DQ_SCENE& scene, float time) {
  cameraCheck(scene, Q3D_NO_CAMERA_PASS);
  resetTextureAndProjection();
  perspective(scene);
  gl::glScalef(q3dScale.x, q3dScale.y, q3dScale.z);
  q3dCameraAt(scene, time, q3dEye, q3dTarget);
  identity(GL_MODELVIEW);
  lookAt(q3dEye, q3dTarget);
  gl::glDisable(GL_BLEND);
  gl::glDepthMask(GL_TRUE);
  gl::glDisable(GL_TEXTURE_2D);
  for (int32_t i = 0; i < scene.objectCount; ++i) {
    if (!isFlare(scene, i)) continue;
    _3DQ_OBJECT& o = scene.objects[i];
    // Keeps the flare object itself out of the black drawing below; it stays hidden until
    // something like q3dShowObject sets the flag again.
    o.visible = 0;
    const _3DQ_VECTOR p = q3d::animatedPivot(scene, i, time);
    const _3DQ_RGB& a = scene.materials[o.material].ambient;
    gl::glEnable(GL_POINT_SMOOTH);
    gl::glPointSize(float(q3dPointSize));
    gl::glColor3f(a.r, a.g, a.b);
    gl::glBegin(GL_POINTS);
    gl::glVertex3f(p.x, p.y, p.z);
    gl::glEnd();
  }
  // Runs after the points are drawn: an object in front of a point covers it with black, so a
  // hidden flare reads back dark.
  for (int32_t i = 0; i < scene.objectCount; ++i) {
    const _3DQ_OBJECT* o = q3d::drawable(scene, i);
    if (o && o->visible && scene.materials[o->material].flaresize == 0.0f) q3dDrawObjectBlack(scene, i, time);
  }
  // A separate loop because the pixels count only once every occluder is drawn. The matrices are
  // still those the points were drawn with, so the raster position lands on the same spot.
  for (int32_t i = 0; i < scene.objectCount; ++i)
    if (isFlare(scene, i)) scene.objects[i].flareColor = flareBrightness(q3d::animatedPivot(scene, i, time));
  gl::glDisable(GL_ALPHA_TEST);
  gl::glDepthMask(GL_TRUE);
}

void q3dDrawFlares(const _3DQ_SCENE& scene, float time) {
  gl::glEnable(GL_TEXTURE_2D);
  gl::glDepthMask(GL_FALSE);
  const _3DQ_VECTOR d = q3dVecSub(q3dEye, q3dTarget);
  const double flat = double(d.x) * d.x + double(d.z) * d.z;
  const double rLength = std::sqrt(flat);
  // Perpendicular to both d and r, which spans the quad's plane with it. For d = (0, 0, 10), r is
  // (-1, 0, 0) and up is (0, 1, 0).
  const double u[3] = {-double(d.x) * d.y, flat, -double(d.z) * d.y};
  const double uLength = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  // Looking straight along y leaves flat at 0; no flare is drawn then, which avoids the division
  // by zero.
  if (rLength != 0.0 && uLength != 0.0) {
    const _3DQ_VECTOR r{float(-d.z / rLength), 0.0f, float(d.x / rLength)};
    const _3DQ_VECTOR up{float(u[0] / uLength), float(u[1] / uLength), float(u[2] / uLength)};
    for (int32_t i = 0; i < scene.objectCount; ++i) {
      // visible is not asked, because the flare test has hidden these objects.
      if (!isFlare(scene, i)) continue;
      const _3DQ_OBJECT& o = scene.objects[i];
      const _3DQ_MATERIAL& m = scene.materials[o.material];
      const float s = m.flaresize;
      const _3DQ_VECTOR p = q3d::animatedPivot(scene, i, time);
      gl::glBindTexture(GL_TEXTURE_2D, GLuint(m.texture));
      gl::glDisable(GL_CULL_FACE);
      gl::glDisable(GL_DEPTH_TEST);
      gl::glDisable(GL_LIGHTING);
      gl::glEnable(GL_BLEND);
      gl::glBlendFunc(GL_ONE, GL_ONE);
      gl::glColor3f(o.flareColor.r, o.flareColor.g, o.flareColor.b);
      // The corners lie on the axes through p, so the square stands on its tip and flaresize is
      // half its diagonal. In strip order the two triangles share the edge from -up to +up.
      const _3DQ_VECTOR corners[4] = {q3dVecSub(p, q3dVecScale(r, s)), q3dVecSub(p, q3dVecScale(up, s)),
                                      q3dVecAdd(p, q3dVecScale(up, s)), q3dVecAdd(p, q3dVecScale(r, s))};
      gl::glBegin(GL_TRIANGLE_STRIP);
      for (int c = 0; c < 4; ++c) {
        gl::glTexCoord2f(float(c & 1), float(c >> 1));
        gl::glVertex3f(corners[c].x, corners[c].y, corners[c].z);
      }
      gl::glEnd();
    }
  }
  gl::glDepthMask(GL_TRUE);
}

void q3dShowObject(_3DQ_SCENE& scene, std::string_view name) { setVisible(scene, name, 1); }

void q3dHideObject(_3DQ_SCENE& scene, std::string_view name) { setVisible(scene, name, 0); }

int32_t q3dFindObject(const _3DQ_SCENE& scene, std::string_view name) {
  int32_t found = 65535;
  for (int32_t i = 0; scene.objects && i < scene.objectCount; ++i)
    if (q3dStrView(scene.objects[i].name) == name) found = i;
  return found;
}

void q3dClear() {
  gl::glClearColor(0, 0, 0, 0);
  // Obeys the depth mask, which is why the passes end with it switched on.
  gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  gl::glClear(GL_STENCIL_BUFFER_BIT);
}
