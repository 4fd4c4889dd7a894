// The effect player's set-up and its renderer: the textures and random data
// it prepares, and one action per operator kind.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "app/gl_ext.h"
#include "app/gl_unit.h"
#include "app/q3d/q3d_anim.h"
#include "app/q3d/q3d_particles.h"
#include "app/q3d/q3d_render.h"
#include "app/q3d/q3d_shadow_gl.h"
#include "app/qex/qex.h"
#include "app/qex/qex_draw.h"
#include "app/qex/qex_internal.h"
#include "app/random.h"

// Prepares random points, noise and render textures in qexInit, then plays a project in qexRender:
// operators run in file order, each active key yields a value, and the table at the end maps the
// operator's kind to an action. qexInit needs a current GL context and comes first. Actions
// communicate through shared state: kinds 3000 and 2003 write render textures that kinds 1005 and
// 2001 to 2003 read, scene angles and field of view stay as last set, and GL state carries over.
// The order of operators therefore matters.
QEX_Cloud qexCloud{};
int32_t qexNoiseTextures[QEX_NOISE_TEXTURES] = {};
int32_t qexRenderTextures[QEX_RENDER_TEXTURES] = {};
// While a program is 0, its pass draws the plain textured quad instead.
uint32_t qexShaderA = 0, qexShaderB = 0;

