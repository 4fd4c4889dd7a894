// Pieces the generators share: the fixed random generator, small drawing
// helpers over grey and colour buffers, and the text renderer.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "tools/dataset/dataset.h"

namespace dataset {

// SplitMix64: a small generator with a fixed seed per use, so every run makes
// the same content whatever the machine or the clock.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A real in [0, 1).
  double unit() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
  // An integer in [0, n).
  uint32_t below(uint32_t n) { return uint32_t(next() % n); }

 private:
  uint64_t state_;
};

inline constexpr double kPi = 3.14159265358979323846;

inline uint8_t clampByte(double v) { return uint8_t(v <= 0 ? 0 : v >= 255 ? 255 : std::lround(v)); }

// Distance from (px, py) to the segment (ax, ay)-(bx, by).
double segmentDistance(double px, double py, double ax, double ay, double bx, double by);

// Draws onto a grey buffer of side x side: a disc with a soft edge of one
// pixel, and a thick line with round ends; both keep the brighter value.
void greyDisc(std::span<uint8_t> grey, int side, double cx, double cy, double r, uint8_t value);
void greyLine(std::span<uint8_t> grey, int side, double ax, double ay, double bx, double by, double halfWidth,
              uint8_t value);

// Renders one line of text in DejaVu Sans into a grey coverage buffer of
// width x height, centred on (cx, baseline). 0 or an error code (the font
// missing, FreeType failing).
int32_t drawText(std::span<uint8_t> grey, int width, int height, std::string_view text, int pixelSize, double cx,
                 int baseline);

// Writes an image as TGA or PNG bytes through the texture loader's writers.
int32_t encodeImage(const Image& image, uint32_t filter, Bytes& out);

}  // namespace dataset
