// The credits' and closing screens' tables without a window: the letter
// films and pens over the part time, the background frames, where the
// letters stand, the stroke colours per bar, the panels' upload plan, the
// strokes' geometry and the layer times.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "app/gl_unit.h"
#include "app/timeline/credit_bars.h"

namespace {

// A straight letter path of n points from (100, 50) one unit right per point.
point_path_t straightPath(int32_t n) {
  point_path_t path;
  path.count = n;
  for (int32_t j = 0; j < n; ++j) path.points.push_back({100.0f + float(j), 50, 0});
  path.tangents.assign(size_t(n), {});
  pathComputeTangents(path);
  return path;
}

// Letter paths set for a test and put back after it.
class CreditLetters : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int32_t i = 0; i < kLetterCountAll; ++i) saved_[i] = letterPaths[i];
  }
  void TearDown() override {
    for (int32_t i = 0; i < kLetterCountAll; ++i) letterPaths[i] = std::move(saved_[i]);
  }
  point_path_t saved_[kLetterCountAll];
};

TEST(CreditBars, TableNamesAreCheckedLetterNames) {
  static_assert(isCreditName("tarlo") && isCreditName("abcdefghij") && isCreditName("z"));
  static_assert(!isCreditName("") && !isCreditName("abcdefghijk") && !isCreditName("Tarlo") &&
                !isCreditName("a b") && !isCreditName("{") && !isCreditName("`"));
  const std::pair<int32_t, std::string_view> names[] = {
      {21, "tarlo"}, {22, "vendix"}, {23, "krumbel"}, {24, "wafflet"}, {25, "yimo"}};
  for (auto [bar, name] : names) {
    EXPECT_EQ(creditBar(bar).bar, bar);
    EXPECT_EQ(creditBar(bar).name, name);
    EXPECT_EQ(creditBar(bar).start, 7742 * bar) << bar;
  }
  const credit_letters_t w = creditLetters("wafflet");
  ASSERT_EQ(w.count, 7);
  const int32_t expected[] = {22, 0, 5, 5, 11, 4, 19};
  for (int32_t v = 0; v < 7; ++v) EXPECT_EQ(w.path[size_t(v)], expected[v]) << v;
  // A name from elsewhere never selects a path outside 0 to 25.
  EXPECT_EQ(creditLetters("abX").count, 2);
  EXPECT_EQ(creditLetters("abcdefghijklmn").count, kCreditMaxLetters);
}

// Per letter: the film frame 4000 + 100 i + j and the pen h over the part
// time, both held on the last point from 4000 ms.
TEST(CreditBars, LetterFilmFrameAndPenFollowThePartTime) {
  struct row_t {
    int32_t partTime, letter, points;
    int32_t frame;
    float head;
  };
  const row_t rows[] = {
      {0, 0, 40, 4000, 0},        {1000, 0, 40, 4010, 10},     {1999, 3, 40, 4319, 19.99f},
      {2000, 3, 40, 4320, 20},    {3999, 3, 40, 4339, 39},     {4000, 25, 40, 6539, 39},
      {7741, 25, 40, 6539, 39},   {100, 7, 99, 4702, 2.475f},  {2000, 1, 2, 4101, 1},
      {1999, 1, 2, 4100, 0.9995f}, {0, 12, 2, 5200, 0},
  };
  for (const row_t& r : rows) {
    EXPECT_EQ(letterFilmFrame(r.partTime, r.letter, r.points), r.frame) << "LT " << r.partTime;
    EXPECT_NEAR(letterHead(r.partTime, r.points), r.head, 1e-4) << "LT " << r.partTime;
  }
}

TEST(CreditBars, BackgroundPanelsReplayFourPairStarts) {
  struct row_t {
    int32_t bar, partTime, panel, frame;
  };
  const row_t rows[] = {{21, 0, 0, 1161},    {21, 39, 3, 1742},   {21, 40, 3, 1743},  {22, 2000, 3, 2179},
                        {23, 5000, 2, 2254}, {24, 7741, 1, 2322}, {25, 0, 3, 3290},   {25, 5000, 0, 2254}};
  for (const row_t& r : rows)
    EXPECT_EQ(backgroundFrame(creditBar(r.bar), r.partTime, r.panel), r.frame) << r.bar << " " << r.partTime;
  const float xs[] = {300, 100, -100, -300};
  for (int32_t q = 0; q < 4; ++q) EXPECT_FLOAT_EQ(backgroundX(q), xs[q]);
}

