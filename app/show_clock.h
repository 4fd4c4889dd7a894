// The show clock's values, as pure functions of the show time and the
// window size: the bar and row, the three pulses every part of the timeline
// shapes its motion with, the letterbox viewport, the frame-rate text, the
// debug meters and the debug font's texels and glyph quads. The frame loop
// stores them in its per-frame variables and draws with them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

inline constexpr int32_t kBarMs = 7742;   // one musical bar
inline constexpr int32_t kRowMs = 121;    // 1/64 bar
inline constexpr int32_t kMeterCount = 33;
inline constexpr int32_t kMeterWidth = 22;  // "=" characters of a full meter

// Integer division and remainder truncate toward zero, as in the frame loop.
int32_t clockBar(int32_t showTime);
int32_t clockRow(int32_t showTime);
float clockBeatPulse(int32_t showTime);
float clockHalfBarPulse(int32_t showTime);
float clockHitPulse(int32_t showTime);
// Elements 0, 1, 2 := beat, half-bar and hit pulse; the others are not
// touched.
void clockMeterValues(int32_t showTime, std::span<float, kMeterCount> meterValues);

// scale * (value / scale)^8, ^3, ^2; and (e^x - 1) / (e - 1).
float pow8Curve(float value, float scale);
float pow3Curve(float value, float scale);
float pow2Curve(float value, float scale);
float expCurve(float x);

// The decimal text of the value, with no leading blanks.
std::string intToShortStr(int32_t value);

// The 16:9 letterbox inside the window: its height, screenWidth / 16 * 9
// rounded half to even, and its y, (screenHeight - height) div 2.
int32_t letterboxHeightFor(int32_t screenWidth);
int32_t letterboxYFor(int32_t screenHeight, int32_t letterboxHeight);

// frames / elapsedMs * 1000 with two decimals and a minimum width of 2
// ("59.94"); elapsedMs must be positive.
std::string fpsTextFor(int32_t frames, int32_t elapsedMs);

// How many "=" a debug meter shows: 16 x value rounded half to even, none
// when that is 0 or less, 22 at most.
int32_t meterCharCount(float value);

// One character of the debug font as a quad: texture (s, t) to
// (s + 0.0625, t + 0.09375) over window corners (x0, y0) to (x1, y1),
// x1 = x0 + 0.01 and y1 = y0 - 0.02. Codes outside 32..127 draw the blank.
struct debug_glyph_t {
  float s0, t0, s1, t1;
  float x0, y0, x1, y1;
};
debug_glyph_t debugCharQuad(uint8_t character, bool raw, float column, float row);

// The 64 x 64 one-channel debug font texture from the 288-byte glyph table:
// texel (c, r) is 255 when bit c mod 8 of byte r * 8 + c div 8 is set.
inline constexpr size_t kDebugFontTableBytes = 288;
inline constexpr int32_t kDebugFontSide = 64;
std::array<uint8_t, size_t(kDebugFontSide) * kDebugFontSide> debugFontTexels(
    std::span<const uint8_t, kDebugFontTableBytes> table);
