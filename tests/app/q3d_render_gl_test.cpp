// The scene passes: the blend, depth and depth-function tables, pass order,
// the camera checks and camera set-ups, the mirrored, scaled, eye-light and
// reflection passes, picking, the flare test and flares, the scene's
// textures, every sample scene drawn by the render fixture; and headless,
// the name look-ups and the nearest pick hit.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "base/testing.h"
#include "tests/app/q3d_scene_samples.h"
#include "tests/tl/image_files.h"

namespace {

using namespace q3dtest;
namespace gl = app::gl;

class GlQ3dRender : public RenderFixture {};

// Over a half-red square behind it, a green square of the given alpha drawn
// with the blend mode (and the back square's own mode before it).
TEST_F(GlQ3dRender, BlendTable) {
  struct Case {
    uint8_t backBlend, blend;
    float alpha;
    int r, g, b;
  } cases[] = {
      {0, 0, 1, 0, 128, 0},     {0, 1, 1, 128, 128, 0},  {0, 2, 0.25f, 96, 32, 0}, {0, 3, 0.25f, 32, 96, 0},
      {0, 4, 1, 128, 64, 0},    {1, 7, 1, 128, 128, 0},  // 7 keeps the additive blend of the square before
      {0, 7, 1, 0, 128, 0},
  };
  for (const Case& c : cases) {
    OwnedScene f;
    flatCamera(f);
    const int32_t back = flatMaterial(f, "back", {0.5f, 0, 0});
    const int32_t front = flatMaterial(f, "front", {0, 0.5f, 0}, c.alpha);
    f.materials[back].blend = c.backBlend;
    f.materials[front].blend = c.blend;
    square(f, "back", 1, 1, back);
    square(f, "front", 0, 1, front);
    f.done();
    ASSERT_TRUE(load(f));
    frame();
    SCOPED_TRACE(int(c.blend));
    expectColour(centre(), c.r, c.g, c.b);
  }
}

// A red square at x = 0 drawn first, then a green one at bx with its own
// depth settings: which one shows.
TEST_F(GlQ3dRender, DepthTables) {
  struct Case {
    uint8_t redDepthtest, depthtest, depthFunc;
    float bx;
    bool green;
  } cases[] = {
      {0, 0, 0, 1, false}, {0, 0, 0, -1, true}, {0, 1, 0, 1, false}, {0, 2, 0, 1, true},
      {0, 3, 0, 1, true},  {1, 0, 0, 1, true},   // red wrote no depth
      {3, 7, 0, 1, true},                        // 7 keeps red's test off
      {0, 0, 3, 1, true},  {0, 0, 3, -1, false}, {0, 0, 4, 0, true}, {0, 0, 1, 0, true},
      {0, 0, 2, 0, true},  {0, 0, 0, 0, false},  {0, 0, 9, 0, false},  // other values: less
  };
  for (const Case& c : cases) {
    OwnedScene f;
    flatCamera(f);
    const int32_t red = flatMaterial(f, "red", {1, 0, 0});
    const int32_t green = flatMaterial(f, "green", {0, 1, 0});
    f.materials[red].depthtest = c.redDepthtest;
    f.materials[green].depthtest = c.depthtest;
    f.materials[green].depthFunc = c.depthFunc;
    square(f, "red", 0, 1, red);
    square(f, "green", c.bx, 1, green);
    f.done();
    ASSERT_TRUE(load(f));
    frame();
    SCOPED_TRACE(::testing::Message() << int(c.redDepthtest) << " " << int(c.depthtest) << " "
                                      << int(c.depthFunc) << " " << c.bx);
    expectColour(centre(), c.green ? 0 : 255, c.green ? 255 : 0, 0);
    GLboolean mask = GL_FALSE;
    gl::glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_TRUE(mask) << "depth writes back on after the pass";
  }
}

// Two squares at one depth: the first drawn wins, and pass 0 comes first
// whatever the index.
TEST_F(GlQ3dRender, PassOrderAndPassLimits) {
  OwnedScene f;
  flatCamera(f);
  square(f, "late", 0, 1, flatMaterial(f, "green", {0, 1, 0})).passno = 1;
  square(f, "early", 0, 1, flatMaterial(f, "red", {1, 0, 0}));
  f.done();
  ASSERT_TRUE(load(f));
  EXPECT_EQ(scene_.maxPassNo, 1);
  frame();
  expectColour(centre(), 255, 0, 0);
  // Above maxPassNo: never drawn by the standard pass.
  scene_.objects[1].passno = 2;
  frame();
  expectColour(centre(), 0, 255, 0);
  scene_.objects[0].passno = -1;
  frame();
  expectColour(centre(), 0, 0, 0);
}

TEST_F(GlQ3dRender, LargestFilePassnoDrawsAtOnce) {
  OwnedScene f;
  flatCamera(f);
  square(f, "far", 0, 1, flatMaterial(f, "green", {0, 1, 0})).passno = std::numeric_limits<int32_t>::max();
  f.done();
  ASSERT_TRUE(load(f));
  EXPECT_EQ(scene_.maxPassNo, std::numeric_limits<int32_t>::max());
  frame();
  expectColour(centre(), 0, 255, 0);
}

TEST_F(GlQ3dRender, CameraCheckLines) {
  base::testing::logReset();
  SYS_DbgLogFile("q3d.log");
  SYS_DbgSetFlag(SYS_DBG_FILE);
  OwnedScene f;
  flatCamera(f);
  square(f, "a", 0, 1, flatMaterial(f, "red", {1, 0, 0}));
  f.scene.cameraTargetKeyCount = 0;
  f.scene.cameraTargetKeys = nullptr;
  f.done();
  ASSERT_TRUE(load(f));
  q3dRenderScene(scene_, 0);
  std::string text = quelltest::readFile("q3d.log");
  EXPECT_NE(text.find(std::string(Q3D_NO_CAMERA_PASS)), std::string::npos);
  EXPECT_EQ(text.find(std::string(Q3D_NO_CAMERA_SETUP)), std::string::npos);
  q3dSetCamera(scene_, 0);
  text = quelltest::readFile("q3d.log");
  EXPECT_NE(text.find(std::string(Q3D_NO_CAMERA_SETUP)), std::string::npos);
  base::testing::logReset();
}

// The projection matrix of q3dSetCamera is perspective x scale x look-at.
TEST_F(GlQ3dRender, SetCameraMatrixIsTheProduct) {
  OwnedScene f;
  flatCamera(f);
  cameraPath(f, {{0, -5, 2, 1}}, {{0, 1, 0.5f, -0.25f}});
  f.scene.camerafov = 0.9f;
  f.scene.cameranear = 0.5f;
  f.scene.camerafar = 50;
  square(f, "a", 0, 1, flatMaterial(f, "red", {1, 0, 0}));
  f.done();
  ASSERT_TRUE(load(f));
  q3dEye = {7, 7, 7};
  q3dSetCamera(scene_, 0);
  EXPECT_EQ(q3dEye.x, 7) << "the camera set-up writes no eye";
  using M = std::array<double, 16>;  // column-major, as OpenGL
  const auto mul = [](const M& a, const M& b) {
    M r{};
    for (int c = 0; c < 4; ++c)
      for (int row = 0; row < 4; ++row)
        for (int k = 0; k < 4; ++k) r[c * 4 + row] += a[k * 4 + row] * b[c * 4 + k];
    return r;
  };
  const double fovy = 0.9 * 180.0 / 3.14159265358979323846, fy = 1.0 / std::tan(fovy * 3.14159265358979323846 / 360);
  const double n = 0.5, fa = 50;
  M p{};
  p[0] = fy / 1.3333333333333333;
  p[5] = fy;
  p[10] = (fa + n) / (n - fa);
  p[11] = -1;
  p[14] = 2 * fa * n / (n - fa);
  M s{};
  s[0] = s[5] = s[10] = 0.00001;
  s[15] = 1;
  const double eye[3] = {-5, 2, 1}, at[3] = {1, 0.5, -0.25}, up[3] = {0, 0, 1};
  double fw[3] = {at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]};
  const auto norm = [](double* v) {
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; ++i) v[i] /= l;
  };
  const auto cross = [](const double* a, const double* b, double* r) {
    r[0] = a[1] * b[2] - a[2] * b[1];
    r[1] = a[2] * b[0] - a[0] * b[2];
    r[2] = a[0] * b[1] - a[1] * b[0];
  };
  norm(fw);
  double side[3], u[3];
  cross(fw, up, side);
  norm(side);
  cross(side, fw, u);
  M l{};
  for (int i = 0; i < 3; ++i) {
    l[i * 4 + 0] = side[i];
    l[i * 4 + 1] = u[i];
    l[i * 4 + 2] = -fw[i];
  }
  l[15] = 1;
  M t{};
  t[0] = t[5] = t[10] = t[15] = 1;
  t[12] = -eye[0];
  t[13] = -eye[1];
  t[14] = -eye[2];
  const M want = mul(mul(p, s), mul(l, t));
  GLfloat got[16], model[16];
  gl::glGetFloatv(GL_PROJECTION_MATRIX, got);
  gl::glGetFloatv(GL_MODELVIEW_MATRIX, model);
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(got[i], want[i], 1e-6 + std::abs(want[i]) * 1e-5) << i;
    EXPECT_EQ(model[i], i % 5 == 0 ? 1.0f : 0.0f) << "the modelview stays the identity";
  }
  // The explicit set-up with the same eye and target gives the same matrix.
  q3dSetCameraExplicit(scene_, {-5, 2, 1}, {1, 0.5f, -0.25f});
  GLfloat again[16];
  gl::glGetFloatv(GL_PROJECTION_MATRIX, again);
  EXPECT_EQ(std::memcmp(got, again, sizeof got), 0);
}

