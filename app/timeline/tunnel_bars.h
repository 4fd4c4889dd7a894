// Bars 17 to 20: the tunnel with greetings. The camera flies through the
// tunnel outlines of the show data: each slice's points are joined to the
// next slice by short grey lines, flagged points trail dark depth strokes,
// the points of the slices nearest in front carry flares, and 25 strips of
// the greetings image come towards the camera on a gentle wave. Every value
// the section draws with is a plain function of the part time (and of the
// tunnel data, passed as spans so tests feed small fixtures); the drawing
// builds its geometry with them and sends it through submitGeometry.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "app/show_data.h"
#include "app/timeline/blocks.h"

inline constexpr int32_t kBar17Start = 131614;
inline constexpr int32_t kTunnelPair = 9;
// Slices 0 to 399 are walked; a joint reads slice J + 1, at most 400.
inline constexpr int32_t kTunnelWalkedSlices = 400;
inline constexpr int32_t kGreetStrips = 25;
inline constexpr int32_t kTunnelFlashCount = 8;
// The show times (ms) at which the flashes of bar 18 start, one beat apart.
inline constexpr std::array<int32_t, kTunnelFlashCount> kTunnelFlashStarts = {
    139839, 140806, 141774, 142742, 143710, 144677, 145645, 146613};

// The movie frame of the section: one per 55 ms from frame 3290.
int32_t tunnelMovieFrame(int32_t partTime);
// The head parameter of pair 9's trails: LT / 55.
float tunnelTrailHead(int32_t partTime);

// ---- the tunnel ----------------------------------------------------------------

// The tunnel data the section reads: the outlines, their counts (each 1 to
// 3001, as start-up's checks make sure), the stroke flags and the centres.
struct tunnel_view_t {
  std::span<const tunnel_slice_t> slices;
  std::span<const int32_t> counts;
  std::span<const uint8_t> flags;  // slices.size() rows of kSlicePointCount
  std::span<const point3_t> centres;
};
// The show's data, as start-up loaded it.
tunnel_view_t showTunnel();

// Slice J's depth at part time LT: LT / 9 + 100 - 10 J (slices advance one
// unit per 9 ms, 10 units apart).
float sliceDepth(int32_t partTime, int32_t slice);
// Drawn only inside the visible depth range, -100 < z < 200 (the eye).
bool sliceDepthVisible(float z);
// The grey of the lines at depth z: (100 + z) / 1000 (blue 1.1 times it).
float tunnelGrey(float z);
// The point of slice J + 1 that point I of slice J is joined to:
// round(I / count x nextCount), half to even, clamped to the next slice's
// last point in use (a next slice of half as many points or fewer would
// otherwise be read one point past its count).
int32_t tunnelJointPoint(int32_t point, int32_t count, int32_t nextCount);
// Point I of slice J placed around the origin with the centre of slice
// `centredOn` at depth z: (x - 255 - cx, y - 255 - cy, z).
point3_t tunnelPoint(const tunnel_view_t& tunnel, int32_t slice, int32_t point, int32_t centredOn, float z);

// The nearest slice in front of the camera: the one with the smallest depth
// not below 0 among slices 0 to 399 (the first of equals), or -1.
int32_t tunnelNearestSlice(int32_t partTime);

// The tunnel lines of the frame, one GL_LINES batch with per-vertex colour:
// for each slice 0 to 399 inside the visible range, every second point's
// joint (where shorter than 24) and its depth stroke (where flagged).
// Returns the nearest slice, found on the same walk.
int32_t buildTunnelLines(geometry_batch_t& out, const tunnel_view_t& tunnel, int32_t partTime);

// The flare grey of slice s around the nearest slice N: (s - N + 2) / 32,
// black on N - 2, 0.125 on N + 2.
float tunnelFlareGrey(int32_t slice, int32_t nearest);
// The flares of the slices N - 2 to N + 2 (those inside the data), every
// point, half-size 2, at depth 0: one GL_QUADS batch in the order the
// quads are drawn one by one.
void buildTunnelFlares(geometry_batch_t& out, const tunnel_view_t& tunnel, int32_t nearest);

// ---- the greetings ----------------------------------------------------------

// Strip I of the greetings: its depth LT / 8 - 300 - 140 I, its grey
// (200 + z) / 800 (negative far away, which GL clamps to black), its
// height on the wave 32 sin(15 I degrees) and the image rows it shows,
// I / 25.6 to (I + 1) / 25.6.
struct greet_strip_t {
  float z, grey, y, rowTop, rowBottom;
};
greet_strip_t greetStrip(int32_t partTime, int32_t strip);
// The 25 strips, one GL_QUADS batch with colour and texture coordinates.
void buildGreetStrips(geometry_batch_t& out, int32_t partTime);

// ---- the flashes and the fades ------------------------------------------------

// The fade2 layer times of the flashes started by show time T, in the order
// they are drawn (the first start first): t0 + 1000 - T, running down past
// 0 once started.
struct tunnel_flashes_t {
  int32_t count;
  std::array<float, kTunnelFlashCount> layerTimes;
};
tunnel_flashes_t tunnelFlashes(int32_t showTime);
// The closing fade-in's layer time: 1000 - LT.
float tunnelFadeTime(int32_t partTime);

// ---- the bars --------------------------------------------------------------

void drawBars17to20();
// Puts bars 17 to 20 into their entry of the timeline table.
void timelineSetupBars17to20();
