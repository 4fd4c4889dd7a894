// The effect player drawn for real on Mesa under Xvfb: its set-up's textures
// and random data, the operators read back from the back buffer, and the
// fixed effects' geometry through GL's feedback mode (what reaches the
// rasteriser, vertex by vertex, after the transform).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/gl_ext.h"
#include "app/gl_unit.h"
#include "app/glu_unit.h"
#include "app/q3d/q3d_engine.h"
#include "app/qex/qex.h"
#include "app/random.h"
#include "app/registry.h"
#include "base/base.h"
#include "base/testing.h"
#include "tests/app/qex_project_writer.h"
#include "tests/base/foundation_fixture.h"
#include "tests/app/txm_gl_fixture.h"
#include "tests/tm/gl_window.h"

namespace {

namespace gl = app::gl;
using qextest::op;
using qextest::Project;

// An eighth of 1024 x 768, the screen size at which a project's sizes are taken unscaled, so both
// scale factors come to exactly 0.125.
constexpr int kW = 128, kH = 96;

using qextest::Reference;
using qextest::seed;

// One vertex of a feedback buffer: window position, and the colour and
// texture coordinate when the buffer type carries them.
struct FbVertex {
  float x, y, z;
  float rgba[4];
  float st[4];
};
struct FbItem {
  GLenum token;  // GL_POINT_TOKEN, GL_LINE_TOKEN (resets too) or GL_POLYGON_TOKEN
  std::vector<FbVertex> v;
};

// Each test gets its own window and a fresh qexInit on a known seed. The player keeps its
// textures, cloud, shader programs and scene cache in globals, so what a test changes there can
// outlast it unless qexInit or the test itself puts it back.
class GlQex : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = gltest::openWindow(kW, kH);
    if (!window_) GTEST_SKIP() << "no window (source scripts/xvfb-env for a display)";
    txmtest::bindProductionGl();
    gl::glViewport(0, 0, kW, kH);
    gl::glDisable(GL_BLEND);
    gl::glDisable(GL_TEXTURE_2D);
    gl::glClearColor(0, 0, 0, 1);
    gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl::glReadBuffer(GL_BACK);
    seed(1);
    qexInit(kW, kH);
  }
  // This runs even when SetUp skipped the test, and then there is no window to destroy.
  void TearDown() override {
    if (window_) wmDestroyWindow(window_);
    window_ = nullptr;
  }

  static void pixel(int x, int y, uint8_t out[4]) {
    gl::glFinish();
    gl::glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out);
  }
  static int red(int x, int y) {
    uint8_t p[4];
    pixel(x, y, p);
    return p[0];
  }
  // Asks about level 0 of whichever texture is bound, so callers bind first. A query that GL
  // rejects leaves the -1.
  static GLint level(GLenum name) {
    GLint v = -1;
    gl::glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, name, &v);
    return v;
  }
  // A 256 x 256 texture of one colour.
  static GLuint solid(uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> px;
    for (int i = 0; i < 256 * 256; ++i) px.insert(px.end(), {r, g, b});
    GLuint t = 0;
    gl::glGenTextures(1, &t);
    gl::glBindTexture(GL_TEXTURE_2D, t);
    // Only level 0 is uploaded, while GL's default minifying filter reads mipmaps; without this
    // line the texture would be incomplete and drawing would ignore it.
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 256, 256, 0, GL_RGB, GL_UNSIGNED_BYTE, px.data());
    return t;
  }
  // Gives a texture the player already owns a new image. Its name and filters stay, so the
  // player's tables need no change.
  static void fill(GLuint texture, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> px;
    for (int i = 0; i < 256 * 256; ++i) px.insert(px.end(), {r, g, b});
    gl::glBindTexture(GL_TEXTURE_2D, texture);
    gl::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 256, 256, 0, GL_RGB, GL_UNSIGNED_BYTE, px.data());
  }
  // Feedback of what draw sends, with the modelview scaled into the clip
  // volume and identity projection.
  static std::vector<FbItem> feedback(GLenum type, float scale, const std::function<void()>& draw) {
    gl::glMatrixMode(GL_PROJECTION);
    gl::glLoadIdentity();
    gl::glMatrixMode(GL_MODELVIEW);
    gl::glLoadIdentity();
    gl::glScalef(scale, scale, scale);
    std::vector<GLfloat> buf(1 << 21);
    // GL accepts the buffer only outside feedback mode, so it is handed over before the mode
    // changes. Primitives are recorded after clipping: callers pick a scale that brings their
    // whole effect within -1 to 1, or the counts and end points would differ.
    gl::glFeedbackBuffer(GLsizei(buf.size()), type, buf.data());
    gl::glRenderMode(GL_FEEDBACK);
    draw();
    // Leaving feedback mode returns the number of floats written, or a negative number if the
    // buffer overflowed. In that case the loop below is given 0 and the result is empty.
    const GLint n = gl::glRenderMode(GL_RENDER);
    EXPECT_GE(n, 0) << "feedback buffer too small";
    // A vertex takes 3 floats for GL_3D, 7 with the colour and 11 with the four texture
    // coordinates as well. A wrong size here would make the loop read coordinates as tokens.
    const size_t colour = type == GL_3D ? 0 : 4, texture = type == GL_3D_COLOR_TEXTURE ? 4 : 0;
    std::vector<FbItem> items;
    size_t at = 0;
    auto vertex = [&] {
      FbVertex v{};
      v.x = buf[at], v.y = buf[at + 1], v.z = buf[at + 2];
      at += 3;
      for (size_t i = 0; i < colour; ++i) v.rgba[i] = buf[at++];
      for (size_t i = 0; i < texture; ++i) v.st[i] = buf[at++];
      return v;
    };
    while (at < size_t(std::max(n, 0))) {
      const GLenum token = GLenum(buf[at++]);
      // GL marks the first segment of a line with the reset token; folding it into the plain one
      // lets countOf count every segment.
      FbItem item{token == GL_LINE_RESET_TOKEN ? GLenum(GL_LINE_TOKEN) : token, {}};
      size_t count = 0;
      // The token decides what follows: one vertex, two vertices, a polygon's vertex count and
      // then that many, or a single pass-through value that is stepped over without making an
      // item.
      if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN || token == GL_DRAW_PIXEL_TOKEN ||
          token == GL_COPY_PIXEL_TOKEN)
        count = 1;
      else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN)
        count = 2;
      else if (token == GL_POLYGON_TOKEN)
        count = size_t(buf[at++]);
      else if (token == GL_PASS_THROUGH_TOKEN) {
        ++at;
        continue;
      }
      for (size_t i = 0; i < count; ++i) item.v.push_back(vertex());
      items.push_back(std::move(item));
    }
    return items;
  }
  static size_t countOf(const std::vector<FbItem>& items, GLenum token) {
    size_t n = 0;
    for (const FbItem& i : items) n += i.token == token;
    return n;
  }

  wm_window_t* window_ = nullptr;
};