// The scene's own camera looks elsewhere; the camera scene's sees the
// square. q3dScale applies after the camera and again in the drawer.
TEST_F(GlQ3dRender, MirroredPass) {
  OwnedScene camera;
  flatCamera(camera, "camera");
  camera.done();
  OwnedScene f;
  flatCamera(f);
  cameraPath(f, {{0, -5, 40, 0}}, {{0, 0, 40, 0}});
  square(f, "a", 0, 0.3f, flatMaterial(f, "red", {1, 0, 0}), 1.2f);
  f.done();
  ASSERT_TRUE(load(f));
  int x = 0, y = 0;
  screenOf(1.2f, 0, width_, height_, x, y);
  q3dClear();
  q3dRenderSceneMirrored(scene_, camera.scene, 0, 0);
  expectColour(pixel(x, y), 255, 0, 0, "through the camera scene's camera");
  EXPECT_EQ(q3dEye.x, -5);
  EXPECT_EQ(q3dEye.y, 0);
  q3dScale = {1, 0.5f, 1};
  q3dClear();
  q3dRenderScene(scene_, 0);
  expectColour(centre(), 0, 0, 0, "the scene's own camera looks away");
  q3dClear();
  q3dRenderSceneMirrored(scene_, camera.scene, 0, 0);
  expectColour(pixel(x, y), 0, 0, 0);
  screenOf(0.3f, 0, width_, height_, x, y);
  expectColour(pixel(x, y), 255, 0, 0, "scaled twice: y 1.2 x 0.25");
  writePng();
}