namespace app::qex {

namespace gl = app::gl;

// Low byte first: the bytes 44 and 1 give 44 + 256 = 300. It reads params[i] and params[i + 1], so
// i must not be the last index.
int32_t u16(const QEX_Operator& op, int i) { return op.params[i] + 256 * op.params[i + 1]; }

// Null for an index out of range or a project without scenes. The actions rely on this to skip
// targets that do not exist.
_3DQ_SCENE* sceneAt(const QEX_Project& p, int32_t index) {
  return p.scenes && index >= 0 && index < p.sceneCount ? &p.scenes[index] : nullptr;
}

// Accepts a null scene, so a sceneAt result can be passed straight in.
_3DQ_OBJECT* objectAt(_3DQ_SCENE* scene, int32_t index) {
  return scene && scene->objects && index >= 0 && index < scene->objectCount ? &scene->objects[index] : nullptr;
}

// On false the name is left untouched. A slot that was never created holds 0 and still returns
// true.
bool renderTexture(int32_t r, GLuint& name) {
  if (r < 0 || r >= QEX_RENDER_TEXTURES) return false;
  name = GLuint(qexRenderTextures[r]);
  return true;
}

// The last mode listed stays current after the call, so the order of the list decides which matrix
// later GL calls change.
void identity(std::initializer_list<GLenum> modes) {
  for (GLenum m : modes) {
    gl::glMatrixMode(m);
    gl::glLoadIdentity();
  }
}

namespace {

// The rectangle of kinds 1 and 3000: x and y as stored, the size scaled by
// the value and the screen.
struct Rect {
  int32_t x, y, w, h;
};
Rect scaledRect(const QEX_Operator& op, float v) {
  // A stored width of 1024 at value 500 on a 512 wide screen (scale 0.5) gives 1024 * 0.5 * 0.5 =
  // 256. The position ignores both factors.
  return Rect{u16(op, 0), u16(op, 2), roundToInt32(double(u16(op, 4)) * v / 1000 * qexScreenScaleX),
              roundToInt32(double(u16(op, 6)) * v / 1000 * qexScreenScaleY)};
}

// The quad of the render-texture and shader kinds.
void fullScreenQuad() {
  // The corners are at -1 and 1, which fills the viewport only while modelview and projection are
  // identity, so callers reset both first.
  gl::glBegin(GL_QUADS);
  gl::glTexCoord2f(1, 1);
  gl::glVertex2f(1, 1);
  gl::glTexCoord2f(0, 1);
  gl::glVertex2f(-1, 1);
  gl::glTexCoord2f(0, 0);
  gl::glVertex2f(-1, -1);
  gl::glTexCoord2f(1, 0);
  gl::glVertex2f(1, -1);
  gl::glEnd();
}

// One shader pass over a render texture. Program 0, or a renderer without
// the shader entry points, draws the same quad with fixed function.
struct PassOptions {
  bool otherUnitsOff;  // disable texturing on units 1 to 3
  bool blendOff;       // disable blending before the quad
};
// Binds the texture on the active unit, clears the screen and draws one quad. As the screen is
// cleared, a picture needed from it must be copied to a texture before the call.
void shaderPass(uint32_t program, GLuint texture, float v, PassOptions o) {
  // The entry points are null when the driver lacks them, so all four are tested before any is
  // called.
  const bool shaded = program != 0 && gl::glUseProgramObjectARB && gl::glGetUniformLocationARB &&
                      gl::glUniform1fARB && gl::glUniform1iARB;
  if (shaded) {
    gl::glUseProgramObjectARB(program);
    // Uniforms are set on the program in use, so this has to follow glUseProgramObjectARB.
    gl::glUniform1fARB(gl::glGetUniformLocationARB(program, "SIZE"), v / 1000);
  }
  if (o.otherUnitsOff && gl::glActiveTextureARB) {
    for (GLenum unit : {GL_TEXTURE1, GL_TEXTURE2, GL_TEXTURE3}) {
      gl::glActiveTextureARB(unit);
      gl::glDisable(GL_TEXTURE_2D);
    }
    // Back to unit 0, or the enable and bind below would act on unit 3.
    gl::glActiveTextureARB(GL_TEXTURE0);
  }
  const GLint sampler = shaded ? gl::glGetUniformLocationARB(program, "texture") : -1;
  gl::glEnable(GL_TEXTURE_2D);
  gl::glBindTexture(GL_TEXTURE_2D, texture);
  // The sampler takes a texture unit number, not a texture name; 0 is the unit bound just above.
  if (shaded) gl::glUniform1iARB(sampler, 0);
  gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  identity({GL_MODELVIEW, GL_PROJECTION});
  gl::glDisable(GL_LIGHTING);
  gl::glColor3f(1, 1, 1);
  if (o.blendOff) gl::glDisable(GL_BLEND);
  fullScreenQuad();
  // Returns to fixed function, which the other actions draw with.
  if (shaded) gl::glUseProgramObjectARB(0);
}

// The actions, one per kind, with the value of one active key.
using Action = void (*)(QEX_Project& p, const QEX_Operator& op, float v);

void actViewport(QEX_Project&, const QEX_Operator& op, float v) {
  const Rect r = scaledRect(op, v);
  gl::glViewport(r.x, r.y, r.w, r.h);
}

void actAngle(QEX_Project& p, const QEX_Operator& op, float v) {
  _3DQ_SCENE* s = sceneAt(p, op.target);
  // Byte 2 picks the axis (0 x, 1 y, 2 z; larger values do nothing). Byte 3 set to 1 applies the
  // angle to all objects and ignores the object number in bytes 0 and 1.
  const uint8_t axis = op.params[2];
  if (!s || axis > 2) return;
  auto set = [&](_3DQ_OBJECT& o) { (axis == 0 ? o.angles.x : axis == 1 ? o.angles.y : o.angles.z) = v; };
  if (op.params[3] == 1) {
    for (int32_t i = 0; i < s->objectCount && s->objects; ++i) set(s->objects[i]);
  } else if (_3DQ_OBJECT* o = objectAt(s, u16(op, 0))) {
    set(*o);
  }
}

void actFieldOfView(QEX_Project& p, const QEX_Operator& op, float v) {
  // Here the value is in whole degrees, not thousandths: 90 is stored as about 1.571 radians. It
  // stays in the scene until written again.
  if (_3DQ_SCENE* s = sceneAt(p, op.target)) s->camerafov = float(double(v) * std::numbers::pi / 180);
}

void actClear(QEX_Project&, const QEX_Operator& op, float v) {
  // Scales the colour and the alpha: a byte of 255 at value 1000 gives 1.0, at value 500 it gives
  // 0.5.
  const float k = v / 1000;
  gl::glClearColor(k * op.params[0] / 255, k * op.params[1] / 255, k * op.params[2] / 255, k);
  // Each byte is meant as a 0 or 1 switch; the sum is taken as it stands.
  const GLbitfield mask = op.params[3] * GL_COLOR_BUFFER_BIT + op.params[4] * GL_DEPTH_BUFFER_BIT +
                          op.params[5] * GL_ACCUM_BUFFER_BIT + op.params[6] * GL_STENCIL_BUFFER_BIT;
  gl::glClear(mask);
}

void actScene(QEX_Project& p, const QEX_Operator& op, float v) {
  _3DQ_SCENE* s = sceneAt(p, op.target);
  if (!s) return;
  if (op.params[2] == 1) {
    // The first pass gives the volumes their depth; the second redraws the
    // scene only where the stencil stayed 0, outside every volume.
    q3dRenderSceneEyeLights(*s, v);
    const _3DQ_LIGHT& light = s->lights[0];
    // A light with keys is taken at its animated position for this time, otherwise at its fixed
    // one.
    q3dRenderShadowVolumes(*s, light.keyCount > 0 ? q3dLightPositionAt(*s, 0, v) : light.pos, v);
    // Drops the first pass's depth so the redraw is not tested against it. The stencil must
    // survive, as it holds the shadow result.
    gl::glClear(GL_DEPTH_BUFFER_BIT);
    gl::glStencilFunc(GL_EQUAL, 0, ~0u);
    q3dRenderScene(*s, v);
    // Left on, the test would also cut the particles and later operators to the unshadowed area.
    gl::glDisable(GL_STENCIL_TEST);
  } else {
    q3dRenderScene(*s, v);
  }
  if (op.params[1] == 1) {
    // The particles draw with the scene pass's camera and modelview matrix.
    gl::glMatrixMode(GL_TEXTURE);
    // Clears any texture matrix left behind; the modelview matrix is only selected again, not
    // reset, because the particles need it.
    gl::glLoadIdentity();
    gl::glMatrixMode(GL_MODELVIEW);
    gl::glDisable(GL_LIGHTING);
    q3dUpdateParticles(*s, v);
  }
}

void actInterface(QEX_Project& p, const QEX_Operator& op, float v) {
  if (p.interfaces && op.target >= 0 && op.target < p.interfaceCount) ifeDraw(p.interfaces[op.target], v);
}

void actNoise(QEX_Project&, const QEX_Operator&, float v) { qexNoiseOverlay(v); }

void actTextureQuad(QEX_Project&, const QEX_Operator& op, float v) {
  GLuint texture = 0;
  if (!renderTexture(op.params[3], texture)) return;
  const float k = v / 1000;
  gl::glEnable(GL_TEXTURE_2D);
  gl::glColor3f(k * op.params[0] / 255, k * op.params[1] / 255, k * op.params[2] / 255);
  // Mode 0 overwrites, 1 adds, and 2 mixes by the texture's own colour, so that black lets the
  // background through. Any other mode keeps the blending left by earlier drawing.
  switch (op.params[4]) {
    case 0: gl::glDisable(GL_BLEND); break;
    case 1: gl::glEnable(GL_BLEND), gl::glBlendFunc(GL_ONE, GL_ONE); break;
    case 2: gl::glEnable(GL_BLEND), gl::glBlendFunc(GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR); break;
    default: break;
  }
  gl::glBindTexture(GL_TEXTURE_2D, texture);
  gl::glDisable(GL_CULL_FACE);
  gl::glDisable(GL_DEPTH_TEST);
  identity({GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE});
  gl::glDisable(GL_LIGHTING);
  fullScreenQuad();
}

void actShaderA(QEX_Project&, const QEX_Operator& op, float v) {
  GLuint texture = 0;
  if (renderTexture(op.params[0], texture)) shaderPass(qexShaderA, texture, v, {true, false});
}

void actShaderB(QEX_Project&, const QEX_Operator& op, float v) {
  GLuint texture = 0;
  if (renderTexture(op.params[0], texture)) shaderPass(qexShaderB, texture, v, {true, false});
}

void actShaderPair(QEX_Project&, const QEX_Operator& op, float v) {
  GLuint texture = 0;
  if (!renderTexture(op.params[0], texture)) return;
  // Drawn without blending so that only shader A's result is on screen for the copy.
  shaderPass(qexShaderA, texture, v, {false, true});
  gl::glBindTexture(GL_TEXTURE_2D, GLuint(qexRenderTextures[0]));
  // Copies that result into render texture 0, replacing its former content. It has to happen
  // before the second pass, which clears the screen. On an 800 wide screen the width is 1024 *
  // 0.78125 = 800.
  gl::glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, roundToInt32(1024.0 * qexScreenScaleX),
                       roundToInt32(768.0 * qexScreenScaleY), 0);
  shaderPass(qexShaderB, GLuint(qexRenderTextures[0]), v, {false, false});
}

void actScreenCopy(QEX_Project&, const QEX_Operator& op, float v) {
  GLuint texture = 0;
  if (!renderTexture(op.params[8], texture)) return;
  const Rect r = scaledRect(op, v);
  gl::glEnable(GL_TEXTURE_2D);
  gl::glBindTexture(GL_TEXTURE_2D, texture);
  // Redefines the texture at the size of the rectangle, whatever size it had before, so a changing
  // value also changes the texture's dimensions.
  gl::glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, r.x, r.y, r.w, r.h, 0);
}

