// Screen-copy and glow textures under Xvfb: their parameters and sizes, a
// pattern copied and read back from the texture, the glow corner, the depth
// copy, and the names before and after creating again.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/app.h"
#include "tests/app/q3d_fx_gl_fixture.h"

namespace {

namespace gl = app::gl;

// Every pixel's own colour: x and y in red and green (mod 256), their sum in
// blue, alpha 255.
std::vector<uint8_t> pattern(int w, int h) {
  std::vector<uint8_t> p(size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Row 0 is the bottom row, as in OpenGL's own pixel order. The casts wrap: pixel (300, 2)
      // gets red 44, green 6 and blue 46.
      uint8_t* q = &p[(size_t(y) * w + x) * 4];
      q[0] = uint8_t(x);
      q[1] = uint8_t(y * 3);
      q[2] = uint8_t(x + y);
      q[3] = 255;
    }
  return p;
}

// Fills the window's lower-left w x h pixels with pattern(), so a later grab has known contents to
// copy.
void drawPattern(int w, int h) {
  const std::vector<uint8_t> p = pattern(w, h);
  gl::glDisable(GL_TEXTURE_2D);  // drawn pixels would be textured
  // Sets the raster position in window pixels directly, whatever matrices are loaded.
  gl::glWindowPos2i(0, 0);
  gl::glDrawPixels(w, h, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
}

// Reads back the whole of level 0, so w and h must be the texture's real size or the buffer will
// not fit. The texture stays bound afterwards, which matters to a test that checks the binding.
std::vector<uint8_t> textureBytes(GLint name, int w, int h) {
  std::vector<uint8_t> out(size_t(w) * h * 4);
  gl::glBindTexture(GL_TEXTURE_2D, GLuint(name));
  gl::glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  return out;
}

// Asks about level 0 of whichever texture is bound; -1 stays as the answer if the query fails.
GLint level(GLenum what) {
  GLint v = -1;
  gl::glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, what, &v);
  return v;
}
GLint parameter(GLenum what) {
  GLint v = -1;
  gl::glGetTexParameteriv(GL_TEXTURE_2D, what, &v);
  return v;
}

// The texture names and the glow size are globals that outlive a test, so they are reset on both
// sides of each one: a name left from an earlier window would mean nothing in the next context.
class GlScreenTextures : public q3dfxtest::GlFxWindow {
 protected:
  GlScreenTextures() : GlFxWindow(800, 600) {}
  void SetUp() override {
    for (int32_t& n : q3dScreenTextures) n = 0;
    q3dGlowTexture = 0;
    q3dGlowSize = 8;
    GlFxWindow::SetUp();
  }
  void TearDown() override {
    // The textures are deleted while the window still exists, before the base class takes it down.
    // Without a window there are no GL calls, only the resets.
    if (window_) {
      for (int32_t& n : q3dScreenTextures)
        if (n) gl::glDeleteTextures(1, reinterpret_cast<GLuint*>(&n));
      if (q3dGlowTexture) gl::glDeleteTextures(1, reinterpret_cast<GLuint*>(&q3dGlowTexture));
    }
    for (int32_t& n : q3dScreenTextures) n = 0;
    q3dGlowTexture = 0;
    q3dGlowSize = 8;
    GlFxWindow::TearDown();
  }
};

TEST_F(GlScreenTextures, EightClampedLinearRgbaTexturesOf800x600) {
  for (int32_t n : q3dScreenTextures) EXPECT_EQ(n, 0);
  EXPECT_EQ(q3dGlowTexture, 0);
  q3dCreateScreenTexture();
  std::vector<int32_t> seen;
  for (int32_t n : q3dScreenTextures) {
    ASSERT_NE(n, 0);
    // Each name is looked up among those already seen, so two slots sharing one texture would
    // fail.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), n), 0);
    seen.push_back(n);
    gl::glBindTexture(GL_TEXTURE_2D, GLuint(n));
    EXPECT_EQ(level(GL_TEXTURE_WIDTH), 800);
    EXPECT_EQ(level(GL_TEXTURE_HEIGHT), 600);
    EXPECT_EQ(level(GL_TEXTURE_INTERNAL_FORMAT), 4);  // four components, as asked
    EXPECT_EQ(level(GL_TEXTURE_RED_SIZE), 8);
    EXPECT_EQ(level(GL_TEXTURE_ALPHA_SIZE), 8);
    EXPECT_EQ(parameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(parameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(parameter(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(parameter(GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
  }
  // The last slot stands for the rest: all 800 x 600 x 4 = 1,920,000 bytes must be zero in a new
  // texture.
  const std::vector<uint8_t> bytes = textureBytes(q3dScreenTextures[7], 800, 600);
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), std::ptrdiff_t(bytes.size()));
  EXPECT_EQ(gl::glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlScreenTextures, GrabbedPatternReadsBackExactly) {
  q3dCreateScreenTexture();
  drawPattern(800, 600);
  q3dGrabScreen(3);
  EXPECT_TRUE(enabled(GL_TEXTURE_2D));
  // Checked before textureBytes(), which binds a texture itself and would hide what the grab left
  // bound.
  EXPECT_EQ(getInteger(GL_TEXTURE_BINDING_2D), q3dScreenTextures[3]);
  EXPECT_EQ(textureBytes(q3dScreenTextures[3], 800, 600), pattern(800, 600));
  // The other slots are untouched.
  const std::vector<uint8_t> other = textureBytes(q3dScreenTextures[2], 800, 600);
  EXPECT_EQ(std::count(other.begin(), other.end(), 0), std::ptrdiff_t(other.size()));
}

TEST_F(GlScreenTextures, GlowCopiesTheLowerLeftEightByEight) {
  q3dCreateGlowTexture();
  ASSERT_NE(q3dGlowTexture, 0);
  gl::glBindTexture(GL_TEXTURE_2D, GLuint(q3dGlowTexture));
  EXPECT_EQ(level(GL_TEXTURE_WIDTH), 8);
  EXPECT_EQ(level(GL_TEXTURE_HEIGHT), 8);
  EXPECT_EQ(parameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
  EXPECT_EQ(parameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
  EXPECT_EQ(parameter(GL_TEXTURE_WRAP_S), GL_REPEAT);  // the default wrapping
  drawPattern(800, 600);
  q3dGrabGlow();
  EXPECT_EQ(getInteger(GL_TEXTURE_BINDING_2D), q3dGlowTexture);
  const std::vector<uint8_t> all = pattern(800, 600);
  std::vector<uint8_t> corner;
  // Each row gives 32 bytes, eight pixels of four. Rows are 3200 bytes apart in the full pattern,
  // so row 7 starts at byte 22400.
  for (int y = 0; y < 8; ++y) corner.insert(corner.end(), &all[size_t(y) * 800 * 4], &all[size_t(y) * 800 * 4 + 32]);
  EXPECT_EQ(textureBytes(q3dGlowTexture, 8, 8), corner);
}

TEST_F(GlScreenTextures, GlowSizesOutsideTheRendererMakeNoTexture) {
  // Zero, a negative size and one above the renderer's limit must each leave the name at 0, with
  // no GL error pending at the end.
  for (int32_t size : {0, -3, getInteger(GL_MAX_TEXTURE_SIZE) + 1}) {
    q3dGlowSize = size;
    q3dCreateGlowTexture();
    EXPECT_EQ(q3dGlowTexture, 0) << size;
  }
  EXPECT_EQ(gl::glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlScreenTextures, DepthGrabMakesA512DepthTextureUntilTheNextScreenGrab) {
  q3dCreateScreenTexture();
  // A uniform depth makes every texel predictable, so the first and last are enough to show that
  // the copy reached both ends of the 512 x 512 square.
  gl::glClearDepth(0.25);
  gl::glClear(GL_DEPTH_BUFFER_BIT);
  q3dGrabDepth(1);
  gl::glBindTexture(GL_TEXTURE_2D, GLuint(q3dScreenTextures[1]));
  EXPECT_EQ(level(GL_TEXTURE_WIDTH), 512);
  EXPECT_EQ(level(GL_TEXTURE_HEIGHT), 512);
  EXPECT_GT(level(GL_TEXTURE_DEPTH_SIZE), 0);
  std::vector<float> depth(512 * 512);
  gl::glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
  EXPECT_NEAR(depth[0], 0.25f, 1e-4f);
  EXPECT_NEAR(depth[512 * 512 - 1], 0.25f, 1e-4f);
  q3dGrabScreen(1);
  // No bind is needed here, as q3dGrabScreen() leaves its slot's texture bound. The slot is a
  // colour texture of the window's size again, with no depth bits.
  EXPECT_EQ(level(GL_TEXTURE_WIDTH), 800);
  EXPECT_EQ(level(GL_TEXTURE_DEPTH_SIZE), 0);
}

TEST_F(GlScreenTextures, CreatingAgainKeepsTheNamesAndClearsTheContents) {
  q3dCreateScreenTexture();
  q3dCreateGlowTexture();
  int32_t before[Q3D_SCREEN_TEXTURES];
  std::copy(std::begin(q3dScreenTextures), std::end(q3dScreenTextures), before);
  const int32_t glow = q3dGlowTexture;
  drawPattern(800, 600);
  // Puts non-zero pixels in slot 0, so the zero check at the end proves that creating again
  // cleared them.
  q3dGrabScreen(0);
  q3dCreateScreenTexture();
  q3dCreateGlowTexture();
  EXPECT_TRUE(std::equal(std::begin(before), std::end(before), q3dScreenTextures));
  EXPECT_EQ(q3dGlowTexture, glow);
  const std::vector<uint8_t> bytes = textureBytes(q3dScreenTextures[0], 800, 600);
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), std::ptrdiff_t(bytes.size()));
}

TEST_F(GlScreenTextures, SlotsOutsideZeroToSevenDoNothing) {
  q3dCreateScreenTexture();
  // With nothing bound to start with, a slot number that slipped through would show up as a
  // changed binding.
  gl::glBindTexture(GL_TEXTURE_2D, 0);
  for (int32_t slot : {-1, 8, 1000}) {
    q3dGrabScreen(slot);
    q3dGrabDepth(slot);
  }
  EXPECT_EQ(getInteger(GL_TEXTURE_BINDING_2D), 0);
  EXPECT_EQ(gl::glGetError(), GLenum(GL_NO_ERROR));
}

// A window smaller than the screen textures copies the pixels it has.
class GlScreenTexturesSmall : public q3dfxtest::GlFxWindow {
 protected:
  // This fixture has no SetUp() of its own, so its test zeroes the texture names before creating
  // them.
  GlScreenTexturesSmall() : GlFxWindow(64, 48) {}
  void TearDown() override {
    if (window_)
      for (int32_t& n : q3dScreenTextures)
        if (n) gl::glDeleteTextures(1, reinterpret_cast<GLuint*>(&n));
    for (int32_t& n : q3dScreenTextures) n = 0;
    GlFxWindow::TearDown();
  }
};

TEST_F(GlScreenTexturesSmall, CopiesOnlyThePixelsThatExist) {
  for (int32_t& n : q3dScreenTextures) n = 0;
  q3dCreateScreenTexture();
  drawPattern(64, 48);
  q3dGrabScreen(0);
  // Takes a pending error off after the copy, whose source is smaller than the texture; the test
  // judges by the pixels.
  gl::glGetError();
  const std::vector<uint8_t> bytes = textureBytes(q3dScreenTextures[0], 800, 600);
  const std::vector<uint8_t> p = pattern(64, 48);
  // Samples every 7th row and 9th column inside the copied area. The same pixel lies at different
  // offsets, as the texture is 800 wide and the pattern 64: (9, 7) is at byte 22436 in one and
  // 1828 in the other. Texels beyond 64 x 48 are not checked.
  for (int y = 0; y < 48; y += 7)
    for (int x = 0; x < 64; x += 9)
      for (int c = 0; c < 4; ++c)
        ASSERT_EQ(bytes[(size_t(y) * 800 + x) * 4 + c], p[(size_t(y) * 64 + x) * 4 + c]) << x << "," << y;
}

}  // namespace