// The scale sits on the projection; the depth function stays the caller's.
TEST_F(GlQ3dRender, ScaledPassKeepsTheDepthFunction) {
  OwnedScene f;
  ASSERT_TRUE(load(oneSquare(f, {1, 0, 0})));
  GLfloat plain[16], scaled[16];
  q3dClear();
  q3dRenderScene(scene_, 0);
  gl::glGetFloatv(GL_PROJECTION_MATRIX, plain);
  q3dProjScale = 0.5f;
  gl::glDepthFunc(GL_LEQUAL);
  q3dClear();
  q3dRenderSceneScaled(scene_, 0);
  gl::glGetFloatv(GL_PROJECTION_MATRIX, scaled);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(scaled[i], plain[i] * (i < 12 ? 0.5f : 1.0f)) << i;
  expectColour(centre(), 255, 0, 0);
  GLint func = 0;
  gl::glGetIntegerv(GL_DEPTH_FUNC, &func);
  EXPECT_EQ(func, GL_LEQUAL);
  q3dRenderScene(scene_, 0);
  gl::glGetIntegerv(GL_DEPTH_FUNC, &func);
  EXPECT_EQ(func, GL_LESS) << "the standard pass sets it";
}

// Lights placed through the modelview the pass found, not the camera.
TEST_F(GlQ3dRender, EyeLightsPlacedBeforeTheCamera) {
  OwnedScene f;
  flatCamera(f);
  f.scene.lights[1].enabled = 1;
  f.scene.lights[1].pos = {10, -10, 20};
  square(f, "a", 0, 1, flatMaterial(f, "red", {1, 0, 0}));
  f.done();
  ASSERT_TRUE(load(f));
  gl::glMatrixMode(GL_MODELVIEW);
  gl::glLoadIdentity();
  gl::glTranslatef(1, 2, 3);
  q3dClear();
  q3dRenderSceneEyeLights(scene_, 0);
  GLfloat pos[4] = {};
  gl::glGetLightfv(GL_LIGHT1, GL_POSITION, pos);
  EXPECT_FLOAT_EQ(pos[0], 11);
  EXPECT_FLOAT_EQ(pos[1], -8);
  EXPECT_FLOAT_EQ(pos[2], 23);
  EXPECT_FLOAT_EQ(pos[3], 1);
  EXPECT_FALSE(gl::glIsEnabled(GL_LIGHT0));
  expectColour(centre(), 255, 0, 0);
  gl::glMatrixMode(GL_MODELVIEW);
  gl::glLoadIdentity();
  gl::glTranslatef(1, 2, 3);
  q3dRenderScene(scene_, 0);
  gl::glGetLightfv(GL_LIGHT1, GL_POSITION, pos);
  EXPECT_GT(std::abs(pos[0] - 11) + std::abs(pos[1] + 8), 1.0f) << "the standard pass places them in the view";
}

