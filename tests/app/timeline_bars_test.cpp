// Bars 0 to 8 and the drawing blocks: their values headless (colour sets,
// a trail's first frame, flare sizes, layer times, the camera and the box
// turn, bar 8's fade, easeValue), and frames of the show drawn in process at
// chosen show times and read back before the swap.
#include <GL/glu.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/app.h"
#include "app/timeline/bars_00_08.h"
#include "app/timeline/blocks.h"
#include "base/testing.h"
#include "tests/app/golden.h"
#include "tests/app/main_program_fixture.h"
#include "tests/base/foundation_fixture.h"
#include "tools/dataset/dataset.h"

namespace {

namespace gl = app::gl;

// ---- headless ---------------------------------------------------------------

TEST(TimelineValues, ColourSetsFadeToBlackAtTheTail) {
  struct Case {
    TrailColours set;
    int32_t segment;
    trail_colour_t a, b;
  } cases[] = {
      {TrailColours::blueRed, 0, {0.5f, 0.5f, 1}, {1, 0.5f, 0.5f}},
      {TrailColours::blueRed, 200, {0.25f, 0.25f, 0.5f}, {0.5f, 0.25f, 0.25f}},
      {TrailColours::blueRed, 400, {0, 0, 0}, {0, 0, 0}},
      {TrailColours::yellowCyan, 0, {1, 1, 0.5f}, {0.5f, 1, 1}},
      {TrailColours::yellowCyan, 200, {0.5f, 0.5f, 0.25f}, {0.25f, 0.5f, 0.5f}},
      {TrailColours::yellowCyan, 400, {0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    const trail_colour_t a = trailColourA(c.set, c.segment), b = trailColourB(c.set, c.segment);
    EXPECT_EQ((std::vector<float>{a.r, a.g, a.b}), (std::vector<float>{c.a.r, c.a.g, c.a.b})) << c.segment;
    EXPECT_EQ((std::vector<float>{b.r, b.g, b.b}), (std::vector<float>{c.b.r, c.b.g, c.b.b})) << c.segment;
  }
}

// A path pair 0 along a straight line, from fixture records.
void straightPairZero() {
  std::vector<track_record_t> records(1000);
  for (uint32_t i = 0; i < records.size(); ++i) records[i] = {100 + i, 200 + 2 * i, 255, 300 + i, 100 + i, 265};
  buildPathPair(records, 774, 193, 0);
}

TEST(TimelineValues, ATrailAtItsFirstFrameHasOnlyItsHeadSegment) {
  straightPairZero();
  geometry_batch_t trail;
  buildTrailLines(trail, 0, 0.0f, TrailColours::blueRed);
  ASSERT_EQ(trail.vertices.size(), size_t(4 * kTrailSegments));
  const point3_t first = mappedPoint(pathsA[0].points[0]);
  for (int32_t i = 0; i < kTrailSegments; ++i) {
    for (int side = 0; side < 2; ++side) {
      const batch_vertex_t& p0 = trail.vertices[size_t(4 * i + 2 * side)];
      const batch_vertex_t& p1 = trail.vertices[size_t(4 * i + 2 * side + 1)];
      const bool hasLength = p0.x != p1.x || p0.y != p1.y || p0.z != p1.z;
      EXPECT_EQ(hasLength, i == 0) << i << " " << side;
    }
    // Older segments sit on the first point of path A.
    if (i > 0) {
      EXPECT_EQ(trail.vertices[size_t(4 * i)].x, first.x);
    }
  }
  // Pair A's colour comes first in a segment, then pair B's.
  EXPECT_EQ(trail.vertices[0].b, 1.0f);
  EXPECT_EQ(trail.vertices[2].r, 1.0f);
  // The mapped point: centred pixels, depth flattened tenfold.
  const point3_t m = mappedPoint({300, 100, 355});
  EXPECT_EQ((std::vector<float>{m.x, m.y, m.z}), (std::vector<float>{45, -155, 10}));
}

TEST(TimelineValues, FlareHalfSizesAreNToTwoNMinusOneWithAFirst) {
  straightPairZero();
  std::vector<uint32_t> expected;
  appRandSeed = 2056;
  appRandReset();
  for (int i = 0; i < 200; ++i) expected.push_back(appRandom(10) + 10);
  appRandReset();
  const point3_t headA = mappedPoint(pathEvaluate(pathsA[0], 30)), headB = mappedPoint(pathEvaluate(pathsB[0], 30));
  geometry_batch_t flares;
  for (int frame = 0; frame < 100; ++frame) {
    buildTrailFlares(flares, 0, 30, 10);
    ASSERT_EQ(flares.vertices.size(), 8u);
    const float sa = (flares.vertices[1].x - flares.vertices[0].x) / 2;
    const float sb = (flares.vertices[5].x - flares.vertices[4].x) / 2;
    EXPECT_EQ(sa, float(expected[size_t(2 * frame)]));
    EXPECT_EQ(sb, float(expected[size_t(2 * frame + 1)]));
    EXPECT_GE(sa, 10);
    EXPECT_LE(sb, 19);
    // A first around A's head, in (0.9, 0.9, 1); texture (0, 1) top left.
    EXPECT_EQ(flares.vertices[0].x + sa, headA.x);
    EXPECT_EQ(flares.vertices[0].y - sa, headA.y);
    EXPECT_EQ(flares.vertices[4].x + sb, headB.x);
    EXPECT_EQ(flares.vertices[0].b, 1.0f);
    EXPECT_EQ(flares.vertices[4].r, 1.0f);
    EXPECT_EQ(flares.vertices[0].t, 1.0f);
  }
}

TEST(TimelineValues, OpeningLayerTimes) {
  EXPECT_FLOAT_EQ(openingLayerTime(0, 0), 0);
  EXPECT_NEAR(openingLayerTime(0, 7741), 1999.7f, 0.05f);
  EXPECT_FLOAT_EQ(openingLayerTime(1, 7742), 1000);
  EXPECT_NEAR(openingLayerTime(1, 15483), -999.7f, 0.05f);
  EXPECT_FLOAT_EQ(openingLayerTime(2, 15484), 0);
  EXPECT_FLOAT_EQ(openingLayerTime(3, 23226 + 3871), 1000);
  EXPECT_FLOAT_EQ(openingFadeTime(1, 14000), 0);
  EXPECT_NEAR(openingFadeTime(1, 15483), 999.3f, 0.05f);
  EXPECT_LT(openingFadeTime(1, 7742), 0);
  EXPECT_FLOAT_EQ(openingFadeTime(3, 30967), 967);
  EXPECT_FLOAT_EQ(openingFadeTime(3, 23226), 23226 - 30000);
  EXPECT_EQ(openingBlurTime(1), 500);
  EXPECT_EQ(openingBlurTime(3), 400);
}

TEST(TimelineValues, TrailBarsTable) {
  EXPECT_EQ(trailBar(4).start, 30968);
  EXPECT_EQ(trailBar(8).start, 61936);
  for (int32_t bar = 4; bar <= 8; ++bar) {
    EXPECT_EQ(trailBar(bar).start, barStart(bar));
    EXPECT_EQ(trailBar(bar).pair, bar - 4);
    EXPECT_EQ(trailBar(bar).subtractive, bar == 5 || bar == 7);
  }
  EXPECT_EQ(trailBar(7).blurWidth, 10);
  EXPECT_EQ(trailCameraZ(4, 100), 200);
  EXPECT_EQ(trailCameraZ(5, 100), 160);
  // Bar 7's eye moves between 135 and 185.
  float lo = 1000, hi = 0;
  for (int32_t lt = 0; lt < 7742; ++lt) {
    lo = std::min(lo, trailCameraZ(7, lt));
    hi = std::max(hi, trailCameraZ(7, lt));
  }
  EXPECT_NEAR(lo, 135, 0.01);
  EXPECT_NEAR(hi, 185, 0.01);
  EXPECT_EQ(trailCameraZ(7, 0), 160);
}

TEST(TimelineValues, Bar6LayerByRowAndBar7Turn) {
  bar6_screen_t s = bar6Screen(31, 3870);
  EXPECT_FALSE(s.tizenhat);
  EXPECT_FLOAT_EQ(s.layerTime, 1290);
  s = bar6Screen(32, 3872);
  EXPECT_TRUE(s.tizenhat);
  EXPECT_FLOAT_EQ(s.layerTime, 1.0f / 3);
  box_turn_t t = bar7BoxTurn(31, 3870);
  EXPECT_NEAR(t.degrees, 180, 0.1);
  EXPECT_EQ((std::vector<float>{t.x, t.y, t.z}), (std::vector<float>{1, 0, 0}));
  t = bar7BoxTurn(63, 7741);
  EXPECT_NEAR(t.degrees, 360, 0.1);
  EXPECT_EQ((std::vector<float>{t.x, t.y, t.z}), (std::vector<float>{1, 1, 0}));
  EXPECT_EQ(bar8FadeTime(7491), -4);
  EXPECT_EQ(bar8FadeTime(7492), 0);
  EXPECT_EQ(bar8FadeTime(7741), 996);
}

TEST(TimelineValues, EaseValueClampsInEveryMode) {
  for (int32_t mode : {0, 1, 2, 7}) {
    EXPECT_FLOAT_EQ(easeValue(mode, -1, 3, 9), 3) << mode;
    EXPECT_FLOAT_EQ(easeValue(mode, 1.5f, 3, 9), 9) << mode;
  }
  EXPECT_FLOAT_EQ(easeValue(0, 0.5f, 0, 10), 5);
  EXPECT_NEAR(easeValue(1, 0.5f, 0, 10), 7.0711f, 1e-3);
  EXPECT_NEAR(easeValue(2, 0.5f, 0, 10), 2.9289f, 1e-3);
  EXPECT_FLOAT_EQ(easeValue(7, 0.25f, 0, 10), 2.5f);  // an unknown mode is linear
}

TEST(TimelineValues, GrabTimesParse) {
  EXPECT_TRUE(setGrabTimes("3000,100,7742", ""));
  EXPECT_FALSE(setGrabTimes("3000,,1", ""));
  EXPECT_FALSE(setGrabTimes("12ms", ""));
  EXPECT_TRUE(setGrabTimes(nullptr, ""));
}

// ---- frames under the display -------------------------------------------------

std::vector<uint8_t> readScreen() {
  std::vector<uint8_t> px(size_t(screenWidth) * screenHeight * 3);
  gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
  gl::glReadBuffer(GL_BACK);
  gl::glReadPixels(0, 0, screenWidth, screenHeight, GL_RGB, GL_UNSIGNED_BYTE, px.data());
  return px;
}

std::vector<uint8_t> readTexture(GLuint texture, GLenum format, int channels) {
  std::vector<uint8_t> px(size_t(512) * 512 * size_t(channels));
  gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
  gl::glBindTexture(GL_TEXTURE_2D, texture);
  gl::glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, px.data());
  return px;
}

class GlBars : public showtest::GlShow {
 protected:
  void SetUp() override {
    GlShow::SetUp();
    if (IsSkipped()) return;
    openShow({"-default"});
    if (HasFatalFailure()) return;
    appNoSound = 1;
    mainLoad();
    base::testing::timerSetStep(1);
    // The stand-in dialog has "windowed" ticked: the 1024 x 576 window.
    ASSERT_EQ(screenWidth, 1024);
    ASSERT_EQ(screenHeight, 576);
  }
  // The pixel at window (x, y), bottom-up.
  static const uint8_t* at(const std::vector<uint8_t>& px, int x, int y) {
    return &px[(size_t(y) * size_t(screenWidth) + size_t(x)) * 3];
  }
  int lbY() const { return (screenHeight - letterboxHeight) / 2; }
};

TEST_F(GlBars, MovieTextureFollowsTheClockAndUploadsOncePerNumber) {
  frameAt(0);
  EXPECT_EQ(dataset::readFrameCode(readTexture(movieTexture, GL_LUMINANCE, 1)), 0);
  for (int32_t t : {41, 1000, 2400, 7741, 7742, 23300, 30000}) {
    frameAt(t);
    EXPECT_EQ(dataset::readFrameCode(readTexture(movieTexture, GL_LUMINANCE, 1)), t / 40) << t;
  }
  // A frame at an unchanged number uploads nothing: a blank put in stays.
  const std::vector<uint8_t> blank(size_t(512) * 512, 0);
  gl::glBindTexture(GL_TEXTURE_2D, movieTexture);
  gl::glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 512, 512, GL_LUMINANCE, GL_UNSIGNED_BYTE, blank.data());
  frameAt(30010);
  EXPECT_EQ(dataset::readFrameCode(readTexture(movieTexture, GL_LUMINANCE, 1)), -1);
  frameAt(30040);
  EXPECT_EQ(dataset::readFrameCode(readTexture(movieTexture, GL_LUMINANCE, 1)), 30040 / 40);
}

TEST_F(GlBars, Bar0ShowsTheMovieWholeAfter2400) {
  drawAt(3000);
  const std::vector<uint8_t> px = readScreen();
  // atmegy's movie layer is a 720-unit square in the 1280 x 720 layer space:
  // sample it back into a 512 x 512 frame.
  const double side = 720.0 * screenWidth / 1280.0, left = (screenWidth - side) / 2;
  std::vector<uint8_t> frame(size_t(512) * 512);
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 512; ++x) {
      const int sx = int(left + (x + 0.5) * side / 512), sy = lbY() + letterboxHeight - 1 - int((y + 0.5) * side / 512);
      frame[size_t(y) * 512 + size_t(x)] = at(px, sx, sy)[0];
    }
  EXPECT_EQ(dataset::readFrameCode(frame), 3000 / 40);
  mainPresentFrame();
}