TEST_F(GlQex, InitDrawsTheCloudThenTheNoiseAndMakesTheTextures) {
  seed(777);
  qexInit(kW, kH);
  Reference ref(777);
  // The reference repeats the player's draws in the order x, y, z, w. A draw of 0 gives -3000 and
  // one of 4999 gives 1999; w runs from 0.5 to 0.9995.
  const float x0 = float(int32_t(ref(5000)) - 3000), y0 = float(int32_t(ref(5000)) - 3000);
  const float z0 = float(int32_t(ref(5000)) - 3000), w0 = float(double(ref(1000)) / 2000 + 0.5);
  EXPECT_EQ(qexCloud.x[0], x0);
  EXPECT_EQ(qexCloud.y[0], y0);
  EXPECT_EQ(qexCloud.z[0], z0);
  EXPECT_EQ(qexCloud.w[0], w0);
  // The draws of the remaining points are thrown away because the noise continues the same
  // sequence. One draw too few here would shift all 65536 bytes of want.
  for (int i = 1; i < QEX_CLOUD_POINTS; ++i)
    for (int k = 0; k < 4; ++k) ref(k < 3 ? 5000 : 1000);
  EXPECT_GE(qexCloud.w[20000], 0.5f);
  EXPECT_LT(qexCloud.w[20000], 1.0f);
  EXPECT_FLOAT_EQ(qexScreenScaleX, 0.125f);
  EXPECT_FLOAT_EQ(qexScreenScaleY, 0.125f);
  std::vector<uint8_t> want(256 * 256), got(256 * 256);
  for (uint8_t& b : want) b = uint8_t(ref(256));
  for (int i = 0; i < QEX_NOISE_TEXTURES; ++i) {
    ASSERT_NE(qexNoiseTextures[i], 0) << i;
    gl::glBindTexture(GL_TEXTURE_2D, GLuint(qexNoiseTextures[i]));
    EXPECT_EQ(level(GL_TEXTURE_WIDTH), 256);
    EXPECT_EQ(level(GL_TEXTURE_HEIGHT), 256);
    EXPECT_GT(level(GL_TEXTURE_LUMINANCE_SIZE), 0);
  }
  gl::glBindTexture(GL_TEXTURE_2D, GLuint(qexNoiseTextures[0]));
  gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
  gl::glGetTexImage(GL_TEXTURE_2D, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, got.data());
  EXPECT_EQ(got, want);
  for (int r = 0; r < QEX_RENDER_TEXTURES; ++r) {
    ASSERT_NE(qexRenderTextures[r], 0) << r;
    gl::glBindTexture(GL_TEXTURE_2D, GLuint(qexRenderTextures[r]));
    EXPECT_EQ(level(GL_TEXTURE_WIDTH), r < 4 ? kW : 256) << r;
    EXPECT_EQ(level(GL_TEXTURE_HEIGHT), r < 4 ? kH : 256) << r;
    EXPECT_EQ(level(GL_TEXTURE_INTERNAL_FORMAT), 3) << r;  // as the upload gave it
  }
  // The render targets start black.
  std::vector<uint8_t> rgb(256 * 256 * 3, 0x55);
  // The buffer was filled with 0x55 first, so a read that returns nothing cannot pass for a black
  // texture.
  gl::glBindTexture(GL_TEXTURE_2D, GLuint(qexRenderTextures[7]));
  gl::glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  EXPECT_EQ(rgb, std::vector<uint8_t>(rgb.size(), 0));
  // Without a screen size only the 256 x 256 targets are made.
  qexInit(0, kH);
  // The earlier qexInit had filled the first four entries, so their zeros also show that a new
  // start drops the old names.
  for (int r = 0; r < QEX_RENDER_TEXTURES; ++r) EXPECT_EQ(qexRenderTextures[r] != 0, r >= 4) << r;
  EXPECT_EQ(gl::glGetError(), GLenum(GL_NO_ERROR));
}

