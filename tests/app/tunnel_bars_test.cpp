// The tunnel bars' tables without a window: which slices are drawn and which
// is nearest, the joints, strokes and flares the walk builds from small
// tunnel fixtures, the greetings strips, the flashes and the fades.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <tuple>
#include <vector>

#include "app/gl_unit.h"
#include "app/timeline/tunnel_bars.h"

namespace {

// A tunnel of n slices, every point at (255, 255) (the middle) unless set,
// each slice of one point and centred on (0, 0).
struct tunnel_fixture_t {
  std::vector<tunnel_slice_t> slices;
  std::vector<int32_t> counts;
  std::vector<uint8_t> flags;
  std::vector<point3_t> centres;

  explicit tunnel_fixture_t(int32_t n)
      : slices(size_t(n)), counts(size_t(n), 1), flags(size_t(n) * kSlicePointCount, 0), centres(size_t(n)) {
    for (tunnel_slice_t& s : slices)
      for (tunnel_point_t& p : s.points) p = {255, 255};
  }
  void set(int32_t slice, int32_t point, int32_t x, int32_t y) { slices[size_t(slice)].points[point] = {y, x}; }
  void flag(int32_t slice, int32_t point) { flags[size_t(slice) * kSlicePointCount + size_t(point)] = 1; }
  tunnel_view_t view() const { return {slices, counts, flags, centres}; }
};

std::set<int32_t> drawnSlices(const geometry_batch_t& lines, int32_t partTime) {
  // Each slice's joint starts at its own depth.
  std::set<int32_t> drawn;
  for (size_t v = 0; v < lines.vertices.size(); v += 2)
    drawn.insert(int32_t(std::lround((float(partTime) / 9 + 100 - lines.vertices[v].z) / 10)));
  return drawn;
}

std::set<int32_t> range(int32_t first, int32_t last) {
  std::set<int32_t> r;
  for (int32_t i = first; i <= last; ++i) r.insert(i);
  return r;
}

TEST(TunnelBars, NearestSliceFlaresAndDrawnSlices) {
  struct case_t {
    int32_t partTime, nearest, firstDrawn, lastDrawn;
  };
  const case_t cases[] = {{0, 10, 0, 19}, {30967, 354, 335, 364}, {90, 11, 0, 20}, {900, 20, 1, 29}};
  // 401 slices: the walk's joints read slice 400.
  const tunnel_fixture_t tunnel(kSliceCount);
  for (const case_t& c : cases) {
    geometry_batch_t lines, flares;
    EXPECT_EQ(buildTunnelLines(lines, tunnel.view(), c.partTime), c.nearest) << "LT " << c.partTime;
    EXPECT_EQ(tunnelNearestSlice(c.partTime), c.nearest) << "LT " << c.partTime;
    EXPECT_EQ(drawnSlices(lines, c.partTime), range(c.firstDrawn, c.lastDrawn)) << "LT " << c.partTime;
    // One point a slice: one flare quad on each of N - 2 to N + 2.
    buildTunnelFlares(flares, tunnel.view(), c.nearest);
    ASSERT_EQ(flares.vertices.size(), 5u * 4);
    for (int32_t k = 0; k < 5; ++k)
      EXPECT_FLOAT_EQ(flares.vertices[size_t(k) * 4].r, float(k) / 32) << "slice " << c.nearest - 2 + k;
  }
}

TEST(TunnelBars, SlicesEnterAbove100BelowAndLeaveAtTheEye) {
  const std::tuple<float, bool> cases[] = {{-100, false}, {-99.9f, true}, {0, true}, {199.9f, true}, {200, false}};
  for (auto [z, visible] : cases) EXPECT_EQ(sliceDepthVisible(z), visible) << "z " << z;
  EXPECT_FLOAT_EQ(sliceDepth(0, 10), 0);
  EXPECT_FLOAT_EQ(sliceDepth(900, 0), 200);  // one unit every 9 ms
  EXPECT_FLOAT_EQ(tunnelGrey(100), 0.2f);
}

TEST(TunnelBars, JointIsClampedToTheNextSlicesLastPoint) {
  // {I, count[J], count[J + 1], k}
  const int32_t cases[][4] = {
      {4, 5, 2, 1},      // round(1.6) = 2 would read past the two points
      {6, 8, 2, 1},      // 1.5 rounds to 2, clamped
      {2, 4, 3, 2},      // 1.5 to even: 2
      {2, 4, 5, 2},      // 2.5 to even: 2
      {0, 5, 2, 0},      {10, 20, 20, 10}, {0, 1, 1, 0},
      {3000, 3001, 3001, 3000},
  };
  for (const auto& c : cases) EXPECT_EQ(tunnelJointPoint(c[0], c[1], c[2]), c[3]) << c[0] << " / " << c[1];
}

// A point is centred by subtracting 255 and its outline's centre, for any
// coordinate the file can hold: the extremes give the exact difference
// rounded to a single, never a wrapped one.
TEST(TunnelBars, PointsAreCentredForEveryCoordinateTheFileCanHold) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
  // {x, y, centre x, centre y, expected x, expected y}
  const struct {
    int32_t x, y;
    float cx, cy, wantX, wantY;
  } cases[] = {
      {255, 255, 0, 0, 0, 0},
      {0, 510, 0, 0, -255, 255},
      {300, 200, 10, -20, 35, -35},
      {kMin, kMin, 0, 0, float(double(kMin) - 255), float(double(kMin) - 255)},
      {kMin + 254, kMin + 255, 0, 0, float(double(kMin) - 1), float(double(kMin))},
      {kMax, kMin, 0, 0, float(double(kMax) - 255), float(double(kMin) - 255)},
      {-1, 256, 1, -1, -257, 2},
  };
  for (const auto& c : cases) {
    tunnel_fixture_t tunnel(1);
    tunnel.set(0, 0, c.x, c.y);
    tunnel.centres[0] = {c.cx, c.cy, 0};
    const point3_t p = tunnelPoint(tunnel.view(), 0, 0, 0, 7);
    EXPECT_FLOAT_EQ(p.x, c.wantX) << c.x;
    EXPECT_FLOAT_EQ(p.y, c.wantY) << c.y;
    EXPECT_FLOAT_EQ(p.z, 7);
  }
}

