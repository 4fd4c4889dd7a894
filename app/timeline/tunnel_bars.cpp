// The values and geometry of bars 17 to 20 (see tunnel_bars.h).
#include "app/timeline/tunnel_bars.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/gl_unit.h"

int32_t tunnelMovieFrame(int32_t partTime) { return partTime / 55 + 3290; }

float tunnelTrailHead(int32_t partTime) { return float(partTime) / 55; }

// ---- the tunnel ----------------------------------------------------------------

tunnel_view_t showTunnel() {
  return {tunnelSlices, sliceCounts, strokeFlags, sliceCentres};
}

float sliceDepth(int32_t partTime, int32_t slice) {
  return float(partTime) / 9 + float(100 - 10 * slice);
}

bool sliceDepthVisible(float z) { return z > -100 && z < 200; }

float tunnelGrey(float z) { return (100 + z) / 1000; }

int32_t tunnelJointPoint(int32_t point, int32_t count, int32_t nextCount) {
  const float k = std::nearbyint(float(point) / float(count) * float(nextCount));
  return std::min(int32_t(k), nextCount - 1);
}

point3_t tunnelPoint(const tunnel_view_t& tunnel, int32_t slice, int32_t point, int32_t centredOn, float z) {
  const tunnel_point_t& p = tunnel.slices[size_t(slice)].points[point];
  const point3_t& c = tunnel.centres[size_t(centredOn)];
  // The file's coordinates are any signed 32-bit values: the centring is
  // done in 64 bits, which gives the same single as the 32-bit subtraction
  // wherever that does not overflow.
  return {float(int64_t(p.x) - 255) - c.x, float(int64_t(p.y) - 255) - c.y, z};
}

int32_t tunnelNearestSlice(int32_t partTime) {
  // The depth falls with the slice number, so the last slice not behind
  // depth 0 is the nearest; the first of equal depths is kept.
  float nearestDepth = 1e13f;
  int32_t nearest = -1;
  for (int32_t j = 0; j < kTunnelWalkedSlices; ++j) {
    const float z = sliceDepth(partTime, j);
    if (z >= 0 && z < nearestDepth) {
      nearestDepth = z;
      nearest = j;
    }
  }
  return nearest;
}

namespace {

batch_vertex_t colouredAt(const point3_t& p, float r, float g, float b) {
  return {0, 0, r, g, b, 0, 0, 0, p.x, p.y, p.z};
}

}  // namespace

int32_t buildTunnelLines(geometry_batch_t& out, const tunnel_view_t& tunnel, int32_t partTime) {
  out.clear(GL_LINES, kBatchColour);
  // The walk relies on start-up's checks: every count is 1 to 3001, so no
  // joint divides by 0 and no point is read outside its slice or its row
  // of stroke flags. Slice J + 1 is at most 400, inside the 501 slices.
  const int32_t walked = std::min<int32_t>(kTunnelWalkedSlices, int32_t(tunnel.slices.size()) - 1);
  for (int32_t j = 0; j < walked; ++j) {
    const float z = sliceDepth(partTime, j);
    if (!sliceDepthVisible(z)) continue;
    const float g = tunnelGrey(z), blue = 1.1f * g;
    const int32_t count = tunnel.counts[size_t(j)], next = tunnel.counts[size_t(j) + 1];
    const uint8_t* flags = tunnel.flags.data() + size_t(j) * kSlicePointCount;
    for (int32_t m = 0; m <= (count - 1) / 2; ++m) {
      const int32_t i = 2 * m;
      const point3_t p = tunnelPoint(tunnel, j, i, j, z);
      // The next slice's point, centred with this slice's centre.
      const point3_t q = tunnelPoint(tunnel, j + 1, tunnelJointPoint(i, count, next), j, z - 10);
      if (vecDistance6(p.x, p.y, p.z, q.x, q.y, q.z) < 24) {
        out.add(colouredAt(p, g, g, blue));
        out.add(colouredAt(q, g, g, blue));
      }
      if (flags[i] == 1) {
        // Fading to black 40 units before and behind the point.
        out.add(colouredAt({p.x, p.y, z + 40}, 0, 0, 0));
        out.add(colouredAt(p, g, g, blue));
        out.add(colouredAt(p, g, g, blue));
        out.add(colouredAt({p.x, p.y, z - 40}, 0, 0, 0));
      }
    }
  }
  return tunnelNearestSlice(partTime);
}

float tunnelFlareGrey(int32_t slice, int32_t nearest) { return float(slice - nearest + 2) / 32; }

void buildTunnelFlares(geometry_batch_t& out, const tunnel_view_t& tunnel, int32_t nearest) {
  out.clear(GL_QUADS, kBatchColour | kBatchTexCoord);
  // Every point in use of a slice, at most 3001 by start-up's checks.
  const int32_t slices = int32_t(tunnel.slices.size());
  for (int32_t s = std::max(nearest - 2, 0); s <= nearest + 2 && s < slices; ++s) {
    const float w = tunnelFlareGrey(s, nearest);
    for (int32_t i = 0; i < tunnel.counts[size_t(s)]; ++i)
      buildFlareQuad(out, tunnelPoint(tunnel, s, i, s, 0), 2, {w, 0.9f * w, 0.9f * w});
  }
}

// ---- the greetings ----------------------------------------------------------

greet_strip_t greetStrip(int32_t partTime, int32_t strip) {
  const float z = float(partTime) / 8 + float(-300 - 140 * strip);
  const float degrees = 15 * float(strip);
  return {z, (200 + z) / 800, 32 * std::sin(degrees * std::numbers::pi_v<float> / 180),
          float(strip + 1) / 25.6f, float(strip) / 25.6f};
}

void buildGreetStrips(geometry_batch_t& out, int32_t partTime) {
  out.clear(GL_QUADS, kBatchColour | kBatchTexCoord);
  for (int32_t i = 0; i < kGreetStrips; ++i) {
    const greet_strip_t s = greetStrip(partTime, i);
    const auto corner = [&](float u, float v, float x, float y) {
      out.add({u, v, s.grey, s.grey, s.grey, 0, 0, 0, x, y, s.z});
    };
    corner(1, s.rowTop, -128, s.y + 20);
    corner(0, s.rowTop, 128, s.y + 20);
    corner(0, s.rowBottom, 128, s.y - 20);
    corner(1, s.rowBottom, -128, s.y - 20);
  }
}

// ---- the flashes and the fades ------------------------------------------------

tunnel_flashes_t tunnelFlashes(int32_t showTime) {
  tunnel_flashes_t f{0, {}};
  for (int32_t t0 : kTunnelFlashStarts)
    if (showTime >= t0) f.layerTimes[size_t(f.count++)] = float(t0 + 1000 - showTime);
  return f;
}

float tunnelFadeTime(int32_t partTime) { return float(1000 - partTime); }