// At 1024 x 768 the operator's 800 x 600 is used as it is; at 512 x 384 it is halved to 400 x 300,
// while the corner stays at (10, 20). Only the viewport state is read, so the window may be
// smaller than these sizes.
TEST_F(GlQex, ViewportScalesTheSizeButNotThePlace) {
  Project p;
  p.ops.push_back(op(1).p16(0, 10).p16(2, 20).p16(4, 800).p16(6, 600).hold(0, 10, 1000));
  qextest::Played played(p);
  struct Case {
    int32_t w, h;
    GLint want[4];
  };
  for (const Case& c : {Case{1024, 768, {10, 20, 800, 600}}, Case{512, 384, {10, 20, 400, 300}}}) {
    qexInit(c.w, c.h);
    qexRender(played.project(), 5);
    GLint vp[4] = {};
    gl::glGetIntegerv(GL_VIEWPORT, vp);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(vp[i], c.want[i]) << c.w << " " << i;
  }
}

// Bytes 0 to 2 are the colour, byte 3 switches the colour clear and byte 4 the depth clear. A held
// value of 500 means 0.5, so 255 becomes 127.5, hence the tolerance of 1. The second operator sets
// no byte 4, and the depth of 0.25 has to survive it.
TEST_F(GlQex, ClearTakesItsBuffersFromTheSwitches) {
  Project p;
  p.ops.push_back(op(1000).p(0, 255).p(1, 0).p(2, 255).p(3, 1).p(4, 1).hold(0, 10, 500));
  p.ops.push_back(op(1000).p(1, 255).p(3, 1).hold(20, 30, 1000));
  qextest::Played played(p);
  // Depth 0.25 everywhere, then the first clear: colour and depth.
  gl::glClearDepth(0.25);
  gl::glClear(GL_DEPTH_BUFFER_BIT);
  gl::glClearDepth(1.0);
  qexRender(played.project(), 5);
  uint8_t px[4];
  pixel(kW / 2, kH / 2, px);
  EXPECT_NEAR(px[0], 128, 1);
  EXPECT_EQ(px[1], 0);
  EXPECT_NEAR(px[2], 128, 1);
  float depth = 0;
  auto readDepth = [&] {
    gl::glReadPixels(kW / 2, kH / 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    return depth;
  };
  // The clear depth was left at 1 by the test: the depth buffer was cleared.
  EXPECT_NEAR(readDepth(), 1.0f, 1e-4);
  gl::glClearDepth(0.25);
  gl::glClear(GL_DEPTH_BUFFER_BIT);
  qexRender(played.project(), 25);  // colour only
  pixel(kW / 2, kH / 2, px);
  EXPECT_EQ(px[1], 255);
  EXPECT_NEAR(readDepth(), 0.25f, 1e-4);
  EXPECT_EQ(gl::glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlQex, InterfaceOperatorDrawsItsLayer) {
  ife_keys key{0, 640, 360, 0, 0, 1280, 720, 200, 200, 200, 255};
  ife_layer layer{};
  layer.name.assign("white.tga");
  layer.keycount = 1;
  layer.keys = &key;
  ife_interface iface{1, 0, &layer};
  Project p;
  p.ops.push_back(op(1002, 0).hold(0, 10, 5));
  p.ops.push_back(op(1002, 1).hold(0, 10, 5));  // no interface 1
  qextest::Played played(p);
  // The project only borrows these locals, so they must live until the render is done. With a
  // count of 1, the second operator's index 1 is out of range and must be passed over.
  played.project().interfaces = &iface;
  played.project().interfaceCount = 1;
  qexRender(played.project(), 5);
  EXPECT_EQ(red(kW / 2, kH / 2), 200);
}

TEST_F(GlQex, NoiseOverlayAddsTheChosenTexture) {
  const GLuint black = solid(0, 0, 0), white = solid(255, 255, 255);
  Project p;
  p.ops.push_back(op(1004).hold(0, 10, 1000));
  p.ops.push_back(op(1004).hold(20, 30, 500));
  qextest::Played played(p);
  for (uint32_t s : {3u, 4u, 5u}) {
    seed(s);
    // The reference foretells the draw from 31 that picks the texture. Only that one is white, so
    // any other choice would leave the screen black.
    const uint32_t chosen = Reference(s)(31);
    for (int i = 0; i < QEX_NOISE_TEXTURES; ++i) qexNoiseTextures[i] = int32_t(uint32_t(i) == chosen ? white : black);
    gl::glClear(GL_COLOR_BUFFER_BIT);
    qexRender(played.project(), 5);
    EXPECT_EQ(red(kW / 2, kH / 2), 255) << s;
    EXPECT_EQ(red(0, 0), 255) << s;
    // The same seed picks the white texture again. The clear is needed because the overlay adds to
    // the screen: 255 left from the first render would saturate and hide the 255 x 0.5 = 127.5
    // expected now.
    seed(s);
    gl::glClear(GL_COLOR_BUFFER_BIT);
    qexRender(played.project(), 25);
    EXPECT_NEAR(red(kW / 3, kH / 3), 128, 1) << s;
  }
  EXPECT_EQ(gl::glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlQex, RenderTextureQuadBlendTable) {
  fill(GLuint(qexRenderTextures[4]), 255, 255, 255);
  struct Case {
    uint8_t mode;
    double want;
  };
  // The screen is 0.4 x 255 = 102 and the quad 0.6 x 255 = 153. Mode 0 replaces, mode 1 adds up to
  // 255, and mode 2 weights by the source colour: 0.6 x 0.6 + 0.4 x 0.4 = 0.52, or 132.6. Mode 3
  // sets no blend function, so the one in force stays.
  const double dst = 102, src = 153, s = 0.6, d = 0.4;
  for (const Case& c : {Case{0, src}, Case{1, 255}, Case{2, 255 * (s * s + d * (1 - s))}, Case{3, dst}}) {
    Project p;
    p.ops.push_back(op(1005).p(0, 153).p(1, 153).p(2, 153).p(3, 4).p(4, c.mode).hold(0, 10, 1000));
    // Drawn after the first quad, this one would turn red to 255 in mode 0 if its index were not
    // rejected.
    p.ops.push_back(op(1005).p(0, 255).p(3, 8).hold(0, 10, 1000));  // no render texture 8
    qextest::Played played(p);
    gl::glClearColor(0.4f, 0.4f, 0.4f, 1);
    gl::glClear(GL_COLOR_BUFFER_BIT);
    // What mode 3 leaves standing: the destination alone.
    gl::glEnable(GL_BLEND);
    gl::glBlendFunc(GL_ZERO, GL_ONE);
    qexRender(played.project(), 5);
    EXPECT_NEAR(red(kW / 2, kH / 2), c.want, 1.5) << int(c.mode);
  }
  EXPECT_EQ(gl::glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlQex, ScreenCopyThenQuadShowsTheRectangleBack) {
  // Left half green, right half red.
  gl::glClearColor(1, 0, 0, 1);
  gl::glClear(GL_COLOR_BUFFER_BIT);
  // glClear respects the scissor box, so the second clear colours the left half alone.
  gl::glEnable(GL_SCISSOR_TEST);
  gl::glScissor(0, 0, kW / 2, kH);
  gl::glClearColor(0, 1, 0, 1);
  gl::glClear(GL_COLOR_BUFFER_BIT);
  gl::glDisable(GL_SCISSOR_TEST);
  Project p;
  // The rectangle is given in 1024 x 768 units, so 1024 x 0.125 = 128 pixels are copied. Texture 5
  // was 256 wide before; the width of kW checked below shows that the copy gave it a new size.
  p.ops.push_back(op(3000).p16(4, 1024).p16(6, 768).p(8, 5).hold(0, 10, 1000));
  p.ops.push_back(op(3000).p16(4, 1024).p16(6, 768).p(8, 200).hold(0, 10, 1000));  // no texture 200
  // This clear comes before the quad in the list and wipes the two halves, so the colours read at
  // time 25 can come only from the texture.
  p.ops.push_back(op(1000).p(3, 1).hold(20, 30, 1000));
  p.ops.push_back(op(1005).p(0, 255).p(1, 255).p(2, 255).p(3, 5).hold(20, 30, 1000));
  qextest::Played played(p);
  qexRender(played.project(), 5);
  gl::glBindTexture(GL_TEXTURE_2D, GLuint(qexRenderTextures[5]));
  EXPECT_EQ(level(GL_TEXTURE_WIDTH), kW);
  gl::glClearColor(0, 0, 0, 1);
  qexRender(played.project(), 25);
  uint8_t left[4], right[4];
  pixel(kW / 4, kH / 2, left);
  pixel(3 * kW / 4, kH / 2, right);
  EXPECT_EQ(left[0], 0);
  EXPECT_EQ(left[1], 255);
  EXPECT_EQ(right[0], 255);
  EXPECT_EQ(right[1], 0);
  EXPECT_EQ(gl::glGetError(), GLenum(GL_NO_ERROR));
}

// A program that draws its texture times "SIZE".
GLuint sizeProgram() {
  // Returns 0 where the shader entry points are absent, which the caller takes as a reason to
  // skip. The sampler is never set: a linked program starts its uniforms at 0, and that means
  // texture unit 0.
  if (!gl::glCreateShaderObjectARB || !gl::glCreateProgramObjectARB) return 0;
  const char* vs = "#version 110\nvoid main() { gl_TexCoord[0] = gl_MultiTexCoord0; gl_Position = ftransform(); }\n";
  const char* fs =
      "#version 110\nuniform sampler2D texture; uniform float SIZE;\n"
      "void main() { gl_FragColor = vec4(texture2D(texture, gl_TexCoord[0].xy).rgb * SIZE, 1.0); }\n";
  const GLuint program = gl::glCreateProgramObjectARB();
  for (auto [kind, src] : {std::pair{GLenum(GL_VERTEX_SHADER_ARB), vs}, std::pair{GLenum(GL_FRAGMENT_SHADER_ARB), fs}}) {
    const GLuint s = gl::glCreateShaderObjectARB(kind);
    gl::glShaderSourceARB(s, 1, &src, nullptr);
    gl::glCompileShaderARB(s);
    gl::glAttachObjectARB(program, s);
  }
  gl::glLinkProgramARB(program);
  return program;
}

// The held value reaches the program as SIZE in thousandths. From a texture of 200, 500 gives 100
// and 250 gives 50; the two passes of operator 2003 give 200 x 0.5 x 0.5 = 50. The operator with
// index 9 draws nothing, leaving the clear colour, 0.3 x 255 = 76.5.
TEST_F(GlQex, ShaderPassesScaleBrightnessAndFallBackToFixedFunction) {
  fill(GLuint(qexRenderTextures[4]), 200, 200, 200);
  Project p;
  p.ops.push_back(op(2001).p(0, 4).hold(0, 10, 500));
  p.ops.push_back(op(2002).p(0, 4).hold(20, 30, 250));
  p.ops.push_back(op(2003).p(0, 4).hold(40, 50, 500));
  p.ops.push_back(op(2001).p(0, 9).hold(60, 70, 500));  // no render texture 9
  qextest::Played played(p);
  // Program 0: the texture as it is.
  for (float t : {5.f, 25.f}) {
    qexRender(played.project(), t);
    EXPECT_EQ(red(kW / 2, kH / 2), 200) << t;
  }
  EXPECT_EQ(gl::glGetError(), GLenum(GL_NO_ERROR));
  const GLuint program = sizeProgram();
  if (program == 0) GTEST_SKIP() << "no shader objects";
  qexShaderA = qexShaderB = program;
  qexRender(played.project(), 5);
  EXPECT_NEAR(red(kW / 2, kH / 2), 100, 1);
  qexRender(played.project(), 25);
  EXPECT_NEAR(red(kW / 2, kH / 2), 50, 1);
  // Two passes: the first half as bright, copied into target 0, and that
  // half as bright again.
  qexRender(played.project(), 45);
  EXPECT_NEAR(red(kW / 2, kH / 2), 50, 1.5);
  gl::glClearColor(0.3f, 0, 0, 1);
  gl::glClear(GL_COLOR_BUFFER_BIT);
  qexRender(played.project(), 65);
  EXPECT_NEAR(red(kW / 2, kH / 2), 77, 1);
  // The programs are globals, so they go back to 0 before the object is deleted; otherwise a later
  // render could try to use a dead name.
  qexShaderA = qexShaderB = 0;
  gl::glDeleteObjectARB(program);
  EXPECT_EQ(gl::glGetError(), GLenum(GL_NO_ERROR));
}

// The ring takes its texture from layer 0 of the second interface; the first is empty here, so
// using it would show. The coordinate starts at 1.15 plus the held value and falls by 0.002 over
// 181 steps: 1.15 to 0.788 for 0, and 2.15 to 1.788 for 1000.
TEST_F(GlQex, RingStartsItsTextureAtOnePointOneFive) {
  ife_layer layers[1] = {};
  layers[0].texture = int32_t(solid(255, 255, 255));
  ife_interface ifaces[2] = {{0, 0, nullptr}, {1, 0, layers}};
  Project p;
  p.ops.push_back(op(4002).hold(0, 10, 0));
  p.ops.push_back(op(4002).hold(20, 30, 1000));
  qextest::Played played(p);
  played.project().interfaces = ifaces;
  played.project().interfaceCount = 2;
  for (auto [t, first] : {std::pair{5.f, 1.15f}, std::pair{25.f, 2.15f}}) {
    // t is a structured binding, which C++17 does not let a lambda capture by name, so it is
    // copied into a new t.
    const auto items = feedback(GL_3D_COLOR_TEXTURE, 0.01f, [&, t = t] { qexRender(played.project(), t); });
    ASSERT_FALSE(items.empty());
    float hi = -1e9f, lo = 1e9f;
    for (const FbItem& i : items)
      for (const FbVertex& v : i.v) hi = std::max(hi, v.st[0]), lo = std::min(lo, v.st[0]);
    EXPECT_NEAR(hi, first, 1e-5) << t;
    EXPECT_NEAR(lo, first - 0.002f * 181, 1e-5) << t;
  }
  GLint bound = 0;
  gl::glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, layers[0].texture);
  // Without a second interface there is no ring.
  played.project().interfaceCount = 1;
  EXPECT_TRUE(feedback(GL_3D_COLOR_TEXTURE, 0.01f, [&] { qexRender(played.project(), 5); }).empty());
}

// Every segment runs from a lit end to a black one. Feedback gives window coordinates, so a point
// at z = 0 has depth (0 + 1) / 2 = 0.5 and one at x = 0 lies in column 64; each lit end must meet
// one of the two.
TEST_F(GlQex, GridIsFullGreyAtItsMiddleLine) {
  Project p;
  p.ops.push_back(op(4003).hold(0, 10, 1000));
  qextest::Played played(p);
  const auto items = feedback(GL_3D_COLOR, 1.0f / 5000, [&] { qexRender(played.project(), 5); });
  ASSERT_EQ(countOf(items, GL_LINE_TOKEN), 404u);
  for (const FbItem& i : items) {
    ASSERT_EQ(i.v.size(), 2u);
    const FbVertex& lit = i.v[0].rgba[0] > i.v[1].rgba[0] ? i.v[0] : i.v[1];
    const FbVertex& dark = &lit == &i.v[0] ? i.v[1] : i.v[0];
    EXPECT_FLOAT_EQ(lit.rgba[0], 1.0f);
    EXPECT_FLOAT_EQ(dark.rgba[0], 0.0f);
    // The lit end lies on the middle line: depth 0.5 or the middle column.
    EXPECT_TRUE(std::abs(lit.z - 0.5f) < 1e-5 || std::abs(lit.x - kW / 2.0f) < 1e-3) << lit.x << " " << lit.z;
  }
}

TEST_F(GlQex, CloudSendsEveryPoint) {
  Project p;
  p.ops.push_back(op(4005).hold(0, 10, 1));
  qextest::Played played(p);
  // The coordinates lie between -3000 and 1999, so a scale of 1/3500 keeps every point inside the
  // clip volume. A clipped point would send no token and spoil the count.
  const auto items = feedback(GL_3D_COLOR, 1.0f / 3500, [&] { qexRender(played.project(), 5); });
  ASSERT_EQ(countOf(items, GL_POINT_TOKEN), size_t(QEX_CLOUD_POINTS));
  EXPECT_NEAR(items[0].v[0].rgba[1], qexCloud.w[0], 1e-6);
  // The x of -3000, for example, becomes -0.857 in clip space and lands at about 9.1 in a window
  // 128 wide. The point's w serves as its brightness.
  EXPECT_NEAR(items[0].v[0].x, (qexCloud.x[0] / 3500 + 1) / 2 * kW, 1e-3);
}

// Objects 0 to 4 of a first scene: object 0 with four faces, 1 to 4 with
// pivots.
struct BoltScene {
  std::vector<_3DQ_VECTOR> vertices = {{0, 0, 0}, {30, 0, 0}, {0, 30, 0}, {0, 0, 30}, {-30, 0, 0}, {0, -30, 0}};
  std::vector<_3DQ_FACE> faces = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {3, 4, 5}};
  // The scene's object 0 borrows the two vectors, so a BoltScene must outlive the renders. The
  // scene needs at least five objects. The pivots of objects 1 to 4 get x = -90, -30, 30 and 90,
  // so each bolt starts at a place of its own.
  explicit BoltScene(qextest::Played& played) {
    auto& o = played.objects[0];
    o[0].vertexCount = int32_t(vertices.size());
    o[0].vertices = vertices.data();
    o[0].faceCount = int32_t(faces.size());
    o[0].faces = faces.data();
    for (int k = 1; k <= 4; ++k) o[size_t(k)].pivot = {60.0f * (k - 2.5f), 50, 10};
  }
};

TEST_F(GlQex, LightningBoltsRunFromTheObjectsToTheFacesAndTakeTheirDraws) {
  Project p;
  p.ops.push_back(op(4004).hold(0, 10, 0));
  p.ops.push_back(op(4004).hold(20, 30, 4000));
  qextest::Played played(p, {5});
  BoltScene scene(played);
  // The tube's lines are drawn whether or not there are bolts, so they are the fixed part of every
  // count below.
  const size_t tube = 2 * 1512;
  const float scale = 1.0f / 500;
  auto window = [&](_3DQ_VECTOR v) {
    return std::pair{(v.x * scale + 1) / 2 * kW, (v.y * scale + 1) / 2 * kH};
  };
  seed(91);
  Reference ref(91);
  auto items = feedback(GL_3D, scale, [&] { qexRender(played.project(), 5); });
  size_t bolts = 0;
  std::vector<uint32_t> steps;
  // Each bolt draws once for its number of steps, 6 to 11, and then three times a step. It sends
  // two lines a step, so 8 steps cost 25 draws and give 16 lines.
  for (int k = 0; k < 4; ++k) {
    steps.push_back(ref(6) + 6);
    for (uint32_t j = 0; j < 3 * steps.back(); ++j) ref(100);
    bolts += 2 * steps.back();
  }
  EXPECT_EQ(countOf(items, GL_LINE_TOKEN), tube + bolts);
  // Both generators must now give the same number, which holds only if the player used exactly as
  // many draws as the reference.
  EXPECT_EQ(appRandom(1u << 30), ref(1u << 30));
  EXPECT_FLOAT_EQ(q3dFaceFraction, 0);
  // The first bolt: from object 1's pivot to the centre of face 0.
  const auto [px, py] = window(played.objects[0][1].pivot);
  EXPECT_NEAR(items[0].v[0].x, px, 1e-3);
  EXPECT_NEAR(items[0].v[0].y, py, 1e-3);
  const auto [tx, ty] = window({10, 10, 0});
  // The bolts come before the tube, and a bolt's lines form two strands of equal length, one after
  // the other. The first strand therefore ends at item steps[0] - 1, at the centre of face 0: (0 +
  // 30 + 0) / 3 = 10 in x and in y.
  const FbVertex& end = items[steps[0] - 1].v[1];
  EXPECT_NEAR(end.x, tx, 1e-3);
  EXPECT_NEAR(end.y, ty, 1e-3);
  // At 4000 the face numbers pass object 0's four faces: no bolts, the same
  // draws.
  seed(92);
  Reference later(92);
  items = feedback(GL_3D, scale, [&] { qexRender(played.project(), 25); });
  EXPECT_EQ(countOf(items, GL_LINE_TOKEN), tube);
  for (int k = 0; k < 4; ++k)
    for (uint32_t j = 0, n = later(6) + 6; j < 3 * n; ++j) later(100);
  EXPECT_EQ(appRandom(1u << 30), later(1u << 30));
  // The held 4000 becomes 4, while object 0 has faces 0 to 3.
  EXPECT_FLOAT_EQ(q3dFaceFraction, 4);
  // Without object 3 its bolt is missing, its draws are not.
  played.objects[0].resize(3);
  played.scenes[0].objectCount = 3;
  played.scenes[0].objects = played.objects[0].data();
  seed(93);
  Reference third(93);
  items = feedback(GL_3D, scale, [&] { qexRender(played.project(), 5); });
  size_t want = tube;
  for (int k = 1; k <= 4; ++k) {
    const uint32_t n = third(6) + 6;
    for (uint32_t j = 0; j < 3 * n; ++j) third(100);
    if (k < 3) want += 2 * n;
  }
  EXPECT_EQ(countOf(items, GL_LINE_TOKEN), want);
  EXPECT_EQ(appRandom(1u << 30), third(1u << 30));
  // The fraction is global and would otherwise carry this test's value into the next one.
  q3dFaceFraction = -1;
}

// The log of a test in its project folder.
struct LogFile {
  // The log's path is relative, so the ProjectFolder has to be declared before the LogFile.
  // Destruction then runs the other way round, and the log is reset before the folder object goes.
  LogFile() {
    base::testing::logReset();
    SYS_DbgLogFile("t.log");
    SYS_DbgSetFlag(SYS_DBG_FILE);
  }
  ~LogFile() { base::testing::logReset(); }
  static size_t count(const std::string& line) {
    const std::string log = quelltest::readFile("t.log");
    size_t n = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  }
};

// The cache is keyed by the file name without its folder. Four scenes therefore make three
// entries, "a", "b" and "missing", and one log line for the second "a". A hit shares the arrays of
// the first load, as the equal pointers show, so those arrays do not belong to a single project.
TEST_F(GlQex, CacheLoadsAFileNameOnceWhateverItsFolder) {
  qextest::ProjectFolder dir;
  LogFile log;
  dir.scene("a", q3dtest::sampleCube);
  dir.scene("b", q3dtest::sampleCaster);
  dir.layer("l.ife", 200);
  Project p;
  p.scenes = {"scenes\\a", "other\\a", "b", "nowhere\\missing"};
  p.interfaces = {"layers\\l.ife"};
  p.ops.push_back(op(1002, 0).hold(0, 10, 5));
  QEX_Project first{};
  qexLoadProject(first, dir.project(p));
  ASSERT_EQ(first.sceneCount, 4);
  EXPECT_EQ(LogFile::count("[CACHE] cached load a\r\n"), 1u);
  EXPECT_EQ(LogFile::count("[CACHE]"), 1u);
  EXPECT_EQ(qexCacheCount, 3);
  EXPECT_EQ(qexCacheNames[0], "a");
  EXPECT_EQ(qexCacheNames[2], "missing");
  const _3DQ_SCENE *s = first.scenes;
  EXPECT_EQ(q3dStrView(s[0].name), "cube");
  ASSERT_EQ(s[0].objectCount, 1);
  EXPECT_EQ(s[1].objects, s[0].objects);
  EXPECT_EQ(s[1].objects[0].vertices, s[0].objects[0].vertices);
  ASSERT_NE(s[0].particles, nullptr);
  EXPECT_EQ(s[1].particles, s[0].particles);
  EXPECT_EQ(q3dStrView(s[2].name), "caster");
  // A file that is not there is an empty scene, cached like the others.
  EXPECT_EQ(s[3].objectCount, 0);
  EXPECT_EQ(s[3].objects, nullptr);
  ASSERT_EQ(first.interfaceCount, 1);
  EXPECT_EQ(first.interfaces[0].count, 1);
  ASSERT_EQ(first.operatorCount, 1);
  gl::glClear(GL_COLOR_BUFFER_BIT);
  qexRender(first, 5);
  EXPECT_EQ(red(kW / 2, kH / 2), 200);
  // A second project shares the first one's scenes.
  Project again;
  again.scenes = {"x\\b", "missing"};
  QEX_Project second{};
  // Both names are already cached, so this load adds one log line for each and no entry.
  qexLoadProject(second, dir.project(again, "q.qex"));
  EXPECT_EQ(second.scenes[0].objects, s[2].objects);
  EXPECT_EQ(LogFile::count("[CACHE] cached load b\r\n"), 1u);
  EXPECT_EQ(LogFile::count("[CACHE] cached load missing\r\n"), 1u);
  EXPECT_EQ(qexCacheCount, 3);
}

TEST_F(GlQex, FullCacheLoadsWithoutAnEntry) {
  qextest::ProjectFolder dir;
  LogFile log;
  dir.scene("a", q3dtest::sampleCube);
  _3DQ_SCENE other{};
  // Every slot is taken under a name that cannot match "a". With no room for an entry, the second
  // "a" finds nothing to share and is read again, so the two scenes have separate objects and
  // nothing is logged.
  for (int i = 0; i < QEX_CACHE_SIZE; ++i) {
    qexCacheNames[i] = "other" + std::to_string(i);
    qexCacheScenes[i] = &other;
  }
  qexCacheCount = QEX_CACHE_SIZE;
  Project p;
  p.scenes = {"a", "a"};
  QEX_Project loaded{};
  qexLoadProject(loaded, dir.project(p));
  EXPECT_EQ(qexCacheCount, QEX_CACHE_SIZE);
  EXPECT_EQ(LogFile::count("[CACHE]"), 0u);
  ASSERT_EQ(loaded.scenes[0].objectCount, 1);
  ASSERT_EQ(loaded.scenes[1].objectCount, 1);
  EXPECT_NE(loaded.scenes[1].objects, loaded.scenes[0].objects);
  // qexInit empties it for a new start.
  qexInit(kW, kH);
  EXPECT_EQ(qexCacheCount, 0);
  EXPECT_TRUE(qexCacheNames[5].empty());
}

}  // namespace
