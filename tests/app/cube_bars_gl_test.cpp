// Bars 9 to 16 drawn by the show in the test's process on the stand-in set:
// frames stepped from each section's start, the show's submit path against
// the immediate-mode calls, the movie and panel textures' frame codes, and
// the painted grid's cubes in the depth buffer.
#include <algorithm>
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
  int32_t at = s.start;
  for (int32_t r : s.times) {
    stepFrames(at, s.start + r, s.step);
    expectPathsAgree(s.start + r);
    at = s.start + r + 1;
  }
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

}  // namespace
