// "export.dat": two points that move smoothly over the movie (records 0 to
// 3999, which the path pairs and the movie's discs follow) and the strokes of
// the 26 letters (records 4000 + 100 i + j), each ended by a (0, 0) record.
#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/dataset/internal.h"

namespace dataset {
namespace {

// A letter as pen moves on a grid 4 wide: y 0 is the ascender line, 2 the
// x-height, 6 the baseline and 8 the descender. A move is a line to a point
// or an elliptic arc (centre, radii, start and end angle in degrees, y
// growing downward, so 90 is straight down); an arc that does not start where
// the pen is gets joined by a straight line.
struct Move {
  char kind;  // 'M' start, 'L' line, 'A' arc
  double x, y, rx, ry, a0, a1;
};
constexpr Move M(double x, double y) { return {'M', x, y, 0, 0, 0, 0}; }
constexpr Move L(double x, double y) { return {'L', x, y, 0, 0, 0, 0}; }
constexpr Move A(double cx, double cy, double rx, double ry, double a0, double a1) {
  return {'A', cx, cy, rx, ry, a0, a1};
}

// clang-format off
const std::vector<Move> kLetters[kLetterCount] = {
  /* a */ {A(2, 4, 2, 2, 355, 5), L(4, 2), L(4, 6)},
  /* b */ {M(0, 0), L(0, 6), L(0, 4), A(2, 4, 2, 2, 180, 540)},
  /* c */ {A(2, 4, 2, 2, 315, 45)},
  /* d */ {A(2, 4, 2, 2, 0, -360), L(4, 0), L(4, 6)},
  /* e */ {M(0, 4), L(4, 4), A(2, 4, 2, 2, 0, -315)},
  /* f */ {M(4, 0.5), L(3, 0), L(2, 0.8), L(2, 6), L(2, 2), L(0.8, 2), L(3.2, 2)},
  /* g */ {A(2, 4, 2, 2, 0, -360), L(4, 2), L(4, 7), A(2, 7, 2, 1, 0, 150)},
  /* h */ {M(0, 0), L(0, 6), L(0, 4), A(2, 4, 2, 2, 180, 360), L(4, 6)},
  /* i */ {M(2, 1), L(2, 6), L(2.8, 6)},
  /* j */ {M(2.5, 1), L(2.5, 7), A(1.5, 7, 1, 1, 0, 180)},
  /* k */ {M(0, 0), L(0, 6), L(0, 4.3), L(3.5, 2), L(1.1, 3.6), L(4, 6)},
  /* l */ {M(2, 0), L(2, 6), L(3, 6)},
  /* m */ {M(0, 6), L(0, 2), L(0, 3), A(1, 3, 1, 1, 180, 360), L(2, 6), L(2, 3), A(3, 3, 1, 1, 180, 360), L(4, 6)},
  /* n */ {M(0, 6), L(0, 2), L(0, 4), A(2, 4, 2, 2, 180, 360), L(4, 6)},
  /* o */ {A(2, 4, 2, 2, 270, -90)},
  /* p */ {M(0, 8), L(0, 2), L(0, 4), A(2, 4, 2, 2, 180, 540)},
  /* q */ {A(2, 4, 2, 2, 0, -360), L(4, 2), L(4, 8), L(4.8, 7.4)},
  /* r */ {M(0, 6), L(0, 2), L(0, 4), A(2, 4, 2, 2, 180, 300)},
  /* s */ {A(2, 3, 2, 1, 330, 90), A(2, 5, 2, 1, 270, 510)},
  /* t */ {M(2, 0.5), L(2, 6), L(3.5, 6), L(2, 6), L(2, 2), L(0.8, 2), L(3.5, 2)},
  /* u */ {M(0, 2), L(0, 4), A(2, 4, 2, 2, 180, 0), L(4, 2), L(4, 6)},
  /* v */ {M(0, 2), L(2, 6), L(4, 2)},
  /* w */ {M(0, 2), L(1, 6), L(2, 3), L(3, 6), L(4, 2)},
  /* x */ {M(0, 2), L(4, 6), L(2, 4), L(4, 2), L(0, 6)},
  /* y */ {M(0, 2), L(2, 6), L(4, 2), L(2, 6), L(1, 8)},
  /* z */ {M(0, 2), L(4, 2), L(0, 6), L(4, 6)},
};
// clang-format on

struct Pt {
  double x, y;
};

std::vector<Pt> densePolyline(const std::vector<Move>& moves) {
  std::vector<Pt> pts;
  for (const Move& m : moves) {
    if (m.kind == 'A') {
      int steps = std::max(2, int(std::abs(m.a1 - m.a0) / 5.0));
      for (int s = 0; s <= steps; ++s) {
        double a = (m.a0 + (m.a1 - m.a0) * s / steps) * kPi / 180.0;
        pts.push_back({m.x + m.rx * std::cos(a), m.y + m.ry * std::sin(a)});
      }
    } else {
      pts.push_back({m.x, m.y});
    }
  }
  return pts;
}

// Movie pixels of a grid point: the letters stand in x 156..396 and y 56..456,
// clear of the frame code along the top edge.
constexpr double kGridX = 156, kGridY = 56, kGridScale = 50;

}  // namespace

std::vector<std::array<uint32_t, 2>> letterStroke(int letter) {
  std::vector<Pt> pts = densePolyline(kLetters[letter]);
  std::vector<double> along(pts.size(), 0.0);
  for (size_t i = 1; i < pts.size(); ++i)
    along[i] = along[i - 1] + std::hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y);
  double length = along.back();
  // About four points per grid unit: 20 to 90 points, so every letter keeps
  // its end record inside its 100 slots.
  int n = std::clamp(int(std::lround(length * 4)), 20, 90);
  std::vector<std::array<uint32_t, 2>> out;
  size_t seg = 1;
  for (int j = 0; j < n; ++j) {
    double d = length * j / (n - 1);
    while (seg + 1 < pts.size() && along[seg] < d) ++seg;
    double span = along[seg] - along[seg - 1];
    double u = span > 0 ? std::clamp((d - along[seg - 1]) / span, 0.0, 1.0) : 0.0;
    double gx = pts[seg - 1].x + (pts[seg].x - pts[seg - 1].x) * u;
    double gy = pts[seg - 1].y + (pts[seg].y - pts[seg - 1].y) * u;
    out.push_back({uint32_t(std::lround(kGridX + gx * kGridScale)), uint32_t(std::lround(kGridY + gy * kGridScale))});
  }
  return out;
}

