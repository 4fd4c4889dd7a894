// Golden pictures for the show's drawing tests.
//
// golden::expectMatches reduces a frame to a small picture (a box filter of
// kScale x kScale pixels: 1024x576 becomes 256x144) and compares it with
// tests/app/golden/<name>.png, a committed RGB PNG of that size.
//
// The pixels are tightly packed RGB rows (GL_PACK_ALIGNMENT 1). By default
// the rows run bottom-up, as glReadPixels gives them; pass Rows::TopDown for
// pixels read from a PNG file (the show's grabs).
//
// Tolerance (one for every picture): for each channel R, G, B the mean of
// the absolute differences over the reduced picture is at most kMeanTolerance,
// and no reduced pixel differs in any channel by more than kMaxTolerance.
// The reduction and the mean absorb the small differences between Mesa
// builds (rounding along edges); a moved, missing or recoloured shape fails.
//
// On a mismatch (or a missing golden) the reduced actual picture is written
// beside the test log, as golden-actual/<name>.png in the build's tests/app
// folder, and the failure names it. With QUELL_GOLDEN_UPDATE=1 in the
// environment the golden is rewritten from the actual picture instead and the
// check passes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace golden {

inline constexpr int kScale = 4;
inline constexpr double kMeanTolerance = 1.5;
inline constexpr int kMaxTolerance = 48;

enum class Rows { BottomUp, TopDown };

// A reduced picture: RGB, top-down, tightly packed.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// The box-filtered picture (width and height must be multiples of kScale).
Picture reduce(const uint8_t* rgb, int width, int height, Rows rows = Rows::BottomUp);

// Where a golden lives and where a mismatch's actual picture goes.
std::string goldenPath(std::string_view name);
std::string actualPath(std::string_view name);

// Reads or writes an RGB PNG; false (with a message in error) on failure.
bool readPng(const std::string& path, Picture& out, std::string& error);
bool writePng(const std::string& path, const Picture& picture, std::string& error);

// The comparison: empty when within tolerance, else what differs.
std::string compare(const Picture& expected, const Picture& actual);

// The GoogleTest check (a non-fatal failure on a mismatch); true on a match.
bool expectMatches(std::string_view name, const uint8_t* rgb, int width, int height,
                   Rows rows = Rows::BottomUp);

}  // namespace golden