TEST(TunnelBars, WalkJoinsTheLastWalkedPointToTheNextSlicesLastPointInUse) {
  // Slice 0 of five points, slice 1 of two: point 4 of slice 0 joins point
  // 1 of slice 1 (not point 2, which lies far off and is not in use).
  tunnel_fixture_t tunnel(3);
  tunnel.counts = {5, 2, 1};
  for (int32_t i = 0; i < 5; ++i) tunnel.set(0, i, 300, 255 + 60 * i);
  tunnel.set(1, 0, 300, 255);
  tunnel.set(1, 1, 300, 255 + 240);
  tunnel.set(1, 2, 0, 0);
  tunnel.set(2, 0, 0, 0);  // slice 1's joint is too long
  geometry_batch_t lines;
  buildTunnelLines(lines, tunnel.view(), 0);
  // Points 0, 2, 4 are walked: 0 joins point 0, 2 joins point 1 (0.8), 4
  // joins point 1 (clamped); only 0 and 4 lie close.
  ASSERT_EQ(lines.vertices.size(), 4u);
  EXPECT_FLOAT_EQ(lines.vertices[2].y, 240);
  EXPECT_FLOAT_EQ(lines.vertices[3].y, 240);
  EXPECT_FLOAT_EQ(lines.vertices[3].z, 90);
}

