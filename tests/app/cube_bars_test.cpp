// The cube bars' tables without a window: how many cubes stand, where they
// stand and how they turn, the panels' texture plan and the grid's stamping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <numeric>
#include <set>
#include <utility>

#include "app/timeline/cube_bars.h"

namespace {

// A path standing still on one point.
point_path_t stillPath(point3_t p) {
  point_path_t path;
  path.count = 4;
  path.points.assign(4, p);
  path.tangents.assign(4, {});
  pathComputeTangents(path);
  return path;
}

TEST(CubeBars, TailCubesGrowOneEvery10msUpTo101) {
  const std::pair<int32_t, int32_t> cases[] = {{0, 1},     {9, 1},     {10, 2},   {505, 51},
                                               {999, 100}, {1000, 101}, {15483, 101}};
  for (auto [lt, count] : cases) EXPECT_EQ(tailCubeCount(lt), count) << "LT " << lt;
}

TEST(CubeBars, TailCubeSitsOnItsParameterAndSpins) {
  const point3_t saved = rotationTriples[3];
  rotationTriples[3] = {100, 250, 7};
  const point_path_t path = stillPath({300, 200, 275});
  const cube_draw_t cube = tailCube(path, 1000, 3);
  rotationTriples[3] = saved;
  EXPECT_FLOAT_EQ(tailCubeParam(1000, 3), 24.25f);
  EXPECT_FLOAT_EQ(cube.translate.x, 45);
  EXPECT_FLOAT_EQ(cube.translate.y, -55);
  EXPECT_FLOAT_EQ(cube.translate.z, 2);  // depth divided by 10
  EXPECT_EQ(cube.scale, 8);
  ASSERT_EQ(cube.rotationCount, 2);
  EXPECT_FLOAT_EQ(cube.rotations[0].angle, 20);  // 1000 / 100 + 100 / 10
  EXPECT_EQ(cube.rotations[0].y, 1);
  EXPECT_FLOAT_EQ(cube.rotations[1].angle, 35);  // 1000 / 100 + 250 / 10
  EXPECT_EQ(cube.rotations[1].x, 1);
}

TEST(CubeBars, ExplosionPairsAppearEvery20msUpTo801) {
  const std::pair<int32_t, int32_t> cases[] = {{0, 1},       {19, 1},     {20, 2},
                                               {15483, 775}, {16000, 801}, {30000, 801}};
  for (auto [lt, count] : cases) EXPECT_EQ(explosionPairCount(lt), count) << "LT " << lt;
}

TEST(CubeBars, ExplosionPairDriftsOutwardsAndTumblesWithAge) {
  const point3_t saved = rotationTriples[0];
  rotationTriples[0] = {90, 180, 270};
  const point_path_t path = stillPath({300, 200, 275});
  // First frame of a pair: on its path point (depth divided by 2), unturned.
  for (int32_t pair : {0, 100}) {
    const cube_draw_t fresh = explosionCube(path, 20 * pair, pair);
    EXPECT_FLOAT_EQ(explosionAge(20 * pair, pair), 0);
    EXPECT_FLOAT_EQ(fresh.translate.x, 45);
    EXPECT_FLOAT_EQ(fresh.translate.y, -55);
    EXPECT_FLOAT_EQ(fresh.translate.z, 10);
    if (pair == 0) {
      for (const cube_rotation_t& r : fresh.rotations) EXPECT_EQ(r.angle, 0);
    }
  }
  // Pair 0 at the end of bar 12: 16.48 times its point, turned by its age.
  const cube_draw_t old = explosionCube(path, 15483, 0);
  rotationTriples[0] = saved;
  EXPECT_NEAR(1 + explosionAge(15483, 0), 16.483, 1e-4);
  EXPECT_NEAR(old.translate.x, 16.483 * 45, 1e-2);
  EXPECT_NEAR(old.translate.y, 16.483 * -55, 1e-2);
  EXPECT_NEAR(old.translate.z, 16.483 * 10, 1e-2);
  ASSERT_EQ(old.rotationCount, 3);
  const float axes[3][3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
  const float angles[3] = {15.483f * 90, 15.483f * 180, 15.483f * 270};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(old.rotations[i].angle, angles[i], 1e-2) << i;
    EXPECT_EQ(old.rotations[i].x, axes[i][0]);
    EXPECT_EQ(old.rotations[i].y, axes[i][1]);
    EXPECT_EQ(old.rotations[i].z, axes[i][2]);
  }
}

// The panels' names after a run of steps: every slot must hold the frame
// its number says, whichever names were moved and which uploaded.
TEST(CubeBars, PanelStepKeepsEverySlotOnItsFrame) {
  uint32_t names[kFanPanels];
  std::iota(std::begin(names), std::end(names), 1000u);
  std::map<uint32_t, int32_t> content;  // texture name -> frame it holds
  int32_t held = -1;
  const int32_t steps[] = {2516, 2517, 2518, 2518, 2530, 2529, 2540, 2600, 2573, 5, 0};
  for (int32_t wanted : steps) {
    const std::vector<panel_upload_t> uploads = panelStep(names, held, wanted);
    for (const panel_upload_t& u : uploads) {
      EXPECT_EQ(u.frame, wanted + u.slot);
      content[names[u.slot]] = u.frame;
    }
    const int64_t shift = held < 0 ? kFanPanels : std::min<int64_t>(std::llabs(int64_t(wanted) - held), kFanPanels);
    EXPECT_EQ(int64_t(uploads.size()), shift) << "step to " << wanted;
    held = wanted;
    std::set<uint32_t> distinct(std::begin(names), std::end(names));
    EXPECT_EQ(distinct.size(), size_t(kFanPanels));
    for (int32_t i = 0; i < kFanPanels; ++i) EXPECT_EQ(content[names[i]], wanted + i) << "slot " << i;
  }
}

// The grid's columns a point stamps at x (and rows at y).
std::set<int32_t> stampedColumns(float x) {
  static int32_t grid[kGridSide][kGridSide];
  std::memset(grid, 0, sizeof grid);
  paintGridStamp(grid, {x, 256, 0}, 7);
  std::set<int32_t> columns;
  for (int32_t c = 0; c < kGridSide; ++c)
    for (int32_t r = 0; r < kGridSide; ++r)
      if (grid[c][r] != 0) {
        EXPECT_EQ(grid[c][r], 7);
        EXPECT_TRUE(r >= 31 && r <= 33) << r;  // y 256: rows 31 to 33
        columns.insert(c);
      }
  return columns;
}
std::set<int32_t> stampedRows(float y) {
  static int32_t grid[kGridSide][kGridSide];
  std::memset(grid, 0, sizeof grid);
  paintGridStamp(grid, {256, y, 0}, 7);
  std::set<int32_t> rows;
  for (int32_t c = 0; c < kGridSide; ++c)
    for (int32_t r = 0; r < kGridSide; ++r)
      if (grid[c][r] != 0) rows.insert(r);
  return rows;
}

TEST(CubeBars, StampRoundsHalfToEvenAndSkipsCellsOutsideTheGrid) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::pair<float, std::set<int32_t>> cases[] = {
      {4, {0, 1}},           // 0.5 rounds to 0
      {4.1f, {0, 1, 2}},     // 0.5125 rounds to 1
      {500, {61, 62, 63}},   // 62.5 rounds to 62
      {500.1f, {62, 63}},    // 63
      {508, {63}},           // 63.5 rounds to 64, outside
      {511, {63}},
      {-12, {}},             // cell -2 and beyond
      {520, {}},
      {1e30f, {}}, {-1e30f, {}}, {nan, {}}, {inf, {}},
  };
  for (const auto& [value, cells] : cases) {
    EXPECT_EQ(stampedColumns(value), cells) << "x " << value;
    EXPECT_EQ(stampedRows(value), cells) << "y " << value;
  }
}