TEST_F(GlQ3dRender, DoublePass) {
  OwnedScene f;
  flatCamera(f);
  f.scene.cameranear = 1e-6f;
  f.scene.camerafar = 1;
  square(f, "mirror", 0, 1, flatMaterial(f, "blue", {0, 0, 1}));
  square(f, "thing", -1, 0.3f, flatMaterial(f, "red", {1, 0, 0}), 0, 0.5f);
  f.done();
  ASSERT_TRUE(load(f));
  q3dClear();
  q3dObjectsDrawn = 0;
  q3dRenderSceneDouble(scene_, 0, 0, 1, 1, -1, 0.5f);
  EXPECT_EQ(q3dObjectsDrawn, 3) << "the thing twice and the mirror once";
  EXPECT_EQ(q3dParamsA.x, 1.0f);
  EXPECT_FALSE(gl::glIsEnabled(GL_BLEND));
  writePng("mirror");
  expectColour(centre(), 0, 0, 255, "the mirror, added");
  q3dClear();
  q3dObjectsDrawn = 0;
  q3dRenderSceneDouble(scene_, scene_.objectCount, 0, 1, 1, -1, 0.5f);
  EXPECT_EQ(q3dObjectsDrawn, 4) << "both twice, no mirror";
}

TEST_F(GlQ3dRender, PickTheNearerObject) {
  OwnedScene f;
  flatCamera(f);
  square(f, "far", 1, 1, flatMaterial(f, "red", {1, 0, 0}));
  square(f, "near", 0, 0.5f, flatMaterial(f, "green", {0, 1, 0}));
  f.done();
  ASSERT_TRUE(load(f));
  q3dPickX = width_ / 2;
  q3dPickY = 479 - height_ / 2;
  EXPECT_EQ(q3dPickObjects(scene_, 0), 1);
  int x = 0, y = 0;
  screenOf(0.8f, 0.8f, width_, height_, x, y);
  q3dPickX = x;
  q3dPickY = 479 - y;
  EXPECT_EQ(q3dPickObjects(scene_, 0), 0) << "only the far square there";
  q3dPickX = 2;
  q3dPickY = 479 - 2;
  EXPECT_EQ(q3dPickObjects(scene_, 0), 0) << "no hit";
  GLint mode = 0;
  gl::glGetIntegerv(GL_RENDER_MODE, &mode);
  EXPECT_EQ(mode, GL_RENDER);
}