TEST_F(GlBars, OpeningBarsAreGreyAndKeepTheRenderTargetWithinAFrameNumber) {
  for (int32_t bar = 0; bar < 4; ++bar) {
    for (int32_t r : {1000, 2000, 5000}) {
      const int32_t t = barStart(bar) + r;
      drawAt(t);
      const std::vector<uint8_t> px = readScreen();
      size_t coloured = 0;
      for (size_t i = 0; i < px.size(); i += 3) coloured += px[i] != px[i + 1] || px[i] != px[i + 2];
      EXPECT_EQ(coloured, 0u) << t;
      mainPresentFrame();
    }
    const int32_t t = (barStart(bar) + 2000) / 40 * 40;
    frameAt(t);
    const std::vector<uint8_t> before = readTexture(renderTargetTexture, GL_RGB, 3);
    frameAt(t + 30);
    EXPECT_EQ(readTexture(renderTargetTexture, GL_RGB, 3), before) << bar;
  }
}

// Where segment 100 of pair k's trails projects at time r into a trail bar.
struct TrailSpots {
  int ax, ay, bx, by;
};
TrailSpots trailSpots(int32_t bar, int32_t r) {
  const trail_bar_t& b = trailBar(bar);
  const float t = float(r) / 40.0f - 10.0f;
  setLetterboxViewport();
  setShowCamera(trailCameraZ(bar, r));
  GLdouble model[16], proj[16];
  GLint view[4];
  gl::glGetDoublev(GL_MODELVIEW_MATRIX, model);
  gl::glGetDoublev(GL_PROJECTION_MATRIX, proj);
  gl::glGetIntegerv(GL_VIEWPORT, view);
  TrailSpots s{};
  for (int side = 0; side < 2; ++side) {
    const point3_t p = mappedPoint(pathEvaluate(side ? pathsB[b.pair] : pathsA[b.pair], t));
    GLdouble wx, wy, wz;
    gl::gluProject(p.x, p.y, p.z, model, proj, view, &wx, &wy, &wz);
    (side ? s.bx : s.ax) = int(std::lround(wx));
    (side ? s.by : s.ay) = int(std::lround(wy));
  }
  return s;
}

