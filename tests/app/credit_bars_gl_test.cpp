// Bars 21 to 27 drawn by the show in the test's process on the stand-in set:
// frames stepped from each section's start, the film panels' and the movie
// texture's frame codes, the stroke colours on the screen, the closing
// screen's layers alone, and the show's submit path against the
// immediate-mode calls.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "app/random.h"
#include "app/timeline/blocks.h"
#include "app/timeline/credit_bars.h"
#include "app/timeline/cube_bars.h"
#include "tests/app/golden.h"
#include "tests/app/main_program_fixture.h"
#include "tiravie/tiravie.h"
#include "tools/dataset/dataset.h"

namespace gl = app::gl;

namespace {

constexpr int32_t kCreditsStart = 162582;

class GlCreditBars : public showtest::GlBars {
 protected:
  void SetUp() override {
    GlBars::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    appRandReset();
  }

  // Every panel of the credit of `bar` shows its frame at part time LT.
  void expectPanelsAt(int32_t bar, int32_t partTime) {
    const credit_bar_t& b = creditBar(bar);
    const credit_letters_t letters = creditLetters(b.name);
    for (int32_t v = 0; v < letters.count; ++v) {
      const int32_t i = letters.path[size_t(v)];
      EXPECT_EQ(textureCode(panelTextures[v]), letterFilmFrame(partTime, i, letterPaths[i].count))
          << b.name << " letter " << v << " LT " << partTime;
    }
    for (int32_t q = 0; q < kCreditBackgroundPanels; ++q)
      EXPECT_EQ(textureCode(panelTextures[kCreditBackgroundSlot + q]), partTime / 40 + b.backgroundOffsets[q])
          << b.name << " background " << q << " LT " << partTime;
  }
};

TEST_F(GlCreditBars, PanelsShowTheLetterAndBackgroundFilms) {
  for (int32_t bar = 21; bar <= 25; ++bar) {
    const int32_t start = creditBar(bar).start;
    for (int32_t lt : {0, 2000, 5000}) {
      frameAt(start + lt);
      expectPanelsAt(bar, lt);
    }
  }
}

// The two f of "wafflet" are two panels showing the one film.
TEST_F(GlCreditBars, RepeatedLetterShowsOneFilmInBothPanels) {
  const credit_bar_t& wafflet = creditBar(24);
  ASSERT_EQ(wafflet.name, "wafflet");
  ASSERT_NE(panelTextures[2], panelTextures[3]);
  for (int32_t lt : {0, 1000, 2000, 5000}) {
    frameAt(wafflet.start + lt);
    const int32_t f = letterFilmFrame(lt, 'f' - 'a', letterPaths['f' - 'a'].count);
    EXPECT_EQ(textureCode(panelTextures[2]), f) << "LT " << lt;
    EXPECT_EQ(textureCode(panelTextures[3]), f) << "LT " << lt;
  }
}

// The credits and the film fan of bars 13 and 14 share the panel textures:
// a seek from one to the other and back refills what the other overwrote.
TEST_F(GlCreditBars, SeeksBetweenTheFanAndTheCreditsRefillThePanels) {
  timelineSetupBars9to16();
  const int32_t fan = kBar13Start + 1000;
  frameAt(fan);
  frameAt(kCreditsStart + 2000);
  expectPanelsAt(21, 2000);
  frameAt(fan);
  for (int32_t i = 0; i < kFanPanels; ++i) EXPECT_EQ(textureCode(panelTextures[i]), fan / 40 + i) << "panel " << i;
  frameAt(kCreditsStart + 2000);
  expectPanelsAt(21, 2000);
}

// The credits leave the movie texture alone; bar 26 restarts the movie at
// pair 3's first frame; bar 27 leaves it where bar 26 left it.
TEST_F(GlCreditBars, MovieTextureOnlyMovesInBar26) {
  frameAt(kCreditsStart - 1);
  const int32_t before = movieFrameIndex;
  const int32_t code = textureCode(movieTexture);
  for (int32_t bar = 21; bar <= 25; ++bar)
    for (int32_t lt : {0, 2000, 5000}) {
      frameAt(creditBar(bar).start + lt);
      EXPECT_EQ(movieFrameIndex, before) << "bar " << bar << " LT " << lt;
      EXPECT_EQ(textureCode(movieTexture), code) << "bar " << bar << " LT " << lt;
    }
  for (int32_t lt : {0, 1000, 5000, 7741}) {
    frameAt(kBar26Start + lt);
    EXPECT_EQ(movieFrameIndex, lt / 40 + 1354);
    EXPECT_EQ(textureCode(movieTexture), lt / 40 + 1354) << "bar 26 LT " << lt;
  }
  for (int32_t lt : {0, 3000, 5965}) {
    frameAt(kBar27Start + lt);
    EXPECT_EQ(textureCode(movieTexture), 7741 / 40 + 1354) << "bar 27 LT " << lt;
  }
}

// With the fade and both closing layers empty, bar 27 draws nothing on the
// preamble's clear; with them it draws.
TEST_F(GlCreditBars, Bar27IsItsLayersAlone) {
  const auto lit = [&] {
    const std::vector<uint8_t> pixels = backBuffer();
    size_t count = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) count += pixels[i] | pixels[i + 1] | pixels[i + 2] ? 1 : 0;
    return count;
  };
  drawAt(kBar27Start + 3000);
  EXPECT_GT(lit(), 0u);
  mainPresentFrame();