// A flare square at the origin and, in front of it, an occluder (or none).
struct FlareCase {
  const char* what;
  bool occluder;
  uint8_t rendermode;  // the occluder's: its strip covers the flare, its faces do not
  float flareX, flareY;
  bool open;
};

TEST_F(GlQ3dRender, FlareTestAndFlares) {
  const FlareCase cases[] = {
      {"open", false, 0, 0, 0, true},
      {"strip occluder", true, 1, 0, 0, false},
      {"face list beside it", true, 0, 0, 0, true},
      {"behind the eye", false, 0, -10, 0, false},
      // At window x 0: the block's left column lies outside and does not count.
      {"at the window's edge", false, 0, 0, 2.74f, true},
  };
  for (const FlareCase& c : cases) {
    SCOPED_TRACE(c.what);
    OwnedScene f;
    flatCamera(f);
    const int32_t flare = flatMaterial(f, "flare", {1, 0.5f, 0.25f});
    f.materials[flare].flaresize = 0.3f;
    const int32_t wall = flatMaterial(f, "wall", {0, 0, 0.5f});
    square(f, "flare", c.flareX, 0.1f, flare, c.flareY);
    if (c.occluder) {
      _3DQ_OBJECT& o = f.addObject("wall", {{-1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, 0.8f}},
                                   {{1, 3, 4}});
      o.material = wall;
      o.strip = f.keep(std::vector<uint16_t>{0, 1, 2, 3});
      o.stripLength = 4;
      o.rendermode = c.rendermode;
    }
    f.done();
    ASSERT_TRUE(load(f));
    renderAt(0);
    const _3DQ_RGB fc = scene_.objects[0].flareColor;
    if (c.open) {
      EXPECT_NEAR(fc.r, 1, 0.02);
      EXPECT_NEAR(fc.g, 0.5, 0.02);
      EXPECT_NEAR(fc.b, 0.25, 0.02);
      if (c.flareY == 0) expectColour(centre(), 255, 128, 64, "the flare's additive quad");
    } else {
      EXPECT_EQ(fc.r, 0);
      EXPECT_EQ(fc.g, 0);
      EXPECT_EQ(fc.b, 0);
      if (c.flareY == 0) expectColour(centre(), 0, 0, 0, "the quad adds nothing");
    }
    EXPECT_FALSE(scene_.objects[0].visible) << "the flare object is hidden from the passes";
    writePng(c.what);
  }
}

TEST_F(GlQ3dRender, NoFlaresAlongY) {
  OwnedScene f;
  flatCamera(f);
  cameraPath(f, {{0, 0, -5, 0}}, {{0, 0, 0, 0}});
  const int32_t flare = flatMaterial(f, "flare", {1, 1, 1});
  f.materials[flare].flaresize = 0.5f;
  square(f, "flare", 0, 0.1f, flare);
  f.done();
  ASSERT_TRUE(load(f));
  renderAt(0);
  EXPECT_GT(scene_.objects[0].flareColor.r, 0.9f) << "the flare test still sees it";
  expectColour(centre(), 0, 0, 0);
  GLboolean mask = GL_FALSE;
  gl::glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  EXPECT_TRUE(mask);
}

