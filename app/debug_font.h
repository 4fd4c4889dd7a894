// The debug overlay's font: 96 glyphs of 4 x 6 pixels for the character
// codes 32 to 127, as 288 bytes of bits. Texel (column c, row r) of the
// 64 x 64 font picture is lit when bit c mod 8 of byte r * 8 + c div 8 is
// set; glyph g stands at columns (g mod 16) * 4 and rows (g div 16) * 6.
#pragma once

#include <array>
#include <cstdint>

extern const std::array<uint8_t, 288> debugFont;