TEST_F(GlBars, TrailsShowTheirColoursWhereTheyProject) {
  // Quiet times of the stand-in's pulse fades.
  const int32_t quiet[] = {1000, 1200, 2000, 2200, 2950, 4900, 5100, 5900, 6000, 6800, 7000};
  const auto inside = [&](int x, int y) {
    return x >= 2 && x < screenWidth - 2 && y >= lbY() + 2 && y < lbY() + letterboxHeight - 2;
  };
  for (int32_t bar : {4, 5, 8}) {
    int checked = 0;
    for (int32_t r : quiet) {
      const TrailSpots s = trailSpots(bar, r);
      if (!inside(s.ax, s.ay) || !inside(s.bx, s.by)) continue;
      ++checked;
      drawAt(barStart(bar) + r);
      const std::vector<uint8_t> px = readScreen();
      // The largest difference in a small neighbourhood (the line is 3
      // pixels wide).
      int blueOverRed = -999, redOverBlue = -999;
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
          const uint8_t* a = at(px, s.ax + dx, s.ay + dy);
          const uint8_t* b = at(px, s.bx + dx, s.by + dy);
          blueOverRed = std::max(blueOverRed, a[2] - a[0]);
          redOverBlue = std::max(redOverBlue, b[0] - b[2]);
        }
      // Bar 8's grain and interlace darken every channel alike late in the
      // bar, which narrows the margin but keeps the order.
      const int margin = bar == 8 ? 0 : 8;
      EXPECT_GT(blueOverRed, margin) << bar << " " << r;
      EXPECT_GT(redOverBlue, margin) << bar << " " << r;
      mainPresentFrame();
    }
    EXPECT_GE(checked, 3) << bar;
  }
}