  ife_interface* sets[] = {&fadeLayer, &vege1Layer, &vege2Layer};
  ife_interface saved[3];
  for (int32_t k = 0; k < 3; ++k) {
    saved[k] = *sets[k];
    *sets[k] = ife_interface{0, 0, nullptr};
  }
  for (int32_t lt : {0, 3000, 5965}) {
    drawAt(kBar27Start + lt);
    EXPECT_EQ(lit(), 0u) << "LT " << lt;
    mainPresentFrame();
  }
  for (int32_t k = 0; k < 3; ++k) *sets[k] = saved[k];
}

// The window pixel where a scene point of the credit camera lands.
struct pixel_t {
  int32_t x, y;
};
pixel_t projectCreditPoint(float eyeDistance, const point3_t& p) {
  setLetterboxViewport();
  setShowCamera(eyeDistance);
  double model[16], projection[16];
  int32_t viewport[4];
  gl::glGetDoublev(GL_MODELVIEW_MATRIX, model);
  gl::glGetDoublev(GL_PROJECTION_MATRIX, projection);
  gl::glGetIntegerv(GL_VIEWPORT, viewport);
  const double in[4] = {p.x, p.y, p.z, 1};
  double eye[4] = {}, clip[4] = {};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) eye[r] += model[c * 4 + r] * in[c];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) clip[r] += projection[c * 4 + r] * eye[c];
  return {int32_t(viewport[0] + (clip[0] / clip[3] + 1) / 2 * viewport[2]),
          int32_t(viewport[1] + (clip[1] / clip[3] + 1) / 2 * viewport[3])};
}

// A point of letter v's stroke well behind its pen and away from every
// pen's flare (half-sizes below 80): the first segment start 100 units from
// all pens.
point3_t quietStrokePoint(const credit_bar_t& bar, int32_t letter, int32_t partTime) {
  const credit_letters_t letters = creditLetters(bar.name);
  const auto pen = [&](int32_t v) {
    const point_path_t& path = letterPaths[letters.path[size_t(v)]];
    return strokePoint(path, letterHead(partTime, path.count), letterX(v, letters.count));
  };
  const point_path_t& path = letterPaths[letters.path[size_t(letter)]];
  const float head = letterHead(partTime, path.count);
  for (int32_t i = 30; i < kCreditStrokeSegments; ++i) {
    const point3_t p = strokePoint(path, head - float(i) / 3.0f, letterX(letter, letters.count));
    bool clear = true;
    for (int32_t v = 0; v < letters.count; ++v) clear = clear && vecDistance(p, pen(v)) > 100;
    if (clear) return p;
  }
  return pen(letter);
}