// One row of the dispatch table; a new kind needs only a row here and a function with the Action
// signature.
struct KindAction {
  int32_t kind;
  Action act;
};
// Kinds not listed do nothing.
constexpr KindAction kActions[] = {
    {1, actViewport},       {6, actAngle},        {7, actFieldOfView},   {1000, actClear},    {1001, actScene},
    {1002, actInterface},   {1004, actNoise},     {1005, actTextureQuad}, {2001, actShaderA},
    {2002, actShaderB},     {2003, actShaderPair}, {3000, actScreenCopy},
    {4001, effectFlicker},  {4002, effectRing},   {4003, effectGrid},    {4004, effectLightning},
    {4005, effectCloud},    {4006, effectEmitterSwitch},
};

// Null for a kind that is not in the table; qexRender tests for it.
Action actionOf(int32_t kind) {
  for (const KindAction& k : kActions)
    if (k.kind == kind) return k.act;
  return nullptr;
}

}  // namespace

}  // namespace app::qex

using namespace app::qex;

void qexInit(int32_t width, int32_t height) {
  // Cached names from an earlier run would otherwise still be found and their old scenes copied.
  resetCache();
  for (int32_t i = 0; i < QEX_CLOUD_POINTS; ++i) {
    // The draw is made signed before the subtraction so that it can go below zero: a draw of 0
    // gives -3000 and 4000 gives 1000.
    qexCloud.x[i] = float(int32_t(appRandom(5000)) - 3000);
    qexCloud.y[i] = float(int32_t(appRandom(5000)) - 3000);
    qexCloud.z[i] = float(int32_t(appRandom(5000)) - 3000);
    // Maps the draw to the upper half of the grey range: 0 gives 0.5 and 500 gives 0.75.
    qexCloud.w[i] = float(double(appRandom(1000)) / 2000 + 0.5);
  }
  // Sizes in a project are meant for 1024 by 768, so a 1600 wide screen gets a scale of 1.5625.
  qexScreenScaleX = float(width) / 1024;
  qexScreenScaleY = float(height) / 768;
  std::vector<uint8_t> noise(256 * 256);
  for (int32_t& name : qexNoiseTextures) {
    // 65536 draws for each texture from the same sequence as the effects, so changing the count or
    // size shifts all later random numbers.
    for (uint8_t& b : noise) b = uint8_t(appRandom(256));
    GLuint t = 0;
    gl::glGenTextures(1, &t);
    name = int32_t(t);
    gl::glBindTexture(GL_TEXTURE_2D, t);
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Must be set, because GL's default minifying filter expects mipmaps and none are uploaded
    // here.
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl::glTexImage2D(GL_TEXTURE_2D, 0, 1, 256, 256, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, noise.data());
  }
  // The render targets start black: the scratch block is zeroed and holds
  // the largest of the uploads.
  const bool screenSized = width >= 1 && height >= 1;
  // Multiplied in 64 bits so a large screen cannot overflow. Four bytes a pixel also cover RGB
  // rows padded to a multiple of 4: 1021 pixels take 3063 bytes, padded to 3064.
  const uint64_t screenBytes = screenSized ? uint64_t(width) * uint64_t(height) * 4 : 0;
  std::vector<uint8_t> scratch(size_t(std::max<uint64_t>(screenBytes, 256 * 256 * 4)));
  for (int32_t r = 0; r < QEX_RENDER_TEXTURES; ++r) {
    // The first four have the size of the screen, the rest are 256 by 256.
    const bool small = r >= 4;
    qexRenderTextures[r] = 0;
    // Without a usable screen size the slot keeps the name 0, while the small textures are still
    // made.
    if (!small && !screenSized) continue;
    gl::glEnable(GL_TEXTURE_2D);
    GLuint t = 0;
    gl::glGenTextures(1, &t);
    qexRenderTextures[r] = int32_t(t);
    gl::glBindTexture(GL_TEXTURE_2D, t);
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Keeps linear filtering from mixing in the opposite edge when the texture is stretched over
    // the screen.
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl::glTexImage2D(GL_TEXTURE_2D, 0, 3, small ? 256 : width, small ? 256 : height, 0, GL_RGB, GL_UNSIGNED_BYTE,
                     scratch.data());
  }
}