// The darkest value of a short run of pixels along a seam, against the
// mean a little inside the tiles.
TEST_F(GlBars, Bar6SeamsFollowItsTileGrids) {
  const auto seamDark = [&](const std::vector<uint8_t>& px, double fx, double fy) {
    const int x = int(fx * screenWidth), y = lbY() + int((1 - fy) * letterboxHeight);
    int darkest = 255;
    for (int dx = -2; dx <= 2; ++dx) darkest = std::min(darkest, int(at(px, x + dx, y)[1]));
    return darkest;
  };
  // Rows 0 to 31: the 3 x 3 grid, all tiles up by LT 3180.
  drawAt(barStart(6) + 3300);
  std::vector<uint8_t> px = readScreen();
  for (double f : {1.0 / 3, 2.0 / 3}) {
    EXPECT_LT(seamDark(px, f, 1.0 / 6), 6) << f;
    EXPECT_LT(seamDark(px, 1.0 / 6, f), 255) << f;
  }
  EXPECT_GT(seamDark(px, 1.0 / 4, 1.0 / 6), 6);
  mainPresentFrame();
  // From row 32: the 4 x 4 grid (the top rows are complete by then).
  drawAt(barStart(6) + 7200);
  px = readScreen();
  for (double f : {0.25, 0.5, 0.75}) EXPECT_LT(seamDark(px, f, 1.0 / 8), 6) << f;
  EXPECT_GT(seamDark(px, 1.0 / 3, 1.0 / 8), 6);
  mainPresentFrame();
}