TEST(CreditBars, NamesAreCentredWithLetterZeroAtPositiveX) {
  const std::pair<std::string_view, std::vector<float>> cases[] = {
      {"yimo", {480, 160, -160, -480}},
      {"tarlo", {640, 320, 0, -320, -640}},
      {"z", {0}},
      {"krumbel", {960, 640, 320, 0, -320, -640, -960}},
  };
  for (const auto& [name, xs] : cases)
    for (size_t v = 0; v < xs.size(); ++v)
      EXPECT_FLOAT_EQ(letterX(int32_t(v), int32_t(name.size())), xs[v]) << name << " " << v;
}

TEST(CreditBars, StrokeColourOfEachBar) {
  for (int32_t bar = 21; bar <= 25; ++bar) {
    const bool blue = bar % 2 == 1;
    EXPECT_EQ(creditBar(bar).colours, blue ? StrokeColours::blue : StrokeColours::red) << bar;
  }
  struct row_t {
    StrokeColours set;
    int32_t segment;
    trail_colour_t colour;
  };
  const row_t rows[] = {{StrokeColours::blue, 0, {0.5f, 0.5f, 1}},
                        {StrokeColours::blue, 200, {0.25f, 0.25f, 0.5f}},
                        {StrokeColours::red, 0, {1, 0.5f, 0.5f}},
                        {StrokeColours::red, 100, {0.75f, 0.375f, 0.375f}}};
  for (const row_t& r : rows) {
    const trail_colour_t c = strokeColour(r.set, r.segment);
    EXPECT_FLOAT_EQ(c.r, r.colour.r) << r.segment;
    EXPECT_FLOAT_EQ(c.g, r.colour.g) << r.segment;
    EXPECT_FLOAT_EQ(c.b, r.colour.b) << r.segment;
  }
}

TEST(CreditBars, LayerTimesAndBar26MovieFrame) {
  EXPECT_FLOAT_EQ(creditLayerTime(0), 0);
  EXPECT_NEAR(creditLayerTime(7742), 1000, 1e-3);
  EXPECT_EQ(std::lround(closingLayerTime(kBar27Start - 1 - kBar26Start)), 996);  // last frame of bar 26
  EXPECT_EQ(std::lround(closingLayerTime(kShowEndMs - 1 - kBar27Start)), 767);   // last frame of the show
  EXPECT_EQ(bar26MovieFrame(0), 1354);
  EXPECT_EQ(bar26MovieFrame(39), 1354);
  EXPECT_EQ(bar26MovieFrame(7741), 1354 + 193);
}

// The panels' plan: every slot whose frame changed, a frame two letters
// share uploaded once into both, unused letter slots left alone.
TEST(CreditBars, PanelUploadsOnlyWhatChanged) {
  credit_panel_frames_t none;
  none.fill(-1);
  credit_panel_frames_t wanted = none;
  // "wafflet" at LT 0: the two f panels show one frame.
  const int32_t letters[] = {6300, 4000, 4500, 4500, 5100, 4400, 5900};
  for (int32_t v = 0; v < 7; ++v) wanted[size_t(v)] = letters[v];
  for (int32_t q = 0; q < 4; ++q) wanted[size_t(10 + q)] = 1742 + 387 * q;
  std::array<credit_upload_t, kCreditPanelSlots> uploads;

  ASSERT_EQ(creditPanelUploads(none, wanted, uploads), 10);
  EXPECT_EQ(uploads[2].frame, 4500);
  ASSERT_EQ(uploads[2].slotCount, 2);
  EXPECT_EQ(uploads[2].slots[0], 2);
  EXPECT_EQ(uploads[2].slots[1], 3);
  EXPECT_EQ(uploads[5].frame, 5900);
  EXPECT_EQ(uploads[6].frame, 1742);
  EXPECT_EQ(uploads[6].slots[0], 10);

  EXPECT_EQ(creditPanelUploads(wanted, wanted, uploads), 0);

  // One f moves on while the other already shows the frame: only it uploads.
  credit_panel_frames_t held = wanted;
  held[3] = 4501;
  credit_panel_frames_t next = wanted;
  next[3] = 4501;
  next[2] = 4501;
  next[12] = 2517;
  ASSERT_EQ(creditPanelUploads(held, next, uploads), 2);
  EXPECT_EQ(uploads[0].frame, 4501);
  ASSERT_EQ(uploads[0].slotCount, 1);
  EXPECT_EQ(uploads[0].slots[0], 2);
  EXPECT_EQ(uploads[1].frame, 2517);
  EXPECT_EQ(uploads[1].slots[0], 12);
}