// On the strokes the picture saturates to white; beside them the glow
// takes the stroke colour: blue above red in bars 21, 23 and 25, red above
// blue in 22 and 24, and never the other way.
TEST_F(GlCreditBars, StrokeColoursOfEachBar) {
  for (int32_t bar = 21; bar <= 25; ++bar) {
    const credit_bar_t& b = creditBar(bar);
    const bool blue = b.colours == StrokeColours::blue;
    for (int32_t lt : {4300, 6200}) {  // written, between the beats
      drawAt(b.start + lt);
      const std::vector<uint8_t> pixels = backBuffer();
      const credit_letters_t letters = creditLetters(b.name);
      int32_t tint = 0;
      for (int32_t v = 0; v < letters.count; ++v) {
        const pixel_t at = projectCreditPoint(b.eyeDistance, quietStrokePoint(b, v, lt));
        for (int32_t dy = -1; dy <= 1; ++dy)
          for (int32_t dx = -1; dx <= 1; ++dx) {
            const uint8_t* px = &pixels[(size_t(at.y + dy) * screenWidth + size_t(at.x + dx)) * 4];
            const int32_t d = blue ? px[2] - px[0] : px[0] - px[2];
            EXPECT_GE(d, 0) << "bar " << bar << " LT " << lt << " letter " << v << " at " << at.x + dx << ","
                            << at.y + dy;
            tint += d;
          }
      }
      EXPECT_GT(tint, 10 * letters.count) << "bar " << bar << " LT " << lt;
      mainPresentFrame();
    }
  }
}

// Small pictures of the sections, each frame stepped to from its section's
// start with the generator started afresh: two of the credits, two of bar
// 26 and one of bar 27.
TEST_F(GlCreditBars, GoldenPictures) {
  struct shot_t {
    const char* name;
    int32_t start, partTime, step;
  };
  const shot_t shots[] = {
      {"credits_bar21_2000", kCreditsStart, 2000, 500},
      {"credits_bar24_5200", creditBar(24).start, 5200, 1000},
      {"closing_bar26_1300", kBar26Start, 1300, 400},
      {"closing_bar26_5000", kBar26Start, 5000, 1000},
      {"closing_bar27_3000", kBar27Start, 3000, 1000},
  };
  for (const shot_t& shot : shots) {
    appRandReset();
    stepFrames(shot.start, shot.start + shot.partTime, shot.step);
    drawAt(shot.start + shot.partTime);
    ASSERT_EQ(screenWidth % golden::kScale, 0);
    const std::vector<uint8_t> rgb = backBuffer(GL_RGB);
    golden::expectMatches(shot.name, rgb.data(), screenWidth, screenHeight);
    mainPresentFrame();
  }
}

struct section_t {
  int32_t start;
  int32_t times[3];  // times into the section
  int32_t step;      // the frames stepped up to them
};
constexpr section_t kSections[] = {
    {kCreditsStart, {1000, 18000, 33000}, 3000},  // bars 21, 23 and 25
    {kBar26Start, {0, 1300, 5000}, 1000},
    {kBar27Start, {0, 2000, 5965}, 1000},
};

class GlCreditBarsSection : public GlCreditBars, public ::testing::WithParamInterface<section_t> {};

TEST_P(GlCreditBarsSection, SubmitPathMatchesImmediateCalls) {
  const section_t& s = GetParam();
  expectPathsAgreeThrough(s.start, s.times, s.step, [this](int32_t t) { expectPathsAgree(t); });
}

INSTANTIATE_TEST_SUITE_P(GlCredits, GlCreditBarsSection, ::testing::ValuesIn(kSections),
                         [](const ::testing::TestParamInfo<section_t>& info) {
                           return "Bar" + std::to_string(info.param.start / kBarMs);
                         });

}  // namespace
