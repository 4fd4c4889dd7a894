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

class GlCubeBars : public showtest::GlShow {
 protected:
  void SetUp() override {
    GlShow::SetUp();
    if (IsSkipped()) return;
    startShow({"-default"});
    if (HasFatalFailure()) return;
    // The stand-in dialog has "windowed" ticked: the 1024 x 576 window.
    ASSERT_EQ(screenWidth, 1024);
    ASSERT_EQ(screenHeight, 576);
    timelineSetupBars9to16();
    std::memset(paintGrid, 0, sizeof paintGrid);
    panelFrameIndex = -1;
  }
  void TearDown() override {
    setSubmitPath(SubmitPath::arrays);
    GlShow::TearDown();
  }

  // Frames every step ms from `from` up to (not including) `to`.
  void stepFrames(int32_t from, int32_t to, int32_t step) {
    for (int32_t t = from; t < to; t += step) frameAt(t);
  }

  std::vector<uint8_t> backBuffer() {
    std::vector<uint8_t> pixels(size_t(screenWidth) * screenHeight * 4);
    gl::glReadBuffer(GL_BACK);
    gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl::glReadPixels(0, 0, screenWidth, screenHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }

  // The frame at t drawn by the show's path and again, from the same
  // generator state and grid, by the immediate-mode calls.
  void expectPathsAgree(int32_t t) {
    const std::mt19937 generator = app::random_detail::generator;
    std::vector<int32_t> grid(&paintGrid[0][0], &paintGrid[0][0] + kGridSide * kGridSide);
    setSubmitPath(SubmitPath::arrays);
    drawAt(t);
    const std::vector<uint8_t> arrays = backBuffer();
    mainPresentFrame();
    app::random_detail::generator = generator;
    std::copy(grid.begin(), grid.end(), &paintGrid[0][0]);
    setSubmitPath(SubmitPath::immediate);
    drawAt(t);
    const std::vector<uint8_t> immediate = backBuffer();
    mainPresentFrame();
    setSubmitPath(SubmitPath::arrays);
    size_t differ = 0;
    for (size_t i = 0; i < arrays.size(); ++i) differ += arrays[i] != immediate[i];
    EXPECT_EQ(differ, 0u) << "bytes differing at show time " << t;
  }

  static int32_t textureCode(uint32_t texture) {
    std::vector<uint8_t> texels(static_cast<size_t>(TIRAVIE_FRAME_BYTES));
    gl::glBindTexture(GL_TEXTURE_2D, texture);
    gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl::glGetTexImage(GL_TEXTURE_2D, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, texels.data());
    return dataset::readFrameCode(texels);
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