TEST_F(GlQ3dRender, SceneTexturesAndTheirReferences) {
  tl::memoryPut("tex/a.tga", tltest::tgaFile(4, 4, 24, tltest::pattern(4, 4, 3), true));
  tl::memoryPut("tex/b.tga", tltest::tgaFile(4, 4, 32, tltest::pattern(4, 4, 4), true));
  tl::memoryPut("tex/p.tga", tltest::tgaFile(4, 4, 24, tltest::pattern(4, 4, 3, 9), true));
  // The screen texture is one the caller holds in the registry.
  const int32_t screen = txmLoad("tex/p.tga", 1);
  q3dScreenTextures[0] = screen;
  const auto refs = [] {
    int32_t n = 0;
    for (const txNode& e : txmNodes)
      if (!e.free) n += e.refs;
    return n;
  };
  const int32_t before = refs();
  OwnedScene f;
  flatCamera(f);
  for (const char* name : {"a.tga", "b.tga", "a.tga", "$framebuffer$.jpg"}) {
    const int32_t m = flatMaterial(f, name, {1, 1, 1});
    f.materials[m].textured = 1;
    f.materials[m].texturename = shortStr(name);
    f.materials[m].magtype = 1;
  }
  f.materials[1].envmap = 1;
  f.materials[1].envmaptexture = shortStr("a.tga");
  _3DQ_OBJECT& o = square(f, "emitter", 0, 1, 0);
  o.particle.particleenabled = 1;
  o.particle.particletexture = shortStr("p.tga");
  square(f, "quiet", 0, 1, 0).particle.particletexture = shortStr("b.tga");  // not emitting
  f.done();
  ASSERT_TRUE(load(f, {}, "tex"));
  EXPECT_EQ(scene_.materials[3].texture, screen);
  EXPECT_EQ(scene_.materials[3].bitDepth, 24);
  EXPECT_EQ(scene_.materials[0].texture, scene_.materials[2].texture);
  EXPECT_EQ(scene_.materials[0].bitDepth, 24);
  EXPECT_EQ(scene_.materials[1].bitDepth, 32);
  EXPECT_NE(scene_.materials[1].envTexture, scene_.materials[0].texture) << "the environment map's own mode";
  EXPECT_NE(scene_.objects[0].particle.texture, 0);
  EXPECT_EQ(scene_.objects[1].particle.texture, 0);
  EXPECT_EQ(refs(), before + 5);
  q3dReleaseSceneTextures(scene_);
  textures_ = false;
  EXPECT_EQ(refs(), before) << "every reference taken is back, the screen texture's untouched";
  q3dScreenTextures[0] = 0;
}

// Each sample scene through the fixture's whole frame: the pixels it lights
// at two times, and the particles drawn in each frame. A sample that names a
// texture gets it from the folder "tex" as a white image, so what it lights
// is the colour it draws.
TEST_F(GlQ3dRender, SampleScenes) {
  constexpr size_t kPixels = 160 * 120;
  struct Sample {
    const char* name;
    void (*make)(OwnedScene&);
    size_t leastLit;
    int32_t particles[2];  // drawn in the frame at 0 and at 50
    const char* texture;   // a white TGA of this name in "tex", or none
    Rgba colour;           // of every lit pixel; r -1 for none
  } samples[] = {{"cube", sampleCube, kPixels / 50, {0, 0}, nullptr, {-1, 0, 0, 0}},
                 // Four new sparks a frame: the second frame draws the first
                 // four once more, one step on.
                 {"emitter", sampleEmitter, 10, {4, 8}, nullptr, {-1, 0, 0, 0}},
                 // The flare's square of half-diagonal 0.5 at 4.24 from the
                 // eye covers about 580 pixels, added in the ambient colour
                 // (1, 0.75, 0.5) that the flare test read back.
                 {"flare", sampleFlare, 400, {0, 0}, "flare.tga", {255, 191, 128, 0}},
                 {"caster", sampleCaster, kPixels / 50, {0, 0}, nullptr, {-1, 0, 0, 0}}};
  for (const Sample& s : samples) {
    SCOPED_TRACE(s.name);
    OwnedScene f;
    s.make(f);
    if (s.texture) {
      tl::memoryPut(std::string("tex/") + s.texture, tltest::tgaFile(4, 4, 24, tltest::Bytes(4 * 4 * 3, 255), true));
      ASSERT_TRUE(load(f, {}, "tex"));
    } else {
      ASSERT_TRUE(load(f));
    }
    appRandSeed = 2056;
    appRandReset();
    for (int k = 0; k < 2; ++k) {
      const float time = k * 50.0f;
      q3dParticlesDrawn = 0;
      renderAt(time);
      EXPECT_EQ(q3dParticlesDrawn, s.particles[k]) << "at " << time;
      const std::vector<uint8_t> px = readBack();
      size_t lit = 0, otherColour = 0;
      bool sparkColoured = true;
      for (size_t i = 0; i < px.size(); i += 4) {
        if (px[i] + px[i + 1] + px[i + 2] <= 30) continue;
        ++lit;
        // The sparks are orange (1, 0.6, 0.2), added up where they overlap.
        sparkColoured = sparkColoured && px[i] >= px[i + 1] && px[i + 1] >= px[i + 2];
        if (s.colour.r >= 0 && (std::abs(px[i] - s.colour.r) > 3 || std::abs(px[i + 1] - s.colour.g) > 3 ||
                                std::abs(px[i + 2] - s.colour.b) > 3))
          ++otherColour;
      }
      EXPECT_GE(lit, s.leastLit) << "at " << time;
      if (s.particles[k] > 0) {
        EXPECT_TRUE(sparkColoured) << "at " << time;
      }
      if (s.colour.r >= 0) {
        EXPECT_EQ(otherColour, 0u) << "lit pixels of another colour at " << time;
        expectColour(centre(), s.colour.r, s.colour.g, s.colour.b, "the middle of the view");
      }
      writePng(std::string(s.name) + "-" + std::to_string(int(time)));
    }
  }
}