TEST_F(GlBars, Bar7BoxAndTheDepthFunctionItLeaves) {
  frameAt(barStart(6) + 1000);
  GLint func = 0;
  gl::glGetIntegerv(GL_DEPTH_FUNC, &func);
  EXPECT_EQ(func, GL_LESS);
  drawAt(barStart(7) + 3860);
  const std::vector<uint8_t> px = readScreen();
  const int y0 = lbY() + 2, y1 = lbY() + letterboxHeight - 3;
  for (const auto& [x, y] : {std::pair{2, y0}, {screenWidth - 3, y0}, {2, y1}, {screenWidth - 3, y1}})
    for (int c = 0; c < 3; ++c) EXPECT_GE(at(px, x, y)[c], 250) << x << " " << y;
  const uint8_t* middle = at(px, screenWidth / 2, lbY() + letterboxHeight / 2);
  EXPECT_LT(int(middle[0]) + middle[1] + middle[2], 3 * 240);
  mainPresentFrame();
  gl::glGetIntegerv(GL_DEPTH_FUNC, &func);
  EXPECT_EQ(func, GL_LEQUAL);
  frameAt(barStart(8) + 1000);
  gl::glGetIntegerv(GL_DEPTH_FUNC, &func);
  EXPECT_EQ(func, GL_LEQUAL);
}