TEST_F(CreditLetters, PanelFramesOfABar) {
  for (int32_t i = 0; i < kLetterCountAll; ++i) letterPaths[i] = straightPath(20 + i);
  const credit_panel_frames_t f = creditPanelFrames(creditBar(24), 2000);  // "wafflet"
  const int32_t w = 22, a = 0, l = 11, e = 4, t = 19, ff = 5;
  const int32_t expected[] = {4000 + 100 * w + (20 + w) / 2, 4000 + 100 * a + (20 + a) / 2,
                              4000 + 100 * ff + (20 + ff) / 2, 4000 + 100 * ff + (20 + ff) / 2,
                              4000 + 100 * l + (20 + l) / 2, 4000 + 100 * e + (20 + e) / 2,
                              4000 + 100 * t + (20 + t) / 2};
  for (int32_t v = 0; v < 7; ++v) EXPECT_EQ(f[size_t(v)], expected[v]) << v;
  for (int32_t v = 7; v < 10; ++v) EXPECT_EQ(f[size_t(v)], -1) << v;
  for (int32_t q = 0; q < 4; ++q) EXPECT_EQ(f[size_t(10 + q)], 50 + creditBar(24).backgroundOffsets[q]) << q;
}

TEST(CreditBars, PanelQuadIsMirroredInX) {
  geometry_batch_t quad;
  buildCreditPanel(quad, 300, 250);
  ASSERT_EQ(quad.vertices.size(), 4u);
  EXPECT_EQ(quad.attributes, uint32_t(kBatchTexCoord));
  const float expected[4][5] = {{1, 1, 45, 255, 250}, {0, 1, 555, 255, 250}, {0, 0, 555, -255, 250},
                                {1, 0, 45, -255, 250}};
  for (size_t k = 0; k < 4; ++k) {
    const batch_vertex_t& v = quad.vertices[k];
    EXPECT_EQ(v.s, expected[k][0]) << k;
    EXPECT_EQ(v.t, expected[k][1]) << k;
    EXPECT_EQ(v.x, expected[k][2]) << k;
    EXPECT_EQ(v.y, expected[k][3]) << k;
    EXPECT_EQ(v.z, expected[k][4]) << k;
  }
}

// At LT 0 every trail collapses into its letter's first point (mirrored and
// moved to the letter's x); once written, segment 0 starts on the last point
// and the trail reaches 67 path units back.
TEST_F(CreditLetters, StrokesRunFromThePenBack) {
  letterPaths['y' - 'a'] = straightPath(90);
  letterPaths['i' - 'a'] = straightPath(90);
  letterPaths['m' - 'a'] = straightPath(90);
  letterPaths['o' - 'a'] = straightPath(90);
  const credit_bar_t& yimo = creditBar(25);
  const credit_letters_t letters = creditLetters(yimo.name);
  geometry_batch_t strokes;

  buildCreditStrokes(strokes, yimo, letters, 0);
  ASSERT_EQ(strokes.vertices.size(), size_t(4 * 2 * kCreditStrokeSegments));
  EXPECT_EQ(strokes.mode, uint32_t(GL_LINES));
  for (int32_t v = 0; v < 4; ++v)
    for (int32_t k = 0; k < 2 * kCreditStrokeSegments; ++k) {
      const batch_vertex_t& p = strokes.vertices[size_t(v * 2 * kCreditStrokeSegments + k)];
      ASSERT_FLOAT_EQ(p.x, 155 + letterX(v, 4)) << v << " " << k;  // -(100 - 255) + x
      ASSERT_FLOAT_EQ(p.y, -205);
      ASSERT_EQ(p.z, 0);
    }

  buildCreditStrokes(strokes, yimo, letters, 5000);
  const batch_vertex_t& first = strokes.vertices[0];
  EXPECT_NEAR(first.x, -(189 - 255.0f) + 480, 1e-3);  // the last point, 189
  EXPECT_FLOAT_EQ(first.b, 1);                        // blue at the pen
  EXPECT_FLOAT_EQ(first.r, 0.5f);
  const batch_vertex_t& tail = strokes.vertices[2 * kCreditStrokeSegments - 1];
  EXPECT_NEAR(tail.x, -(189 - 67 - 255.0f) + 480, 1e-3);
  EXPECT_FLOAT_EQ(tail.b, 1 - 200 / 400.0f);
  // Each segment starts where the one before it ended.
  for (int32_t i = 1; i < kCreditStrokeSegments; ++i)
    EXPECT_EQ(strokes.vertices[size_t(2 * i)].x, strokes.vertices[size_t(2 * i - 1)].x) << i;
}

}  // namespace
