// The show clock's values: bar, row, pulses, letterbox, frame-rate text,
// debug meters and the debug font.
#include "app/show_clock.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr int32_t kBeatMs = 968;      // an eighth of a bar
constexpr int32_t kHalfBarMs = 3872;
constexpr int32_t kHitFallMs = 400;   // a hit pulse falls to 0 over this
constexpr int32_t kHitOffsets[] = {726,  1694, 1936, 2662, 3146, 3630, 3872, 4598,
                                   5082, 5566, 5808, 6534, 6776, 7139, 7502};

constexpr int32_t kGlyphFirst = 32;
constexpr int32_t kGlyphCount = 96;
constexpr int32_t kGlyphsPerRow = 16;
constexpr double kGlyphS = 0.0625, kGlyphT = 0.09375;
constexpr double kCharWidth = 0.01, kCharHeight = 0.02;

// (1 - x / 968) in extended precision, rounded once to the single the
// curves take.
float fallFrom(int32_t x, int32_t span) { return float(1.0L - (long double)x / span); }

}  // namespace

int32_t clockBar(int32_t showTime) { return showTime / kBarMs; }
int32_t clockRow(int32_t showTime) { return (showTime % kBarMs) / kRowMs; }

float clockBeatPulse(int32_t showTime) {
  int32_t x = ((showTime % kBarMs) + kBeatMs / 2) % kBeatMs;
  return pow8Curve(fallFrom(x, kBeatMs), 1);
}

// The divisor is a beat, not the half bar: the pulse falls from 1 to 0 over
// the first beat and then keeps falling below 0.
float clockHalfBarPulse(int32_t showTime) {
  int32_t x = (showTime % kBarMs) % kHalfBarMs;
  return pow3Curve(fallFrom(x, kBeatMs), 1);
}

float clockHitPulse(int32_t showTime) {
  int32_t r = showTime % kBarMs;
  int32_t dt = kHitFallMs;
  for (int32_t hit : kHitOffsets)
    if (hit <= r) dt = r - hit;
  return pow3Curve(fallFrom(dt, kHitFallMs), 1);
}

void clockMeterValues(int32_t showTime, std::span<float, kMeterCount> meterValues) {
  meterValues[0] = clockBeatPulse(showTime);
  meterValues[1] = clockHalfBarPulse(showTime);
  meterValues[2] = clockHitPulse(showTime);
}

float pow8Curve(float value, float scale) {
  long double v = (long double)value / scale;
  long double v2 = v * v, v4 = v2 * v2;
  return float(scale * (v4 * v4));
}

float pow3Curve(float value, float scale) {
  long double v = (long double)value / scale;
  return float(scale * (v * v * v));
}

float pow2Curve(float value, float scale) {
  long double v = (long double)value / scale;
  return float(scale * (v * v));
}

float expCurve(float x) { return float((std::exp((long double)x) - 1) / (std::exp(1.0L) - 1)); }

std::string intToShortStr(int32_t value) { return std::to_string(value); }

int32_t letterboxHeightFor(int32_t screenWidth) {
  // The current rounding mode (to nearest, halves to even) does the rounding.
  return int32_t(std::lrint((double)screenWidth / 16 * 9));
}

int32_t letterboxYFor(int32_t screenHeight, int32_t letterboxHeight) {
  return int32_t((int64_t(screenHeight) - letterboxHeight) / 2);
}

std::string fpsTextFor(int32_t frames, int32_t elapsedMs) {
  char text[64];
  std::snprintf(text, sizeof text, "%2.2Lf", (long double)frames / elapsedMs * 1000);
  return text;
}

int32_t meterCharCount(float value) {
  double n = double(value) * 16;
  // Compared before rounding, so NaN and values beyond any integer never
  // reach the conversion.
  if (!(n > 0.5)) return 0;
  if (n >= kMeterWidth) return kMeterWidth;
  return int32_t(std::lrint(n));
}

debug_glyph_t debugCharQuad(uint8_t character, bool raw, float column, float row) {
  int32_t g = int32_t(character) - kGlyphFirst;
  if (g < 0 || g >= kGlyphCount) g = 0;
  double x = raw ? column : column * kCharWidth - 1;
  double y = raw ? row : 1 - row * kCharHeight;
  double s = (g % kGlyphsPerRow) * kGlyphS, t = (g / kGlyphsPerRow) * kGlyphT;
  return {float(s), float(t), float(s + kGlyphS), float(t + kGlyphT),
          float(x), float(y), float(x + kCharWidth), float(y - kCharHeight)};
}

std::array<uint8_t, size_t(kDebugFontSide) * kDebugFontSide> debugFontTexels(
    std::span<const uint8_t, kDebugFontTableBytes> table) {
  // Byte i holds texels i * 8 to i * 8 + 7, bit 0 the leftmost; the table
  // fills the top 36 rows and the rest stays 0.
  std::array<uint8_t, size_t(kDebugFontSide) * kDebugFontSide> texels{};
  for (size_t i = 0; i < table.size(); ++i)
    for (int bit = 0; bit < 8; ++bit) texels[i * 8 + size_t(bit)] = (table[i] >> bit) & 1 ? 255 : 0;
  return texels;
}