TEST_F(GlBars, Bar8GrainGrowsAndTheBarFadesToWhite) {
  const auto grain = [&](int32_t r) {
    drawAt(barStart(8) + r);
    const std::vector<uint8_t> px = readScreen();
    mainPresentFrame();
    double sum = 0;
    for (int y = lbY(); y < lbY() + letterboxHeight; ++y)
      for (int x = 0; x + 1 < screenWidth; ++x) sum += std::abs(int(at(px, x + 1, y)[1]) - int(at(px, x, y)[1]));
    return sum / (double(letterboxHeight) * (screenWidth - 1));
  };
  EXPECT_GT(grain(7000), grain(1000) * 1.5);
  drawAt(barStart(8) + 7741);
  const std::vector<uint8_t> px = readScreen();
  double mean = 0;
  for (int y = lbY(); y < lbY() + letterboxHeight; ++y) mean += at(px, screenWidth / 3, y)[1];
  EXPECT_GT(mean / letterboxHeight, 240);
  mainPresentFrame();
}

// The same frame through client arrays and through the immediate-mode
// calls: the same bytes. Each frame starts from the state a frame at the
// same time left, the same random draws and a movie frame to upload.
TEST_F(GlBars, ArraysAndImmediateModeGiveTheSameBytes) {
  const auto draw = [&](int32_t t, SubmitPath path) {
    setSubmitPath(path);
    movieFrameIndex = -1;
    appRandReset();
    drawAt(t);
    std::vector<uint8_t> px = readScreen();
    mainPresentFrame();
    return px;
  };
  for (int32_t bar = 0; bar <= 8; ++bar) {
    // A frame of the bar first, for the state a frame of it leaves.
    draw(barStart(bar), SubmitPath::arrays);
    for (int32_t r : {0, 2500, 6000}) {
      const int32_t t = barStart(bar) + r;
      const std::vector<uint8_t> arrays = draw(t, SubmitPath::arrays);
      const std::vector<uint8_t> immediate = draw(t, SubmitPath::immediate);
      EXPECT_TRUE(arrays == immediate) << "bar " << bar << " at " << r;
    }
  }
  setSubmitPath(SubmitPath::arrays);
}

TEST_F(GlBars, GrabWritesTheFirstFrameAtOrAfterEachTime) {
  const quelltest::TempFolder grabs(quelltest::TempFolder::Cwd::keep);
  const std::string& folder = grabs.path();
  ASSERT_TRUE(setGrabTimes("100,50", folder.c_str()));
  for (int32_t t : {0, 40, 80, 120, 160}) frameAt(t);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"120.png", "80.png"}));
  pxBitmap grabbed = txLoad(grabs.file("80.png").c_str());
  ASSERT_NE(grabbed, nullptr);
  EXPECT_EQ(grabbed->width, screenWidth);
  EXPECT_EQ(grabbed->height, screenHeight);
  txFree(&grabbed);
  setGrabTimes("", "");
}

