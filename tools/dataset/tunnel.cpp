// The tunnel: 501 closed outlines ("tunnel.dat", points y first then x),
// their point counts ("elements.dat") and the points flagged for depth
// strokes ("vonal.dat"). Each outline is a wobbly ring whose size, lobes,
// centre and point count drift slowly from slice to slice, so the joints
// from one slice to the next stay short.
#include <cmath>

#include "tools/dataset/internal.h"

namespace dataset {
namespace {

void put32(Bytes& out, size_t at, int32_t v) {
  for (int b = 0; b < 4; ++b) out[at + size_t(b)] = uint8_t(uint32_t(v) >> (8 * b));
}

double wave(int s, double amplitude, double period, double phase = 0) {
  return amplitude * std::sin(2 * kPi * s / period + phase);
}

}  // namespace

Tunnel tunnelData() {
  Tunnel t;
  t.tunnel.assign(kTunnelBytes, 0);
  t.elements.assign(kElementsBytes, 0);
  t.vonal.assign(kVonalBytes, 0);
  for (int s = 0; s < kSlices; ++s) {
    // 400 to 1000 points; radius 95..145 with lobes of 3 and 5, centre
    // within 40 pixels of the middle: every point stays inside 0..511.
    int count = int(std::lround(700 + wave(s, 250, 97) + wave(s, 50, 23)));
    double radius = 120 + wave(s, 25, 131);
    double lobe3 = 20 + wave(s, 10, 89), lobe5 = wave(s, 12, 61);
    double cx = 255 + wave(s, 40, 113), cy = 255 + wave(s, 30, 79, kPi / 2);
    Rng rng(0x54554E4E454Cull + uint64_t(s));
    put32(t.elements, size_t(s) * 4, count);
    for (int i = 0; i < count; ++i) {
      double a = 2 * kPi * i / count;
      double r = radius + lobe3 * std::sin(3 * a + 0.02 * s) + lobe5 * std::sin(5 * a - 0.03 * s);
      size_t at = (size_t(s) * kSlicePoints + size_t(i)) * 8;
      put32(t.tunnel, at, int32_t(std::lround(cy + r * std::sin(a))));
      put32(t.tunnel, at + 4, int32_t(std::lround(cx + r * std::cos(a))));
      // The tunnel walks every second point, so only even points carry the
      // flag: about 6 % of them, 3 % of all points.
      if (i % 2 == 0 && rng.below(100) < 6) t.vonal[size_t(s) * kSlicePoints + size_t(i)] = 1;
    }
  }
  return t;
}

}  // namespace dataset