TEST(Q3dRenderNames, FindShowHide) {
  OwnedScene f;
  flatCamera(f);
  const int32_t m = flatMaterial(f, "m", {1, 1, 1});
  for (const char* name : {"a", "b", "a", "A"}) square(f, name, 0, 1, m).visible = 1;
  f.done();
  _3DQ_SCENE& s = f.scene;
  struct Case {
    const char* name;
    int32_t found;
  } cases[] = {{"a", 2}, {"b", 1}, {"A", 3}, {"", 65535}, {"ab", 65535}, {"a ", 65535}};
  for (const Case& c : cases) EXPECT_EQ(q3dFindObject(s, c.name), c.found) << c.name;
  q3dHideObject(s, "a");
  EXPECT_EQ(s.objects[0].visible + s.objects[1].visible * 2 + s.objects[2].visible * 4 + s.objects[3].visible * 8,
            2 + 8);
  q3dHideObject(s, "none");
  q3dShowObject(s, "a");
  EXPECT_TRUE(s.objects[0].visible && s.objects[2].visible);
  _3DQ_SCENE empty{};
  EXPECT_EQ(q3dFindObject(empty, "a"), 65535);
}

TEST(Q3dRenderPick, NearestHitReadsRecordsByTheirCounts) {
  const uint32_t low = 0x7FFFFF00u, high = 0x80000100u;
  struct Case {
    const char* what;
    std::vector<uint32_t> buffer;
    int32_t hits, name;
  } cases[] = {
      {"below 2^31 first", {1, low, low, 4, 1, high, high, 9}, 2, 4},
      {"below 2^31 second", {1, high, high, 9, 1, low, low, 4}, 2, 4},
      {"equal depths: the first", {1, low, low, 4, 1, low, low, 9}, 2, 4},
      {"no hit", {1, low, low, 4}, 0, 0},
      {"overflow", {1, low, low, 4}, -1, 0},
      {"a record of two names", {2, high, high, 7, 8, 1, low, low, 5}, 2, 5},
      {"a record of no names", {0, low, low, 1, high, high, 6}, 2, 0},
      {"a count past the buffer", {1, high, high, 3, 100, low, low}, 2, 3},
      {"more hits than records", {1, high, high, 3}, 5, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(q3d::nearestHit(c.buffer, c.hits), c.name) << c.what;
}

}  // namespace