// A grab of a bar 4 frame holds the window's pixels, each channel in its
// place: point A's trail is blue and point B's red in the file as on the
// screen. The file is read back with libpng alone, not the show's reader.
TEST_F(GlBars, GrabHoldsTheFramesColoursInTheirPlaces) {
  constexpr int32_t kBar = 4, kInto = 2000;
  const TrailSpots s = trailSpots(kBar, kInto);
  for (const auto& [x, y] : {std::pair{s.ax, s.ay}, std::pair{s.bx, s.by}})
    ASSERT_TRUE(x >= 2 && x < screenWidth - 2 && y >= lbY() + 2 && y < lbY() + letterboxHeight - 2) << x << " " << y;
  const quelltest::TempFolder grabs(quelltest::TempFolder::Cwd::keep);
  const int32_t t = barStart(kBar) + kInto;
  ASSERT_TRUE(setGrabTimes(std::to_string(t).c_str(), grabs.path().c_str()));
  drawAt(t);
  const std::vector<uint8_t> screen = readScreen();
  mainPresentFrame();
  setGrabTimes("", "");
  golden::Picture grab;
  std::string error;
  ASSERT_TRUE(golden::readPng(grabs.file(std::to_string(t) + ".png"), grab, error)) << error;
  ASSERT_EQ(grab.width, screenWidth);
  ASSERT_EQ(grab.height, screenHeight);
  // The file's rows run top-down, the screen's bottom-up.
  const auto grabbed = [&](int x, int y) {
    return &grab.rgb[(size_t(screenHeight - 1 - y) * size_t(screenWidth) + size_t(x)) * 3];
  };
  size_t differ = 0;
  for (int y = 0; y < screenHeight; ++y)
    for (int x = 0; x < screenWidth; ++x)
      for (int c = 0; c < 3; ++c) differ += grabbed(x, y)[c] != at(screen, x, y)[c];
  EXPECT_EQ(differ, 0u) << "channel bytes of the grab that differ from the screen's";
  int blueOverRed = -999, redOverBlue = -999;
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) {
      const uint8_t* a = grabbed(s.ax + dx, s.ay + dy);
      const uint8_t* b = grabbed(s.bx + dx, s.by + dy);
      blueOverRed = std::max(blueOverRed, a[2] - a[0]);
      redOverBlue = std::max(redOverBlue, b[0] - b[2]);
    }
  EXPECT_GT(blueOverRed, 8) << "point A's trail in the grab";
  EXPECT_GT(redOverBlue, 8) << "point B's trail in the grab";
}

// Grabs whose save fails, with the production's file error installed as
// start-up leaves it (it would end the process): each says so once on
// standard error, the show goes on, and no file is left where the grab was
// to go, neither one cut short when the disk fills up part way through nor
// anything in place of a folder that stands at the path.
TEST_F(GlBars, AFailedGrabSaysSoOnceAndLeavesNoFile) {
  constexpr rlim_t kRoom = 4096;
  const quelltest::TempFolder grabs(quelltest::TempFolder::Cwd::keep);
  const std::string& dir = grabs.path();
  ASSERT_TRUE(std::filesystem::create_directory(dir + "/3080.png"));
  ASSERT_TRUE(setGrabTimes("3000,3040,3080", dir.c_str()));
  frameAt(3000);
  // Whole, a grab is larger than the room the next one has.
  ASSERT_GT(std::filesystem::file_size(dir + "/3000.png"), kRoom);
  drawAt(3040);
  ::testing::internal::CaptureStderr();
  {
    const quelltest::FileSizeLimit limit(kRoom);
    grabFrameIfAsked(3040);
  }
  mainPresentFrame();  // its grab hook has nothing left to write at 3040
  frameAt(3080);
  const std::string err = ::testing::internal::GetCapturedStderr();
  setGrabTimes("", "");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"3000.png", "3080.png"}));
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/3080.png"));
  for (const char* name : {"3040.png", "3080.png"}) {
    const std::string line = "grab: cannot write " + dir + "/" + name + "\n";
    const size_t first = err.find(line);
    EXPECT_NE(first, std::string::npos) << err;
    if (first != std::string::npos) {
      EXPECT_EQ(err.find(line, first + 1), std::string::npos) << err;
    }
  }
}

}  // namespace