TEST(CubeBars, FirstTouchWinsAndAStampOfZeroIsStampedAgain) {
  static int32_t grid[kGridSide][kGridSide];
  std::memset(grid, 0, sizeof grid);
  paintGridStamp(grid, {80, 80, 0}, 0);  // cell (10, 10) at LT 0: still untouched
  EXPECT_EQ(grid[10][10], 0);
  paintGridStamp(grid, {80, 80, 0}, 40);
  EXPECT_EQ(grid[10][10], 40);
  // A second point over overlapping cells the same frame, and later touches.
  paintGridStamp(grid, {88, 80, 0}, 40);
  paintGridStamp(grid, {88, 80, 0}, 90);
  paintGridStamp(grid, {80, 80, 0}, 120);
  for (int32_t c = 9; c <= 11; ++c)
    for (int32_t r = 9; r <= 11; ++r) EXPECT_EQ(grid[c][r], 40) << c << "," << r;
  EXPECT_EQ(grid[12][10], 40);  // touched only by the second point, first at 40
  EXPECT_EQ(grid[13][10], 0);
}

TEST(CubeBars, GridCubeRisesAndTumblesFromItsStamp) {
  const point3_t triple{64, 128, 32};
  const cube_draw_t still = gridCube(0, 63, 0, 3400, triple);
  EXPECT_FLOAT_EQ(still.translate.x, -252);
  EXPECT_FLOAT_EQ(still.translate.y, 252);
  EXPECT_FLOAT_EQ(still.translate.z, -4);
  EXPECT_EQ(still.scale, 3);
  EXPECT_FLOAT_EQ(still.rotations[0].angle, 340);
  EXPECT_FLOAT_EQ(still.rotations[1].angle, 340);
  EXPECT_FLOAT_EQ(still.rotations[2].angle, 0);
  // Touched at 1000: at LT 3400 its age is 2400 / 24 = 100 units.
  const cube_draw_t risen = gridCube(32, 31, 1000, 3400, triple);
  EXPECT_FLOAT_EQ(risen.translate.x, 4);
  EXPECT_FLOAT_EQ(risen.translate.y, -4);
  EXPECT_FLOAT_EQ(risen.translate.z, 96);
  ASSERT_EQ(risen.rotationCount, 3);
  EXPECT_FLOAT_EQ(risen.rotations[0].angle, 100 + 340);
  EXPECT_EQ(risen.rotations[0].y, 1);
  EXPECT_FLOAT_EQ(risen.rotations[1].angle, 200 + 340);
  EXPECT_EQ(risen.rotations[1].x, 1);
  EXPECT_FLOAT_EQ(risen.rotations[2].angle, 50);
  EXPECT_EQ(risen.rotations[2].z, 1);
  // The age is a real division: 25 ms is 1.0417 units, not 1.
  EXPECT_NEAR(gridCube(0, 0, 1000, 1025, triple).translate.z, 25.0f / 24 - 4, 1e-6);
}

TEST(CubeBars, FlankCubesFillTheFieldBesideTheGrid) {
  std::set<std::pair<float, float>> seen;
  for (int32_t i = 0; i < kFlankCubes; ++i) {
    const cube_draw_t cube = flankCube(i, 500);
    const float x = cube.translate.x, y = cube.translate.y;
    EXPECT_TRUE((x >= -508 && x <= -260) || (x >= 260 && x <= 508)) << i << ": " << x;
    EXPECT_TRUE(y >= -252 && y <= 252) << i << ": " << y;
    EXPECT_EQ(std::fmod(x - 4, 8.0f), 0) << x;
    EXPECT_EQ(std::fmod(y - 4, 8.0f), 0) << y;
    EXPECT_EQ(cube.translate.z, -4);
    ASSERT_EQ(cube.rotationCount, 2);
    EXPECT_FLOAT_EQ(cube.rotations[0].angle, 50);
    EXPECT_FLOAT_EQ(cube.rotations[1].angle, 50);
    seen.insert({x, y});
  }
  EXPECT_EQ(seen.size(), size_t(kFlankCubes));
  EXPECT_EQ(seen.begin()->first, -508);
  EXPECT_EQ(seen.rbegin()->first, 508);
}

}  // namespace