void qexRender(QEX_Project& project, float time) {
  for (int32_t i = 0; i < project.operatorCount && project.operators; ++i) {
    const QEX_Operator& op = project.operators[i];
    const Action act = actionOf(op.kind);
    // Keys are not exclusive: if two cover this time, the action runs twice, in key order.
    for (int32_t k = 0; k < op.keyCount && op.keys; ++k) {
      const QEX_Key& key = op.keys[k];
      if (!keyActive(key, time)) continue;
      // Evaluated before the action is tested, so a random key of a kind not in the table still
      // takes its draw.
      const float v = qexEnvelope(key.easing, float(key.start), float(key.end), float(key.startValue),
                                  float(key.middleValue), float(key.endValue), time);
      if (act) act(project, op, v);
    }
  }
}

void qexNoiseOverlay(float intensity) {
  // A new pick at every call makes the noise flicker.
  gl::glBindTexture(GL_TEXTURE_2D, GLuint(qexNoiseTextures[appRandom(31)]));
  gl::glEnable(GL_TEXTURE_2D);
  gl::glDisable(GL_LIGHTING);
  identity({GL_PROJECTION, GL_MODELVIEW, GL_TEXTURE});
  gl::glEnable(GL_BLEND);
  gl::glBlendFunc(GL_ONE, GL_ONE);
  // An intensity of 1000 adds the noise at full strength, and 0 adds nothing.
  const float k = intensity / 1000;
  gl::glColor3f(k, k, k);
  gl::glDisable(GL_CULL_FACE);
  gl::glDisable(GL_DEPTH_TEST);
  gl::glBegin(GL_QUADS);
  gl::glTexCoord2f(0, 0);
  gl::glVertex2f(-1, 1);
  gl::glTexCoord2f(1, 0);
  gl::glVertex2f(1, 1);
  gl::glTexCoord2f(1, 1);
  gl::glVertex2f(1, -1);
  gl::glTexCoord2f(0, 1);
  gl::glVertex2f(-1, -1);
  gl::glEnd();
}