TEST(TunnelBars, JointsAndStrokesOfOneSlice) {
  tunnel_fixture_t tunnel(3);
  tunnel.counts = {3, 1, 1};
  tunnel.centres[0] = {10, 20, 0};
  tunnel.centres[1] = {-50, -50, 0};  // not used for slice 0's joints
  tunnel.set(0, 0, 265, 275);         // placed at (0, 0)
  tunnel.set(0, 2, 365, 275);         // placed at (100, 0), flagged
  tunnel.flag(0, 2);
  tunnel.flag(0, 1);  // odd points are not walked
  tunnel.set(1, 0, 268, 279);  // (3, 4, 90) with slice 0's centre, far from point 2
  tunnel.set(2, 0, 0, 0);  // slice 1's joints too long
  geometry_batch_t lines;
  buildTunnelLines(lines, tunnel.view(), 0);
  EXPECT_EQ(lines.mode, uint32_t(GL_LINES));
  EXPECT_EQ(lines.attributes, uint32_t(kBatchColour));
  const float g = 0.2f, b = 1.1f * 0.2f;  // slice 0 at z 100
  struct expected_t {
    float x, y, z, r, g, b;
  };
  const expected_t expected[] = {
      {0, 0, 100, g, g, b},   {3, 4, 90, g, g, b},     // the joint, sqrt(125) long
      {100, 0, 140, 0, 0, 0}, {100, 0, 100, g, g, b},  // the stroke towards the eye
      {100, 0, 100, g, g, b}, {100, 0, 60, 0, 0, 0},   // and away from it
  };
  ASSERT_EQ(lines.vertices.size(), std::size(expected));
  for (size_t v = 0; v < std::size(expected); ++v) {
    const batch_vertex_t& a = lines.vertices[v];
    const expected_t& e = expected[v];
    EXPECT_FLOAT_EQ(a.x, e.x) << v;
    EXPECT_FLOAT_EQ(a.y, e.y) << v;
    EXPECT_FLOAT_EQ(a.z, e.z) << v;
    EXPECT_FLOAT_EQ(a.r, e.r) << v;
    EXPECT_FLOAT_EQ(a.g, e.g) << v;
    EXPECT_FLOAT_EQ(a.b, e.b) << v;
  }
}

TEST(TunnelBars, FlaresCoverEveryPointOfFiveSlicesAtDepthZero) {
  tunnel_fixture_t tunnel(6);
  tunnel.counts = {1, 2, 3, 4, 5, 6};
  tunnel.centres[3] = {5, -5, 0};
  tunnel.set(3, 1, 300, 200);  // (40, -50)
  geometry_batch_t flares;
  buildTunnelFlares(flares, tunnel.view(), 3);  // slices 1 to 5 (N + 2 is 5)
  EXPECT_EQ(flares.mode, uint32_t(GL_QUADS));
  ASSERT_EQ(flares.vertices.size(), size_t(2 + 3 + 4 + 5 + 6) * 4);
  // Slice 3's second point: after slice 1's two points and slice 2's three.
  const size_t at = (2 + 3 + 1) * 4;
  const float corners[4][4] = {{0, 1, 38, -48}, {1, 1, 42, -48}, {1, 0, 42, -52}, {0, 0, 38, -52}};
  for (size_t c = 0; c < 4; ++c) {
    const batch_vertex_t& v = flares.vertices[at + c];
    EXPECT_EQ(v.s, corners[c][0]);
    EXPECT_EQ(v.t, corners[c][1]);
    EXPECT_FLOAT_EQ(v.x, corners[c][2]);
    EXPECT_FLOAT_EQ(v.y, corners[c][3]);
    EXPECT_EQ(v.z, 0);
    EXPECT_FLOAT_EQ(v.r, 2.0f / 32);
    EXPECT_FLOAT_EQ(v.g, 0.9f * 2 / 32);
  }
  EXPECT_FLOAT_EQ(flares.vertices.back().r, 0.125f);  // N + 2 is the brightest
  EXPECT_EQ(flares.vertices.front().r, 0);             // N - 2 is black

  // Near the first slice only those inside the data.
  buildTunnelFlares(flares, tunnel.view(), 0);
  EXPECT_EQ(flares.vertices.size(), size_t(1 + 2 + 3) * 4);
}

TEST(TunnelBars, FlareGreys) {
  const std::tuple<int32_t, int32_t, float> cases[] = {
      {8, 10, 0}, {9, 10, 1.0f / 32}, {10, 10, 2.0f / 32}, {11, 10, 3.0f / 32}, {12, 10, 0.125f}};
  for (auto [s, n, w] : cases) EXPECT_FLOAT_EQ(tunnelFlareGrey(s, n), w) << s;
}

