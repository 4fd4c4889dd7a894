// Bars 9 to 16 drawn by the show in the test's process on the stand-in set:
// frames stepped from each section's start, the show's submit path against
// the immediate-mode calls, the movie and panel textures' frame codes, and
// the painted grid's cubes in the depth buffer.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "app/random.h"
#include "app/timeline/blocks.h"
#include "app/timeline/cube_bars.h"
#include "tests/app/main_program_fixture.h"
#include "tiravie/tiravie.h"
#include "tools/dataset/dataset.h"

namespace gl = app::gl;

namespace {

class GlCubeBars : public showtest::GlBars {
 protected:
  void SetUp() override {
    GlBars::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    timelineSetupBars9to16();
    std::memset(paintGrid, 0, sizeof paintGrid);
    panelFrameIndex = -1;
  }

  // The frame at t by both paths, from the same grid.
  void expectPathsAgree(int32_t t) {
    std::vector<int32_t> grid(&paintGrid[0][0], &paintGrid[0][0] + kGridSide * kGridSide);
    GlBars::expectPathsAgree(t, [&] { std::copy(grid.begin(), grid.end(), &paintGrid[0][0]); });
  }

  // The screen pass's camera at eye distance z, as the bars set it.
  struct view_t {
    double model[16], projection[16];
    GLint viewport[4];
  };
  static view_t screenView(float z) {
    view_t v{};
    setLetterboxViewport();
    setShowCamera(z);
    gl::glGetDoublev(GL_MODELVIEW_MATRIX, v.model);
    gl::glGetDoublev(GL_PROJECTION_MATRIX, v.projection);
    gl::glGetIntegerv(GL_VIEWPORT, v.viewport);
    return v;
  }
  struct pixel_t {
    double x, y;
  };
  static pixel_t project(const view_t& v, const point3_t& p) {
    double x = 0, y = 0, z = 0;
    gl::gluProject(p.x, p.y, p.z, v.model, v.projection, v.viewport, &x, &y, &z);
    return {x, y};
  }
  static bool onScreen(const pixel_t& p, int margin) {
    return p.x >= margin && p.x < screenWidth - margin && p.y >= margin && p.y < screenHeight - margin;
  }
};

struct section_t {
  int32_t start;
  int32_t times[3];  // times into the section, where the stand-in's fades are quiet
  int32_t step;      // the frames stepped up to them
};
constexpr section_t kSections[] = {
    {kBar9Start, {1000, 1300, 5000}, 2000},
    {kBar11Start, {1000, 5000, 13000}, 4000},
    {kBar13Start, {1000, 1100, 5000}, 2000},
    {kBar15Start, {1000, 1300, 2500}, 400},  // the grid is painted as it goes
};

class GlCubeBarsSection : public GlCubeBars, public ::testing::WithParamInterface<section_t> {};

TEST_P(GlCubeBarsSection, SubmitPathMatchesImmediateCalls) {
  const section_t& s = GetParam();
  expectPathsAgreeThrough(s.start, s.times, s.step, [this](int32_t t) { expectPathsAgree(t); });
}

INSTANTIATE_TEST_SUITE_P(Bars, GlCubeBarsSection, ::testing::ValuesIn(kSections),
                         [](const ::testing::TestParamInfo<section_t>& info) {
                           return "Bar" + std::to_string(info.param.start / kBarMs);
                         });

TEST_F(GlCubeBars, MovieTextureFollowsTheFrameNumber) {
  for (const section_t& s : kSections) {
    for (int32_t r : {0, 1000, 5000}) {
      frameAt(s.start + r);
      EXPECT_EQ(movieFrameIndex, (s.start + r) / 40);
      EXPECT_EQ(textureCode(movieTexture), (s.start + r) / 40) << "show time " << s.start + r;
    }
  }
}

// Bar 12's last frames already hold the movie frame bar 13 starts on: the
// panels must be filled all the same.
TEST_F(GlCubeBars, PanelsHoldTheNext28FramesFromTheFirstFrameOfBar13) {
  frameAt(kBar13Start - 1);
  ASSERT_EQ(movieFrameIndex, (kBar13Start - 1) / 40);
  const int32_t n = kBar13Start / 40;
  ASSERT_EQ(n, (kBar13Start - 1) / 40);
  frameAt(kBar13Start);
  for (int32_t i = 0; i < kFanPanels; ++i) EXPECT_EQ(textureCode(panelTextures[i]), n + i) << "panel " << i;
  EXPECT_EQ(textureCode(movieTexture), n);

  // Unchanged between changes of the frame number; then one step on.
  std::vector<uint32_t> names(panelTextures, panelTextures + kFanPanels);
  frameAt(kBar13Start + 1);
  EXPECT_EQ(std::vector<uint32_t>(panelTextures, panelTextures + kFanPanels), names);
  const int32_t later = kBar13Start + 60;
  frameAt(later);
  for (int32_t i = 0; i < kFanPanels; ++i)
    EXPECT_EQ(textureCode(panelTextures[i]), later / 40 + i) << "panel " << i;
  // A jump back (a seek) refills them as well.
  frameAt(kBar13Start + 2000);
  frameAt(kBar13Start + 1000);
  for (int32_t i = 0; i < kFanPanels; ++i)
    EXPECT_EQ(textureCode(panelTextures[i]), (kBar13Start + 1000) / 40 + i) << "panel " << i;
}

// Where a cube of point A projects the picture is bluer than red, for point
// B redder than blue: a cube far from every cube and head of the other
// point and from the head flares, summed over a few pixels inside its
// outline.
struct cube_colour_case_t {
  int32_t start, r;
  float eye;
};
class GlCubeBarsColour : public GlCubeBars, public ::testing::WithParamInterface<cube_colour_case_t> {};

TEST_P(GlCubeBarsColour, PointACubesAreBlueAndPointBCubesRed) {
  const cube_colour_case_t& c = GetParam();
  const bool tails = c.start == kBar9Start;
  // The cubes are functions of the time alone: no frames lead up to it.
  drawAt(c.start + c.r);
  const std::vector<uint8_t> px = backBuffer();
  const view_t v = screenView(c.eye);
  std::vector<cube_draw_t> cubes;
  if (tails)
    buildTailCubes(cubes, 5, c.r, {}, {});
  else
    buildExplosionCubes(cubes, c.r, false, {}, {});
  // Cubes alternate A, B; the young ones are last.
  std::vector<pixel_t> at;
  for (const cube_draw_t& cube : cubes) at.push_back(project(v, cube.translate));
  const int32_t pair = tails ? 5 : 6;
  const float head = float(c.r) / 40;
  const pixel_t heads[2] = {project(v, mappedPoint(pathEvaluate(pathsA[pair], head))),
                            project(v, mappedPoint(pathEvaluate(pathsB[pair], head)))};
  int checked[2] = {0, 0};
  for (size_t i = cubes.size(); i-- > 0 && checked[0] + checked[1] < 8;) {
    const size_t point = i % 2;
    if (!tails && i / 2 + 100 < cubes.size() / 2) break;  // young pairs only (under two seconds old)
    if (!onScreen(at[i], 8) || checked[point] >= 4) continue;
    const auto far = [&](const pixel_t& q, double d) { return std::hypot(q.x - at[i].x, q.y - at[i].y) > d; };
    // The other point's head flare (up to 79 units across) is left out, and
    // the own flare's white middle.
    bool alone = far(heads[1 - point], 160) && far(heads[point], 40);
    for (size_t j = 1 - point; j < cubes.size() && alone; j += 2) alone = far(at[j], 32);
    if (!alone) continue;
    long red = 0, blue = 0;
    for (int dy = -3; dy <= 3; ++dy)
      for (int dx = -3; dx <= 3; ++dx) {
        const size_t k = (size_t(at[i].y + dy) * size_t(screenWidth) + size_t(at[i].x + dx)) * 4;
        red += px[k];
        blue += px[k + 2];
      }
    if (point == 0)
      EXPECT_GT(blue, red) << "point A cube " << i / 2 << " at " << at[i].x << ", " << at[i].y;
    else
      EXPECT_GT(red, blue) << "point B cube " << i / 2 << " at " << at[i].x << ", " << at[i].y;
    ++checked[point];
  }
  EXPECT_GT(checked[0], 0) << "no point A cube stood apart";
  EXPECT_GT(checked[1], 0) << "no point B cube stood apart";
}

INSTANTIATE_TEST_SUITE_P(Bars, GlCubeBarsColour,
                         ::testing::Values(cube_colour_case_t{kBar9Start, 5000, 160},
                                           cube_colour_case_t{kBar9Start, 9000, 160},
                                           cube_colour_case_t{kBar11Start, 6000, 200},
                                           cube_colour_case_t{kBar11Start, 11000, 200}),
                         [](const ::testing::TestParamInfo<cube_colour_case_t>& info) {
                           return "Bar" + std::to_string(info.param.start / kBarMs) + "At" +
                                  std::to_string(info.param.r);
                         });

// The painted grid read back from the depth buffer after a frame: each
// cell's cube at its own depth (at the grid's level while untouched, nearer
// by its age once touched), none left where a cell was touched more than
// 4.4 s earlier, and the lit cubes grey away from the trails.
TEST_F(GlCubeBars, GridCubesStandInTheDepthBufferAtTheirAge) {
  // Stamps every 500 ms: cells touched at 500 ms are 4.5 s old at the frame.
  const int32_t r = 5000;
  stepFrames(kBar15Start, kBar15Start + r, 500);
  drawAt(kBar15Start + r);
  const std::vector<uint8_t> px = backBuffer();
  std::vector<float> depth(size_t(screenWidth) * size_t(screenHeight));
  gl::glPixelStorei(GL_PACK_ALIGNMENT, 4);
  gl::glReadPixels(0, 0, screenWidth, screenHeight, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
  const view_t v = screenView(180);

  // The trails and heads of pair 8 as drawn on screen; the flares reach
  // 79 units from the heads.
  std::vector<pixel_t> trail;
  const float head = float(r) / 40;
  const pixel_t heads[2] = {project(v, mappedPoint(pathEvaluate(pathsA[8], head))),
                            project(v, mappedPoint(pathEvaluate(pathsB[8], head)))};
  for (int32_t i = 0; i <= kTrailSegments; ++i)
    for (const point_path_t* path : {&pathsA[8], &pathsB[8]})
      trail.push_back(project(v, mappedPoint(pathEvaluate(*path, head - float(i) / 10))));

  constexpr float kReach = 5.3f;  // half the diagonal of a cube of edge 6, and a little
  int untouched = 0, untouchedLevel = 0, young = 0, youngAtAge = 0, old = 0, grey = 0;
  for (int32_t col = 0; col < kGridSide; ++col)
    for (int32_t row = 0; row < kGridSide; ++row) {
      const int32_t g = paintGrid[col][row];
      const point3_t level{(float(col) - 31.5f) * 8, (float(row) - 31.5f) * 8, -4};
      const float age = g ? float(r - g) / 24 : 0;
      const point3_t centre{level.x, level.y, level.z + age};
      const pixel_t p = project(v, g && r - g > 4400 ? level : centre);
      if (!onScreen(p, 1)) continue;
      const size_t k = size_t(p.y) * size_t(screenWidth) + size_t(p.x);
      double x = 0, y = 0, z = -1e9;
      if (depth[k] < 1) gl::gluUnProject(p.x, p.y, depth[k], v.model, v.projection, v.viewport, &x, &y, &z);
      if (!g) {
        ++untouched;
        untouchedLevel += std::abs(z - level.z) <= kReach;
        bool away = true;
        for (const pixel_t& q : trail) away = away && std::hypot(q.x - p.x, q.y - p.y) > 64;
        for (const pixel_t& q : heads) away = away && std::hypot(q.x - p.x, q.y - p.y) > 200;
        if (away && std::abs(z - level.z) <= kReach) {
          const uint8_t* c = &px[k * 4];
          EXPECT_TRUE(c[0] == c[1] && c[1] == c[2])
              << "cell " << col << ", " << row << ": " << int(c[0]) << " " << int(c[1]) << " " << int(c[2]);
          ++grey;
        }
      } else if (r - g > 4400) {
        ++old;
        EXPECT_GT(std::abs(z - level.z), kReach) << "a cube at the grid's level in cell " << col << ", " << row;
      } else if (age > 4 && age < 100) {
        ++young;
        // Nothing shows from behind the cube: it or a nearer one is there.
        EXPECT_GE(z, centre.z - kReach) << "cell " << col << ", " << row << " touched at " << g;
        youngAtAge += std::abs(z - centre.z) <= kReach;
      }
    }
  ASSERT_GT(untouched, 100);
  ASSERT_GT(young, 5);
  ASSERT_GT(old, 5);
  ASSERT_GT(grey, 20);
  // Raised cubes move outward as they near the eye and hide a few cells.
  EXPECT_GE(untouchedLevel, untouched * 9 / 10);
  EXPECT_GE(youngAtAge, young * 3 / 4);
}

}  // namespace
