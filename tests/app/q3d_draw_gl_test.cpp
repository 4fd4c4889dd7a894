// The object drawers under Xvfb: the uploaded buffers, material colours,
// alpha test, the distance rule and fog, the face fraction, the environment
// pass, texture scroll, per-vertex and sceneLit colours, edges and the
// black drawer's strip and face lists.
#include <cmath>
#include <limits>
#include <vector>

#include "tests/app/q3d_scene_samples.h"
#include "tests/tl/image_files.h"

namespace {

using namespace q3dtest;
namespace gl = app::gl;

// Adds buffer read-back to the render fixture, so a test can compare what was uploaded with the
// scene's own arrays.
class GlQ3dDraw : public RenderFixture {
 protected:
  template <class T>
  std::vector<T> bufferContents(GLenum target, int32_t name) {
    // The buffer stays bound to the target on return, so nothing after this may assume that the
    // binding is unchanged.
    gl::glBindBufferARB(target, GLuint(name));
    GLint bytes = 0;
    gl::glGetBufferParameterivARB(target, GL_BUFFER_SIZE_ARB, &bytes);
    // A buffer without data has size 0 and gives an empty vector, which is how the tests below
    // show that an array was not uploaded.
    std::vector<T> out(size_t(bytes) / sizeof(T));
    if (bytes > 0) gl::glGetBufferSubDataARB(target, 0, bytes, out.data());
    return out;
  }
};

template <class T>
bool sameBytes(const std::vector<T>& got, const T* want, int32_t n) {
  // The size is compared first, so memcmp never reads past the read-back data. The comparison is
  // of bytes, so 0.0 and -0.0 would count as different.
  return got.size() == size_t(n) && std::memcmp(got.data(), want, sizeof(T) * size_t(n)) == 0;
}

TEST_F(GlQ3dDraw, BuffersHoldTheArrays) {
  OwnedScene f;
  flatCamera(f);
  const int32_t textured = flatMaterial(f, "textured", {1, 1, 1});
  f.materials[textured].textured = 1;
  const int32_t plain = flatMaterial(f, "plain", {1, 1, 1});
  square(f, "a", 0, 1, textured);
  cube(f, "b", 0.5f, {0, 0, 0}, plain);
  f.objects[1].hasUVs = 1;
  // The cube gets one UV for each of its 8 vertices, but its material is untextured. That
  // combination must leave the UV buffer empty, while the textured square's UVs are uploaded.
  f.objects[1].uvs = f.keep(std::vector<_3DQ_TEXTCOORD>(8, {0.5f, 0.5f}));
  f.done();
  ASSERT_TRUE(load(f));
  for (int32_t i = 0; i < 2; ++i) {
    const _3DQ_OBJECT& o = scene_.objects[i];
    SCOPED_TRACE(i);
    EXPECT_TRUE(sameBytes(bufferContents<_3DQ_VECTOR>(GL_ARRAY_BUFFER_ARB, o.vertexBuffer), o.vertices, o.vertexCount));
    EXPECT_TRUE(sameBytes(bufferContents<_3DQ_FACE>(GL_ELEMENT_ARRAY_BUFFER_ARB, o.faceBuffer), o.faces, o.faceCount));
    if (o.hasNormals)
      EXPECT_TRUE(sameBytes(bufferContents<_3DQ_VECTOR>(GL_ARRAY_BUFFER_ARB, o.normalBuffer), o.normals, o.vertexCount));
    else
      EXPECT_TRUE(bufferContents<_3DQ_VECTOR>(GL_ARRAY_BUFFER_ARB, o.normalBuffer).empty());
    EXPECT_NE(o.uvBuffer, 0) << "generated even when empty";
  }
  const _3DQ_OBJECT& a = scene_.objects[0];
  EXPECT_TRUE(sameBytes(bufferContents<_3DQ_TEXTCOORD>(GL_ARRAY_BUFFER_ARB, a.uvBuffer), a.uvs, a.vertexCount));
  EXPECT_TRUE(bufferContents<_3DQ_TEXTCOORD>(GL_ARRAY_BUFFER_ARB, scene_.objects[1].uvBuffer).empty())
      << "uvs of an untextured material stay out";
  EXPECT_NE(scene_.volumeVertexBuffer, 0);
  if (scene_.volumeIndices) {
    // The square has 2 faces and the cube 12, and the volume index list holds 6 entries of face
    // size for each: 6 x 14 = 84.
    EXPECT_TRUE(sameBytes(bufferContents<_3DQ_FACE>(GL_ELEMENT_ARRAY_BUFFER_ARB, scene_.volumeIndexBuffer),
                          scene_.volumeIndices, 6 * (2 + 12)));
  }
}

TEST_F(GlQ3dDraw, MaterialColourAndCounters) {
  OwnedScene f;
  ASSERT_TRUE(load(oneSquare(f, {1, 0.5f, 0})));
  frame();
  expectColour(centre(), 255, 128, 0);
  expectColour(pixel(2, 2), 0, 0, 0, "outside the square");
  // The square is made of two triangles, so one object adds 2 to the face counter.
  EXPECT_EQ(q3dFacesDrawn, 2);
  EXPECT_EQ(q3dObjectsDrawn, 1);
  writePng();
  // An index outside the scene draws nothing and counts nothing.
  for (int32_t index : {-1, 1, 1 << 30}) q3dDrawObject(scene_, index, 0);
  EXPECT_EQ(q3dFacesDrawn, 2);
  // So does an object whose material lies outside the scene.
  scene_.objects[0].material = 5;
  // The single square now has no usable material, so the new frame must leave the centre at the
  // black background.
  frame();
  expectColour(centre(), 0, 0, 0);
}

TEST_F(GlQ3dDraw, CountersWrap) {
  OwnedScene f;
  ASSERT_TRUE(load(oneSquare(f, {0.5f, 0.5f, 0.5f})));
  // This is set after loading and just before the frame, which adds to the counter and does not
  // reset it.
  q3dFacesDrawn = std::numeric_limits<int32_t>::max();
  frame();
  // The square adds 2 faces: the first step goes from the maximum to the minimum, the second to
  // the minimum plus 1.
  EXPECT_EQ(q3dFacesDrawn, std::numeric_limits<int32_t>::min() + 1);
}

TEST_F(GlQ3dDraw, AlphaTest) {
  // An alphatest of 0 lets even alpha 0.1 through. Otherwise alpha is held against the threshold:
  // 0.4 fails 0.5, while 0.6 passes it.
  struct Case {
    float alphatest, alpha;
    bool drawn;
  } cases[] = {{0, 0.1f, true}, {0.5f, 0.4f, false}, {0.5f, 0.6f, true}, {0.9f, 1.0f, true}};
  for (const Case& c : cases) {
    OwnedScene f;
    flatCamera(f);
    const int32_t m = flatMaterial(f, "m", {1, 1, 1}, c.alpha);
    f.materials[m].alphatest = c.alphatest;
    square(f, "a", 0, 1, m);
    f.done();
    ASSERT_TRUE(load(f));
    frame();
    // The material is white and the background black, so red above 128 also shows that alpha does
    // not dim the square: blended at 0.1 it would reach only about 26.
    EXPECT_EQ(centre().r > 128, c.drawn) << c.alphatest << " " << c.alpha;
    EXPECT_FALSE(gl::glIsEnabled(GL_ALPHA_TEST)) << "off after the pass";
  }
}

TEST_F(GlQ3dDraw, DistanceRuleAndFog) {
  // The square lies 5 units from the camera. Mode 0 ignores the limit, so 4 still draws; mode 1
  // draws up to and including the limit, so 6 and 5 draw and 4 does not; mode 2 with limit 100
  // draws nothing.
  struct Case {
    uint8_t mode;
    float limit;
    bool fog, drawn;
    int r, g, b;
  } cases[] = {
      {0, 4, false, true, 255, 0, 0},  {1, 6, false, true, 255, 0, 0}, {1, 4, false, false, 0, 0, 0},
      {2, 100, true, false, 0, 0, 0},  {1, 5, false, true, 255, 0, 0},  // exactly at the limit
      {0, 4, true, true, 0, 0, 255},  // linear fog from 0 to 1: all fog colour
  };
  for (const Case& c : cases) {
    OwnedScene f;
    flatCamera(f);
    _3DQ_OBJECT& o = square(f, "a", 0, 1, flatMaterial(f, "red", {1, 0, 0}));
    o.distanceMode = c.mode;
    o.fogOn = c.fog;
    o.fogMode = 0;
    // The last two values are the start and end of the linear fog. At distance 5 the factor is (1
    // - 5) / (1 - 0) = -4, which clamps to 0 and leaves pure fog colour.
    o.fogParam = {0.5f, 0, 1};
    o.fogColor = {0, 0, 1, 1};
    f.scene.distanceLimit = c.limit;
    f.done();
    ASSERT_TRUE(load(f));
    // The counter carries over from one case to the next, so it is zeroed before each frame.
    q3dObjectsDrawn = 0;
    frame();
    SCOPED_TRACE(int(c.mode));
    expectColour(centre(), c.r, c.g, c.b);
    EXPECT_EQ(q3dObjectsDrawn, c.drawn ? 1 : 0);
    EXPECT_FALSE(gl::glIsEnabled(GL_FOG)) << "fog is off after the drawer";
    GLint mode = 0;
    gl::glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
  }
}

// Seven thin triangles side by side; the fraction draws the first ones.
TEST_F(GlQ3dDraw, FaceFraction) {
  OwnedScene f;
  flatCamera(f);
  const int32_t m = flatMaterial(f, "white", {1, 1, 1});
  std::vector<_3DQ_VECTOR> v;
  std::vector<_3DQ_FACE> faces;
  for (int i = 0; i < 7; ++i) {
    // The centres run from -0.9 to 0.9 in steps of 0.3 and each base is 0.2 wide, so neighbours
    // keep a gap of 0.1 and each triangle can be sampled alone.
    const float c = -0.9f + 0.3f * float(i);
    v.push_back({0, c - 0.1f, -0.5f});
    v.push_back({0, c + 0.1f, -0.5f});
    v.push_back({0, c, 0.5f});
    faces.push_back({3 * i, 3 * i + 1, 3 * i + 2});
  }
  f.addObject("fan", v, faces).material = m;
  f.done();
  ASSERT_TRUE(load(f));
  // The face count is cut off, not rounded: 0.5 x 7 = 3.5 draws 3 and 0.99 x 7 = 6.93 draws 6. A
  // negative fraction draws the whole list, one above 1 is held at 7 faces, and NaN draws none.
  struct Case {
    float fraction;
    int drawn;
  } cases[] = {{-1, 7}, {0.5f, 3}, {0, 0}, {2.0f, 7}, {1.0f, 7}, {std::nanf(""), 0}, {0.99f, 6}};
  for (const Case& c : cases) {
    q3dFaceFraction = c.fraction;
    q3dFacesDrawn = q3dObjectsDrawn = 0;
    frame();
    int lit = 0, prefix = 0;
    for (int i = 0; i < 7; ++i) {
      int x = 0, y = 0;
      // At height -0.3 a triangle still has 80% of its base width, about 0.16, so the sample on
      // its centre line lies well inside.
      screenOf(-0.9f + 0.3f * float(i), -0.3f, width_, height_, x, y);
      const bool on = pixel(x, y).r > 128;
      lit += on;
      // The prefix grows only while no earlier triangle is missing. It equals the lit count only
      // if the lit triangles are the first ones in the face list.
      if (on && prefix == i) ++prefix;
    }
    EXPECT_EQ(lit, c.drawn) << c.fraction;
    EXPECT_EQ(prefix, c.drawn) << "the first faces of the list";
    EXPECT_EQ(q3dFacesDrawn, 7) << "the whole count, whatever was drawn";
    EXPECT_EQ(q3dObjectsDrawn, 1);
  }
  // The result counts indices, three to a face: 3 whole faces give 9, and a huge fraction is held
  // at 7 x 3 = 21. Negative zero counts as zero, not as the negative value that draws everything.
  EXPECT_EQ(q3d::fractionIndices(0.5f, 7), 9);
  EXPECT_EQ(q3d::fractionIndices(1e30f, 7), 21);
  EXPECT_EQ(q3d::fractionIndices(-0.0f, 7), 0);
}

TEST_F(GlQ3dDraw, EnvironmentPassOnEqualDepth) {
  // Without alpha blending the blue environment colour is added to the red first pass, giving full
  // red and full blue. With blending at alpha 0.5 each contributes half, about 128.
  struct Case {
    uint8_t alphaBlend;
    float alpha;
    int r, g, b;
  } cases[] = {{0, 1, 255, 0, 255}, {1, 0.5f, 128, 0, 128}};
  for (const Case& c : cases) {
    OwnedScene f;
    flatCamera(f);
    const int32_t occluder = flatMaterial(f, "green", {0, 1, 0});
    const int32_t env = flatMaterial(f, "red", {1, 0, 0});
    _3DQ_MATERIAL& m = f.materials[env];
    m.envmap = 1;
    m.envColor = {0, 0, 1};
    m.envAlpha = c.alpha;
    m.envAlphaBlend = c.alphaBlend;
    // The green square is nearer the camera and small: it hides the centre of the shiny one but
    // leaves the sample point at (0.6, 0.6) open.
    square(f, "front", -1, 0.2f, occluder);
    square(f, "shiny", 0, 1, env);
    f.done();
    ASSERT_TRUE(load(f));
    frame();
    int x = 0, y = 0;
    screenOf(0.6f, 0.6f, width_, height_, x, y);
    expectColour(pixel(x, y), c.r, c.g, c.b, "the environment colour over the first pass");
    // Blue in this pixel would mean that the second pass had ignored the depth left by the
    // occluder.
    expectColour(centre(), 0, 255, 0, "behind the occluder the second pass touches nothing");
    EXPECT_FALSE(gl::glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_FALSE(gl::glIsEnabled(GL_BLEND));
    GLint func = 0;
    gl::glGetIntegerv(GL_DEPTH_FUNC, &func);
    EXPECT_EQ(func, GL_LEQUAL);
  }
}

// A two-texel texture scrolled by half its width per time unit: the texels
// change places.
TEST_F(GlQ3dDraw, TextureScroll) {
  const tltest::Bytes rows = {0, 0, 255, 0, 255, 0};
  // The file must be in memory before the load, which is given the folder "tex" and finds the name
  // "two.tga" in the material.
  tl::memoryPut("tex/two.tga", tltest::tgaFile(2, 1, 24, rows, true));
  OwnedScene f;
  flatCamera(f);
  const int32_t m = flatMaterial(f, "two", {1, 1, 1});
  f.materials[m].textured = 1;
  f.materials[m].texturename = shortStr("two.tga");
  f.materials[m].magtype = 0;
  // Half the texture's width is one of its two texels, so time 1 swaps them, and time 2 shifts by
  // a full width and shows the first picture again.
  square(f, "a", 0, 1, m).scroll = {0.5f, 0, 0};
  f.done();
  ASSERT_TRUE(load(f, {}, "tex"));
  int lx = 0, rx = 0, y = 0;
  screenOf(0.5f, 0, width_, height_, lx, y);
  screenOf(-0.5f, 0, width_, height_, rx, y);
  const auto texel = [&](int x) {
    // One texel is pure green, so green above blue is enough to tell it from the other without
    // relying on exact colours.
    const Rgba p = pixel(x, y);
    return p.g > p.b ? 1 : 0;
  };
  frame(0);
  const int left = texel(lx), right = texel(rx);
  EXPECT_NE(left, right) << "two texels across the square";
  writePng("t0");
  frame(1);
  EXPECT_EQ(texel(lx), right);
  EXPECT_EQ(texel(rx), left);
  writePng("t1");
  frame(2);
  EXPECT_EQ(texel(lx), left) << "a whole turn";
}

TEST_F(GlQ3dDraw, VertexAndSceneLitColours) {
  // Without sceneLit the blue vertex colours win and the factor has no effect. With it they are
  // ignored and the diffuse colour is scaled: 0.5 x (1, 0.5, 0) gives about (128, 64, 0).
  struct Case {
    uint8_t sceneLit;
    float factor;
    int r, g, b;
  } cases[] = {{0, 0.5f, 0, 0, 255}, {1, 0.5f, 128, 64, 0}, {1, 1.0f, 255, 128, 0}};
  for (const Case& c : cases) {
    OwnedScene f;
    flatCamera(f);
    const int32_t m = flatMaterial(f, "m", {0, 1, 0});
    f.materials[m].diffuse = {1, 0.5f, 0};
    _3DQ_OBJECT& o = square(f, "a", 0, 1, m);
    o.hasColors = 1;
    o.colors = f.keep(std::vector<_3DQ_RGB>(4, {0, 0, 1}));
    o.sceneLit = c.sceneLit;
    f.scene.sceneFactor = c.factor;
    f.done();
    ASSERT_TRUE(load(f));
    q3dClear();
    q3dRenderSceneEyeLights(scene_, 0);
    expectColour(centre(), c.r, c.g, c.b, c.sceneLit ? "scaled diffuse" : "vertex colours");
    EXPECT_FALSE(gl::glIsEnabled(GL_COLOR_ARRAY));
  }
}

TEST_F(GlQ3dDraw, EdgesInGrey) {
  OwnedScene f;
  ASSERT_TRUE(load(oneSquare(f, {1, 0, 0})));
  q3dClear();
  // This render is needed only for the camera it sets up. The clear that follows removes its red
  // fill, so what is read later comes from the edge drawer.
  q3dRenderScene(scene_, 0);
  q3dClear();
  q3dDrawObjectEdges(scene_, 0, 0, 0.5f);
  gl::glFinish();
  int x = 0, y = 0;
  screenOf(0, -1, width_, height_, x, y);  // the bottom edge
  bool found = false;
  // Grey 0.5 gives about 128, inside the window of 100 to 160, while the red fill at 255 would
  // fall outside it. Two rows either side allow for where the line lands.
  for (int dy = -2; dy <= 2; ++dy) found |= pixel(x, y + dy).r > 100 && pixel(x, y + dy).r < 160;
  EXPECT_TRUE(found);
  expectColour(centre(), 0, 0, 0, "inside: no fill");
  // The diagonal of the face list runs through the centre.
  bool diagonal = false;
  for (int d = -2; d <= 2; ++d) diagonal |= pixel(width_ / 2 + d, height_ / 2).r > 100;
  EXPECT_TRUE(diagonal);
  GLfloat width = 0;
  gl::glGetFloatv(GL_LINE_WIDTH, &width);
  EXPECT_EQ(width, 2.0f);
}

// The black drawer draws the strip for rendermode 1, else the face list:
// here a strip over the whole square and a face list of one small corner.
TEST_F(GlQ3dDraw, BlackDrawerStripOrFaces) {
  for (uint8_t mode : {uint8_t(0), uint8_t(1)}) {
    OwnedScene f;
    flatCamera(f);
    _3DQ_OBJECT& o = f.addObject("a", {{0, -1, -1}, {0, 1, -1}, {0, -1, 1}, {0, 1, 1}, {0, 1, 0.8f}},
                                 {{1, 3, 4}});
    o.material = flatMaterial(f, "m", {1, 1, 1});
    o.strip = f.keep(std::vector<uint16_t>{0, 1, 2, 3});
    o.stripLength = 4;
    o.rendermode = mode;
    f.done();
    ASSERT_TRUE(load(f));
    q3dRenderScene(scene_, 0);  // the camera
    // Black output would not show on a black background, so the target is cleared to white.
    // Clearing depth as well keeps the first render from hiding the black drawer's fragments.
    gl::glClearColor(1, 1, 1, 1);
    gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    q3dDrawObjectBlack(scene_, 0, 0);
    // In mode 1 the strip covers the centre and turns it black. In mode 0 the only face has all
    // its vertices at y = 1, away from the centre, so the white remains.
    expectColour(centre(), mode == 1 ? 0 : 255, mode == 1 ? 0 : 255, mode == 1 ? 0 : 255);
    // Starting at -1 keeps a query that writes nothing from passing as an unbound buffer.
    GLint bound = -1;
    gl::glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING_ARB, &bound);
    EXPECT_EQ(bound, 0);
  }
}

}  // namespace