std::vector<TrackRecord> exportRecords() {
  std::vector<TrackRecord> recs(kExportRecords, TrackRecord{0, 0, 0, 0, 0, 0});
  // Sums of two slow sines per coordinate: x stays in 46..466 and y in
  // 66..446, so every path pair (the painted grid's pair 8 included) stays
  // well inside 8..496 and the discs stay off the frame code.
  for (int k = 0; k < kLetterFirst; ++k) {
    double t = 2 * kPi * k;
    auto coord = [t](double c, double a1, double per1, double ph1, double a2, double per2, double ph2) {
      return uint32_t(std::lround(c + a1 * std::sin(t / per1 + ph1) + a2 * std::sin(t / per2 + ph2)));
    };
    recs[size_t(k)] = {coord(256, 170, 331, 0.3, 40, 127, 1.1), coord(256, 150, 263, 2.0, 40, 149, 0.0),
                       coord(255, 120, 411, 0.7, 30, 53, 0.0),  coord(256, 165, 287, 3.4, 45, 139, 0.4),
                       coord(256, 145, 353, 5.1, 35, 113, 2.2), coord(255, 110, 379, 1.9, 30, 47, 1.0)};
  }
  for (int i = 0; i < kLetterCount; ++i) {
    auto stroke = letterStroke(i);
    for (size_t j = 0; j < stroke.size(); ++j)
      recs[size_t(kLetterFirst + kLetterSlots * i) + j] = {stroke[j][0], stroke[j][1], 255,
                                                           stroke[j][0], stroke[j][1], 255};
    // The record after the last point stays (0, 0): the stroke's end.
  }
  return recs;
}

Bytes exportDat() {
  std::vector<TrackRecord> recs = exportRecords();
  Bytes out;
  out.reserve(recs.size() * 24);
  for (const TrackRecord& r : recs)
    for (uint32_t v : {r.ax, r.ay, r.az, r.bx, r.by, r.bz})
      for (int b = 0; b < 4; ++b) out.push_back(uint8_t(v >> (8 * b)));
  return out;
}

}  // namespace dataset