TEST(TunnelBars, GreetingsStrips) {
  struct case_t {
    int32_t partTime, strip;
    greet_strip_t expected;
  };
  const case_t cases[] = {
      {0, 0, {-300, -0.125f, 0, 1 / 25.6f, 0}},  // far off: black
      {800, 6, {-1040, -1.05f, 32, 7 / 25.6f, 6 / 25.6f}},
      {2400, 0, {0, 0.25f, 0, 1 / 25.6f, 0}},
      {30967, 24, {30967.0f / 8 - 3660, (200 + 30967.0f / 8 - 3660) / 800, 32 * std::sin(6.2831853f), 25 / 25.6f,
                   24 / 25.6f}},
  };
  for (const case_t& c : cases) {
    const greet_strip_t s = greetStrip(c.partTime, c.strip);
    EXPECT_FLOAT_EQ(s.z, c.expected.z) << c.strip;
    EXPECT_FLOAT_EQ(s.grey, c.expected.grey) << c.strip;
    EXPECT_NEAR(s.y, c.expected.y, 1e-4) << c.strip;
    EXPECT_FLOAT_EQ(s.rowTop, c.expected.rowTop) << c.strip;
    EXPECT_FLOAT_EQ(s.rowBottom, c.expected.rowBottom) << c.strip;
  }
  EXPECT_NEAR(greetStrip(0, 2).y, 16, 1e-4);  // 32 sin 30

  geometry_batch_t strips;
  buildGreetStrips(strips, 800);
  ASSERT_EQ(strips.vertices.size(), size_t(kGreetStrips) * 4);
  const float corners[4][4] = {{1, 7 / 25.6f, -128, 52}, {0, 7 / 25.6f, 128, 52}, {0, 6 / 25.6f, 128, 12},
                               {1, 6 / 25.6f, -128, 12}};
  for (size_t c = 0; c < 4; ++c) {
    const batch_vertex_t& v = strips.vertices[6 * 4 + c];
    EXPECT_EQ(v.s, corners[c][0]);
    EXPECT_FLOAT_EQ(v.t, corners[c][1]);
    EXPECT_FLOAT_EQ(v.x, corners[c][2]);
    EXPECT_FLOAT_EQ(v.y, corners[c][3]);
    EXPECT_FLOAT_EQ(v.z, -1040);
    EXPECT_FLOAT_EQ(v.r, -1.05f);
  }
}

TEST(TunnelBars, FlashesOfBar18) {
  struct case_t {
    int32_t showTime;
    std::vector<float> layerTimes;
  };
  const case_t cases[] = {
      {139838, {}},
      {139839, {1000}},
      {140806, {33, 1000}},
      {146613, {-5774, -4807, -3839, -2871, -1903, -936, 32, 1000}},
      {162581, {-21742, -20775, -19807, -18839, -17871, -16904, -15936, -14968}},
  };
  for (const case_t& c : cases) {
    const tunnel_flashes_t f = tunnelFlashes(c.showTime);
    EXPECT_EQ(std::vector<float>(f.layerTimes.begin(), f.layerTimes.begin() + f.count), c.layerTimes)
        << "show time " << c.showTime;
  }
}

TEST(TunnelBars, MovieTrailsAndFade) {
  const std::tuple<int32_t, int32_t> frames[] = {{0, 3290}, {54, 3290}, {55, 3291}, {30967, 3853}};
  for (auto [lt, frame] : frames) EXPECT_EQ(tunnelMovieFrame(lt), frame) << "LT " << lt;
  EXPECT_FLOAT_EQ(tunnelTrailHead(110), 2);
  EXPECT_FLOAT_EQ(tunnelTrailHead(30967), 30967.0f / 55);
  EXPECT_EQ(tunnelFadeTime(0), 1000);
  EXPECT_EQ(tunnelFadeTime(30967), -29967);
}

}  // namespace
